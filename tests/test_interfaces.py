"""The model interfaces: intodigester (water-line stream -> digester inflow) and fromdigester
(digester stream -> water-line stream).

Oracles: hand-derived results for each branch of the bookkeeping, the COD and nitrogen balances
(with the preconditions under which the conversions drop nothing), the charge closure of the
digester inflow, and the round trip water line -> digester -> water line.
"""
import math

import numpy as np
import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

from tankworks import fromdigester, intodigester

# InterfaceParameters for an ASM2d water line feeding an ADM1 digester. Nitrogen contents in
# g N/g COD: amino acids and proteins 0.098 (ADM1 N_aa 0.007 kmol N/kg COD), composites 0.0376
# (ADM1 N_xc), biomass 0.07 (ASM2d i_N,BM), particulate inerts 0.02 (ASM2d i_N,XI), soluble
# inerts 0.01 (ASM2d i_N,SI) and 0.06 (ADM1 N_I). Lipid shares 0.7 of the substrate and 0.4 of the
# biomass; 8 % of biomass becomes inerts on either side (f_P = 0.08); inerts are not degraded.
# Gas constant, 25 degC base and 35 degC digester, pK values of ADM1.
PAR = np.array([
    0.0,                                  # 0 unused
    0.098, 0.0376, 0.07, 0.02, 0.01, 0.06,  # 1-6 nitrogen contents
    0.7, 0.4,                             # 7-8 lipid shares
    0.92, 0.0, 0.92, 0.0,                 # 9-12 degradable fractions
    0.083145, 298.15, 308.15,             # 13-15 R, T_base, T_op
    14.0, 4.86, 4.82, 4.88, 4.76, 6.35, 9.25,  # 16-22 pK_w, va, bu, pro, ac, co2, IN
])
N_AA, N_XC, N_BM, N_XI, N_SI_AS, N_SI_AD = 1, 2, 3, 4, 5, 6
F_LI_XS, F_LI_BM, F_BM_AS, F_XI_AS, F_BM_AD, F_XI_AD = 7, 8, 9, 10, 11, 12

# Water-line stream entries (ReactorStream) and the pH appended for intodigester.
RS = dict(SO=0, SF=1, SA=2, SI=3, SNH=4, SN2=5, SNO=6, SPO=7, SALK=8, XI=9, XS=10, XH=11, XPAO=12,
          XPP=13, XPHA=14, XA=15, XTSS=16, XMeOH=17, XMeP=18, Q=19, T=20, pH=26)
# Digester stream entries (DigesterStream) and the two values appended for fromdigester.
DS = dict(S_su=0, S_aa=1, S_fa=2, S_va=3, S_bu=4, S_pro=5, S_ac=6, S_h2=7, S_ch4=8, S_IC=9, S_IN=10,
          S_I=11, X_xc=12, X_ch=13, X_pr=14, X_li=15, X_su=16, X_aa=17, X_fa=18, X_c4=19, X_pro=20,
          X_ac=21, X_h2=22, X_I=23, S_cat=24, S_an=25, Q=26, T=27, pH=33, T_out=34)


def par(**changes):
    p = PAR.copy()
    for k, v in changes.items():
        p[int(k[1:])] = v
    return p


def reactor_input(**values):
    """An intodigester input: empty stream with flow, temperature, carried values and pH 7."""
    u = np.zeros(27)
    u[RS["Q"]], u[RS["T"]], u[21:26], u[RS["pH"]] = 120.0, 14.0, [1.5, -2.0, 3.25, 0.0, 7.0], 7.0
    for k, v in values.items():
        u[RS[k]] = v
    return u


def digester_input(**values):
    """A fromdigester input: empty stream with flow, carried values, pH 7 and 18 degC to return."""
    v = np.zeros(35)
    v[DS["Q"]], v[DS["T"]], v[28:33], v[DS["pH"]], v[DS["T_out"]] = 80.0, 35.0, [4.0, 0.5, -1.0, 2.0, 9.0], 7.0, 18.0
    for k, x in values.items():
        v[DS[k]] = x
    return v


SLUDGE = reactor_input(SO=0.4, SF=5, SA=2, SI=30, SNH=10, SN2=15, SNO=3, SPO=8, SALK=5, XI=1500, XS=150,
                       XH=2500, XPAO=600, XPP=100, XPHA=30, XA=150, XTSS=5000, XMeOH=300, XMeP=200)
EFFLUENT = digester_input(S_su=0.012, S_aa=0.0053, S_fa=0.099, S_va=0.012, S_bu=0.013, S_pro=0.016,
                          S_ac=0.2, S_h2=2.4e-7, S_ch4=0.055, S_IC=0.15, S_IN=0.13, S_I=0.33, X_xc=0.31,
                          X_ch=0.028, X_pr=0.1, X_li=0.029, X_su=0.42, X_aa=1.18, X_fa=0.24, X_c4=0.43,
                          X_pro=0.14, X_ac=0.76, X_h2=0.32, X_I=25.6, S_cat=0.04, S_an=0.02)
EFFLUENT[DS["pH"]] = 7.26


# --- bookkeeping ------------------------------------------------------------------------------
# Nitrogen is counted at the interface's own contents: biomass, inerts and soluble inerts of the
# water line, and amino acids, proteins, composites, inerts and soluble inerts of the digester.
# The water line's substrates carry no nitrogen in this bookkeeping.

def reactor_cod(u):
    return u[[1, 2, 3, 9, 10, 11, 12, 14, 15]].sum()


def reactor_nitrogen(u, p):
    return u[4] + (u[11] + u[12] + u[15]) * p[N_BM] + u[9] * p[N_XI] + u[3] * p[N_SI_AS]


def digester_cod(y):
    return (y[0:9].sum() + y[11:24].sum()) * 1000


def digester_nitrogen(y, p):
    return y[10] * 14000 + 1000 * ((y[1] + y[14]) * p[N_AA] + y[12] * p[N_XC] + y[11] * p[N_SI_AD]
                                   + y[23] * p[N_XI] + y[16:23].sum() * p[N_BM])


def returned_cod(z):
    return z[1] + z[3] + z[9] + z[10]


def returned_nitrogen(z, p):
    return z[4] + z[3] * p[N_SI_AS] + z[9] * p[N_XI] + z[10] * p[N_XC]


def demand(u):
    """COD demand of the electron acceptors: oxygen, and nitrate at 4.0 g COD/g N."""
    return u[RS["SNO"]] * 4.0 + u[RS["SO"]]


def close(a, b, rel=1e-12, abs=1e-12):
    return a == pytest.approx(b, rel=rel, abs=abs)


# --- module layer -------------------------------------------------------------------------------

MODULES = [pytest.param(intodigester, 27, 33, id="intodigester"),
           pytest.param(fromdigester, 35, 26, id="fromdigester")]


@pytest.mark.parametrize("mod,nu,ny", MODULES)
def test_namespace_and_results(mod, nu, ny):
    assert mod.__all__ == ["outputs", "Block"] and mod.__test__ == {}
    assert mod.Block.__name__ == "Block" and mod.Block.__bases__ == (object,)
    y = mod.outputs(np.ones(nu), PAR)
    assert y.dtype == np.float64 and y.shape == (ny,) and y.flags.c_contiguous
    assert mod.outputs(u=np.ones(nu), par=PAR) is not y


@pytest.mark.parametrize("mod,nu,ny", MODULES)
@pytest.mark.parametrize("u_len,p_len,message", [
    ("short", 23, "u must be a 1D float64 array of length at least {nu}"),
    ("ok", 22, "par must be a 1D float64 array of length at least 23"),
    ("short", 22, "u must be a 1D float64 array of length at least {nu}"),   # u is checked first
    ("scalar", 23, "u must be a 1D float64 array of length at least {nu}"),
    ("2d", 23, r"Buffer has wrong number of dimensions \(expected 1, got 2\)"),
])
def test_vector_checks(mod, nu, ny, u_len, p_len, message):
    u = {"short": np.ones(nu - 1), "ok": np.ones(nu), "scalar": 3.0, "2d": np.ones((1, nu))}[u_len]
    with pytest.raises(ValueError, match="^(" + message.format(nu=nu) + ")$"):
        mod.outputs(u, np.ones(p_len))


@pytest.mark.parametrize("mod,nu,ny", MODULES)
def test_longer_inputs_are_accepted_and_nothing_is_written(mod, nu, ny):
    u = (SLUDGE if mod is intodigester else EFFLUENT).copy()
    u_long, p_long = np.append(u, [np.nan, 1e300]), np.append(PAR, [np.nan, -5.0])
    keep_u, keep_p = u_long.copy(), p_long.copy()
    assert np.array_equal(mod.outputs(u_long, p_long), mod.outputs(u, PAR))
    assert np.array_equal(u_long, keep_u, equal_nan=True) and np.array_equal(p_long, keep_p, equal_nan=True)
    # lists and integer arrays are converted
    assert np.array_equal(mod.outputs(list(u), [float(x) for x in PAR]), mod.outputs(u, PAR))
    assert np.all(np.isfinite(mod.outputs(np.ones(nu, dtype=np.int64), PAR)))


@pytest.mark.parametrize("mod,nu,ny", MODULES)
def test_block_keeps_its_own_copy_of_the_first_23_parameters(mod, nu, ny):
    given = np.append(PAR, [99.0, 98.0])
    block = mod.Block(given)
    assert block.par.shape == (23,) and block.par.dtype == np.float64 and block.par.flags.c_contiguous
    assert not np.shares_memory(block.par, given)
    u = SLUDGE if mod is intodigester else EFFLUENT
    expected = mod.outputs(u, PAR)
    given[:] = 0.5
    assert np.array_equal(block.par, PAR)
    assert np.array_equal(block.outputs(u), expected)
    assert np.array_equal(mod.Block([float(x) for x in PAR]).outputs(u=u), expected)


@pytest.mark.parametrize("mod,nu,ny", MODULES)
@pytest.mark.parametrize("bad", [np.ones(22), np.ones((2, 23)), 5.0, []], ids=["short", "2d", "scalar", "empty"])
def test_block_rejects_short_or_multidimensional_parameters(mod, nu, ny, bad):
    with pytest.raises(ValueError, match="^par must contain at least 23 values$"):
        mod.Block(bad)


@pytest.mark.parametrize("mod,nu,ny", MODULES)
def test_block_looks_the_module_function_up_at_each_call(mod, nu, ny, monkeypatch):
    block = mod.Block(PAR)
    seen = []
    monkeypatch.setattr(mod, "outputs", lambda u, p: seen.append((u, p)) or "replaced")
    assert block.outputs(7) == "replaced"
    assert seen[0][0] == 7 and seen[0][1] is block.par
    block.par = "other"
    block.outputs(8)
    assert seen[1] == (8, "other")


# --- intodigester: branches ----------------------------------------------------------------------

BIOMASS = dict(SF=5, SA=2, XS=150, XPHA=30, XH=2500, XPAO=600, XA=150, SNH=10)


def consume(d, pools):
    """The demand taken from the pools in order; returns what is left and the demand not met."""
    left = []
    for x in pools:
        take = min(d, x)
        left.append(x - take)
        d -= take
    return left, d


@pytest.mark.parametrize("so,sno", [
    pytest.param(0, 0, id="demand_none"),
    pytest.param(4, 0.5, id="demand_within_substrate"),
    pytest.param(7, 25, id="demand_into_slowly_biodegradable"),
    pytest.param(1187, 0, id="demand_into_heterotrophs"),
    pytest.param(3287, 12.5, id="demand_into_nitrifiers"),
    pytest.param(5000, 10, id="demand_beyond_everything_dropped"),
])
def test_electron_acceptor_demand_cascade(so, sno):
    u = reactor_input(SO=so, SNO=sno, **BIOMASS)
    y = intodigester.outputs(u, PAR)
    (S, XS, XH, XA), dropped = consume(demand(u), [7, 180, 3100, 150])
    B = XH + XA
    # Sugars keep what the demand left; the biomass is split into 8 % inerts and degradable COD.
    assert close(y[0] * 1000, S) and y[1] == 0
    assert close(y[23] * 1000, (1 - PAR[F_BM_AS]) * B, rel=1e-10)
    assert close((y[13] + y[14] + y[15]) * 1000, XS + PAR[F_BM_AS] * B, rel=1e-10)
    # The nitrogen of consumed biomass is released as ammonium (no other pool is touched here).
    assert close(y[10] * 14000, 10 + (3250 - B) * PAR[N_BM], rel=1e-10)
    # COD out = COD in - the demand met; a demand beyond all substrates and biomass is dropped.
    assert close(digester_cod(y), reactor_cod(u) - (demand(u) - dropped), rel=1e-10, abs=1e-9)
    assert (dropped > 0) == (so == 5000)


def test_demand_equal_to_substrate_consumes_nothing_else():
    u = reactor_input(SO=6, SNO=0.25, **BIOMASS)  # demand 7.0 = S exactly; the test is strict
    y = intodigester.outputs(u, PAR)
    without = intodigester.outputs(reactor_input(**dict(BIOMASS, SF=0, SA=0)), PAR)
    assert y[0] == 0 and np.array_equal(y[10:24], without[10:24])


def test_nitrogen_content_of_amino_acids_zero_gives_nan_organics():
    y = intodigester.outputs(SLUDGE, par(p1=0.0))
    assert np.isnan(y[[0, 1, 13, 14, 15]]).all()


# Each case: stream values, parameter changes, expected entries of the digester stream (in
# g COD/m3 or g N/m3, i.e. the result times 1000 or 14000). The COD and nitrogen balances are
# checked on every case as well.
B_IN = 80.0                      # inerts of 1000 g COD/m3 of biomass (8 %)
B_N = 1000 * 0.07 - B_IN * 0.02  # nitrogen the biomass keeps for proteins
XID_COVER = 500 * 0.02 / 0.0376  # composites the inerts' own nitrogen covers (500 degradable)
XID_SHORT = (500 - XID_COVER) * 0.0376  # nitrogen the other composites need

INTO_CASES = [
    pytest.param(dict(SF=5, SA=2, XS=100, XPHA=20), {},
                 dict(S_su=7, S_aa=0, X_pr=0, X_li=120 * 0.7, X_ch=120 * 0.3),
                 id="substrate_not_covered_by_soluble_nitrogen_to_sugars_lipids_carbohydrates"),
    pytest.param(dict(XS=-2, SNH=10), {},
                 dict(S_su=0, S_aa=0, X_pr=-2, S_IN=10 + 2 * 0.098),
                 id="ratio_covers_empty_and_nonpositive_substrates"),
    pytest.param(dict(XH=1000, SNH=10), {},
                 dict(X_pr=B_N / 0.098, X_li=(920 - B_N / 0.098) * 0.4, X_ch=(920 - B_N / 0.098) * 0.6,
                      X_I=B_IN, S_IN=10),
                 id="biomass_proteins_from_own_nitrogen_rest_lipids_carbohydrates"),
    pytest.param(dict(XH=1000, XS=-300, SNH=10), {},
                 dict(X_pr=920 - 300, X_li=0, X_ch=0, X_I=B_IN),
                 id="biomass_rest_covered_by_particulate_pool"),
    pytest.param(dict(XA=1000, SNH=10), dict(p3=0.12),
                 dict(X_pr=920, X_li=0, X_ch=0, X_I=B_IN, S_IN=10 + 120 - 1.6 - 920 * 0.098),
                 id="biomass_nitrogen_surplus_to_particulate_pool"),
    pytest.param(dict(XI=1500), {}, dict(X_xc=0, X_I=1500), id="inerts_not_degraded"),
    pytest.param(dict(XI=1500), dict(p10=-0.5), dict(X_xc=0, X_I=2250, balanced=False),
                 id="inerts_not_degraded_negative_share"),
    pytest.param(dict(XI=1000, SNH=10), dict(p10=0.5, p2=0.01),
                 dict(X_xc=500, X_I=500, S_IN=10 + 500 * 0.01), id="inerts_nitrogen_surplus_to_particulate_pool"),
    pytest.param(dict(XI=1000, XH=1000), dict(p10=0.5, p3=0.12),
                 dict(X_xc=500, X_ch=0, X_li=0, S_IN=120 - 1.6 - 920 * 0.098 - XID_SHORT),
                 id="inerts_shortage_covered_by_particulate_pool"),
    pytest.param(dict(XI=1000, SNH=20), dict(p10=0.5),
                 dict(X_xc=500, X_ch=0, X_li=0, S_IN=20 - XID_SHORT), id="inerts_shortage_covered_by_ammonium"),
    pytest.param(dict(XI=1000, SNH=2), dict(p10=0.5),
                 dict(X_xc=XID_COVER + 2 / 0.0376, X_ch=(500 - XID_COVER - 2 / 0.0376) / 2,
                      X_li=(500 - XID_COVER - 2 / 0.0376) / 2, X_I=500, S_IN=0),
                 id="inerts_shortage_uncovered_split_to_lipids_carbohydrates"),
    pytest.param(dict(SI=30, SNH=10), dict(p6=0.005),
                 dict(S_I=30, S_IN=10 + 30 * 0.005), id="soluble_inerts_nitrogen_surplus_to_soluble_pool"),
    pytest.param(dict(SI=-30, SNH=10), {},
                 dict(S_I=-30, S_su=0, S_IN=10 + 25 * 0.06), id="soluble_inerts_nonpositive_settled_by_soluble_pool"),
    pytest.param(dict(SI=30, XA=1000), dict(p3=0.12),
                 dict(S_I=30, S_su=0, S_IN=120 - 1.6 - 920 * 0.098 - 1.5),
                 id="soluble_inerts_shortage_covered_by_particulate_pool"),
    pytest.param(dict(SI=30, SNH=10), {}, dict(S_I=30, S_su=0, S_IN=8.5),
                 id="soluble_inerts_shortage_covered_by_ammonium"),
    pytest.param(dict(SI=30, SNH=0.6), {}, dict(S_I=15, S_su=15, S_IN=0),
                 id="soluble_inerts_shortage_uncovered_to_sugars"),
]


@pytest.mark.parametrize("values,changes,expected", INTO_CASES)
def test_intodigester_branches(values, changes, expected):
    u, p = reactor_input(**values), par(**changes)
    y = intodigester.outputs(u, p)
    balanced = expected.pop("balanced", True)  # False: a share outside [0, 1] creates COD
    for name, value in expected.items():
        got = y[DS[name]] * (14000 if name == "S_IN" else 1000)
        assert close(got, value, rel=1e-9, abs=1e-9), name
    if expected.get("S_IN") == 0:
        assert y[DS["S_IN"]] == 0  # the pools drawn on end at exactly 0
    if balanced:
        assert close(digester_cod(y), reactor_cod(u), rel=1e-12, abs=1e-9)
        assert close(digester_nitrogen(y, p), reactor_nitrogen(u, p), rel=1e-12, abs=1e-9)


def test_intodigester_fixed_entries_and_unused_inputs():
    y = intodigester.outputs(SLUDGE, PAR)
    assert np.all(y[2:9] == 0) and np.all(y[16:23] == 0)
    assert y[26] == SLUDGE[19] and np.array_equal(y[28:33], SLUDGE[21:26])
    assert y[27] == PAR[15] - 273.15  # the digester's temperature, not the inflow's
    other = SLUDGE.copy()
    other[[5, 7, 13, 16, 17, 18, 20]] = [1e5, -3, 7e3, 0, np.nan, 42, 99]
    assert np.array_equal(intodigester.outputs(other, PAR), y)


# --- intodigester: charge balance ------------------------------------------------------------------

def acid_base(p, ph):
    """pK values at the digester temperature (van 't Hoff) and the charge per unit of each species."""
    ft = (1 / p[14] - 1 / p[15]) / (p[13] * 100) / math.log(10)
    pkw, pkco2, pkin = p[16] - 55900 * ft, p[21] - 7646 * ft, p[22] - 51965 * ft
    bicarbonate = 1 / (1 + 10 ** (pkco2 - ph))
    ammonium = 1 / (1 + 10 ** (ph - pkin))
    return pkw, bicarbonate, ammonium


@pytest.mark.parametrize("values,ph", [
    pytest.param(dict(SNH=50, SALK=1), 7.0, id="charge_cations"),
    pytest.param(dict(SNH=5, SNO=2, SALK=10), 6.8, id="charge_anions"),
    pytest.param({}, 7.3, id="sludge_charge_anions"),
    pytest.param(dict(SNH=30, SALK=0.5, XH=2000), 8.5, id="charge_cations_high_pH"),
    pytest.param(dict(SNH=200, SALK=15, SI=40, XI=500), 6.2, id="charge_anions_low_pH"),
])
def test_charge_closure(values, ph):
    u = SLUDGE.copy() if not values else reactor_input(**values)
    u[26] = ph
    y = intodigester.outputs(u, PAR)
    pkw, bicarbonate, ammonium = acid_base(PAR, ph)
    inflow_charge = u[4] / 14000 - u[6] / 14000 - u[8] / 1000  # ammonium - nitrate - alkalinity
    # Inorganic carbon: its bicarbonate and the ammonium of the inorganic nitrogen carry the
    # inflow's charge.
    assert close(-bicarbonate * y[9] + ammonium * y[10], inflow_charge, rel=1e-9, abs=1e-15)
    # Cations or anions from net = OH- + inflow charge - H+; the other one is 0.
    net = 10 ** (ph - pkw) + inflow_charge - 10 ** -ph
    assert close(y[24] - y[25], net, rel=1e-9, abs=1e-15)
    assert min(y[24], y[25]) == 0 and (y[24] > 0) == (net > 0)


def test_charge_net_exactly_zero_gives_neither_cations_nor_anions():
    # Base and digester temperature equal: pK_w = 14 exactly, so OH- and H+ cancel at pH 7.
    y = intodigester.outputs(reactor_input(), par(p14=308.15))
    assert y[24] == 0 and y[25] == 0 and y[9] == 0


def test_charge_nan_ph_takes_the_anion_branch():
    y = intodigester.outputs(reactor_input(SNH=10, pH=np.nan), PAR)
    assert y[24] == 0 and np.isnan(y[25]) and np.isnan(y[9])


# --- intodigester: conservation over random streams ----------------------------------------------

conc = st.floats(0, 3000, allow_nan=False)
content = st.floats(0.005, 0.12)
share = st.floats(0, 1)


@st.composite
def sludge_and_parameters(draw):
    u = reactor_input()
    for k in ("SF", "SA", "SI", "XI", "XS", "XH", "XPAO", "XPHA", "XA"):
        u[RS[k]] = draw(conc)
    u[RS["SNH"]] = draw(st.floats(0, 60))
    u[RS["SALK"]] = draw(st.floats(0, 15))
    u[RS["pH"]] = draw(st.floats(5.5, 8.5))
    p = PAR.copy()
    for i in range(1, 7):
        p[i] = draw(content)
    for i in range(7, 13):
        p[i] = draw(share)
    return u, p


@settings(max_examples=300, deadline=None)
@given(sludge_and_parameters(), st.floats(0, 200), st.floats(0, 30))
def test_intodigester_conserves_cod_and_nitrogen(case, so, sno):
    # Preconditions: non-negative concentrations, positive nitrogen contents, shares in [0, 1].
    # Nitrogen (nitrate excluded: it leaves as dinitrogen with the COD it oxidises) is always
    # conserved; COD falls by exactly the electron-acceptor demand as long as the substrates and
    # biomass cover it (otherwise the excess is dropped).
    u, p = case
    u[RS["SO"]], u[RS["SNO"]] = so, sno
    y = intodigester.outputs(u, p)
    if (1 - p[F_BM_AS]) * p[N_XI] <= p[N_BM]:
        # (Otherwise the biomass's inert part needs more nitrogen than the biomass carries, and
        # the proteins from biomass come out negative.)
        assert np.all(y[[0, 1, 10, 11, 12, 13, 14, 15, 23, 24, 25]] >= 0)
    assert close(digester_nitrogen(y, p), reactor_nitrogen(u, p), rel=1e-11, abs=1e-8)
    available = u[[1, 2, 10, 14, 11, 12, 15]].sum()
    if demand(u) <= available:
        assert close(digester_cod(y), reactor_cod(u) - demand(u), rel=1e-11, abs=1e-8)
    else:
        assert close(digester_cod(y), reactor_cod(u) - available, rel=1e-11, abs=1e-8)


# --- fromdigester: branches ----------------------------------------------------------------------

# Each case: digester values, parameter changes, expected returned entries (g COD/m3, g N/m3 for
# SNH), and whether the COD and nitrogen balances hold (False where the rules drop COD or leave
# inert COD without nitrogen).
FROM_CASES = [
    pytest.param(dict(S_IN=0.01), {}, dict(SNH=140, XI=0, XS=0), True, True, id="no_biomass"),
    pytest.param(dict(X_su=0.5, X_ac=0.5, S_IN=0.001), {},
                 dict(XI=80, XS=920, SNH=14 + 68.4 - 920 * 0.0376), True, True,
                 id="biomass_nitrogen_beyond_degradable_cod"),
    pytest.param(dict(X_h2=1.0, S_IN=0.005), dict(p3=0.02),
                 dict(XI=80, XS=920, SNH=70 + 18.4 - 920 * 0.0376), True, True,
                 id="biomass_rest_converted_with_inorganic_nitrogen"),
    pytest.param(dict(X_h2=1.0, S_IN=0.001), dict(p3=0.02),
                 dict(XI=80, XS=18.4 / 0.0376, SNH=14), False, True,
                 id="biomass_rest_lost_without_inorganic_nitrogen"),
    pytest.param(dict(X_pro=1.0, S_IN=0.01), dict(p3=0.001),
                 dict(XI=50, XS=950, SNH=140 - 950 * 0.0376), True, True,
                 id="biomass_low_nitrogen_inert_part_shrinks"),
    pytest.param(dict(X_I=2.0), {}, dict(XI=2000, XS=0), True, True, id="inerts_not_degraded"),
    pytest.param(dict(X_I=2.0), dict(p12=-0.5), dict(XI=3000, XS=0), False, False,
                 id="inerts_not_degraded_negative_share"),
    pytest.param(dict(X_I=2.0, S_IN=0.002), dict(p12=0.5),
                 dict(XI=1000, XS=1000, SNH=28 - (1000 - 1000 * 0.02 / 0.0376) * 0.0376), True, True,
                 id="inerts_shortage_covered"),
    pytest.param(dict(X_I=2.0, S_IN=0.0005), dict(p12=0.5),
                 dict(XI=1000 + 1000 - 1000 * 0.02 / 0.0376 - 7 / 0.0376,
                      XS=1000 * 0.02 / 0.0376 + 7 / 0.0376, SNH=0), True, False,
                 id="inerts_shortage_uncovered_stay_inert"),
    pytest.param(dict(X_I=2.0, S_IN=0.001), dict(p12=0.5, p2=0.01),
                 dict(XI=1000, XS=1000, SNH=14 + 10), True, True, id="inerts_nitrogen_surplus"),
    pytest.param(dict(S_I=0.03, S_IN=0.001), {}, dict(SI=30, SNH=14 + 1.5), True, True,
                 id="soluble_inerts_nitrogen_surplus"),
    pytest.param(dict(S_I=0.03, S_IN=0.001), dict(p5=0.06, p6=0.01), dict(SI=30, SNH=12.5), True, True,
                 id="soluble_inerts_shortage_covered"),
    pytest.param(dict(S_I=0.03, S_IN=0.00005), dict(p5=0.06, p6=0.01), dict(SI=5 + 0.7 / 0.06, SNH=0),
                 False, True, id="soluble_inerts_shortage_uncovered_lost"),
    pytest.param(dict(S_su=0.01, S_aa=0.02, S_fa=0.03, S_va=0.04, S_bu=0.05, S_pro=0.06, S_ac=0.07,
                      X_xc=0.1, S_IN=0.001), {},
                 dict(SF=280, XS=100, SNH=14), True, True, id="soluble_organics_and_composites"),
]
RS_OUT = dict(SF=1, SI=3, SNH=4, XI=9, XS=10)


@pytest.mark.parametrize("values,changes,expected,cod_kept,n_kept", FROM_CASES)
def test_fromdigester_branches(values, changes, expected, cod_kept, n_kept):
    v, p = digester_input(**values), par(**changes)
    z = fromdigester.outputs(v, p)
    for name, value in expected.items():
        assert close(z[RS_OUT[name]], value, rel=1e-9, abs=1e-9), name
    if expected.get("SNH") == 0:
        assert z[4] == 0  # the nitrogen balance ends at exactly 0
    assert close(z[16], 0.75 * (z[9] + z[10]), rel=1e-15, abs=0)
    cod_in = (v[0:7].sum() + v[11:24].sum()) * 1000
    assert (returned_cod(z) == pytest.approx(cod_in, rel=1e-12, abs=1e-9)) == cod_kept
    n_in = v[10] * 14000 + 1000 * (v[16:23].sum() * p[N_BM] + v[23] * p[N_XI] + v[11] * p[N_SI_AD]
                                   + v[12] * p[N_XC])
    assert (returned_nitrogen(z, p) == pytest.approx(n_in, rel=1e-12, abs=1e-9)) == n_kept


def test_fromdigester_fixed_entries_and_unused_inputs():
    z = fromdigester.outputs(EFFLUENT, PAR)
    assert np.all(z[[0, 2, 5, 6, 7, 11, 12, 13, 14, 15, 17, 18]] == 0)
    assert z[19] == EFFLUENT[26] and z[20] == 18.0 and np.array_equal(z[21:26], EFFLUENT[28:33])
    other = EFFLUENT.copy()
    other[[7, 8, 24, 25, 27]] = [5.0, -1.0, np.nan, 3e8, 99.0]  # hydrogen, methane, ions, temperature
    assert np.array_equal(fromdigester.outputs(other, PAR), z)


@pytest.mark.parametrize("values,ph,expected", [
    pytest.param(dict(S_IC=0.1), 7.5, lambda pk: 100 / (1 + 10 ** (pk[0] - 7.5)), id="alkalinity_bicarbonate"),
    pytest.param(dict(S_ac=0.64), 9.0, lambda pk: 10 / (1 + 10 ** (4.76 - 9.0)), id="alkalinity_acetate"),
    pytest.param(dict(S_va=2.08, S_pro=1.12), 6.0,
                 lambda pk: 10 / (1 + 10 ** (4.86 - 6)) + 10 / (1 + 10 ** (4.88 - 6)), id="alkalinity_valerate_propionate"),
    pytest.param(dict(S_IN=0.01), 7.0, lambda pk: 10 / (1 + 10 ** (pk[1] - 7.0)), id="alkalinity_free_ammonia"),
])
def test_fromdigester_alkalinity(values, ph, expected):
    # mol/m3: bicarbonate and the acid ions, plus the free-ammonia share of the inorganic nitrogen
    # (its ammonium is returned as SNH and leaves the alkalinity).
    z = fromdigester.outputs(digester_input(pH=ph, **values), PAR)
    ft = (1 / PAR[14] - 1 / PAR[15]) / (PAR[13] * 100) / math.log(10)
    pk = (PAR[21] - 7646 * ft, PAR[22] - 51965 * ft)
    assert close(z[8], expected(pk), rel=1e-9)


@st.composite
def effluent_and_parameters(draw):
    v = digester_input()
    for k in ("S_su", "S_fa", "S_va", "S_bu", "S_pro", "S_ac", "X_xc", "X_su", "X_aa", "X_fa", "X_c4",
              "X_pro", "X_ac", "X_h2", "S_I", "X_I"):
        v[DS[k]] = draw(st.floats(0, 5))
    p = PAR.copy()
    for i in range(1, 7):
        p[i] = draw(content)
    for i in range(7, 13):
        p[i] = draw(share)
    # Inorganic nitrogen that covers every nitrogen demand (all contents are at most 0.12).
    demand_n = 0.12 * (v[16:23].sum() + v[11] + v[23]) / 14
    v[DS["S_IN"]] = demand_n * draw(st.floats(1, 3))
    v[DS["pH"]] = draw(st.floats(6, 8.5))
    return v, p


@settings(max_examples=300, deadline=None)
@given(effluent_and_parameters())
def test_fromdigester_conserves_cod_and_nitrogen(case):
    # Preconditions: non-negative concentrations, positive nitrogen contents, shares in [0, 1], no
    # hydrogen or methane (not returned), no carbohydrates, proteins, lipids or amino acids (passed
    # on without nitrogen bookkeeping), and inorganic nitrogen enough for every demand, so that
    # no biomass or soluble-inert COD is dropped and no inert COD is left without nitrogen.
    v, p = case
    z = fromdigester.outputs(v, p)
    assert close(returned_cod(z), (v[0:7].sum() + v[11:24].sum()) * 1000, rel=1e-11, abs=1e-9)
    n_in = v[10] * 14000 + 1000 * (v[16:23].sum() * p[N_BM] + v[23] * p[N_XI] + v[11] * p[N_SI_AD]
                                   + v[12] * p[N_XC])
    assert close(returned_nitrogen(z, p), n_in, rel=1e-11, abs=1e-9)
    assert z[4] >= 0


# --- round trip water line -> digester -> water line -------------------------------------------

def round_trip(u, p, ph=7.0, t_out=16.0):
    y = intodigester.outputs(u, p)
    return fromdigester.outputs(np.concatenate([y, [ph, t_out]]), p)


@settings(max_examples=300, deadline=None)
@given(sludge_and_parameters(), st.booleans())
def test_round_trip_keeps_cod(case, digester_inerts_richer):
    # Total COD comes back when (1) the stream holds no oxygen or nitrate (their demand consumes
    # COD going in) and (2) no soluble-inert COD is dropped coming back: either the digester's
    # soluble inerts carry at least the water line's nitrogen content (par[6] >= par[5]), or the
    # nitrogen the first conversion released for them is still there, because the degradable
    # digester inerts draw none (par[12] <= 0 or par[2] <= par[4]). The digester stream carries
    # no biomass, hydrogen or methane, so nothing else can be dropped.
    u, p = case
    if digester_inerts_richer:
        p[5], p[6] = sorted((p[5], p[6]))
    else:
        p[5], p[6] = max(p[5], p[6]) + 0.01, min(p[5], p[6])
        p[12] = 0.0
    z = round_trip(u, p)
    assert close(returned_cod(z), reactor_cod(u), rel=1e-11, abs=1e-8)
    assert z[19] == u[19] and np.array_equal(z[21:26], u[21:26]) and z[20] == 16.0


def test_round_trip_of_sludge():
    u = SLUDGE.copy()
    z = round_trip(u, PAR)
    assert close(returned_cod(z), reactor_cod(u) - demand(u), rel=1e-12)
    assert z[19] == u[19] and np.array_equal(z[21:26], u[21:26])
    u[[0, 6]] = 0
    z = round_trip(u, PAR)
    assert close(returned_cod(z), reactor_cod(u), rel=1e-12)
    # The soluble inerts return unchanged, and the ammonium with them.
    assert close(z[3], u[3], rel=1e-12) and close(z[1], u[1] + u[2], rel=1e-12)


def test_round_trip_loses_soluble_inerts_without_nitrogen():
    # The counter-example to the preconditions: the water line's soluble inerts need more nitrogen
    # than the digester's carry, and the returned inerts exhaust the nitrogen first.
    u = reactor_input(SI=100, XI=1000, SNH=1)
    p = par(p5=0.06, p6=0.01, p12=0.5)
    z = round_trip(u, p)
    assert z[4] == 0 and returned_cod(z) < reactor_cod(u) - 1
