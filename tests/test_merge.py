"""The digester output assemblers ionmerge and ionhydromerge."""
import importlib
import math

import numpy as np
import pytest

import tankworks.ionhydromerge as ionhydromerge
import tankworks.ionmerge as ionmerge

# (module, input length, whether input 58 replaces the dissolved hydrogen)
ASSEMBLERS = [
    pytest.param(ionmerge, 58, False, id="ionmerge"),
    pytest.param(ionhydromerge, 59, True, id="ionhydromerge"),
]


def merge_input(n, seed=1):
    """Distinct values everywhere, a positive hydrogen-ion concentration at 51."""
    u = np.random.default_rng(seed).uniform(0.1, 2.0, n)
    u[51] = 3.4e-8
    return u


def expected_outputs(u, hydro):
    y = np.empty(51)
    y[0:33] = u[0:33]  # the fifth carried value (32) passes through like the other four
    if hydro:
        y[7] = u[58]
    y[33] = -math.log10(u[51])
    y[34] = u[51]
    y[35:39] = u[52:56]
    y[39] = u[56]
    y[40] = u[9] - u[56]
    y[41] = u[57]
    y[42] = u[10] - u[57]
    y[43:51] = u[43:51]
    return y


@pytest.mark.parametrize("mod, n, hydro", ASSEMBLERS)
class TestAssembly:
    def test_table(self, mod, n, hydro):
        u = merge_input(n)
        before = u.copy()
        y = mod.outputs(u)
        assert y.dtype == np.float64 and y.shape == (51,) and y is not u
        assert np.array_equal(y, expected_outputs(u, hydro))
        assert np.array_equal(u, before)
        assert np.array_equal(mod.Block().outputs(list(u)), y)

    def test_fifth_carried_value_is_carried_through(self, mod, n, hydro):
        u = merge_input(n)
        u[32] = 7.25
        assert mod.outputs(u)[32] == 7.25

    def test_replaced_entries_change_nothing(self, mod, n, hydro):
        u = merge_input(n)
        y = mod.outputs(u)
        u2 = u.copy()
        u2[33:43] = [math.nan, -1.0, 1e300, -1e300, 0.0, 5.0, math.inf, -math.inf, 3.0, 4.0]
        if hydro:
            u2[7] = math.nan
        assert np.array_equal(mod.outputs(u2), y)

    def test_dissolved_hydrogen(self, mod, n, hydro):
        u = merge_input(n)
        assert mod.outputs(u)[7] == (u[58] if hydro else u[7])

    @pytest.mark.parametrize("S_H, pH", [(1e-7, 7.0), (0.0, math.inf)])
    def test_ph(self, mod, n, hydro, S_H, pH):
        u = merge_input(n)
        u[51] = S_H
        assert mod.outputs(u)[33] == pH

    @pytest.mark.parametrize("S_H", [-1e-7, math.nan])
    def test_ph_of_negative_or_nan_hydrogen_ion_is_nan(self, mod, n, hydro, S_H):
        u = merge_input(n)
        u[51] = S_H
        assert math.isnan(mod.outputs(u)[33])

    def test_length_is_exact(self, mod, n, hydro):
        for m in (n - 1, n + 1):
            with pytest.raises(ValueError, match=f"^u must be a 1D float64 array of length {n}$"):
                mod.outputs(np.zeros(m))
        with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
            mod.outputs(np.zeros((1, n)))

    def test_namespace(self, mod, n, hydro):
        assert mod.__all__ == ["outputs", "Block"]
        assert mod.__test__ == {}
        assert mod.Block.outputs.__qualname__ == "Block.outputs"
        assert vars(mod.Block()) == {}


# The assemblers and the digester formulations agree: given the formulation's own outputs and the
# acid-base values (and hydrogen) it was given, an assembler reproduces those outputs exactly.
FORMULATIONS = [
    pytest.param("digesterion", ionmerge, 40, id="digesterion+ionmerge"),
    pytest.param("digesterhydro", ionhydromerge, 41, id="digesterhydro+ionhydromerge"),
]


@pytest.mark.parametrize("name, assembler, nu", FORMULATIONS)
def test_assembler_reproduces_the_formulations_outputs(name, assembler, nu):
    digester = importlib.import_module(f"tankworks.{name}")
    import model_parameters

    rng = np.random.default_rng(3)
    x = rng.uniform(0.01, 1.0, 42)
    u = rng.uniform(0.01, 1.0, nu)
    u[26] = 170.0
    u[32] = 0.75                       # the fifth carried value
    u[33] = 3.4e-8                     # hydrogen ion
    u[38], u[39] = 0.08, 0.002         # bicarbonate, free ammonia
    y = digester.outputs(x, u, model_parameters.adm1_parameters(), [3400.0, 300.0])
    given = list(u[33:40]) + ([u[40]] if nu == 41 else [])
    assert np.array_equal(assembler.outputs(np.concatenate([y[:51], given])), y[:51])
