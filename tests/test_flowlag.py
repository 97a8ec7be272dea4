"""Hydraulic delay of a whole stream, held in load form."""
import math

import numpy as np
import pytest
from scipy.integrate import solve_ivp

import tankworks.flowlag as fl

LOADS = np.r_[0:19, 21:26]  # entries held as flow x value


def stream(rng, flow=250.0, temp=14.0):
    u = rng.uniform(0.1, 50.0, 26)
    u[19], u[20] = flow, temp
    return u


def as_loads(u):
    x = u * u[19]
    x[19], x[20] = u[19], u[20]
    return x


def test_namespace():
    assert fl.__all__ == ["init_state", "outputs", "rhs", "Block"]
    assert fl.__test__ == {}
    assert fl.Block.__init__.__defaults__ is None


@pytest.mark.parametrize(
    "flow, divisor",
    [(4.0, 4.0), (1e-12, 1e-12), (0.0, 1e-12), (-5.0, 1e-12), (5e-13, 1e-12), (float("nan"), float("nan"))],
)
def test_outputs_divide_loads_by_the_floored_flow(flow, divisor):
    rng = np.random.default_rng(1)
    x = rng.normal(size=26)
    x[19], x[20] = flow, 17.5
    y = fl.outputs(x)
    np.testing.assert_array_equal(y[LOADS], x[LOADS] / divisor)
    # flow and temperature are copied unchanged: the flow is clipped only in the divisor
    np.testing.assert_array_equal(y[19:21], [flow, 17.5])


def test_outputs_of_an_empty_lag():
    x = np.zeros(26)
    x[20] = 12.0
    np.testing.assert_array_equal(fl.outputs(x), x)
    x[4] = 1.0
    assert fl.outputs(x)[4] == 1e12


def test_rhs_matches_the_load_lag():
    rng = np.random.default_rng(2)
    for _ in range(20):
        x, u = rng.normal(scale=100, size=(2, 26))
        T = rng.uniform(0.01, 3.0)
        dx = fl.rhs(x, u, T)
        expected = (u - x) / T
        expected[LOADS] = (u[LOADS] * u[19] - x[LOADS]) / T
        np.testing.assert_array_equal(dx, expected)


def test_state_equal_to_inflow_loads_is_steady():
    rng = np.random.default_rng(3)
    for flow in (250.0, 0.0, -3.0):
        u = stream(rng, flow)
        np.testing.assert_array_equal(fl.rhs(as_loads(u), u, 2.0), np.zeros(26))


@pytest.mark.parametrize("timeconst", [1e-6, 0.0, -1.0, float("nan")])
def test_small_or_nan_timeconst_freezes_the_state(timeconst):
    rng = np.random.default_rng(4)
    x, u = rng.normal(size=(2, 26))
    x[3] = np.nan
    np.testing.assert_array_equal(fl.rhs(x, u, timeconst), np.zeros(26))


def test_init_state_copies_without_converting():
    rng = np.random.default_rng(5)
    u = stream(rng)
    x = fl.init_state(u)
    assert x is not u and x.dtype == np.float64
    np.testing.assert_array_equal(x, u)
    # the block takes the values as loads: concentrations come out divided by the flow
    np.testing.assert_array_equal(fl.outputs(x)[LOADS], u[LOADS] / u[19])


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: fl.init_state(np.zeros(25)), "XINIT must be a 1D float64 array of length 26"),
        (lambda: fl.outputs(np.zeros(27)), "x must be a 1D float64 array of length 26"),
        (lambda: fl.rhs(np.zeros(27), np.zeros(27), 1.0), "x must be a 1D float64 array of length 26"),
        (lambda: fl.rhs(np.zeros(26), np.zeros(27), 1.0), "u must be a 1D float64 array of length 26"),
        (lambda: fl.outputs(np.zeros((1, 26))), "Buffer has wrong number of dimensions (expected 1, got 2)"),
    ],
)
def test_vector_errors(call, message):
    with pytest.raises(ValueError) as err:
        call()
    assert str(err.value) == message


def test_inputs_are_not_written():
    rng = np.random.default_rng(6)
    x, u = rng.normal(size=(2, 26))
    x0, u0 = x.copy(), u.copy()
    fl.outputs(x)
    fl.rhs(x, u, 1.0)
    np.testing.assert_array_equal(x, x0)
    np.testing.assert_array_equal(u, u0)


def test_block():
    rng = np.random.default_rng(7)
    u = stream(rng)
    xinit = as_loads(u)
    b = fl.Block(xinit, "2")
    assert b.x is not xinit and b.timeconst == 2.0
    np.testing.assert_array_equal(b.rhs(u), np.zeros(26))
    np.testing.assert_allclose(b.outputs(), u, rtol=1e-15)
    with pytest.raises(TypeError, match=r"outputs\(\) takes exactly 1 positional argument \(2 given\)"):
        b.outputs(u)
    with pytest.raises(TypeError, match=r"rhs\(\) takes exactly 2 positional arguments \(3 given\)"):
        b.rhs(u, 1.0)
    # XINIT is checked before timeconst is converted
    with pytest.raises(ValueError, match="XINIT must be"):
        fl.Block(np.zeros(3), "not a number")


def test_integrated_step_response():
    # The lag starts at one stream and its inflow steps to another at the same flow: loads and
    # hence concentrations follow with the time constant; the temperature likewise.
    rng = np.random.default_rng(8)
    before, after = stream(rng, 100.0, 10.0), stream(rng, 100.0, 20.0)
    T = 0.25
    b = fl.Block(as_loads(before), T)

    def f(t, y):
        b.x = y
        return b.rhs(after)

    sol = solve_ivp(f, (0.0, T), as_loads(before), rtol=1e-10, atol=1e-9)
    b.x = sol.y[:, -1]
    expected = after + (before - after) * math.exp(-1)
    np.testing.assert_allclose(b.outputs(), expected, rtol=1e-7)
