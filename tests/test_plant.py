"""The example plant: a real driver wiring all the water-line and sludge-line blocks together.

A shortened run of examples/plant.py checks what must close (flows at every junction, the water
line's COD and nitrogen balances), that nothing turns NaN, that the plant settles where a process
engineer expects it, and that the algebraic digester reaches the same steady state.
"""
import importlib.util
import pathlib

import numpy as np
import pytest

DAYS = 150.0


@pytest.fixture(scope="module")
def plant():
    path = pathlib.Path(__file__).resolve().parents[1] / "examples" / "plant.py"
    spec = importlib.util.spec_from_file_location("tankworks_example_plant", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


@pytest.fixture(scope="module")
def run(plant):
    model = plant.Plant()
    return model, plant.simulate(model, DAYS, progress=False, points=16)


@pytest.fixture(scope="module")
def run_algebraic(plant):
    model = plant.Plant("ion")
    return model, plant.simulate(model, DAYS, progress=False, points=16)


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
