"""The digester with given acid-base values (digesterion) and with given acid-base values and
dissolved hydrogen (digesterhydro): agreement with the all-differential digester, the entries each
result must ignore, and the outputs rules."""
import math

import numpy as np
import pytest

import model_parameters
import tankworks.digester as digester
import tankworks.digesterhydro as digesterhydro
import tankworks.digesterion as digesterion

NAN = float("nan")
DIM = np.array([3400.0, 300.0])
P = model_parameters.adm1_parameters()

# A mesophilic digester near steady state on sewage sludge; ion forms set to equilibrium below.
BASE = np.array([
    0.0124, 0.0055, 0.107, 0.0123, 0.014, 0.0175, 0.217, 2.5e-7, 0.0555, 0.152,
    0.130, 0.332, 0.316, 0.0292, 0.107, 0.0308, 0.424, 1.19, 0.238, 0.430,
    0.132, 0.762, 0.313, 25.6, 0.04, 0.02,
    0, 0, 0, 0, 0, 0,
    1.077e-5, 1.629, 0.01418,
    0, 0, 0, 0, 0, 0, 0,
])
INFLOW = np.zeros(33)
INFLOW[[1, 9, 10, 11, 12, 13, 14, 15, 23, 24, 25]] = [0.04, 0.04, 0.01, 0.03, 2.0, 5.0, 20.0, 5.0,
                                                      25.0, 0.04, 0.02]
INFLOW[26], INFLOW[27] = 178.0, 14.0
INFLOW[28:33] = [1.5, 2.5, 3.5, 4.5, 5.5]


def equilibrium(x, p=P):
    """x with the six ion forms at equilibrium with the hydrogen ion of its charge balance: each
    ion K_a*total/(K_a + S_H), S_H the root of the charge balance with these ions."""
    from scipy.optimize import brentq

    fT = (1 / p[78] - 1 / p[79]) / (p[77] * 100)
    K_w = 10 ** -p[80] * math.exp(55900 * fT)
    K_a = [10 ** -p[81], 10 ** -p[82], 10 ** -p[83], 10 ** -p[84],
           10 ** -p[85] * math.exp(7646 * fT), 10 ** -p[86] * math.exp(51965 * fT)]
    totals = x[[3, 4, 5, 6, 9, 10]]

    def ions(S_H):
        return [K * t / (K + S_H) for K, t in zip(K_a, totals)]

    def charge(log_S_H):
        S_H = 10.0 ** log_S_H
        va, bu, pro, ac, hco3, nh3 = ions(S_H)
        return S_H + (x[10] - nh3 + x[24] - hco3 - ac / 64 - pro / 112 - bu / 160 - va / 208 - x[25]) - K_w / S_H

    x = x.copy()
    x[26:32] = ions(10.0 ** brentq(charge, -14, 0, xtol=1e-15))
    return x


STATE = equilibrium(BASE)


def acid_base_of(x):
    """The acid-base values of the all-differential digester for state x: its S_H and ion states."""
    S_H = digester.outputs(x, INFLOW, P, DIM)[34]
    return np.concatenate([[S_H], x[26:32]])


def inputs(x, h2=None):
    """Inputs of digesterion and digesterhydro consistent with the digester in state x."""
    u_ion = np.concatenate([INFLOW, acid_base_of(x)])
    return u_ion, np.concatenate([u_ion, [x[7] if h2 is None else h2]])


def states():
    rng = np.random.default_rng(7)
    yield "equilibrium", STATE
    yield "off-equilibrium", BASE * rng.lognormal(0, 0.5, 42) + np.r_[np.zeros(26), STATE[26:32], np.zeros(10)]
    x = STATE.copy()
    x[24] = 1e9  # a cation excess: S_H = 0, pH inhibitions 1
    yield "zero S_H", x
    x = STATE.copy()
    x[[0, 6, 12]] = -0.3  # negative liquid entries: clipped alike in the three formulations
    yield "negative liquid", x


@pytest.mark.parametrize("x", [s for _, s in states()], ids=[n for n, _ in states()])
def test_formulations_agree(x):
    """With the acid-base values (and hydrogen) of the digester's own state, the algebraic
    formulations' derivatives equal the all-differential ones where they integrate the same state,
    and their outputs equal the digester's."""
    u_ion, u_hydro = inputs(x)
    d_full = digester.rhs(x, INFLOW, P, DIM)
    d_ion = digesterion.rhs(x, u_ion, P, DIM)
    d_hydro = digesterhydro.rhs(x, u_hydro, P, DIM)
    same = np.r_[0:26, 32:35]
    np.testing.assert_array_equal(d_ion[same], d_full[same])
    np.testing.assert_array_equal(d_hydro[np.r_[0:7, 8:26, 32:35]], d_full[np.r_[0:7, 8:26, 32:35]])
    assert np.all(d_ion[np.r_[26:32, 35:42]] == 0) and np.all(d_hydro[np.r_[7, 26:32, 35:42]] == 0)

    y_full = digester.outputs(x, INFLOW, P, DIM)
    y_ion = digesterion.outputs(x, u_ion, P, DIM)
    y_hydro = digesterhydro.outputs(x, u_hydro, P, DIM)
    np.testing.assert_array_equal(y_ion, y_full)
    np.testing.assert_array_equal(y_hydro[:51], y_full)
    assert y_hydro[51] == INFLOW[7]


def test_given_hydrogen_replaces_the_state():
    # digesterhydro with u[40] = h equals digesterion with state 7 = h, except dx[7] and outputs 7, 51
    h = 3.1e-7
    u_ion, u_hydro = inputs(STATE, h2=h)
    x_h = STATE.copy()
    x_h[7] = h
    d_ion = digesterion.rhs(x_h, u_ion, P, DIM)
    d_hydro = digesterhydro.rhs(STATE, u_hydro, P, DIM)
    d_ion[7] = 0.0
    np.testing.assert_array_equal(d_hydro, d_ion)
    # dissolved hydrogen 0: no hydrogen uptake, only decay and dilution of the hydrogen degraders
    u_hydro[40] = 0.0
    u_hydro[26] = 0.0
    assert digesterhydro.rhs(STATE, u_hydro, P, DIM)[22] == -P[76] * STATE[22]


def test_negative_gas_state_enters_pressures_raw_and_outflow_clipped():
    u_ion, u_hydro = inputs(STATE)
    x = STATE.copy()
    x[32] = -1e-3
    x0 = STATE.copy()
    x0[32] = 0.0
    for mod, u in [(digesterion, u_ion), (digesterhydro, u_hydro)]:
        neg, zero = mod.rhs(x, u, P, DIM), mod.rhs(x0, u, P, DIM)
        # the negative hydrogen pressure lowers P_gas and so the gas flow, and raises the transfer
        assert neg[33] > zero[33] and neg[32] > zero[32]
        assert mod.outputs(x, u, P, DIM)[46] < 0
        # the outflow term of dx[32] uses the clipped state: without outflow the same dx[32]
        no_outflow = P.copy()
        no_outflow[99] = 0.0
        assert mod.rhs(x, u, no_outflow, DIM)[32] == neg[32]
    # the digester clips the gas state everywhere
    np.testing.assert_array_equal(digester.rhs(x, INFLOW, P, DIM), digester.rhs(x0, INFLOW, P, DIM))


def nan_at(v, idx):
    v = np.array(v, dtype=np.float64)
    v[idx] = NAN
    return v


# (module, which argument, entries set to NaN, outputs that may change, whether rhs may change)
IGNORED = [
    (digesterion, "x", np.r_[26:32], [], False),
    (digesterion, "x", np.r_[35:42], [], False),
    (digesterion, "u", [27], [], False),
    (digesterion, "u", np.r_[28:33], np.r_[28:33], False),
    (digesterion, "u", np.r_[34:38], np.r_[35:39], False),
    (digesterion, "p", np.r_[80:93], [], False),
    (digesterion, "dim", [0, 1], [], True),
    (digesterhydro, "x", np.r_[7, 26:32, 35:42], [], False),
    (digesterhydro, "u", [7], [51], False),
    (digesterhydro, "u", [27], [], False),
    (digesterhydro, "u", np.r_[34:38], np.r_[35:39], False),
    (digesterhydro, "p", np.r_[18, 28, 80:93], [], False),
    (digesterhydro, "dim", [0, 1], [], True),
    (digester, "x", np.r_[35:42], [], False),
    (digester, "u", np.r_[27:33], np.r_[28:33], False),
    (digester, "p", np.r_[0:77, 81:93, 94, 96:99], [], True),
    (digester, "dim", [0, 1], [], True),
]


@pytest.mark.parametrize("mod,arg,idx,changed,rhs_changes", IGNORED,
                         ids=[f"{m.__name__.split('.')[1]}-{a}-{list(i)[:3]}" for m, a, i, _, _ in IGNORED])
def test_entries_that_must_not_influence(mod, arg, idx, changed, rhs_changes):
    u_ion, u_hydro = inputs(STATE)
    u = {digester: INFLOW, digesterion: u_ion, digesterhydro: u_hydro}[mod]
    args = dict(x=STATE, u=u, p=P, dim=DIM)
    y, dx = mod.outputs(*args.values()), mod.rhs(*args.values())
    args[arg] = nan_at(args[arg], idx)
    y2, dx2 = mod.outputs(*args.values()), mod.rhs(*args.values())
    keep = np.ones(y.size, bool)
    keep[list(changed)] = False
    np.testing.assert_array_equal(y2[keep], y[keep])
    assert np.all(np.isnan(y2[list(changed)])) if len(changed) else True
    if rhs_changes:
        assert np.isnan(dx2).any()
    else:
        np.testing.assert_array_equal(dx2, dx)
    # derivatives that are always 0, NaN inputs included
    zero = {digester: np.r_[35:42], digesterion: np.r_[26:32, 35:42], digesterhydro: np.r_[7, 26:32, 35:42]}[mod]
    assert np.all(dx2[zero] == 0)


@pytest.mark.parametrize("mod,nu", [(digesterion, 40), (digesterhydro, 41)])
def test_outputs_from_acid_base_values(mod, nu):
    acid = np.array([2.5e-8, 0.011, 0.012, 0.013, 0.2, 0.2, 0.2])  # deliberately not the state's
    u = np.concatenate([INFLOW, acid, [4.5e-7]])[:nu]
    x = STATE
    y = mod.outputs(x, u, P, DIM)
    assert y[33] == -math.log10(acid[0]) and y[34] == acid[0]
    np.testing.assert_array_equal(y[35:40], acid[1:6])
    assert y[40] == x[9] - acid[5] and y[41] == acid[6] and y[42] == x[10] - acid[6] < 0
    np.testing.assert_array_equal(y[28:33], INFLOW[28:33])
    assert y[27] == P[79] - 273.15
    if mod is digesterhydro:
        assert y[7] == 4.5e-7 and y[51] == INFLOW[7] and y.size == 52
    else:
        assert y[7] == x[7] and y.size == 51
    # a hydrogen-ion concentration of 0: pH +inf; negative: NaN
    u[33] = 0.0
    y = mod.outputs(x, u, P, DIM)
    assert y[33] == math.inf and y[34] == 0.0
    u[33] = -1e-7
    assert math.isnan(mod.outputs(x, u, P, DIM)[33])
