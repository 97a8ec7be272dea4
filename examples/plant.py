#!/usr/bin/env python3
"""A whole wastewater-treatment plant, simulated by a driver built on the tankworks blocks.

Water line: influent, mixed with the returned reject water, through a primary clarifier into an
anaerobic tank (with the return sludge and an external carbon dose, for biological phosphorus
removal), an anoxic tank and an aerobic tank (metal salt dosed for phosphorus precipitation); an
internal recycle takes nitrate back to the anoxic tank; an ideal secondary
clarifier (a dewatering unit with high capture, sludge of about 1 % solids) gives the effluent and
the return sludge, of which a fixed flow is wasted.
Sludge line: the waste sludge is thickened and, with the primary sludge, converted into a digester
feed; the digested sludge is converted back and dewatered; the thickener overflow and the reject
water return to the inlet through a hydraulic delay.

    python examples/plant.py                      # 300 days, to steady state
    python examples/plant.py --days 30            # shorter
    python examples/plant.py --digester ion       # digester with driver-computed acid-base values
    python examples/plant.py --profile            # plant evaluations, block calls and their share of the time
    python examples/plant.py --plot               # trajectories (needs matplotlib)

The driver integrates all states together with SciPy's stiff BDF method; the blocks only return
outputs and derivatives. The fast states (acid-base forms, head space, hydraulic delays) start at
rest with the slow ones, and the integrator is given the pattern of the plant's Jacobian, so that
each Jacobian costs a few dozen plant evaluations rather than one per state.
"""
import argparse
import math
import os
import sys
import time

import numpy as np
from scipy.integrate import solve_ivp
from scipy.optimize import brentq, fixed_point, root

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from parameters import ADM1, ASM2D, INTERFACE  # noqa: E402

from tankworks import (bioreactor, combiner, dewatering, digester, digesterion, digestmix,  # noqa: E402
                       divider, flowlag, fromdigester, intodigester, ionmerge, organicdose,
                       saltdose, settler, tanklag)

# --- plant layout ---------------------------------------------------------------------------------

# ReactorStream entries
SO, SF, SA, SI, SNH, SN2, SNO, SPO, SALK, XI, XS, XH, XPAO, XPP, XPHA, XA, XTSS, XMeOH, XMeP = range(19)
Q, TEMP = 19, 20

INFLUENT = np.array([
    0.0, 60.0, 20.0, 30.0, 30.0, 0.0, 0.0, 8.0, 7.0,   # SO SF SA SI SNH SN2 SNO SPO SALK
    60.0, 250.0, 30.0, 1.0, 0.0, 0.0, 0.0,              # XI XS XH XPAO XPP XPHA XA
    242.4, 0.0, 0.0,                                    # XTSS (0.75 (XI + XS) + 0.9 biomass), XMeOH, XMeP
    20000.0, 15.0, 0.0, 0.0, 0.0, 0.0, 0.0,             # flow m3/d, temperature degC, carried values
])

V_PRIMARY = 900.0                     # m3
PRIMARY_WEIGHTS = np.r_[np.zeros(9), np.ones(10), np.zeros(7)]   # particulates settle
PRIMARY_PAR = np.array([0.5, 0.85, 1 / 24, 0.005])  # f_corr, f_X, flow-state time constant d, underflow ratio
V_ANAEROBIC, V_ANOXIC, V_AEROBIC = 1500.0, 3000.0, 9000.0  # m3
KLA_AEROBIC = 120.0                   # 1/d at 15 degC
Q_RECYCLE = 60000.0                   # internal recycle, m3/d
Q_WASTE = 300.0                       # waste sludge, m3/d
CARBON = (3.0, 400000.0)              # dose flow m3/d, g COD/m3 of fermentation products
METAL = (1.0, 400000.0)               # dose flow m3/d, g TSS/m3 of metal hydroxides
CLARIFIER = np.array([1.0, 99.8])     # ideal secondary clarifier: sludge 1 % solids, 99.8 % capture
THICKENER = np.array([7.0, 98.0])     # 7 % solids, 98 % capture
DEWATERING = np.array([25.0, 98.0])   # 25 % solids, 98 % capture
LAGS = {"recycle": 0.002, "ras": 0.01, "returns": 0.05, "ph": 0.1}   # time constants, d
DIGESTER_DIM = np.array([3400.0, 300.0])  # liquid and gas volume, m3
RETURN_TEMPERATURE = 35.0             # degC of the digested sludge sent back to the water line

SLICES = {}
_start = 0
for _name, _n in (("primary", 26), ("anaerobic", 26), ("anoxic", 26), ("aerobic", 26), ("recycle", 26), ("ras", 26),
                  ("returns", 26), ("digester", 42), ("ph", 1)):
    SLICES[_name] = slice(_start, _start + _n)
    _start += _n
N_STATES = _start

# Absolute integration tolerances. The digester's pH follows from a charge balance whose net
# charge (about 1e-7 kmol/m3) is a small difference of ion forms and totals of about 0.1 kmol/m3:
# with the plant-wide 1e-6, integration errors alone could move it by more than its own size, and
# the pH with it from step to step. The digester states that enter a charge balance (the acid and
# base totals, cations, anions and the ion forms) are therefore held to 1e-10.
ATOL = np.full(N_STATES, 1e-6)
ATOL[SLICES["digester"].start + np.r_[3:7, 9, 10, 24:32]] = 1e-10


def initial_state():
    """A rough but plausible start: typical mixed liquor, digester content and lagged streams.

    These are the guesses for the slow states. `Plant.start_at_rest` then puts the fast ones (the
    digester's ion forms and head space, the pH lag, the hydraulic delays, the primary clarifier)
    at rest with them; the values given here for those are only where its search begins.
    """
    z = np.zeros(N_STATES)
    primary = INFLUENT.copy()
    z[SLICES["primary"]] = primary
    liquor = np.array([0.5, 2.0, 1.0, 30.0, 3.0, 15.0, 6.0, 2.0, 4.0, 1500.0, 80.0, 2500.0, 300.0, 60.0, 10.0,
                       150.0, 0.0, 20.0, 20.0, 0.0, 15.0, 0, 0, 0, 0, 0])
    liquor[XTSS] = 0.75 * (liquor[XI] + liquor[XS]) + 0.9 * (liquor[XH] + liquor[XPAO] + liquor[XA]) \
        + 3.23 * liquor[XPP] + 0.6 * liquor[XPHA] + liquor[XMeOH] + liquor[XMeP]
    z[SLICES["anaerobic"]] = liquor
    z[SLICES["anaerobic"]][[SO, SNO]] = 0.0
    z[SLICES["anoxic"]] = liquor
    z[SLICES["anoxic"]][SO] = 0.0
    z[SLICES["aerobic"]] = liquor
    z[SLICES["aerobic"]][SO] = 2.0

    ras = liquor.copy()
    ras[9:19] *= 2.5
    z[SLICES["recycle"]] = load_form(np.r_[liquor[:19], Q_RECYCLE, liquor[20:]])
    z[SLICES["ras"]] = load_form(np.r_[ras[:19], 12000.0, ras[20:]])
    returns = np.zeros(26)
    returns[[SI, SNH, SPO, SALK, XI, XS, XTSS]] = [40.0, 600.0, 50.0, 40.0, 400.0, 200.0, 500.0]
    returns[Q], returns[TEMP] = 250.0, 30.0
    z[SLICES["returns"]] = load_form(returns)
    # The ion forms (26-31) follow from their totals; the pH lag from them.
    z[SLICES["digester"]] = [
        0.012, 0.0053, 0.099, 0.0116, 0.0132, 0.0158, 0.197, 2.4e-7, 0.055, 0.15, 0.13, 0.33,
        0.31, 0.028, 0.10, 0.029, 0.42, 1.18, 0.24, 0.43, 0.14, 0.76, 0.32, 25.0, 0.04, 0.02,
        0, 0, 0, 0, 0, 0, 1.0e-5, 1.63, 0.014, 0, 0, 0, 0, 0, 0, 0]
    return z


def load_form(stream):
    """A stream's loads (concentration times flow) as a hydraulic delay holds them."""
    s = np.array(stream, dtype=float)
    s[:19] *= s[Q]
    s[21:26] *= s[Q]
    return s


# --- acid-base values for the algebraic digester ----------------------------------------------------

def acid_base_values(x, p):
    """Hydrogen ion and ion forms at which the digester's acid-base reactions are at rest.

    Each ion is K_a * total / (K_a + S_H), with the digester's temperature-corrected constants, and
    S_H closes the charge balance with these ions (solved on a logarithmic bracket).
    """
    s = np.where(x < 0, 0.0, x)
    fT = (1 / p[78] - 1 / p[79]) / (p[77] * 100)
    Kw = 10 ** -p[80] * math.exp(55900 * fT)
    Ka = [10 ** -p[81], 10 ** -p[82], 10 ** -p[83], 10 ** -p[84]]
    Kco2 = 10 ** -p[85] * math.exp(7646 * fT)
    KIN = 10 ** -p[86] * math.exp(51965 * fT)
    totals = [s[3], s[4], s[5], s[6]]

    def ions(h):
        acids = [k * tot / (k + h) for k, tot in zip(Ka, totals)]
        return acids + [Kco2 * s[9] / (Kco2 + h), KIN * s[10] / (KIN + h)]

    def charge(log_h):
        h = math.exp(log_h)
        va, bu, pro, ac, hco3, nh3 = ions(h)
        return s[24] + (s[10] - nh3) + h - hco3 - ac / 64 - pro / 112 - bu / 160 - va / 208 - Kw / h - s[25]

    h = math.exp(brentq(charge, math.log(1e-14), math.log(1.0), xtol=1e-14))
    return np.array([h] + ions(h))


# --- the plant ---------------------------------------------------------------------------------------

class BlockTimer:
    """Wraps block calls to add up the wall time spent inside them.

    The clock readings of the wrapper itself fall partly inside the timed span; `inside_blocks`
    subtracts that share, measured on an empty call.
    """

    def __init__(self):
        self.seconds = 0.0
        self.calls = 0
        probe = self.wrap(lambda *args: None)
        for _ in range(20000):
            probe()
        self.overhead = self.seconds / self.calls
        self.seconds, self.calls = 0.0, 0

    def wrap(self, fn):
        def timed(*args):
            t0 = time.perf_counter()
            try:
                return fn(*args)
            finally:
                self.seconds += time.perf_counter() - t0
                self.calls += 1
        return timed

    def inside_blocks(self):
        return max(0.0, self.seconds - self.calls * self.overhead)


class Plant:
    def __init__(self, digester_kind="differential", timer=None):
        self.kind = digester_kind
        p_asm, p_adm = np.array(ASM2D), np.array(ADM1)
        z0 = initial_state()
        part = {name: z0[s] for name, s in SLICES.items()}
        self.primary = settler.Block(part["primary"], PRIMARY_WEIGHTS, PRIMARY_PAR, V_PRIMARY, 0.0, 1.0)
        self.anaerobic = bioreactor.Block(part["anaerobic"], p_asm, V_ANAEROBIC, 8.0, 1.0, 0.0, 1.0)
        self.anoxic = bioreactor.Block(part["anoxic"], p_asm, V_ANOXIC, 8.0, 1.0, 0.0, 1.0)
        self.aerobic = bioreactor.Block(part["aerobic"], p_asm, V_AEROBIC, 8.0, 1.0, 0.0, 1.0)
        self.lags = {name: flowlag.Block(part[name], LAGS[name]) for name in ("recycle", "ras", "returns")}
        self.ph_lag = tanklag.Block(7.0, LAGS["ph"])
        module = digester if digester_kind == "differential" else digesterion
        self.digester = module.Block(part["digester"], p_adm, DIGESTER_DIM)
        self.merge = ionmerge.Block()
        self.carbon = organicdose.OrganicDose(CARBON[1])
        self.metal = saltdose.SaltDose(METAL[1])
        self.recycle_pump = divider.Divider(1)  # a set flow to outlet 1
        self.waste_pump = divider.Divider(1)
        self.clarifier = dewatering.Block(CLARIFIER)
        self.thickener = dewatering.Block(THICKENER)
        self.dewatering = dewatering.Block(DEWATERING)
        self.into = intodigester.Block(np.array(INTERFACE))
        self.back = fromdigester.Block(np.array(INTERFACE))
        # Every block call goes through these names, so that a timer can wrap them all.
        calls = {
            "combine2": combiner.combine, "digestmix": digestmix.combine,
            "anaerobic_out": self.anaerobic.outputs, "anaerobic_rhs": self.anaerobic.rhs,
            "primary_out": self.primary.outputs, "primary_rhs": self.primary.rhs,
            "anoxic_out": self.anoxic.outputs, "anoxic_rhs": self.anoxic.rhs,
            "aerobic_out": self.aerobic.outputs, "aerobic_rhs": self.aerobic.rhs,
            "dose_carbon": self.carbon.combine, "dose_metal": self.metal.combine,
            "recycle_split": self.recycle_pump.split, "waste_split": self.waste_pump.split,
            "clarifier_split": self.clarifier.split, "thickener_split": self.thickener.split,
            "dewatering_split": self.dewatering.split,
            "into": self.into.outputs, "back": self.back.outputs,
            "digester_out": self.digester.outputs, "digester_rhs": self.digester.rhs,
            "merge": self.merge.outputs, "ph_rhs": self.ph_lag.rhs,
        }
        for name in ("recycle", "ras", "returns"):
            calls[name + "_out"] = self.lags[name].outputs
            calls[name + "_rhs"] = self.lags[name].rhs
        if timer is not None:
            calls = {k: timer.wrap(f) for k, f in calls.items()}
        self.call = calls
        self.evaluations = 0
        self.z0 = self.start_at_rest(z0)
        self._pattern = None

    def start_at_rest(self, z):
        """The start z with its fast states put at rest with its slow ones.

        The digester's ion forms take their equilibrium shares of their totals, and the pH lag the
        pH at which they are at rest, so that the charge balance gives the same pH as the lag. The
        digester's head space takes the gas composition at which it neither fills nor empties. The
        hydraulic delays take the loads of the streams they receive and the primary clarifier the
        inlet's concentrations and flow; those streams depend on the delays in turn (the return
        sludge and the recycle set the tanks' flows, the returns join the inlet, temperatures mix
        round the loops), so this part is a fixed point, found by accelerated iteration.
        """
        z = np.array(z, dtype=float)
        dig = z[SLICES["digester"]]
        ab = acid_base_values(dig, self.digester.par)
        dig[26:32] = ab[1:]
        z[SLICES["ph"]] = -math.log10(ab[0])

        # Transfer from the liquid balances the gas flow out for each of the three gases.
        gas = SLICES["digester"].start + np.arange(32, 35)
        scale = z[gas].copy()

        def gas_rates(values):
            trial = z.copy()
            trial[gas] = values
            return self.rhs(0.0, trial)[gas] / scale

        found = root(gas_rates, z[gas])
        if not found.success:
            raise RuntimeError(f"no head space at rest: {found.message}")
        z[gas] = found.x

        lagged = ("recycle", "ras", "returns")
        index = np.concatenate([np.arange(N_STATES)[SLICES[name]] for name in lagged + ("primary",)])

        def received(values):
            trial = z.copy()
            trial[index] = values
            s, _ = self.evaluate(0.0, trial)
            return np.concatenate([load_form(s[name + "_in"]) for name in lagged] + [s["inlet"]])

        z[index] = fixed_point(received, z[index], xtol=1e-10)
        return z

    def jacobian_sparsity(self):
        """Which derivatives depend on which states: the pattern of the plant's Jacobian.

        Found by probing: each state in turn is moved by a relative step of 1e-3 and every
        derivative that changes at all is marked. The probe state is the start with every zero
        entry given a small positive value and every entry scaled by its own random factor within
        1 %, so that no dependency vanishes by coincidence (a rate times a concentration that is 0,
        such as the oxygen of the anaerobic tank, or a dilution term between two tanks that start
        alike). The digester's ion forms are put back at rest with their totals, so that its pH
        and every pH inhibition stay realistic. At that state every switch of the plant is on the
        side where it passes dependencies on: gas leaves the digester's head space, the clarifiers
        and dewatering units separate, no concentration is clipped at 0.

        The exception is the two model interfaces, which convert with many branches (which
        substrate meets the COD demand, which nitrogen pool runs short): a converted component
        may depend on a state in one branch and not in another. So every liquid component of the
        digester is given the water-line dependencies of all of them, and every returned component
        the digester dependencies of all of them. Computed once per plant.
        """
        if self._pattern is not None:
            return self._pattern
        rng = np.random.default_rng(1)
        z = self.z0 * np.exp(rng.uniform(-0.01, 0.01, N_STATES))
        for part in SLICES.values():
            block = z[part]
            block[block == 0] = 1e-3 * np.abs(block).max()
        dig = z[SLICES["digester"]]
        dig[26:32] = acid_base_values(dig, self.digester.par)[1:]
        pattern = np.zeros((N_STATES, N_STATES), dtype=bool)
        base = self.rhs(0.0, z)
        for j in range(N_STATES):
            moved = z.copy()
            moved[j] += 1e-3 * z[j]
            pattern[:, j] = self.rhs(0.0, moved) != base

        def share(rows, cols):
            pattern[np.ix_(rows, cols)] = pattern[np.ix_(rows, cols)].any(axis=0)

        index = np.arange(N_STATES)
        digester = index[SLICES["digester"]]
        returns = index[SLICES["returns"]]
        share(digester[:26], np.setdiff1d(index, digester))
        share(np.r_[returns[:19], returns[21:]], digester)
        self._pattern = pattern
        return pattern

    def evaluate(self, t, z):
        """All streams of the plant and the derivatives of its states at time t and state z."""
        self.evaluations += 1
        c = self.call
        for name, blk in (("primary", self.primary), ("anaerobic", self.anaerobic), ("anoxic", self.anoxic),
                          ("aerobic", self.aerobic),
                          ("digester", self.digester), ("ph", self.ph_lag)):
            blk.x = z[SLICES[name]]
        for name, lag in self.lags.items():
            lag.x = z[SLICES[name]]
        s = {"influent": INFLUENT}
        s["returns"] = c["returns_out"]()
        s["recycle"] = c["recycle_out"]()
        s["ras"] = c["ras_out"]()
        ph = z[SLICES["ph"]][0]

        s["inlet"] = c["combine2"](INFLUENT, s["returns"])
        prim = c["primary_out"](s["inlet"])
        s["primary_effluent"], s["primary_sludge"] = prim[0:26], prim[26:52]
        s["anaerobic_in"] = c["dose_carbon"](CARBON[0], c["combine2"](s["primary_effluent"], s["ras"]))
        u_anaerobic = np.append(s["anaerobic_in"], 0.0)
        s["anaerobic_out"] = c["anaerobic_out"](u_anaerobic)
        s["anoxic_in"] = c["combine2"](s["anaerobic_out"], s["recycle"])
        u_anoxic = np.append(s["anoxic_in"], 0.0)
        s["anoxic_out"] = c["anoxic_out"](u_anoxic)
        s["aerobic_in"] = c["dose_metal"](METAL[0], s["anoxic_out"])
        u_aerobic = np.append(s["aerobic_in"], KLA_AEROBIC)
        s["aerobic_out"] = c["aerobic_out"](u_aerobic)
        s["recycle_in"], s["clarifier_in"] = c["recycle_split"](s["aerobic_out"], Q_RECYCLE)
        s["underflow"], s["effluent"] = c["clarifier_split"](s["clarifier_in"])
        s["waste"], s["ras_in"] = c["waste_split"](s["underflow"], Q_WASTE)
        s["thickened"], s["thickener_overflow"] = c["thickener_split"](s["waste"])

        feed_waste = c["into"](np.append(s["thickened"], ph))
        feed_primary = c["into"](np.append(s["primary_sludge"], ph))
        s["digester_in"] = c["digestmix"](feed_waste, feed_primary)
        if self.kind == "differential":
            s["digester_out"] = c["digester_out"](s["digester_in"])
            ddig = c["digester_rhs"](s["digester_in"])
        else:
            ab = acid_base_values(z[SLICES["digester"]], self.digester.par)
            u = np.concatenate([s["digester_in"], ab])
            ddig = c["digester_rhs"](u)
            s["digester_out"] = c["merge"](np.concatenate([c["digester_out"](u), ab]))
        dig = s["digester_out"]
        s["digested"] = c["back"](np.concatenate([dig[:33], [dig[33], RETURN_TEMPERATURE]]))
        s["cake"], s["reject"] = c["dewatering_split"](s["digested"])
        s["returns_in"] = c["combine2"](s["thickener_overflow"], s["reject"])
        s["u_anaerobic"], s["u_anoxic"], s["u_aerobic"] = u_anaerobic, u_anoxic, u_aerobic
        s["ph"] = ph

        dz = np.empty(N_STATES)
        dz[SLICES["primary"]] = c["primary_rhs"](s["inlet"])
        dz[SLICES["anaerobic"]] = c["anaerobic_rhs"](t, u_anaerobic)
        dz[SLICES["anoxic"]] = c["anoxic_rhs"](t, u_anoxic)
        dz[SLICES["aerobic"]] = c["aerobic_rhs"](t, u_aerobic)
        dz[SLICES["recycle"]] = c["recycle_rhs"](s["recycle_in"])
        dz[SLICES["ras"]] = c["ras_rhs"](s["ras_in"])
        dz[SLICES["returns"]] = c["returns_rhs"](s["returns_in"])
        dz[SLICES["digester"]] = ddig
        dz[SLICES["ph"]] = c["ph_rhs"](dig[33:34])
        return s, dz

    def rhs(self, t, z):
        return self.evaluate(t, z)[1]


def simulate(plant, days, z0=None, progress=True, points=200):
    """Integrates the plant for `days` from z0 (default: the plant's start) with BDF."""
    z0 = plant.z0 if z0 is None else z0
    mark = [0.0]
    started = time.perf_counter()

    def fun(t, z):
        if progress and t >= mark[0]:
            print(f"\r  day {t:7.2f} of {days:g}  ({time.perf_counter() - started:5.1f} s)", end="", file=sys.stderr,
                  flush=True)
            mark[0] = t + days / 50
        return plant.rhs(t, z)

    sol = solve_ivp(fun, (0.0, days), z0, method="BDF", rtol=1e-5, atol=ATOL,
                    jac_sparsity=plant.jacobian_sparsity(), t_eval=np.linspace(0.0, days, points))
    if progress:
        print(f"\r  day {days:7.2f} of {days:g}  ({time.perf_counter() - started:5.1f} s)", file=sys.stderr)
    if not sol.success:
        raise RuntimeError(sol.message)
    return sol


# --- balances and summary -----------------------------------------------------------------------------

def cod(s):
    """Organic COD of a stream or derivative vector, g COD/m3."""
    return s[SF] + s[SA] + s[SI] + s[XI] + s[XS] + s[XH] + s[XPAO] + s[XPHA] + s[XA]


def nitrogen(s, p=ASM2D):
    """Total nitrogen (dinitrogen included), g N/m3."""
    return (s[SNH] + s[SN2] + s[SNO] + p[9] * s[SI] + p[10] * s[SF] + p[11] * s[XI] + p[12] * s[XS]
            + p[13] * (s[XH] + s[XPAO] + s[XA]))


def oxygen_saturation(T):
    tau = (T + 273.15) / 100
    return math.exp(24.4526 * math.log(tau) + 87.4755 / tau - 66.7354) * 381138.98 * 0.7617328163047619


def water_line_balance(s, z, dz):
    """COD and nitrogen balances of the water line (inlet to effluent and sludge draw-offs), g/d.

    Enters: influent, returned reject water and thickener overflow, carbon dose. Leaves: effluent,
    primary sludge, waste sludge. Accumulates: primary clarifier, tanks, recycle and return-sludge
    pipes. Converted in the tanks: oxygen consumed, nitrate reduced to dinitrogen, nitrate formed.
    """
    def load(stream, f):
        return stream[Q] * f(stream)

    dose = np.zeros(26)
    dose[SA], dose[Q] = CARBON[1], CARBON[0]
    enters = {f: load(INFLUENT, f) + load(s["returns"], f) + load(dose, f) for f in (cod, nitrogen)}
    leaves = {f: load(s["effluent"], f) + load(s["primary_sludge"], f) + load(s["waste"], f) for f in (cod, nitrogen)}
    acc = {}
    for f in (cod, nitrogen):
        acc[f] = V_PRIMARY * f(dz[SLICES["primary"]]) + V_ANAEROBIC * f(dz[SLICES["anaerobic"]]) \
            + V_ANOXIC * f(dz[SLICES["anoxic"]]) \
            + V_AEROBIC * f(dz[SLICES["aerobic"]]) + LAGS["recycle"] * f(dz[SLICES["recycle"]]) \
            + LAGS["ras"] * f(dz[SLICES["ras"]])
    # Reaction terms of the two tanks: derivative less mixing (and less aeration for oxygen).
    oxygen = nitrified = denitrified = 0.0
    for name, vol, u in (("anaerobic", V_ANAEROBIC, s["u_anaerobic"]), ("anoxic", V_ANOXIC, s["u_anoxic"]),
                         ("aerobic", V_AEROBIC, s["u_aerobic"])):
        x, dx = z[SLICES[name]], dz[SLICES[name]]
        mixing = (u[:26] - x) * u[Q] / vol
        T = u[TEMP]
        aeration = (oxygen_saturation(T) - x[SO]) * 1.024 ** (T - 15) * u[26]
        reaction = dx - mixing
        reaction[SO] -= aeration
        oxygen += -vol * reaction[SO]
        denitrified += vol * reaction[SN2]
        nitrified += vol * (reaction[SNO] + reaction[SN2])
    converted_cod = (oxygen - 64 / 14 * nitrified) + 40 / 14 * denitrified
    return {
        "cod": (enters[cod], leaves[cod] + acc[cod] + converted_cod),
        "nitrogen": (enters[nitrogen], leaves[nitrogen] + acc[nitrogen]),
        "oxygen": oxygen, "nitrified": nitrified, "denitrified": denitrified,
    }



def digester_cod(d):
    """COD of a digester-side stream, g COD/m3: sugars to methane, soluble inerts, particulates."""
    return 1000 * (sum(d[0:9]) + sum(d[11:24]))


def digester_nitrogen(d, p=ADM1):
    """Nitrogen of a digester-side stream, g N/m3 (contents in kmol N/kg COD, 14 kg N/kmol)."""
    kmol = (d[10] + p[7] * (d[1] + d[14]) + p[5] * d[12] + p[6] * (d[11] + d[23]) + p[22] * sum(d[16:23]))
    return 14000 * kmol


def interface_changes(s):
    """How far the two model interfaces move the COD and nitrogen loads they convert, in percent.

    Into the digester: the thickened waste and the primary sludge against the digester feed. Back:
    the digester effluent against the returned water-line stream (same flow).
    """
    def rel(after, before):
        return 100 * (after - before) / before

    cod_in = s["thickened"][Q] * cod(s["thickened"]) + s["primary_sludge"][Q] * cod(s["primary_sludge"])
    n_in = s["thickened"][Q] * nitrogen(s["thickened"]) + s["primary_sludge"][Q] * nitrogen(s["primary_sludge"])
    feed, dig, back = s["digester_in"], s["digester_out"], s["digested"]
    return {
        "into COD": rel(feed[26] * digester_cod(feed), cod_in),
        "into N": rel(feed[26] * digester_nitrogen(feed), n_in),
        "back COD": rel(back[Q] * cod(back), dig[26] * digester_cod(dig)),
        "back N": rel(back[Q] * nitrogen(back), dig[26] * digester_nitrogen(dig)),
    }


def summary(plant, z, t=0.0):
    s, dz = plant.evaluate(t, z)
    eff, dig = s["effluent"], s["digester_out"]
    gas = dig[50]
    methane = dig[47] / (dig[46] + dig[47] + dig[48])
    cake = s["cake"]
    lines = [
        f"Effluent ({eff[Q]:,.0f} m3/d): COD {cod(eff):.1f} g/m3, ammonium {eff[SNH]:.2f} g N/m3, "
        f"nitrate {eff[SNO]:.2f} g N/m3, phosphate {eff[SPO]:.2f} g P/m3, suspended solids {eff[XTSS]:.1f} g/m3",
        f"Aerobic tank: ammonium {s['aerobic_out'][SNH]:.2f}, nitrate {s['aerobic_out'][SNO]:.2f} g N/m3, "
        f"MLSS {s['aerobic_out'][XTSS]:,.0f} g/m3",
        f"Digester: pH {dig[33]:.2f}, methane {100 * methane:.1f} % of the gas, gas flow {gas:,.0f} m3/d, "
        f"feed {s['digester_in'][26]:.0f} m3/d",
        f"Sludge production: {cake[Q] * cake[XTSS] / 1000:,.0f} kg TSS/d as {cake[Q]:.1f} m3/d of cake",
    ]
    b = water_line_balance(s, z, dz)
    change = interface_changes(s)
    lines.append(f"Water-line balances (in vs out + converted + accumulated): COD {b['cod'][0] / 1000:,.1f} vs "
                 f"{b['cod'][1] / 1000:,.1f} kg/d, nitrogen {b['nitrogen'][0] / 1000:,.2f} vs "
                 f"{b['nitrogen'][1] / 1000:,.2f} kg/d")
    lines.append("Model interfaces change the loads they convert: into the digester COD "
                 f"{change['into COD']:+.1f} %, N {change['into N']:+.1f} %; back COD {change['back COD']:+.1f} %, "
                 f"N {change['back N']:+.1f} %")
    return "\n".join(lines)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--days", type=float, default=300.0, help="simulated days (default 300)")
    ap.add_argument("--digester", choices=["differential", "ion"], default="differential")
    ap.add_argument("--profile", action="store_true",
                    help="print the plant evaluations, the block calls and their share of the wall time")
    ap.add_argument("--plot", action="store_true", help="plot the main trajectories (needs matplotlib)")
    args = ap.parse_args(argv)

    timer = BlockTimer() if args.profile else None
    t0 = time.perf_counter()   # the start and the Jacobian's pattern are part of the run
    plant = Plant(args.digester, timer)
    print(f"Simulating {args.days:g} days ({args.digester} digester, {N_STATES} states)", file=sys.stderr)
    sol = simulate(plant, args.days)
    wall = time.perf_counter() - t0
    print(summary(plant, sol.y[:, -1], sol.t[-1]))
    if timer is not None:
        inside = timer.inside_blocks()
        print(f"Profile: {wall:.2f} s wall time, {plant.evaluations:,} plant evaluations, {timer.calls:,} block "
              f"calls taking {inside:.2f} s ({100 * inside / wall:.1f} % of the wall time; the rest is the "
              "integrator and the driver)")
    if args.plot:
        plot(plant, sol)


def plot(plant, sol):
    try:
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot", file=sys.stderr)
        return
    rows = [plant.evaluate(t, sol.y[:, i])[0] for i, t in enumerate(sol.t)]
    fig, axes = plt.subplots(2, 2, figsize=(10, 7), sharex=True)
    axes[0, 0].plot(sol.t, [r["effluent"][SNH] for r in rows], label="ammonium")
    axes[0, 0].plot(sol.t, [r["effluent"][SNO] for r in rows], label="nitrate")
    axes[0, 0].plot(sol.t, [r["effluent"][SPO] for r in rows], label="phosphate")
    axes[0, 0].set_title("Effluent, g/m3")
    axes[0, 0].legend()
    axes[0, 1].plot(sol.t, [r["aerobic_out"][XTSS] for r in rows])
    axes[0, 1].set_title("Aerobic MLSS, g/m3")
    axes[1, 0].plot(sol.t, [r["digester_out"][33] for r in rows])
    axes[1, 0].set_title("Digester pH")
    axes[1, 1].plot(sol.t, [r["digester_out"][50] for r in rows])
    axes[1, 1].set_title("Gas flow, m3/d")
    for ax in axes[1]:
        ax.set_xlabel("days")
    fig.tight_layout()
    plt.show()


if __name__ == "__main__":
    main()
