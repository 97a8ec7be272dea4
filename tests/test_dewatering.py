"""Dewatering unit: dewatering."""
import numpy as np
import pytest
from numpy.testing import assert_array_equal

import tankworks.dewatering as dw

NAN = float("nan")
PARTICULATE = list(range(9, 19)) + [24, 25]
DISSOLVED = list(range(0, 9)) + [20, 21, 22, 23]


def sludge(tss=4000.0, q=100.0, seed=11):
    u = np.random.default_rng(seed).uniform(1.0, 500.0, 26)
    u[16], u[19] = tss, q
    return u


def check_scaled(s, u, cf, qf):
    assert_array_equal(s[DISSOLVED], u[DISSOLVED])
    assert_array_equal(s[PARTICULATE], cf * u[PARTICULATE])
    assert s[19] == qf * u[19]


def check_pass_through(y, u):
    expected = u.copy()
    expected[16] = max(0.0, u[16]) if not np.isnan(u[16]) else NAN
    assert_array_equal(y[:26], expected)
    assert_array_equal(y[26:], np.zeros(26))


@pytest.mark.parametrize("ds, cap, a, g", [
    (20.0, 90.0, 0.018, (1 - 90.0 / 100) / (1 - 0.018)),
    (20.0, 100.0, 0.02, 0.0),
    (20.0, 150.0, 0.03, 0.0),    # a capture above 100 would give a negative reject factor
    (20.0, -10.0, 0.0, 1.1),     # a negative capture: no sludge flow, reject water thicker
])
def test_split(ds, cap, a, g):
    u = sludge()
    y = dw.outputs(u, np.array([ds, cap]))
    f = (ds * 10000.0) / 4000.0
    assert f == 50.0
    check_scaled(y[:26], u, f, a)
    check_scaled(y[26:], u, g, 1 - a)
    assert y[16] == 200000.0


@pytest.mark.parametrize("tss, q, par", [
    (1e-9, 100.0, (20.0, 90.0)),
    (4000.0, 0.0, (20.0, 90.0)),
    (4000.0, -5.0, (20.0, 90.0)),
    (-300.0, 100.0, (20.0, 90.0)),   # negative solids: 0 in the first stream
    (4000.0, 100.0, (0.4, 90.0)),    # f = 1: no thickening possible
    (4000.0, 100.0, (0.3, 90.0)),
    (4000.0, 100.0, (20.0, 5000.0)),  # capture of 100 f: the sludge would take the whole flow
    (NAN, 100.0, (20.0, 90.0)),
    (4000.0, 100.0, (NAN, 90.0)),
    (4000.0, 100.0, (20.0, NAN)),
])
def test_pass_through(tss, q, par):
    u = sludge(tss, q)
    check_pass_through(dw.outputs(u, par), u)


def test_nan_flow_is_split_with_nan_flows():
    y = dw.outputs(sludge(q=NAN), [20.0, 90.0])
    assert np.isnan(y[19]) and np.isnan(y[45])
    assert y[16] == 200000.0


def test_interior_split_conserves_flow_and_particulate_load():
    rng = np.random.default_rng(12)
    checked = 0
    for seed in range(300):
        u = sludge(rng.uniform(100.0, 40000.0), rng.uniform(1.0, 1e4), seed)
        ds, cap = rng.uniform(1.0, 35.0), rng.uniform(0.0, 100.0)
        y = dw.outputs(u, [ds, cap])
        s, r = y[:26], y[26:]
        if not 0 < s[19] < u[19]:
            continue
        checked += 1
        assert s[19] + r[19] == pytest.approx(u[19], rel=1e-14)
        np.testing.assert_allclose(s[19] * s[PARTICULATE], u[19] * u[PARTICULATE] * cap / 100, rtol=1e-12)
        np.testing.assert_allclose(s[19] * s[PARTICULATE] + r[19] * r[PARTICULATE], u[19] * u[PARTICULATE],
                                   rtol=1e-12)
        assert s[16] == pytest.approx(ds * 10000.0, rel=1e-14)
        assert_array_equal(s[DISSOLVED], u[DISSOLVED])
        assert_array_equal(r[DISSOLVED], u[DISSOLVED])
    assert checked > 100


def test_vector_checks():
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 26$"):
        dw.outputs(np.zeros(27), [20.0, 90.0])
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 26$"):
        dw.split(np.zeros(27), [20.0, 90.0])
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 26$"):
        dw.outputs(np.zeros(27), [20.0])  # u is checked first
    with pytest.raises(ValueError, match=r"^par must be a 1D float64 array of length 2$"):
        dw.outputs(sludge(), [20.0, 90.0, 1.0])
    with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
        dw.outputs(sludge(), [[20.0, 90.0]])
    with pytest.raises(TypeError, match=r"^split\(\) takes exactly 2 positional arguments \(1 given\)$"):
        dw.split(sludge())


def test_split_outlets_are_independent_copies():
    u = sludge()
    par = np.array([20.0, 90.0])
    before, par_before = u.copy(), par.copy()
    a, b = dw.split(stream=u, par=par)
    assert_array_equal(np.concatenate([a, b]), dw.outputs(u, par))
    assert a.flags.owndata and b.flags.owndata
    a[:] = 0.0
    assert b[45 - 26] == pytest.approx(98.2)
    assert_array_equal(u, before)
    assert_array_equal(par, par_before)


@pytest.mark.parametrize("par", [[20.0], 20.0, np.zeros((2, 2)), []])
def test_block_refuses_fewer_than_two_values(par):
    with pytest.raises(ValueError, match=r"^par must contain at least two values$"):
        dw.Block(par)


def test_block_keeps_its_own_first_two_values():
    assert dw.__all__ == ["outputs", "split", "Block"] and dw.__test__ == {}
    par = np.array([20.0, 90.0, 55.0])
    block = dw.Block(par)
    assert list(vars(block)) == ["par"]
    assert_array_equal(block.par, [20.0, 90.0]) and block.par.dtype == np.float64
    par[:] = 1.0
    assert_array_equal(block.par, [20.0, 90.0])
    u = sludge()
    expected = dw.outputs(u, [20.0, 90.0])
    assert_array_equal(block.outputs(u), expected)
    assert_array_equal(np.concatenate(block.split(u)), expected)
    assert_array_equal(dw.Block([20, 90]).outputs(u), expected)
    block.par = [1.0, 2.0, 3.0]  # reassigned: read at every call, checked by the module function
    with pytest.raises(ValueError, match=r"^par must be a 1D float64 array of length 2$"):
        block.outputs(u)
