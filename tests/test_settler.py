"""Primary clarifier: overflow, underflow and tank content, and the tank's derivatives."""
import math

import numpy as np
import pytest

import tankworks.settler as st

nan = float("nan")
SEPARATED = np.r_[0:19, 21:26]
CARRIED = np.r_[21:26]
# Weights: particulate components (9-18) settle with the removed solids, dissolved ones do not.
WEIGHTS = np.r_[np.zeros(9), np.ones(10), np.zeros(2), np.full(5, 0.5)]


def efficiency(vol, flow_state, f_corr, f_x):
    """The removal efficiency in percent, in the block's operation order."""
    if not f_x > 1e-12:
        return 0.0
    hrt = vol / (flow_state + 0.001)
    hrt = 1e-12 if hrt < 1e-12 else hrt
    e = ((6.15 * math.log(hrt * 24 * 60) + 1.45) * ((2.88 * f_x - 0.118) * f_corr)) / f_x
    e = 100.0 if e > 100.0 else e
    return 0.0 if e < 0.0 else e


@pytest.fixture
def tank():
    rng = np.random.default_rng(11)
    x = rng.uniform(1.0, 200.0, 26)
    x[19], x[20] = 480.0, 18.0
    u = rng.uniform(1.0, 200.0, 26)
    u[19], u[20] = 500.0, 12.0
    par_p = np.array([0.9, 0.75, 0.1, 0.006])
    return x, u, WEIGHTS.copy(), par_p


def test_namespace():
    assert st.__all__ == ["init_state", "outputs", "rhs", "Block"]
    assert st.__test__ == {}
    assert st.Block.__init__.__defaults__ == (0.0, 1.0)
    assert st.outputs.__defaults__ is None and st.rhs.__defaults__ is None


def test_outputs_follow_the_tank_content(tank):
    x, u, w, p = tank
    saved = [a.copy() for a in tank]
    y = st.outputs(x, u, w, p, 20.0, 0.0, 1.0)
    assert y.shape == (78,) and y.dtype == np.float64
    e = efficiency(20.0, x[19], p[0], p[1])
    assert 0.0 < e < 100.0
    q_u = 500.0 * p[3]
    f = 1 - (e * w) / 100
    r = 500.0 / q_u
    over, under, content = y[:26], y[26:52], y[52:]
    np.testing.assert_array_equal(over[SEPARATED], (x * f)[SEPARATED])
    np.testing.assert_array_equal(under[SEPARATED], (((1 - f) * r + f) * x)[SEPARATED])
    np.testing.assert_array_equal(content[SEPARATED], x[SEPARATED])
    np.testing.assert_array_equal([over[19], under[19], content[19]], [500.0 - q_u, q_u, 500.0])
    np.testing.assert_array_equal([over[20], under[20], content[20]], [12.0] * 3)  # inflow temperature
    for a, b in zip(tank, saved):
        np.testing.assert_array_equal(a, b)


@pytest.mark.parametrize(
    "vol, flow_state, f_corr, f_x, expected",
    [
        (20.0, 480.0, 0.9, 0.0, 0.0),  # no particulate fraction: no removal
        (20.0, 480.0, 0.9, 1e-12, 0.0),
        (20.0, 480.0, 0.9, nan, 0.0),
        (1e6, 0.0, 5.0, 0.75, 100.0),  # a long retention time: limited to 100
        (1.0 / 1440, -0.001 + 1.0, 0.9, 0.75, 1.45 * (2.88 * 0.75 - 0.118) * 0.9 / 0.75),  # one minute
        (0.7 / 1440, 0.999, 0.9, 0.75, 0.0),  # below about 0.79 minutes: negative, limited to 0
        (-20.0, 480.0, 0.9, 0.75, 0.0),  # negative retention time floored at 1e-12 day
        (20.0, 480.0, -0.9, 0.75, 0.0),
        (nan, 480.0, 0.9, 0.75, nan),
    ],
)
def test_efficiency_limits(tank, vol, flow_state, f_corr, f_x, expected):
    x, u, _, _ = tank
    x[19] = flow_state
    x[4] = -3.0  # a negative concentration is clipped in every stream
    w = np.ones(26)
    w[3] = 0.0
    p = np.array([f_corr, f_x, 0.1, 0.2])
    y = st.outputs(x, u, w, p, vol, 1.0, 1.0)
    e = 100.0 * (1 - y[0] / x[0])
    np.testing.assert_allclose(e, expected, rtol=1e-9, atol=1e-11)
    if not math.isnan(expected):
        e = efficiency(vol, flow_state, f_corr, f_x)
        np.testing.assert_array_equal(y[0], x[0] * (1 - e / 100))
        # a component with weight 0 leaves in both streams at the tank concentration
        assert y[3] == y[29] == y[55] == x[3]
        assert y[4] == y[30] == y[56] == 0.0
    if expected == 100.0:
        np.testing.assert_array_equal(y[:19][w[:19] == 1], 0.0)
        np.testing.assert_allclose(y[26 + 10], 5.0 * x[10], rtol=1e-15)  # r = 1 / f_u


@pytest.mark.parametrize("seed", range(5))
def test_separated_streams_carry_the_tank_content_at_the_inflow_rate(seed):
    # With 1e-9 < Qu <= Qin and nothing clipped:
    # (Qin - Qu) * overflow + Qu * underflow = Qin * tank content.
    rng = np.random.default_rng(seed)
    for _ in range(100):
        x = rng.uniform(0.0, 500.0, 26)
        x[19] = rng.uniform(0.0, 2000.0)
        u = rng.normal(size=26)
        q_in = u[19] = rng.uniform(1e-3, 5000.0)
        w = rng.uniform(0.0, 1.0, 26)
        p = np.array([rng.uniform(0, 3), rng.uniform(0.05, 1), 0.1, rng.uniform(1e-3, 1.0)])
        y = st.outputs(x, u, w, p, rng.uniform(1.0, 5000.0), rng.uniform(0, 1), 1.0)
        q_u = y[45]
        assert 1e-9 < q_u <= q_in and y[19] == q_in - q_u
        lhs = (q_in - q_u) * y[SEPARATED] + q_u * y[26 + SEPARATED]
        np.testing.assert_allclose(lhs, q_in * x[SEPARATED], rtol=1e-12)


@pytest.mark.parametrize(
    "q_in_raw, f_u, q_over, q_under, q_content, r",
    [
        (100.0, 1.5, 0.0, 150.0, 100.0, 100.0 / 150.0),
        (100.0, -0.1, 110.0, -10.0, 100.0, 1.0),
        (100.0, 0.0, 100.0, 0.0, 100.0, 1.0),
        (1e-8, 0.05, 1e-8 - 1e-8 * 0.05, 1e-8 * 0.05, 1e-8, 1.0),  # Qu not above 1e-9
        (0.0, 0.2, 0.0, 0.0, 0.0, 1.0),
        (-40.0, 0.2, 0.0, 0.0, 0.0, 1.0),
        (nan, 0.2, nan, nan, nan, 1.0),
    ],
)
def test_flows_and_thickening(tank, q_in_raw, f_u, q_over, q_under, q_content, r):
    x, u, w, p = tank
    u[19] = q_in_raw
    p[3] = f_u
    y = st.outputs(x, u, w, p, 20.0, 0.0, 1.0)
    np.testing.assert_array_equal([y[19], y[45], y[71]], [q_over, q_under, q_content])
    f = 1 - (efficiency(20.0, x[19], p[0], p[1]) * w) / 100
    np.testing.assert_array_equal(y[26 + SEPARATED], (((1 - f) * r + f) * x)[SEPARATED])
    np.testing.assert_array_equal(y[SEPARATED], (f * x)[SEPARATED])


@pytest.mark.parametrize("activate, separated", [(1.0, True), (0.5, True), (nan, True), (0.49, False), (-1.0, False)])
def test_activate_switch(tank, activate, separated):
    x, u, w, p = tank
    y = st.outputs(x, u, w, p, 20.0, 0.0, activate)
    reference = st.outputs(x, u, w, p, 20.0, 0.0, 1.0)
    carried = np.r_[CARRIED, 26 + CARRIED, 52 + CARRIED]
    if separated:
        np.testing.assert_array_equal(y, reference)
    else:
        np.testing.assert_array_equal(y[carried], np.zeros(15))
        rest = np.setdiff1d(np.arange(78), carried)
        np.testing.assert_array_equal(y[rest], reference[rest])
    # the derivatives do not depend on the switch: rhs does not take it
    np.testing.assert_array_equal(st.rhs(x, u, p, 20.0, 1.0)[CARRIED], ((u - x) * 500.0 / 20.0)[CARRIED])


@pytest.mark.parametrize("tempmodel, state", [(1.0, True), (0.5, True), (nan, True), (0.49, False), (0.0, False)])
def test_temperature_switch(tank, tempmodel, state):
    x, u, w, p = tank
    y = st.outputs(x, u, w, p, 20.0, tempmodel, 1.0)
    temp = x[20] if state else u[20]
    np.testing.assert_array_equal(y[[20, 46, 72]], [temp] * 3)
    dx = st.rhs(x, u, p, 20.0, tempmodel)
    assert dx[20] == (((u[20] - x[20]) * 500.0) / 20.0 if state else 0.0)


def transcribed_rhs(x, u, p, vol, tempmodel):
    v = 1e-9 if vol < 1e-9 else vol
    q_in = 0.0 if u[19] < 0 else u[19]
    tau = 1e-9 if p[2] < 1e-9 else p[2]
    dx = ((u - x) * q_in) / v
    dx[19] = (u[19] - x[19]) / tau
    if tempmodel < 0.5:
        dx[20] = 0.0
    return dx


@pytest.mark.parametrize(
    "q_in, vol, tau",
    [(500.0, 20.0, 0.1), (500.0, 0.0, 0.1), (500.0, -4.0, 0.1), (500.0, 20.0, 0.0), (500.0, 20.0, -1.0),
     (-40.0, 20.0, 0.1), (0.0, 20.0, 0.1)],
)
def test_rhs(tank, q_in, vol, tau):
    x, u, _, p = tank
    x[5] = -2.0  # the derivatives use the raw state
    u[19] = q_in
    p[2] = tau
    dx = st.rhs(x, u, p, vol, 1.0)
    assert dx.shape == (26,) and dx.dtype == np.float64
    np.testing.assert_array_equal(dx, transcribed_rhs(x, u, p, vol, 1.0))
    if q_in <= 0:  # no dilution, while the flow state follows the raw rate
        np.testing.assert_array_equal(np.delete(dx, 19), 0.0)
        assert dx[19] == (q_in - x[19]) / p[2]


def test_nan_inflow_rate(tank):
    x, u, w, p = tank
    u[19] = nan
    y = st.outputs(x, u, w, p, 20.0, 0.0, 1.0)
    assert np.isnan(y[[19, 45, 71]]).all()
    assert np.isfinite(np.delete(y, [19, 45, 71])).all()  # separated with r = 1
    assert np.isnan(st.rhs(x, u, p, 20.0, 1.0)).all()


def test_check_order_and_messages(tank):
    x, u, w, p = tank
    bad = np.zeros(25)

    def message(call):
        with pytest.raises(ValueError) as err:
            call()
        return str(err.value)

    assert message(lambda: st.init_state(bad)) == "XINIT must be a 1D float64 array of length 26"
    assert message(lambda: st.outputs(bad, bad, bad, bad, 1, 0, 1)) == "x must be a 1D float64 array of length 26"
    assert message(lambda: st.outputs(x, bad, bad, bad, 1, 0, 1)) == "u must be a 1D float64 array of length 26"
    assert message(lambda: st.outputs(x, u, bad, bad, 1, 0, 1)) == "xvector must be a 1D float64 array of length 26"
    assert message(lambda: st.outputs(x, u, w, bad, 1, 0, 1)) == "par_p must be a 1D float64 array of length 4"
    assert message(lambda: st.rhs(bad, bad, bad, 1, 0)) == "x must be a 1D float64 array of length 26"
    assert message(lambda: st.rhs(x, bad, bad, 1, 0)) == "u must be a 1D float64 array of length 26"
    assert message(lambda: st.rhs(x, u, bad, 1, 0)) == "par_p must be a 1D float64 array of length 4"
    assert message(lambda: st.rhs(x, u, p[None, :], 1, 0)) == (
        "Buffer has wrong number of dimensions (expected 1, got 2)")
    # the scalars are converted before any vector is examined
    with pytest.raises(TypeError):
        st.outputs(bad, u, w, p, 1, 0, "1")
    with pytest.raises(TypeError):
        st.rhs(bad, u, p, "1", 0)
    with pytest.raises(TypeError, match=r"outputs\(\) takes exactly 7 positional arguments \(6 given\)"):
        st.outputs(x, u, w, p, 1, 0)


def test_block(tank):
    x, u, w, p = tank
    b = st.Block(list(x), w, p, "20")
    assert isinstance(b.x, np.ndarray) and b.x.tolist() == x.tolist()
    assert b.xvector is w and b.par_p is p  # kept without copy
    assert (b.vol, b.tempmodel, b.activate) == (20.0, 0.0, 1.0)
    np.testing.assert_array_equal(b.outputs(u), st.outputs(x, u, w, p, 20.0, 0.0, 1.0))
    np.testing.assert_array_equal(b.rhs(u), st.rhs(x, u, p, 20.0, 0.0))
    p[2] = 0.4  # the caller's array is the block's parameter vector
    np.testing.assert_array_equal(b.rhs(u), st.rhs(x, u, p, 20.0, 0.0))
    assert b.rhs(u)[19] == (u[19] - x[19]) / 0.4

    par = [0.9, 0.75, 0.1, 0.006]
    b = st.Block(x, [1.0] * 25, par, 20.0, tempmodel=1, activate="0")
    assert b.xvector.dtype == np.float64 and b.xvector.shape == (25,)
    assert (b.tempmodel, b.activate) == (1.0, 0.0)
    with pytest.raises(ValueError, match="xvector must be a 1D float64 array of length 26"):
        b.outputs(u)
    np.testing.assert_array_equal(b.rhs(u), st.rhs(x, u, par, 20.0, 1.0))
    with pytest.raises(ValueError, match="XINIT must be"):
        st.Block(x[:3], w, p, 20.0)
