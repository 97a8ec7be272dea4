"""The dissolved-hydrogen solver: the steady hydrogen balance, its Newton solution and the block."""
import math

import numpy as np
import pytest
from scipy.optimize import brentq

import model_parameters
import tankworks.hydrocalc as hc

# Steady state of the IWA benchmark digester (BSM2, ADM1 at 35 degC, V_liq 3400 m3), typed from
# the published tables, laid out as the outputs of the formulation with given hydrogen.
BSM2_LIQUID = [0.012394, 0.0055432, 0.10741, 0.012333, 0.014003, 0.017584, 0.089315, 2.5055e-7,
               0.05549, 0.095149, 0.094468, 0.13087, 0.10792, 0.020517, 0.08422, 0.043629, 0.31222,
               0.93167, 0.33839, 0.33577, 0.10112, 0.67724, 0.28484, 17.2162, 0.0, 0.0052101]
BSM2_S_H2 = 2.5055e-7
V_LIQ = 3400.0

# Entries of the 52 outputs that the balance reads; entry 7 is replaced by the estimate.
U_READ = [0, 1, 2, 3, 4, 5, 10, 16, 17, 18, 19, 20, 22, 26, 34, 43, 51]
P_READ = [18, 27, 28, *range(34, 38), *range(45, 61), *range(66, 70), 77, 78, 79, 94, 98]


def outputs_vector(**changes):
    """A 52-value DigesterHydroOutputs vector near the benchmark's steady state."""
    u = np.zeros(52)
    u[:26] = BSM2_LIQUID
    u[26] = 178.4674          # flow
    u[27] = 35.0
    u[34] = 3.4234e-8         # hydrogen ion, pH 7.47
    u[33] = -math.log10(u[34])
    u[43] = 1.1032e-5         # hydrogen in the gas phase
    u[44], u[45] = 1.6535, 0.01354
    u[51] = 1e-8              # inflow hydrogen
    for k, v in changes.items():
        u[int(k[1:])] = v
    return u


# Realistic digester outputs: the steady state, an overloaded digester with acids piling up,
# a souring one at pH 6.2, one at 55 degC and one with a hydrogen-rich head space.
REALISTIC = {
    "bsm2": outputs_vector(),
    "overloaded": outputs_vector(u2=0.6, u3=0.15, u4=0.2, u5=0.4, u18=0.6, u19=0.7, u20=0.3, u26=400.0),
    "sour": outputs_vector(u34=10 ** -6.2, u5=0.9),
    "hydrogen-rich gas": outputs_vector(u43=5e-4, u51=1e-5),
    "no inflow": outputs_vector(u26=0.0),
}


@pytest.fixture
def par():
    return model_parameters.adm1_parameters()[:99].copy()


@pytest.fixture
def dim():
    return np.array([V_LIQ, 300.0])


def ph_inhibition(S_H, UL, LL):
    K = 10 ** (-(UL + LL) / 2)
    n = 3 / (UL - LL)
    return K ** n / (S_H ** n + K ** n)


def residual(S, u, p, V):
    """The steady hydrogen balance at the dissolved hydrogen S, transcribed from the model."""
    I_aa = ph_inhibition(u[34], p[48], p[49])
    I_h2 = ph_inhibition(u[34], p[68], p[69])
    I_IN = u[10] / (u[10] + p[45])
    I5 = I_aa * I_IN

    def monod(k, s, K, X):
        return k * s / (s + K) * X

    share = u[3] + u[4] + 1e-6
    produced = (
        (1 - p[27]) * p[18] * monod(p[46], u[0], p[47], u[16]) * I5
        + (1 - p[34]) * p[28] * monod(p[50], u[1], p[51], u[17]) * I5
        + (1 - p[35]) * 0.3 * monod(p[52], u[2], p[53], u[18]) * I5 / (1 + S / p[54])
        + (1 - p[36]) * 0.15 * monod(p[55], u[3], p[56], u[19]) * u[3] / share * I5 / (1 + S / p[57])
        + (1 - p[36]) * 0.2 * monod(p[55], u[4], p[56], u[19]) * u[4] / share * I5 / (1 + S / p[57])
        + (1 - p[37]) * 0.43 * monod(p[58], u[5], p[59], u[20]) * I5 / (1 + S / p[60])
    )
    uptake = monod(p[66], S, p[67], u[22]) * I_h2 * I_IN
    R, Tb, Top = p[77], p[78], p[79]
    K_H = p[98] * math.exp(-4180 * (1 / Tb - 1 / Top) / (R * 100))
    transfer = p[94] * (S - 16 * K_H * R * u[43] * Top / 16)
    return u[26] / V * (u[51] - S) + produced - uptake - transfer


def scale_balance(u, p, lam):
    """The same balance multiplied by lam: flow, every biomass and the transfer coefficient."""
    u, p = u.copy(), p.copy()
    u[[16, 17, 18, 19, 20, 22, 26]] *= lam
    p[94] *= lam
    return u, p


class TestBalance:
    @pytest.mark.parametrize("case", REALISTIC)
    @pytest.mark.parametrize("start", [1e-3, 0.0, -1.0, 1e-9, 10.0])
    def test_solution_is_the_root_of_the_balance(self, case, start, par, dim):
        u = REALISTIC[case]
        root = brentq(residual, 1e-15, 1.0, args=(u, par, V_LIQ), xtol=1e-20, rtol=1e-14)
        x = np.array([start])
        hc.update(x, u, par, dim)
        assert x[0] == pytest.approx(root, rel=1e-9)

    def test_benchmark_steady_state_is_reproduced(self, par, dim):
        x = hc.solve(REALISTIC["bsm2"], 1e-3, par, dim)
        assert x[0] == pytest.approx(BSM2_S_H2, rel=1e-3)

    # A balance scaled down until its residual at the start lies within 1e-12 gets exactly one
    # Newton step, S - f(S)/f'(S), and the scaling cancels in the step; so the step shows the
    # derivative, checked here against a central difference of the residual.
    @pytest.mark.parametrize("case", ["bsm2", "overloaded", "sour"])
    @pytest.mark.parametrize("no_flow_or_transfer", [False, True])
    @pytest.mark.parametrize("times_root", [0.1, 0.5, 0.99, 1.5, 3.0])
    def test_newton_step_uses_the_exact_derivative(self, case, no_flow_or_transfer, times_root, par, dim):
        u, p = REALISTIC[case].copy(), par.copy()
        if no_flow_or_transfer:  # leaves the uptakes as the only S-dependent terms
            u[26] = 0.0
            p[94] = 0.0
        S0 = times_root * brentq(residual, 1e-15, 1.0, args=(u, p, V_LIQ), xtol=1e-20, rtol=1e-14)
        f = residual(S0, u, p, V_LIQ)
        h = S0 * 1e-4
        fd = (residual(S0 + h, u, p, V_LIQ) - residual(S0 - h, u, p, V_LIQ)) / (2 * h)
        lam = 2 ** math.floor(math.log2(1e-13 / abs(f)))  # a power of two: the scaling is exact
        us, ps = scale_balance(u, p, lam)
        x = np.array([S0])
        hc.update(x, us, ps, dim)
        assert 0 < x[0] != S0  # one step taken, not floored
        assert S0 - x[0] == pytest.approx(f / fd, rel=1e-6)

    def test_derivative_zero_at_the_start_returns_the_start(self, par, dim):
        # Only sugar and amino-acid uptake left (they do not depend on S): the residual is
        # positive and the derivative exactly 0, so no step is taken.
        u = REALISTIC["bsm2"].copy()
        u[[18, 19, 20, 22, 26]] = 0.0
        p = par.copy()
        p[94] = 0.0
        assert residual(1e-3, u, p, V_LIQ) > 0
        assert hc.solve(u, 1e-3, p, dim)[0] == 1e-3
        assert hc.solve(u, 0.0, p, dim)[0] == 1e-12

    def test_balance_without_positive_root_ends_at_the_floor(self, par, dim):
        # No producers, no hydrogen in the gas and a negative inflow hydrogen: the balance is
        # negative for every S above 0, so every step lands at or below 0 and is floored.
        u = outputs_vector(u51=-1e-3, u43=0.0, u16=0.0, u17=0.0, u18=0.0, u19=0.0, u20=0.0)
        assert residual(1e-12, u, par, V_LIQ) < 0
        assert hc.solve(u, 1e-3, par, dim)[0] == 1e-12

    @pytest.mark.parametrize("start", [0.0, -5.0, -math.inf])
    def test_start_at_or_below_zero_starts_from_the_floor(self, start, par, dim):
        u = REALISTIC["bsm2"]
        assert hc.solve(u, start, par, dim)[0] == hc.solve(u, 1e-12, par, dim)[0]

    def test_nan_start_gives_nan(self, par, dim):
        assert math.isnan(hc.solve(REALISTIC["bsm2"], math.nan, par, dim)[0])

    @pytest.mark.parametrize("bad", ["zero volume", "nan hydrogen ion"])
    def test_nan_from_the_balance_ends_without_error(self, bad, par, dim):
        u = REALISTIC["bsm2"].copy()
        d = dim.copy()
        if bad == "zero volume":
            d[0] = 0.0
        else:
            u[34] = math.nan
        assert math.isnan(hc.solve(u, 1e-3, par, d)[0])

    def test_entries_not_read_change_nothing(self, par, dim):
        u, p = REALISTIC["overloaded"], par
        expected = hc.solve(u, 1e-3, p, dim)[0]
        rng = np.random.default_rng(7)
        u2 = np.concatenate([rng.uniform(-5, 5, 52), [1.0, 2.0]])
        u2[U_READ] = u[U_READ]
        p2 = np.concatenate([rng.uniform(-5, 5, 99), [3.0]])
        p2[P_READ] = p[P_READ]
        d2 = np.array([V_LIQ, -1.0, 7.0])
        x = np.array([1e-3, 42.0, -3.0])
        result = hc.update(x, u2, p2, d2)
        assert result is x
        assert x[0] == expected and list(x[1:]) == [42.0, -3.0]


class TestUpdate:
    def test_contiguous_float64_array_is_solved_in_place(self, par, dim):
        u = REALISTIC["bsm2"]
        x = np.array([1e-3])
        u_before, p_before, d_before = u.copy(), par.copy(), dim.copy()
        result = hc.update(x, u, par, dim)
        assert result is x and x[0] == pytest.approx(BSM2_S_H2, rel=1e-3)
        assert np.array_equal(u, u_before) and np.array_equal(par, p_before) and np.array_equal(dim, d_before)

    @pytest.mark.parametrize(
        "make",
        [lambda: [1e-3], lambda: 1e-3, lambda: np.array([0]), lambda: np.array([1e-3, 9.0, 1e-3])[::2],
         lambda: np.array([1e-3], dtype=np.float32)],
        ids=["list", "number", "int array", "non-contiguous", "float32"],
    )
    def test_other_values_give_a_new_array_and_stay_unchanged(self, make, par, dim):
        u = REALISTIC["bsm2"]
        x = make()
        before = np.array(x, copy=True)
        result = hc.update(x, u, par, dim)
        assert result is not x and result.dtype == np.float64 and result.flags.c_contiguous
        assert result[0] == hc.solve(u, float(np.ravel(before)[0]), par, dim)[0]
        assert np.array_equal(np.array(x), before)

    def test_misaligned_float64_array_is_solved_in_place(self, par, dim):
        raw = bytearray(8 * 2 + 1)
        x = np.frombuffer(raw, dtype=np.float64, offset=1, count=2)
        assert not x.flags.aligned
        x[:] = [1e-3, 5.0]
        result = hc.update(x, REALISTIC["bsm2"], par, dim)
        assert result is x
        assert x[0] == hc.solve(REALISTIC["bsm2"], 1e-3, par, dim)[0] and x[1] == 5.0

    def test_read_only_array_is_refused_and_left_unchanged(self, par, dim):
        x = np.array([1e-3])
        x.flags.writeable = False
        with pytest.raises(ValueError, match="assignment destination is read-only"):
            hc.update(x, REALISTIC["bsm2"], par, dim)
        assert x[0] == 1e-3

    @pytest.mark.parametrize(
        "args, message",
        [
            (([], [0.0] * 51, [0.0], []), "x must be a 1D float64 array of length at least 1"),
            (([1e-3], [0.0] * 51, [0.0], []), "u must be a 1D float64 array of length at least 52"),
            (([1e-3], [0.0] * 52, [0.0] * 98, []), "par must be a 1D float64 array of length at least 99"),
            (([1e-3], [0.0] * 52, [0.0] * 99, []), "dim must be a 1D float64 array of length at least 1"),
            ((np.zeros((1, 1)), [0.0] * 52, [0.0] * 99, [1.0]),
             r"Buffer has wrong number of dimensions \(expected 1, got 2\)"),
        ],
    )
    def test_checks_in_order(self, args, message):
        x = args[0]
        with pytest.raises(ValueError, match=f"^{message}$"):
            hc.update(*args)

    def test_failed_check_writes_nothing(self, par):
        x = np.array([5.0])
        with pytest.raises(ValueError, match="^dim must"):
            hc.update(x, REALISTIC["bsm2"], par, np.array([]))
        assert x[0] == 5.0

    def test_solve_equals_update_of_a_new_state(self, par, dim):
        u = REALISTIC["sour"]
        x = hc.init_state(2e-6)
        assert hc.update(x, u, par, dim) is x
        assert hc.solve(u, 2e-6, par, dim)[0] == x[0]
        assert hc.solve(u=u, XINIT=2e-6, par=par, dim=dim)[0] == x[0]


class TestModule:
    def test_init_state_and_outputs(self):
        x = hc.init_state(np.float32(0.5))
        assert x.dtype == np.float64 and x.shape == (1,) and x[0] == 0.5
        y = hc.outputs(np.array([3.0, 4.0]))
        assert list(y) == [3.0]
        with pytest.raises(TypeError):
            hc.init_state("0.001")
        with pytest.raises(TypeError):
            hc.solve(REALISTIC["bsm2"], "0.001", [0.0] * 99, [1.0])
        with pytest.raises(ValueError, match="^x must be a 1D float64 array of length at least 1$"):
            hc.outputs([])

    def test_namespace(self):
        assert hc.__all__ == ["init_state", "outputs", "update", "solve", "Block"]
        assert hc.__test__ == {}
        assert hc.Block.__qualname__ == "Block" and hc.Block.__doc__ is None
        assert hc.Block.update.__qualname__ == "Block.update"


class TestBlock:
    def test_update_solves_the_blocks_own_state(self, dim):
        par = model_parameters.adm1_parameters()  # 100 values: entry 99 dropped
        b = hc.Block("0.001", par, dim)
        assert b.x[0] == 0.001 and b.par.shape == (99,) and np.array_equal(b.par, par[:99])
        assert b.dim.shape == (1,) and b.dim[0] == V_LIQ
        assert b.par is not par and not np.shares_memory(b.par, par)
        x = b.x
        result = b.update(REALISTIC["bsm2"])
        assert result is x and b.x is x and x[0] == pytest.approx(BSM2_S_H2, rel=1e-3)
        out = b.outputs()
        assert out is not x and out[0] == x[0]
        par[:] = 0.0  # the block keeps its own copies
        assert b.update(REALISTIC["bsm2"])[0] == pytest.approx(out[0], rel=1e-12)

    def test_assigned_state_is_the_next_start_and_target(self, par, dim):
        b = hc.Block(1e-3, par, dim)
        b.x = [0.0]  # a list: the solution comes back in a new array, the list is untouched
        result = b.update(REALISTIC["bsm2"])
        assert b.x == [0.0] and result[0] == pytest.approx(BSM2_S_H2, rel=1e-3)

    @pytest.mark.parametrize(
        "par, dim, message",
        [
            ([0.0] * 98, [1.0], "par must contain at least 99 values"),
            (np.zeros((1, 99)), [1.0], "par must contain at least 99 values"),
            (1.0, [1.0], "par must contain at least 99 values"),
            ([0.0] * 99, [], "dim must contain at least 1 value"),
            ([0.0] * 99, np.zeros((1, 1)), "dim must contain at least 1 value"),
        ],
    )
    def test_constructor_errors(self, par, dim, message):
        with pytest.raises(ValueError, match=f"^{message}$"):
            hc.Block(1e-3, par, dim)

    def test_constructor_accepts_a_number_as_dim(self):
        b = hc.Block(1e-3, [0.0] * 99, V_LIQ)
        assert list(b.dim) == [V_LIQ]
