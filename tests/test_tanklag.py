"""Scalar first-order lag, delivered as tanklag and as acidlag."""
import math

import numpy as np
import pytest
from scipy.integrate import solve_ivp

import tankworks.acidlag
import tankworks.tanklag

MODULES = [tankworks.tanklag, tankworks.acidlag]


@pytest.fixture(params=MODULES, ids=lambda m: m.__name__.rsplit(".", 1)[1])
def mod(request):
    return request.param


def test_namespace(mod):
    name = mod.__name__.rsplit(".", 1)[1]
    assert mod.__all__ == ["init_state", "outputs", "rhs", "Block"]
    assert mod.__test__ == {}
    for fn in (mod.init_state, mod.outputs, mod.rhs, mod.Block.rhs):
        assert fn.__module__ == "tankworks." + name
    assert mod.Block.__name__ == "Block"


nan = float("nan")
after = float(np.nextafter(1e-6, 1.0))


@pytest.mark.parametrize(
    "x, u, timeconst, expected",
    [
        (1.0, 5.0, 2.0, 2.0),
        (5.0, 1.0, 0.5, -8.0),
        (1.0, 5.0, after, 4.0 / after),  # just above the threshold: the lag acts
        (1.0, 5.0, 1e-6, 0.0),  # frozen at 1e-6 or less, or NaN
        (1.0, 5.0, 0.0, 0.0),
        (1.0, 5.0, -3.0, 0.0),
        (1.0, 5.0, nan, 0.0),
        (nan, 5.0, 1e-6, 0.0),
        (nan, 5.0, 2.0, nan),
        (1.0, nan, 2.0, nan),
    ],
)
def test_rhs_rule(mod, x, u, timeconst, expected):
    for args in (([x], [u]), (x, u)):  # plain numbers pass the vector check as one value
        dx = mod.rhs(*args, timeconst)
        assert dx.dtype == np.float64 and dx.shape == (1,)
        np.testing.assert_array_equal(dx, [expected])


def test_identical_results_under_both_names():
    rng = np.random.default_rng(6)
    for x, u, t in rng.normal(size=(50, 3)):
        a = [tankworks.tanklag.rhs([x], [u], t), tankworks.tanklag.outputs(x)]
        b = [tankworks.acidlag.rhs([x], [u], t), tankworks.acidlag.outputs(x)]
        np.testing.assert_array_equal(a, b)


def test_init_state_and_outputs_make_new_arrays(mod):
    np.testing.assert_array_equal(mod.init_state(3), [3.0])
    x = np.array([4.5])
    y = mod.outputs(x)
    assert y is not x
    y[0] = -1.0
    assert x[0] == 4.5
    with pytest.raises(TypeError):
        mod.init_state("2")


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda m: m.outputs([1.0, 2.0]), "x must be a 1D float64 array of length 1"),
        (lambda m: m.rhs([1.0, 2.0], [1.0, 2.0], 1.0), "x must be a 1D float64 array of length 1"),
        (lambda m: m.rhs([1.0], [1.0, 2.0], 1.0), "u must be a 1D float64 array of length 1"),
        (lambda m: m.rhs([[1.0]], [1.0], 1.0), "Buffer has wrong number of dimensions (expected 1, got 2)"),
    ],
)
def test_vector_errors(mod, call, message):
    with pytest.raises(ValueError) as err:
        call(mod)
    assert str(err.value) == message


def test_timeconst_converted_before_vectors(mod):
    with pytest.raises(TypeError):
        mod.rhs([1.0, 2.0], [1.0], "2")


def test_block(mod):
    b = mod.Block("2.5", "4")  # the constructor parses numeric text
    assert isinstance(b.x, np.ndarray) and b.x.tolist() == [2.5]
    assert b.timeconst == 4.0 and type(b.timeconst) is float
    np.testing.assert_array_equal(b.rhs(6.5), [1.0])
    np.testing.assert_array_equal(b.outputs(), [2.5])
    b.timeconst = 0.0  # attributes are read at every call
    np.testing.assert_array_equal(b.rhs(6.5), [0.0])
    with pytest.raises(TypeError, match=r"outputs\(\) takes exactly 1 positional argument \(2 given\)"):
        b.outputs(1.0)
    with pytest.raises(TypeError, match=r"rhs\(\) takes exactly 2 positional arguments \(1 given\)"):
        b.rhs()
    with pytest.raises(ValueError):
        mod.Block("abc", 1.0)


def test_integrated_step_response(mod):
    # From 0, a step of the input to 1 is followed as 1 - exp(-t / T).
    T = 2.0
    b = mod.Block(0.0, T)

    def f(t, y):
        b.x = y
        return b.rhs(1.0)

    sol = solve_ivp(f, (0.0, 3 * T), [0.0], t_eval=[T, 3 * T], rtol=1e-10, atol=1e-12)
    np.testing.assert_allclose(sol.y[0], [1 - math.exp(-1), 1 - math.exp(-3)], rtol=1e-8)
