"""The example plant: a real driver wiring all the water-line and sludge-line blocks together.

A shortened run of examples/plant.py checks what must close (flows at every junction, the water
line's COD and nitrogen balances), that nothing turns NaN, that the plant settles where a process
engineer expects it, and that the algebraic digester reaches the same steady state. The runs turn
every RuntimeWarning into an error. The start must be at rest in its fast states, the Jacobian's
sparsity pattern must hold every dependency the runs meet, and the runs must stay cheap.
"""
import importlib.util
import pathlib
import warnings

import numpy as np
import pytest

from tankworks import digester

DAYS = 150.0


@pytest.fixture(scope="module")
def plant():
    path = pathlib.Path(__file__).resolve().parents[1] / "examples" / "plant.py"
    spec = importlib.util.spec_from_file_location("tankworks_example_plant", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def simulate_strictly(plant, kind):
    """Builds the plant and runs it with RuntimeWarning as an error; counts its plant evaluations.

    The counts are kept on the solution: `evaluations` for everything (start, Jacobian pattern,
    integration) and `integration` for the integration alone.
    """
    with warnings.catch_warnings():
        warnings.simplefilter("error", RuntimeWarning)
        model = plant.Plant(kind)
        model.jacobian_sparsity()
        before = model.evaluations
        sol = plant.simulate(model, DAYS, progress=False, points=16)
    sol.evaluations, sol.integration = model.evaluations, model.evaluations - before
    return model, sol


@pytest.fixture(scope="module")
def run(plant):
    return simulate_strictly(plant, "differential")


@pytest.fixture(scope="module")
def run_algebraic(plant):
    return simulate_strictly(plant, "ion")


def streams_at(run, i=-1):
    model, sol = run
    return model.evaluate(sol.t[i], sol.y[:, i])


def test_no_nan_anywhere(run):
    model, sol = run
    assert np.isfinite(sol.y).all()
    s, dz = streams_at(run)
    assert all(np.isfinite(v).all() for v in s.values())


def test_flow_closes_at_every_junction(plant, run):
    s, _ = streams_at(run)
    Q = plant.Q

    def flow(name):
        return s[name][Q]

    junctions = {
        "inlet": (flow("inlet"), flow("influent") + flow("returns")),
        "primary clarifier": (flow("primary_effluent") + flow("primary_sludge"), flow("inlet")),
        "anaerobic tank inlet": (flow("anaerobic_in"), flow("primary_effluent") + flow("ras") + plant.CARBON[0]),
        "anoxic tank inlet": (flow("anoxic_in"), flow("anaerobic_out") + flow("recycle")),
        "aerobic tank inlet": (flow("aerobic_in"), flow("anoxic_out") + plant.METAL[0]),
        "aerobic tank": (flow("aerobic_out"), flow("aerobic_in")),
        "internal recycle split": (flow("recycle_in") + flow("clarifier_in"), flow("aerobic_out")),
        "secondary clarifier": (flow("underflow") + flow("effluent"), flow("clarifier_in")),
        "waste sludge split": (flow("waste") + flow("ras_in"), flow("underflow")),
        "thickener": (flow("thickened") + flow("thickener_overflow"), flow("waste")),
        "digester feed": (s["digester_in"][26], flow("thickened") + flow("primary_sludge")),
        "digester": (s["digester_out"][26], s["digester_in"][26]),
        "back to the water line": (flow("digested"), s["digester_out"][26]),
        "dewatering": (flow("cake") + flow("reject"), flow("digested")),
        "returns": (flow("returns_in"), flow("thickener_overflow") + flow("reject")),
    }
    for name, (got, expected) in junctions.items():
        assert got == pytest.approx(expected, rel=1e-12), name
    assert flow("recycle_in") == plant.Q_RECYCLE and flow("waste") == plant.Q_WASTE


@pytest.mark.parametrize("point", [1, -1], ids=["transient, day 10", "end of run"])
def test_water_line_cod_and_nitrogen_balances(plant, run, point):
    # Enters: influent, returned reject water and thickener overflow, carbon dose. Leaves: effluent,
    # primary and waste sludge. Converted: oxygen consumed less that of nitrification, plus the COD
    # equivalent of nitrate reduced to dinitrogen. Accumulated: clarifier, tanks, recycle pipes.
    # Dinitrogen stays in the streams, so total nitrogen closes without a conversion term.
    model, sol = run
    s, dz = streams_at(run, point)
    b = plant.water_line_balance(s, sol.y[:, point], dz)
    for name in ("cod", "nitrogen"):
        enters, accounted = b[name]
        assert accounted == pytest.approx(enters, rel=1e-9), name
    assert b["oxygen"] > 0 and b["nitrified"] > 0 and b["denitrified"] > 0


def test_plausible_steady_state(plant, run):
    model, sol = run
    s, _ = streams_at(run)
    dig, aer, eff = s["digester_out"], s["aerobic_out"], s["effluent"]
    assert 6.8 <= dig[33] <= 7.8
    methane = dig[47] / (dig[46] + dig[47] + dig[48])
    assert dig[50] > 0 and 0.5 < methane < 0.8
    # nitrification in the aerobic tank: ammonium low, nitrate formed
    assert aer[plant.SNH] < 2.0 < aer[plant.SNO]
    assert eff[plant.XTSS] < 30.0 and plant.cod(eff) < 100.0
    # settled: the last two stored points agree closely
    before = model.evaluate(sol.t[-2], sol.y[:, -2])[0]
    for name, index in (("effluent", plant.SNH), ("effluent", plant.SNO), ("aerobic_out", plant.XTSS)):
        assert s[name][index] == pytest.approx(before[name][index], rel=0.02)
    assert dig[33] == pytest.approx(before["digester_out"][33], abs=0.01)


def test_algebraic_digester_reaches_the_same_steady_state(plant, run, run_algebraic):
    # The driver supplies the acid-base values at which the differential digester's acid-base
    # reactions are at rest; at steady state both formulations describe the same digester.
    s, _ = streams_at(run)
    a, _ = streams_at(run_algebraic)
    d, e = s["digester_out"], a["digester_out"]
    assert e[33] == pytest.approx(d[33], abs=0.005)                   # pH
    assert e[50] == pytest.approx(d[50], rel=0.005)                   # gas flow
    assert e[44] == pytest.approx(d[44], rel=0.005)                   # methane in the gas phase
    for i in (plant.SNH, plant.SNO, plant.SPO, plant.XTSS):
        assert a["effluent"][i] == pytest.approx(s["effluent"][i], rel=0.01)


def test_command_line_run_and_profile(plant, capsys):
    plant.main(["--days", "2", "--profile"])
    out = capsys.readouterr().out
    assert "Digester: pH" in out and "Profile:" in out and "% of the wall time" in out
    assert "plant evaluations" in out


@pytest.mark.parametrize("kind", ["differential", "ion"])
def test_start_is_at_rest(plant, kind):
    # A stand-alone differential digester is the oracle for both formulations: at the start its
    # six acid-base rates vanish and its charge balance gives the pH that the pH lag holds. Ion
    # forms rounded to three digits miss their totals by up to 1 %, which drives these rates to
    # tens per day and the charge balance to pH 11.
    model = plant.Plant(kind)
    z = model.z0
    s, dz = model.evaluate(0.0, z)
    x = z[plant.SLICES["digester"]]
    oracle = digester.Block(x, model.digester.par, model.digester.dim)
    rates = oracle.rhs(s["digester_in"])[26:32]
    assert np.abs(rates).max() < 1e-6
    ph = z[plant.SLICES["ph"]][0]
    assert oracle.outputs(s["digester_in"])[33] == pytest.approx(ph, abs=1e-9)
    assert s["digester_out"][33] == pytest.approx(ph, abs=1e-9)
    # The other fast states (the delays, the primary clarifier, the head space, the pH lag)
    # start where their derivatives vanish: no relative rate above 1e-6 per day, where the
    # unsettled start had rates of hundreds to millions per day.
    fast = {name: plant.SLICES[name] for name in ("primary", "recycle", "ras", "returns", "ph")}
    fast["head space"] = slice(plant.SLICES["digester"].start + 32, plant.SLICES["digester"].start + 35)
    for name, part in fast.items():
        rate = np.abs(dz[part]) / np.maximum(np.abs(z[part]), 1e-6)
        assert rate.max() < 1e-6, name


@pytest.mark.parametrize("which", ["run", "run_algebraic"])
def test_jacobian_pattern_holds_every_dependency_of_the_run(plant, which, request):
    # At day 10 (the sludge fed to the digester has become short of nitrogen, so the interfaces
    # take other branches than at the start) and at the end: every derivative that a 0.1 % move of
    # a state changes is in the pattern. Changes at the level of rounding (a load divided by a flow
    # and multiplied back) are not dependencies.
    model, sol = request.getfixturevalue(which)
    pattern = model.jacobian_sparsity()
    for i in (1, -1):
        t, z = sol.t[i], sol.y[:, i]
        base = model.rhs(t, z)
        effect = np.empty((plant.N_STATES, plant.N_STATES))
        for j in range(plant.N_STATES):
            moved = z.copy()
            moved[j] += 1e-3 * abs(z[j]) + 1e-12
            effect[:, j] = np.abs(model.rhs(t, moved) - base)
        missed = (effect > 1e-9 * effect.max(axis=1, keepdims=True)) & ~pattern
        assert not missed.any(), f"day {t:g}: {np.argwhere(missed)[:10].tolist()}"


@pytest.mark.parametrize("which", ["run", "run_algebraic"])
def test_run_stays_cheap(plant, which, request):
    # Everything, start and pattern included, in a few thousand plant evaluations (a start out of
    # acid-base rest took about 30,000); and a Jacobian costs about 60 evaluations, where one
    # without the pattern costs one per state.
    model, sol = request.getfixturevalue(which)
    assert sol.evaluations < 6000
    assert sol.njev > 0 and (sol.integration - sol.nfev) / sol.njev < 100 < plant.N_STATES
