"""Storage-tank bypass: routing of the inflow by the tank's volume marks."""
import numpy as np
import pytest

import tankworks.tankoverflow as to

nan = float("nan")


def bypass_input(q_in, q_out, v, seed=0):
    u = np.random.default_rng(seed).uniform(0.0, 100.0, 28)
    u[19], u[26], u[27] = q_in, q_out, v
    return u


def routed(y):
    """(flow to the tank, tank outflow, bypass flow)."""
    return y[19], y[26], y[46]


def test_namespace():
    assert to.__all__ == ["outputs", "Block"]
    assert to.__test__ == {}


LOW, HIGH, MID = "low", "high", "mid"


@pytest.mark.parametrize(
    "vol, q_in, q_out, v, expected",
    [
        (1000.0, 50.0, 40.0, 900.0, (0.0, 0.0, 50.0)),
        (1000.0, 50.0, 40.0, 899.9, (50.0, 40.0, 0.0)),
        (1000.0, 50.0, 40.0, 100.0, (50.0, 0.0, 0.0)),
        (1000.0, 50.0, 40.0, 100.1, (50.0, 40.0, 0.0)),
        (1000.0, 50.0, 40.0, 1500.0, (0.0, 0.0, 50.0)),  # overfull: as at the high mark
        (1000.0, 50.0, 40.0, -5.0, (50.0, 0.0, 0.0)),
        (1000.0, 40.0, 40.0, 950.0, (40.0, 40.0, 0.0)),  # full, but inflow not above outflow
        (1000.0, 30.0, 40.0, 950.0, (30.0, 40.0, 0.0)),
        (0.0, 50.0, 40.0, 0.0, (50.0, 0.0, 0.0)),
        (0.0, 50.0, 40.0, 1.0, (0.0, 0.0, 50.0)),
        (-1000.0, 50.0, 60.0, -500.0, (50.0, 0.0, 0.0)),  # both marks hold: the low one wins
        (1000.0, 50.0, 40.0, nan, (50.0, 40.0, 0.0)),
        (nan, 50.0, 40.0, 950.0, (50.0, 40.0, 0.0)),
        (1000.0, 50.0, nan, 950.0, (50.0, nan, 0.0)),
        (1000.0, nan, 40.0, 950.0, (nan, 40.0, 0.0)),
        (1000.0, nan, 40.0, 50.0, (nan, 0.0, 0.0)),
        (1000.0, np.inf, 40.0, 950.0, (0.0, 0.0, np.inf)),
    ],
)
def test_routing(vol, q_in, q_out, v, expected):
    u = bypass_input(q_in, q_out, v)
    u0 = u.copy()
    y = to.outputs(u, vol)
    assert y.shape == (53,) and y.dtype == np.float64
    np.testing.assert_array_equal(routed(y), expected)
    # only the flows change: both streams carry the inflow's other 25 values unchanged
    keep = np.r_[0:19, 20:26]
    np.testing.assert_array_equal(y[keep], u[keep])
    np.testing.assert_array_equal(y[27:53][keep], u[keep])
    np.testing.assert_array_equal(u, u0)


@pytest.mark.parametrize("vol", [3.0, 7.0, 11.0, 13.0, 0.7, 1.1, 123.0, 1000.0])
def test_marks_are_double_precision_products(vol):
    q_in, q_out = 50.0, 40.0
    high, low = vol * 0.9, vol * 0.1

    def case(v):
        y = to.outputs(bypass_input(q_in, q_out, v), vol)
        return {(0.0, 0.0, 50.0): HIGH, (50.0, 0.0, 0.0): LOW, (50.0, 40.0, 0.0): MID}[routed(y)]

    assert case(high) == HIGH
    assert case(np.nextafter(high, -np.inf)) == MID
    assert case(low) == LOW
    assert case(np.nextafter(low, np.inf)) == MID


def test_low_mark_above_the_exact_tenth():
    # 3 * 0.1 is the double just above 0.3, and still counts as the low mark
    assert 3.0 * 0.1 > 0.3
    y = to.outputs(bypass_input(50.0, 40.0, 3.0 * 0.1), 3.0)
    assert routed(y) == (50.0, 0.0, 0.0)


def test_tank_and_bypass_share_the_inflow():
    rng = np.random.default_rng(1)
    for _ in range(200):
        vol = rng.uniform(-10, 1000)
        u = bypass_input(rng.uniform(-50, 50), rng.uniform(-50, 50), rng.uniform(-100, 1100))
        y = to.outputs(u, vol)
        assert y[19] + y[46] == u[19]


def test_errors_and_conversions():
    with pytest.raises(ValueError) as err:
        to.outputs(np.zeros(27), 1000.0)
    assert str(err.value) == "u must be a 1D float64 array of length 28"
    with pytest.raises(TypeError):  # vol is converted before u is examined
        to.outputs(np.zeros(27), "1000")
    b = to.Block("1000")
    assert b.vol == 1000.0 and type(b.vol) is float
    u = bypass_input(50.0, 40.0, 900.0)
    np.testing.assert_array_equal(b.outputs(u), to.outputs(u, 1000.0))
    b.vol = "1000"  # a later non-number fails in the module function
    with pytest.raises(TypeError):
        b.outputs(u)
    b.vol = 2000.0
    assert routed(b.outputs(u)) == (50.0, 40.0, 0.0)
    with pytest.raises(ValueError):
        to.Block("big")
