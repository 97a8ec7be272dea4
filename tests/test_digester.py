"""The digester blocks: the module layer shared by digester, digesterion and digesterhydro, and the
all-differential digester's derivatives and outputs (ADM1 kinetics, acid-base, gas phase)."""
import math

import numpy as np
import pytest

import model_parameters
import tankworks.digester as digester
import tankworks.digesterhydro as digesterhydro
import tankworks.digesterion as digesterion

NAN = float("nan")
V_LIQ, V_GAS = 3400.0, 300.0
DIM = np.array([V_LIQ, V_GAS])

# A mesophilic digester near steady state on sewage sludge (all entries positive).
STATE = np.array([
    0.0124, 0.0055, 0.107, 0.0123, 0.014, 0.0175, 0.217, 2.5e-7, 0.0555, 0.152,   # 0-9
    0.130, 0.332, 0.316, 0.0292, 0.107, 0.0308, 0.424, 1.19, 0.238, 0.430,         # 10-19
    0.132, 0.762, 0.313, 25.6, 0.04, 0.02,                                         # 20-25
    0, 0, 0, 0, 0, 0,                                   # 26-31 ions, set to equilibrium below
    1.077e-5, 1.629, 0.01418,                                                      # 32-34 gas
    0, 0, 0, 0, 0, 0, 0,                                                           # 35-41 reserved
])


def constants(p):
    """Temperature-corrected constants, as a driver would compute them."""
    R, Tb, To = p[77], p[78], p[79]
    fT = (1 / Tb - 1 / To) / (R * 100)
    return dict(
        K_w=10 ** -p[80] * math.exp(55900 * fT),
        K_a=[10 ** -p[81], 10 ** -p[82], 10 ** -p[83], 10 ** -p[84],
             10 ** -p[85] * math.exp(7646 * fT), 10 ** -p[86] * math.exp(51965 * fT)],
        K_H_h2=p[98] * math.exp(-4180 * fT),
        p_h2o=p[95] * math.exp(5290 * (1 / Tb - 1 / To)),
    )


def equilibrium_ions(x, p):
    """x with its six ion forms at equilibrium with the hydrogen ion of its charge balance."""
    from scipy.optimize import brentq

    c = constants(p)
    totals = x[[3, 4, 5, 6, 9, 10]]

    def ions(S_H):
        return [K * t / (K + S_H) for K, t in zip(c["K_a"], totals)]

    def charge(log_S_H):
        S_H = 10.0 ** log_S_H
        va, bu, pro, ac, hco3, nh3 = ions(S_H)
        phi = x[10] - nh3 + x[24] - hco3 - ac / 64 - pro / 112 - bu / 160 - va / 208 - x[25]
        return S_H + phi - c["K_w"] / S_H

    S_H = 10.0 ** brentq(charge, -14, 0, xtol=1e-15)
    x = x.copy()
    x[26:32] = ions(S_H)
    return x


STATE = equilibrium_ions(STATE, model_parameters.adm1_parameters())  # pH about 7.5

# Mixed primary and waste-activated sludge feeding it.
INFLOW = np.zeros(33)
INFLOW[[1, 9, 10, 11, 12, 13, 14, 15, 23, 24, 25]] = [0.04, 0.04, 0.01, 0.03, 2.0, 5.0, 20.0, 5.0,
                                                      25.0, 0.04, 0.02]
INFLOW[26], INFLOW[27] = 178.0, 14.0
INFLOW[28:33] = [1.5, 2.5, 3.5, 4.5, 5.5]

# (module, input length, outputs length)
MODULES = [(digester, 33, 51), (digesterion, 40, 51), (digesterhydro, 41, 52)]
MODULE_IDS = ["digester", "digesterion", "digesterhydro"]


def params(**changes):
    p = model_parameters.adm1_parameters()
    for k, v in changes.items():
        p[int(k[1:])] = v
    return p


def inflow_for(n):
    """The inflow followed by acid-base values and hydrogen, as long as a formulation needs."""
    extra = [1e-7, 0.012, 0.014, 0.017, 0.21, 0.14, 0.004, 2.4e-7]
    return np.concatenate([INFLOW, extra])[:n]


# --- module layer, the same in the three formulations -------------------------------------------

@pytest.mark.parametrize("mod,nu,ny", MODULES, ids=MODULE_IDS)
class TestModuleLayer:
    def test_namespace(self, mod, nu, ny):
        assert mod.__all__ == ["init_state", "outputs", "rhs", "Block"]
        assert mod.__test__ == {}
        assert mod.Block.__qualname__ == "Block" and mod.Block.__bases__ == (object,)
        assert mod.Block.__doc__ is None

    def test_init_state_copies_first_42(self, mod, nu, ny):
        xinit = np.arange(50.0)
        x = mod.init_state(xinit)
        assert x.shape == (42,) and x.dtype == np.float64
        np.testing.assert_array_equal(x, xinit[:42])
        x[0] = -1.0
        assert xinit[0] == 0.0
        with pytest.raises(ValueError, match="^XINIT must be a 1D float64 array of length at least 42$"):
            mod.init_state(np.zeros(41))

    @pytest.mark.parametrize("fn", ["outputs", "rhs"])
    def test_checks_in_order_x_u_par_dim(self, mod, nu, ny, fn):
        f = getattr(mod, fn)
        good = [STATE, inflow_for(nu), params(), DIM]
        bad = [np.zeros(41), np.zeros(nu - 1), np.zeros(99), np.zeros(1)]
        names = [("x", 42), ("u", nu), ("par", 100), ("dim", 2)]
        for i, (name, n) in enumerate(names):
            args = good[:i] + bad[i:]  # this and every later argument wrong: the first one decides
            with pytest.raises(ValueError, match=f"^{name} must be a 1D float64 array of length at least {n}$"):
                f(*args)
        with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
            f(STATE.reshape(1, 42), *good[1:])

    def test_longer_vectors_pass_and_extras_are_ignored(self, mod, nu, ny):
        args = [STATE, inflow_for(nu), params(), DIM]
        longer = [np.concatenate([a, [NAN] * 5]) for a in args]
        for fn, n in [(mod.outputs, ny), (mod.rhs, 42)]:
            r = fn(*args)
            assert r.shape == (n,) and r.dtype == np.float64
            np.testing.assert_array_equal(fn(*longer), r)
        # lists and integer arrays are converted
        np.testing.assert_array_equal(mod.rhs(list(STATE), list(inflow_for(nu)), list(params()), [3400, 300]),
                                      mod.rhs(*args))

    def test_no_input_is_written(self, mod, nu, ny):
        args = [STATE.copy(), inflow_for(nu), params(), DIM.copy()]
        before = [a.copy() for a in args]
        mod.outputs(*args)
        mod.rhs(*args)
        mod.init_state(args[0])
        for a, b in zip(args, before):
            np.testing.assert_array_equal(a, b)

    def test_block_keeps_own_copies(self, mod, nu, ny):
        xinit, par, dim = STATE.copy(), np.concatenate([params(), np.full(20, NAN)]), np.array([V_LIQ, V_GAS, 7.0])
        b = mod.Block(xinit, par, dim)
        assert list(vars(b)) == ["x", "par", "dim"]
        assert b.x is not xinit and b.par is not par and b.dim is not dim
        assert b.par.shape == (100,) and b.dim.shape == (2,)
        np.testing.assert_array_equal(b.par, params())
        u = inflow_for(nu)
        r = b.rhs(u)
        np.testing.assert_array_equal(r, mod.rhs(STATE, u, params(), DIM))
        np.testing.assert_array_equal(b.outputs(u), mod.outputs(STATE, u, params(), DIM))
        # the caller's arrays no longer reach the block; assigned attributes do
        par[46] = 0.0
        dim[0] = 1.0
        xinit[0] = 5.0
        np.testing.assert_array_equal(b.rhs(u), r)
        b.par = params(p46=0.0)
        assert not np.array_equal(b.rhs(u), r)

    def test_block_rhs_returns_new_arrays_and_leaves_x(self, mod, nu, ny):
        b = mod.Block(STATE, params(), DIM)
        x = b.x
        r1, r2 = b.rhs(inflow_for(nu)), b.rhs(inflow_for(nu))
        assert r1 is not r2 and b.x is x
        np.testing.assert_array_equal(x, STATE)
        b.x = np.zeros(45)  # the driver assigns any vector of at least 42 values
        np.testing.assert_array_equal(b.rhs(inflow_for(nu)), mod.rhs(np.zeros(42), inflow_for(nu), params(), DIM))

    @pytest.mark.parametrize("par,dim,message", [
        (np.zeros(99), DIM, "par must contain at least 100 values"),
        (np.zeros((1, 100)), DIM, "par must contain at least 100 values"),
        (1.0, DIM, "par must contain at least 100 values"),
        (np.zeros(100), 3400.0, "dim must contain at least 2 values"),
        (np.zeros(100), np.zeros((2, 2)), "dim must contain at least 2 values"),
    ])
    def test_block_errors(self, mod, nu, ny, par, dim, message):
        b = mod.Block.__new__(mod.Block)
        with pytest.raises(ValueError, match=f"^{message}$"):
            b.__init__(STATE, par, dim)
        np.testing.assert_array_equal(b.x, STATE)  # attributes set before the failure stay
        with pytest.raises(ValueError, match="^XINIT must be a 1D float64 array of length at least 42$"):
            mod.Block(np.zeros(41), params(), DIM)

    def test_block_methods_look_functions_up_at_call(self, mod, nu, ny, monkeypatch):
        b = mod.Block(STATE, params(), DIM)
        monkeypatch.setattr(mod, "outputs", lambda x, u, par, dim: ("outputs", x, u, par, dim))
        got = b.outputs("u")
        assert got[0] == "outputs" and got[1] is b.x and got[2] == "u" and got[3] is b.par and got[4] is b.dim
        with pytest.raises(TypeError, match=r"^rhs\(\) takes exactly 2 positional arguments \(1 given\)$"):
            b.rhs()


# --- the all-differential digester --------------------------------------------------------------

def rhs(x=STATE, u=INFLOW, p=None, dim=DIM):
    return digester.rhs(x, u, params() if p is None else p, dim)


def outputs(x=STATE, u=INFLOW, p=None):
    return digester.outputs(x, u, params() if p is None else p, DIM)


def with_entries(v, **changes):
    v = np.array(v, dtype=np.float64)
    for k, val in changes.items():
        v[int(k[1:])] = val
    return v


def cod(v):
    """COD per m3 of the liquid components (state or stream layout)."""
    return v[0:9].sum() + v[11:24].sum()


def nitrogen(v, p):
    return (v[10] + p[7] * (v[1] + v[14]) + p[6] * (v[11] + v[23]) + p[5] * v[12]
            + p[22] * v[16:23].sum())


def carbon(v, p):
    contents = [p[14], p[15], p[17], p[33], p[23], p[24], p[25], 0.0, p[38], 1.0, 0.0, p[9], p[8],
                p[10], p[11], p[12]] + [p[26]] * 7 + [p[13], 0.0, 0.0]
    return float(np.dot(contents, v[:26]))


class TestConservation:
    """The biochemical terms, the gas transfer and the flows conserve COD, nitrogen and carbon: the
    change of the digester's content (liquid and head space) equals the inflow less the liquid
    outflow less the gas outflow. Precondition (COD only): the fractions of each process's products
    sum to 1, which the published parameter set satisfies."""

    @pytest.fixture(params=range(6))
    def case(self, request):
        rng = np.random.default_rng(request.param)
        x = STATE * rng.lognormal(0.0, 1.0, 42)
        u = INFLOW.copy()
        u[:26] *= rng.lognormal(0.0, 1.0, 26)
        u[26] = [178.0, 0.0][request.param % 2]  # with and without flow
        p = params()
        if request.param >= 4:  # other contents, yields and product fractions (each set summing to 1)
            p[[5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 22, 23, 24, 25, 26, 27, 34, 35, 36, 37, 39, 40]] *= \
                rng.uniform(0.5, 1.5, 24)
            p[0:5], p[18:22], p[28:33] = rng.dirichlet(np.ones(5)), rng.dirichlet(np.ones(4)), rng.dirichlet(np.ones(5))
            p[16] = rng.uniform(0.5, 1.0)
        return x, u, p

    def balance(self, x, u, p, dx, total, gas):
        q_gas = max((outputs(x, u, p)[49] - p[93]) * p[99], 0.0)
        change = total(dx) * V_LIQ + gas(dx) * V_GAS
        flows = u[26] * (total(u) - total(x)) - q_gas * gas(x)
        scale = abs(total(np.abs(dx))) * V_LIQ + abs(gas(np.abs(dx))) * V_GAS + abs(flows)
        assert abs(change - flows) <= 1e-12 * scale

    def test_cod(self, case):
        x, u, p = case
        assert p[0:5].sum() == pytest.approx(1, abs=1e-15)
        assert p[18:22].sum() == pytest.approx(1, abs=1e-15) and p[28:33].sum() == pytest.approx(1, abs=1e-15)
        self.balance(x, u, p, rhs(x, u, p), cod, lambda v: v[32] + v[33])

    def test_nitrogen(self, case):
        x, u, p = case
        self.balance(x, u, p, rhs(x, u, p), lambda v: nitrogen(v, p), lambda v: 0.0)

    def test_carbon(self, case):
        x, u, p = case
        self.balance(x, u, p, rhs(x, u, p), lambda v: carbon(v, p), lambda v: p[38] * v[33] + v[34])

    def test_cations_and_anions_only_dilute(self, case):
        x, u, p = case
        dx = rhs(x, u, p)
        np.testing.assert_array_equal(dx[24:26], (u[24:26] - x[24:26]) * u[26] * (1 / V_LIQ))


class TestAcidBase:
    def test_neutral_water(self):
        p = params(p80=14.0, p79=params()[78])
        y = outputs(np.zeros(42), INFLOW, p)
        assert y[34] == pytest.approx(1e-7, rel=4e-16)
        assert y[33] == pytest.approx(7.0, rel=1e-15)

    def test_ions_at_equilibrium_give_zero_acid_base_rates(self):
        for k_ab in [1e10, 1.0]:
            p = params(**{f"p{k}": k_ab for k in range(87, 93)})
            x = equilibrium_ions(STATE, p)
            dx = rhs(x, INFLOW, p)
            S_H = outputs(x, INFLOW, p)[34]
            # Each rate is ((S_H + K_a)*ion - K_a*total)*k; the charge balance cancels terms of
            # 0.1 kmol/m3 to a S_H of 1e-8, so S_H itself is known to about 1e-10 (relative).
            scale = k_ab * (S_H + np.array(constants(p)["K_a"])) * x[26:32]
            assert np.all(np.abs(dx[26:32]) <= 1e-9 * scale)
            # away from equilibrium the ions move towards it
            dx = rhs(with_entries(x, p26=2 * x[26], p30=0.5 * x[30]), INFLOW, p)
            assert dx[26] < 0 and dx[30] > 0

    def test_strong_cation_excess(self):
        y = outputs(with_entries(STATE, p24=1e9))
        assert y[34] == 0.0 and y[33] == math.inf
        assert np.all(np.isfinite(rhs(with_entries(STATE, p24=1e9))))

    def test_ph_inhibition_is_half_at_mid_point(self):
        # Only sugar uptake runs (no decay, no hydrolysis, no flow): dx[16] = Y_su * rho5, and
        # rho5 carries I_pH,aa. Charge balance tuned to S_H = K_pH via the anion entry.
        p = params(**{f"p{k}": 0.0 for k in range(70, 77)})
        x = with_entries(STATE, p12=0, p13=0, p14=0, p15=0)
        u = with_entries(INFLOW, p26=0.0)
        K_pH = 10 ** (-(p[48] + p[49]) * 0.5)
        phi = (x[10] - x[31] + x[24] - x[30] - x[29] / 64 - x[28] / 112 - x[27] / 160 - x[26] / 208
               - x[25])
        target_phi = constants(p)["K_w"] / K_pH - K_pH
        x_mid = with_entries(x, p25=x[25] + (phi - target_phi))
        assert outputs(x_mid, u, p)[34] == pytest.approx(K_pH, rel=1e-9)
        x_free = with_entries(x, p25=0.0, p24=1e9)  # S_H = 0: inhibition 1
        I_IN = x[10] / (x[10] + p[45])
        rho5 = x[0] * p[46] / (x[0] + p[47]) * x[16] * I_IN
        assert rhs(x_free, u, p)[16] == pytest.approx(p[27] * rho5, rel=1e-12)
        assert rhs(x_mid, u, p)[16] == pytest.approx(0.5 * p[27] * rho5, rel=1e-8)


class TestGasPhase:
    def test_outputs_table(self):
        p = params()
        x, u = STATE, INFLOW
        y = outputs(x, u, p)
        assert y.shape == (51,)
        np.testing.assert_array_equal(y[:26], x[:26])
        assert y[26] == u[26] and y[27] == p[79] - 273.15
        np.testing.assert_array_equal(y[28:33], u[28:33])  # the fifth carried value included
        np.testing.assert_array_equal(y[35:40], x[26:31])
        assert y[40] == x[9] - x[30] and y[41] == x[31] and y[42] == x[10] - x[31]
        np.testing.assert_array_equal(y[43:46], x[32:35])
        R, T = p[77], p[79]
        assert (y[46], y[47], y[48]) == (R * x[32] * T / 16, R * x[33] * T / 64, R * x[34] * T)
        assert y[49] == ((y[47] + y[46]) + y[48]) + constants(p)["p_h2o"]
        assert y[50] == (y[49] - p[93]) * p[99] * y[49] / p[93] and y[50] > 0
        assert y[33] == -math.log10(y[34])
        # the inflow's temperature is never read
        np.testing.assert_array_equal(outputs(x, with_entries(u, p27=NAN), p), y)

    def test_hydrogen_at_gas_equilibrium_gives_zero_transfer(self):
        p = params(p99=0.0)  # no gas outflow: dx[32] is the transfer alone
        c = constants(p)
        p_gas_h2 = p[77] * STATE[32] * p[79] / 16
        x = with_entries(STATE, p7=16 * c["K_H_h2"] * p_gas_h2)
        dx = rhs(x, INFLOW, p)
        assert abs(dx[32]) <= 1e-12 * p[94] * x[7] * V_LIQ / V_GAS
        assert rhs(with_entries(x, p7=2 * x[7]), INFLOW, p)[32] > 0

    def test_gas_flow_clipped_below_atmospheric(self):
        p = params()
        low = with_entries(STATE, p33=0.1, p34=0.001)  # head space below atmospheric pressure
        y = outputs(low, INFLOW, p)
        assert y[49] < p[93] and y[50] == 0.0
        np.testing.assert_array_equal(rhs(low, INFLOW, p), rhs(low, INFLOW, params(p99=0.0)))
        # exactly atmospheric: only water vapour at T_op = T_base, equal to P_atm
        p_atm = params(p79=p[78], p95=p[93])
        empty = with_entries(STATE, p32=0, p33=0, p34=0)
        y = outputs(empty, INFLOW, p_atm)
        assert y[49] == p[93] and y[50] == 0.0
        # a NaN pressure gives a NaN flow, not 0
        assert math.isnan(outputs(with_entries(STATE, p34=NAN))[50])
        assert np.all(np.isnan(rhs(with_entries(STATE, p34=NAN))[32:35]))


class TestClipping:
    @pytest.mark.parametrize("k", [0, 6, 7, 9, 10, 16, 24, 25, 26, 30, 31, 32, 33, 34])
    def test_negative_entry_counts_as_zero_except_in_dilution(self, k):
        neg, zero = with_entries(STATE, **{f"p{k}": -0.5}), with_entries(STATE, **{f"p{k}": 0.0})
        d_neg, d_zero = rhs(neg), rhs(zero)
        others = np.arange(42) != k
        np.testing.assert_array_equal(d_neg[others], d_zero[others])
        if k < 26:  # dilution uses the raw value
            assert d_neg[k] == pytest.approx(d_zero[k] + 0.5 * INFLOW[26] / V_LIQ, rel=1e-12, abs=1e-15)
        else:
            assert d_neg[k] == d_zero[k]
        # outputs report the raw state
        y = outputs(neg)
        assert y[:26].tolist() + y[35:40].tolist() + [y[41]] + y[43:46].tolist() == \
            neg[:26].tolist() + neg[26:31].tolist() + [neg[31]] + neg[32:35].tolist()

    def test_negative_gas_state_in_outputs(self):
        y, y0 = outputs(with_entries(STATE, p33=-0.5)), outputs(with_entries(STATE, p33=0.0))
        assert y[47] < 0 and y[49] < y0[49]

    def test_state_equal_to_inflow_has_no_dilution(self):
        x = STATE.copy()
        x[:26] = INFLOW[:26]
        np.testing.assert_array_equal(rhs(x), rhs(x, with_entries(INFLOW, p26=0.0)))

    def test_degenerate_substrates(self):
        p = params()
        u0 = with_entries(INFLOW, p26=0.0)
        # both valerate and butyrate 0: their uptakes stop without a division fault
        dx = rhs(with_entries(STATE, p3=0, p4=0), u0)
        assert np.all(np.isfinite(dx)) and dx[19] == -p[73] * STATE[19]
        # inorganic nitrogen 0: every uptake stops, decay goes on
        dx = rhs(with_entries(STATE, p10=0), u0)
        for k, dec in zip(range(16, 23), range(70, 77)):
            assert dx[k] == -p[dec] * STATE[k]
        # dissolved hydrogen 0: no hydrogen uptake
        dx = rhs(with_entries(STATE, p7=0), u0)
        assert dx[22] == -p[76] * STATE[22]

    def test_reserved_entries(self):
        x = STATE.copy()
        x[35:42] = [NAN, -1, 1e300, NAN, 0, 5, -NAN]
        dx = rhs(x)
        assert np.all(dx[35:42] == 0)
        np.testing.assert_array_equal(dx, rhs())
        np.testing.assert_array_equal(outputs(x), outputs())


def test_plausible_steady_state_on_sewage_sludge():
    """A driver integrates one digester with a constant sewage-sludge inflow to steady state."""
    from scipy.integrate import solve_ivp

    x0 = np.zeros(42)
    x0[:26] = [0.01, 0.005, 0.1, 0.01, 0.01, 0.01, 0.1, 1e-7, 0.05, 0.1, 0.1, 0.03, 0.3, 0.03, 0.1, 0.03,
               1.0, 0.8, 0.3, 0.4, 0.15, 0.8, 0.4, 25.0, 0.04, 0.02]
    x0[26:30] = x0[3:7]
    x0[30], x0[31] = 0.09, 0.002
    x0[32:35] = [1e-5, 1.6, 0.014]
    block = digester.Block(x0, model_parameters.adm1_parameters(), DIM)

    def f(t, x):
        block.x = x
        return block.rhs(INFLOW)

    sol = solve_ivp(f, (0.0, 300.0), x0, method="BDF", rtol=1e-6, atol=1e-8)
    assert sol.success
    block.x = sol.y[:, -1]
    y = block.outputs(INFLOW)
    assert 6.8 < y[33] < 7.6
    methane = y[47] / (y[46] + y[47] + y[48])
    assert 0.55 < methane < 0.7
    assert y[50] > 0
    assert np.all(sol.y[:, -1][:35] > 0)
    dx = block.rhs(INFLOW)
    assert np.all(np.abs(dx[:26]) <= 1e-6 * (np.abs(sol.y[:26, -1]) + 1e-3))  # settled
