"""The activated-sludge reactor block: checks, constructor, outputs rule and the ASM2d kernel."""
import math

import numpy as np
import pytest

import asm2d_reference as ref
from model_parameters import asm2d_parameters
from tankworks import bioreactor

SO, SF, SA, SI, SNH, SN2, SNO, SPO, SALK, XI, XS, XH, XPAO, XPP, XPHA, XA, XTSS, XMeOH, XMeP = range(19)
Q, TEMP = 19, 20


def tank_state():
    return np.array([2.0, 5.0, 2.0, 30.0, 3.0, 15.0, 8.0, 5.0, 5.0, 1500.0, 100.0, 2000.0, 200.0, 50.0,
                     10.0, 100.0, 3500.0, 50.0, 20.0, 0.0, 15.0, 1.0, 2.0, 3.0, 4.0, 5.0])


def inflow(flow=20000.0, kla=120.0, temp=12.0):
    u = np.array([0.5, 60.0, 20.0, 30.0, 25.0, 0.0, 1.0, 6.0, 7.0, 50.0, 200.0, 30.0, 1.0, 0.5, 1.0,
                  1.0, 250.0, 0.0, 0.0, flow, temp, 10.0, 20.0, 30.0, 40.0, 50.0, kla])
    return u


def rhs(x, u, p=None, vol=1000.0, decay=1.0, tempmodel=0.0):
    p = asm2d_parameters() if p is None else p
    return bioreactor.rhs(0.0, x, u, p, vol, 8.0, decay, tempmodel, 1.0)


# --- module functions: checks and their order --------------------------------------------------

@pytest.mark.parametrize("call, error, message", [
    (lambda: bioreactor.init(np.zeros(25)), ValueError, "XINIT must be a 1D float64 array of length 26"),
    (lambda: bioreactor.outputs(np.zeros(3), np.zeros(3), 0, 1), ValueError,
     "x must be a 1D float64 array of length 26"),
    (lambda: bioreactor.outputs(np.zeros(26), np.zeros(26), 0, 1), ValueError,
     "u must be a 1D float64 array of length 27"),
    # numbers are converted before any vector is checked
    (lambda: bioreactor.outputs(np.zeros(3), np.zeros(3), "0", 1), TypeError, "must be real number, not str"),
    (lambda: bioreactor.rhs(0, np.zeros(26), np.zeros(27), np.zeros(72), 1, 1, 1, 1, 1), ValueError,
     "PAR must be a 1D float64 array of length 73"),
    (lambda: bioreactor.rhs(0, np.zeros(26), np.zeros(28), np.zeros(72), 1, 1, 1, 1, 1), ValueError,
     "u must be a 1D float64 array of length 27"),
    (lambda: bioreactor.rhs(0, np.zeros(26), np.zeros(27), np.zeros(73), 1, None, 1, 1, 1), TypeError,
     "must be real number, not NoneType"),
])
def test_errors_in_order(call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call()


def test_rhs_ignores_time_saturation_argument_and_activate():
    x, u = tank_state(), inflow()
    base = bioreactor.rhs(0.0, x, u, asm2d_parameters(), 1000.0, 8.0, 1.0, 0.0, 1.0)
    other = bioreactor.rhs(1e9, x, u, asm2d_parameters(), 1000.0, -3.0, 1.0, 0.0, 0.0)
    assert np.array_equal(base, other)


def test_inputs_never_written_and_results_new():
    x, u, p = tank_state(), inflow(), asm2d_parameters()
    copies = [a.copy() for a in (x, u, p)]
    dx = rhs(x, u, p)
    y = bioreactor.outputs(x, u, 0.0, 1.0)
    for a, c in zip((x, u, p), copies):
        assert np.array_equal(a, c)
    assert dx is not x and y is not x and dx.dtype == np.float64 and dx.shape == (26,)
    xi = bioreactor.init(x)
    assert xi is not x and np.array_equal(xi, x)


def test_lists_and_integer_arrays_are_accepted():
    x, u = tank_state(), inflow()
    assert np.array_equal(bioreactor.outputs(list(x), list(u), 0, 1), bioreactor.outputs(x, u, 0, 1))
    xi = np.arange(26)
    assert np.array_equal(bioreactor.init(xi), xi.astype(float))


# --- outputs rule ------------------------------------------------------------------------------

@pytest.mark.parametrize("tempmodel, temp_from", [(0.0, "u"), (0.4999, "u"), (0.5, "x"), (math.nan, "x"), (1.0, "x")])
@pytest.mark.parametrize("activate, carried_from", [(1.0, "x"), (0.0, None), (0.5, "x"), (math.nan, "x"), (0.51, "x")])
def test_outputs_rule(tempmodel, temp_from, activate, carried_from):
    x, u = tank_state(), inflow(temp=12.0)
    x[Q] = 12345.0  # never read
    y = bioreactor.outputs(x, u, tempmodel, activate)
    assert np.array_equal(y[:19], x[:19])
    assert y[Q] == u[Q]
    assert y[TEMP] == (u if temp_from == "u" else x)[TEMP]
    expected = x[21:26] if carried_from == "x" else np.zeros(5)
    assert np.array_equal(y[21:26], expected)


# --- the class -----------------------------------------------------------------------------------

def make_block(par=None, vol=1000.0):
    return bioreactor.BIOREACTOR(tank_state(), asm2d_parameters() if par is None else par, vol, 8.0, 1.0, 0.0, 1.0)


def test_class_shape():
    assert bioreactor.Block is bioreactor.BIOREACTOR
    assert bioreactor.BIOREACTOR.derivatives is bioreactor.BIOREACTOR.__dict__["rhs"]
    assert bioreactor.__all__ == ["init", "outputs", "rhs", "BIOREACTOR", "Block"]
    doc = bioreactor.BIOREACTOR.__doc__
    positions = [doc.index(name) for name in ("XINIT3", "PAR3", "VOL3", "SOSAT3", "DECAY", "TEMPMODEL", "ACTIVATE")]
    assert positions == sorted(positions)
    blk = make_block()
    assert list(vars(blk)) == ["PAR3", "VOL3", "SOSAT3", "DECAY", "TEMPMODEL", "ACTIVATE", "x"]


def test_constructor_keeps_contiguous_parameters_without_copy():
    par = asm2d_parameters()
    blk = make_block(par)
    assert blk.PAR3 is par
    u = inflow()
    before = blk.rhs(0.0, u)
    par[28] *= 2  # the caller's change reaches the block
    assert not np.array_equal(blk.rhs(0.0, u), before)

    as_list = list(asm2d_parameters())
    blk = make_block(as_list)
    assert isinstance(blk.PAR3, np.ndarray)
    as_list[28] = 99.0
    assert blk.PAR3[28] == asm2d_parameters()[28]


@pytest.mark.parametrize("value, stored", [(1000, 1000.0), ([1000.0, 5.0], 1000.0), (np.array([[7.0, 1.0]]), 7.0),
                                           ("250", 250.0), (np.float32(2.5), 2.5)])
def test_constructor_scalars_take_the_first_value(value, stored):
    blk = make_block(vol=value)
    assert type(blk.VOL3) is float and blk.VOL3 == stored


def test_constructor_failures_keep_what_was_set():
    blk = bioreactor.BIOREACTOR.__new__(bioreactor.BIOREACTOR)
    with pytest.raises(IndexError):
        blk.__init__(tank_state(), asm2d_parameters(), [], 8.0, 1.0, 0.0, 1.0)
    assert list(vars(blk)) == ["PAR3"]
    with pytest.raises(ValueError, match="^XINIT must be a 1D float64 array of length 26$"):
        bioreactor.BIOREACTOR(np.zeros(25), asm2d_parameters(), 1000.0, 8.0, 1.0, 0.0, 1.0)
    with pytest.raises(ValueError, match="^PAR3 must be a 1D float64 array of length 73$"):
        bioreactor.BIOREACTOR(tank_state(), np.zeros(72), 1000.0, 8.0, 1.0, 0.0, 1.0)


def test_initialize():
    blk = make_block()
    old = blk.x
    got = blk.initialize()
    assert np.array_equal(got, old) and got is not old and blk.x is not old and got is not blk.x
    new = np.full(26, 3.0)
    got = blk.initialize(new)
    assert np.array_equal(blk.x, new) and blk.x is not new and got is not blk.x
    with pytest.raises(ValueError, match="^XINIT must be a 1D float64 array of length 26$"):
        blk.initialize(np.zeros(5))


def test_methods_use_given_state_and_leave_stored_state():
    blk = make_block()
    stored = blk.x
    snapshot = stored.copy()
    other = tank_state() * 1.5
    u = inflow()
    p = asm2d_parameters()
    assert np.array_equal(blk.rhs(0.0, u, other), bioreactor.rhs(0, other, u, p, 1000.0, 8.0, 1.0, 0.0, 1.0))
    assert np.array_equal(blk.outputs(u, other), bioreactor.outputs(other, u, 0.0, 1.0))
    assert np.array_equal(blk.rhs(0.0, u, None), blk.derivatives(0.0, u))
    assert np.array_equal(blk.outputs(u, x=None), bioreactor.outputs(stored, u, 0.0, 1.0))
    assert blk.x is stored and np.array_equal(stored, snapshot)


# --- the kernel: conservation of the reaction terms --------------------------------------------

def balances(v, p):
    """COD, nitrogen, phosphorus and charge (alkalinity) contents of a component vector."""
    cod = (-v[SO] + v[SF] + v[SA] + v[SI] + v[XI] + v[XS] + v[XH] + v[XPAO] + v[XPHA] + v[XA]
           - 64 / 14 * v[SNO] - 24 / 14 * v[SN2])
    biomass = v[XH] + v[XPAO] + v[XA]
    n = v[SNH] + v[SN2] + v[SNO] + p[9] * v[SI] + p[10] * v[SF] + p[11] * v[XI] + p[12] * v[XS] + p[13] * biomass
    ph = (v[SPO] + v[XPP] + p[14] * v[SI] + p[15] * v[SF] + p[16] * v[XI] + p[17] * v[XS] + p[18] * biomass
          + v[XMeP] / 4.87)
    charge = v[SALK] - v[SNH] / 14 + v[SNO] / 14 + v[SA] / 64 + 1.5 / 31 * v[SPO] + v[XPP] / 31
    return np.array([cod, n, ph, charge])


STATES = {
    "aerobic": dict(),
    "anoxic": {SO: 0.0},
    "anaerobic": {SO: 0.0, SNO: 0.0},
    "negative entries": {SO: -1.0, SNH: -2.0},
    "warm": {TEMP: 25.0},
}


@pytest.mark.parametrize("decay", [0.0, 1.0])
@pytest.mark.parametrize("case", list(STATES))
def test_reaction_terms_conserve_cod_nitrogen_phosphorus_and_charge(case, decay):
    # No inflow and no aeration: the derivatives are the reaction terms alone. The parameter set's
    # nitrogen and phosphorus contents close the balances (ASM2d's composition).
    x = tank_state()
    for i, v in STATES[case].items():
        x[i] = v
    u = inflow(flow=0.0, kla=0.0)
    p = asm2d_parameters()
    dx = rhs(x, u, p, decay=decay, tempmodel=1.0)
    scale = np.abs(dx[:19]).max()
    assert scale > 1.0  # the processes are active
    assert np.allclose(balances(dx, p), 0.0, atol=1e-12 * scale)


@pytest.mark.parametrize("decay", [0.0, 0.5, 1.0, math.nan])
@pytest.mark.parametrize("tempmodel, temp", [(0.0, 12.0), (1.0, 15.0), (0.0, 20.0)])
def test_kernel_agrees_with_numpy_transcription(decay, tempmodel, temp):
    x = tank_state()
    x[TEMP] = 17.0
    u = inflow(temp=temp)
    p = asm2d_parameters()
    got = rhs(x, u, p, decay=decay, tempmodel=tempmodel)
    expected = ref.derivatives(x, u, p, 1000.0, decay, tempmodel)
    assert np.allclose(got, expected, rtol=1e-12, atol=1e-9)


def test_lysis_switch_half_and_nan_take_the_electron_acceptor_form():
    x = tank_state()
    x[SO] = x[SNO] = 0.0  # no electron acceptor: the acceptor form stops lysis
    u = inflow(flow=0.0, kla=0.0)
    one = rhs(x, u, decay=1.0)
    assert np.array_equal(rhs(x, u, decay=0.5), one)
    assert np.array_equal(rhs(x, u, decay=math.nan), one)
    assert not np.array_equal(rhs(x, u, decay=0.0), one)


# --- the kernel: temperature, aeration and mixing ---------------------------------------------

@pytest.mark.parametrize("T, saturation", [(15.0, 8.000), (0.0, 11.465), (10.0, 8.913), (20.0, 7.260), (30.0, 6.161)])
def test_oxygen_saturation(T, saturation):
    x = tank_state()
    x[SO] = 0.0
    u0, u1 = inflow(flow=0.0, kla=0.0, temp=T), inflow(flow=0.0, kla=1.0, temp=T)
    aeration = rhs(x, u1)[SO] - rhs(x, u0)[SO]  # (SOsat - 0) * 1.024**(T - 15) * 1
    assert aeration / 1.024 ** (T - 15) == pytest.approx(saturation, abs=5e-4)


def test_rate_parameters_are_corrected_to_their_10_degree_values():
    # At 15 degC every parameter is used as given; at 10 degC each corrected one takes its
    # built-in 10 degC value. Without inflow and aeration nothing else depends on temperature.
    x = tank_state()
    u10, u15 = inflow(flow=0.0, kla=0.0, temp=10.0), inflow(flow=0.0, kla=0.0, temp=15.0)
    p = asm2d_parameters()
    p10 = p.copy()
    for k, value in ref.CORRECTED.items():
        p10[k] = value
    assert np.allclose(rhs(x, u10, p), rhs(x, u15, p10), rtol=1e-12, atol=1e-12)
    assert not np.allclose(rhs(x, u15, p), rhs(x, u15, p10))


@pytest.mark.parametrize("component, ratios", [
    (XMeOH, {SPO: -1, SALK: 1.5 / 31, XTSS: 1.42, XMeOH: -3.45, XMeP: 4.87}),  # precipitation only
    (XMeP, {SPO: 1, SALK: -1.5 / 31, XTSS: -1.42, XMeOH: 3.45, XMeP: -4.87}),  # redissolution only
])
def test_precipitation_ratios(component, ratios):
    # The metal hydroxides enter only the precipitation rate and the metal phosphates only the
    # redissolution rate: the change they cause shows that process's coefficients alone.
    x = tank_state()
    u = inflow(flow=0.0, kla=0.0)
    more = x.copy()
    more[component] += 10.0
    delta = rhs(more, u) - rhs(x, u)
    expected = np.zeros(26)
    for i, r in ratios.items():
        expected[i] = r
    assert np.allclose(delta / abs(delta[SPO]), expected, atol=1e-12)


def test_dissolved_oxygen_held_by_negative_kla_and_nan_propagates():
    x = tank_state()
    assert rhs(x, inflow(kla=-1.0))[SO] == 0.0
    assert math.isnan(rhs(x, inflow(kla=math.nan))[SO])
    no_air = rhs(x, inflow(kla=0.0))
    assert no_air[SO] != 0.0  # reactions and mixing still act


def test_mixing_temperature_and_carried_values():
    x = tank_state()
    u = inflow(flow=20000.0, temp=12.0)
    dx = rhs(x, u, tempmodel=1.0, vol=1000.0)
    dil = (u[:26] - x) * u[Q] / 1000.0
    assert dx[Q] == 0.0
    assert dx[TEMP] == dil[TEMP]
    assert np.array_equal(dx[21:26], dil[21:26])
    assert rhs(x, u, tempmodel=0.0)[TEMP] == 0.0
    assert np.array_equal(rhs(x, inflow(flow=0.0))[21:26], np.zeros(5))


def test_negative_entries_count_as_zero_in_rates_but_are_mixed():
    x = tank_state()
    neg, zero = x.copy(), x.copy()
    neg[SNO], zero[SNO] = -5.0, 0.0
    u = inflow()
    delta = rhs(neg, u) - rhs(zero, u)
    expected = np.zeros(26)
    expected[SNO] = (0 - (-5.0)) * u[Q] / 1000.0  # only the mixing term sees the difference
    assert np.allclose(delta, expected, atol=1e-9)


def test_zero_heterotrophs_make_hydrolysis_nan_only_where_it_acts():
    x = tank_state()
    x[XH] = 0.0
    dx = rhs(x, inflow(flow=0.0, kla=0.0))
    assert np.isnan(dx[[SF, SI, SNH, SPO, SALK, XS, XTSS]]).all()
    assert np.isfinite(dx[[XMeOH, XMeP, XA]]).all()
