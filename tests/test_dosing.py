"""Dosing points: organicdose (carbon source into entry 2) and saltdose (metal salt into entry 17)."""
import importlib

import numpy as np
import pytest
from numpy.testing import assert_array_equal

NAN = float("nan")

# module, dosed entry, dosing-flow argument, concentration argument, class
POINTS = [
    ("organicdose", 2, "carbon_flow", "carbon_source_conc", "OrganicDose"),
    ("saltdose", 17, "metal_flow", "metal_source_conc", "SaltDose"),
]


@pytest.fixture(params=POINTS, ids=[p[0] for p in POINTS])
def point(request):
    name, d, flow, conc, cls = request.param
    return importlib.import_module(f"tankworks.{name}"), d, flow, conc, cls


def stream(qin, rng, temp=15.0):
    s = rng.uniform(0.0, 80.0, 26)
    s[19], s[20] = qin, temp
    return s


def reference(qd, s, cd, d):
    """The mixing rule on float64 scalars, in its written operation order."""
    qd, cd = np.float64(qd), np.float64(cd)
    x = [np.float64(v) for v in s]
    q = qd + x[19]
    if not (qd > 0 or x[19] > 0):
        return np.zeros(26)
    with np.errstate(all="ignore"):
        y = [(x[19] * xi) / q for xi in x]
        y[d] = (qd * cd + x[19] * x[d]) / q
    y[19] = q
    return np.array(y)


def test_dose_of_a_tenth_of_the_flow(point, rng=np.random.default_rng(1)):
    mod, d, *_ = point
    s = stream(90.0, rng)
    s[d] = 20.0
    y = mod.combine(10.0, s, 500.0)
    assert y[19] == 100.0 and y[d] == 68.0 and y[20] == 13.5
    others = [i for i in range(26) if i not in (d, 19)]
    assert_array_equal(y[others], (90.0 * s[others]) / 100.0)


@pytest.mark.parametrize("qd, qin, cd", [
    (10.0, 90.0, 500.0),
    (0.0, 90.0, 500.0),      # no dose: the stream, recomputed
    (5.0, 0.0, 300.0),       # dose alone: only its own entry and flow
    (-10.0, 100.0, 250.0),   # a negative dose is a negative weight
    (5.0, -5.0, 250.0),      # zero total: quotients by zero
    (NAN, 100.0, 250.0),     # one flow positive, total NaN: all NaN
    (100.0, NAN, 250.0),
    (0.0, 0.0, 250.0),       # neither flow above 0: zero stream
    (-1.0, -1.0, 250.0),
    (0.0, -1.0, 250.0),
    (NAN, 0.0, 250.0),
    (-3.0, NAN, 250.0),
])
def test_mixing_rule(point, qd, qin, cd):
    mod, d, *_ = point
    s = stream(qin, np.random.default_rng(2))
    s[0] = 0.0  # a zero numerator where the total is zero gives NaN
    with np.errstate(all="ignore"):
        y = mod.outputs(np.concatenate([[qd], s]), cd)
    assert_array_equal(y, reference(qd, s, cd, d))
    if qd > 0 and qin == 0:
        assert y[19] == qd and y[d] == cd and np.count_nonzero(y) == 2
    if qd == 5.0 and qin == -5.0:
        assert y[19] == 0.0 and np.isnan(y[0]) and np.all(np.isinf(y[1:19]))
    if np.isnan(qd + qin) and (qd > 0 or qin > 0):
        assert np.all(np.isnan(y))


def test_flow_and_loads_conserved_dose_adds_its_own_load(point):
    mod, d, *_ = point
    rng = np.random.default_rng(3)
    for _ in range(30):
        qd, qin, cd = rng.uniform(0.0, 50.0), rng.uniform(0.01, 500.0), rng.uniform(0.0, 1e4)
        s = stream(qin, rng)
        y = mod.combine(qd, s, cd)
        assert y[19] == qd + qin
        load_in = qin * s
        load_in[d] += qd * cd
        np.testing.assert_allclose(y[19] * np.delete(y, 19), np.delete(load_in, 19), rtol=1e-13)


def test_saltdose_and_organicdose_differ_only_in_the_dosed_entry():
    org = importlib.import_module("tankworks.organicdose")
    salt = importlib.import_module("tankworks.saltdose")
    s = stream(70.0, np.random.default_rng(4))
    a, b = org.combine(30.0, s, 400.0), salt.combine(30.0, s, 400.0)
    differ = np.flatnonzero(a != b)
    assert list(differ) == [2, 17]
    assert a[17] == (70.0 * s[17]) / 100.0 and b[2] == (70.0 * s[2]) / 100.0


def test_combine_class_and_outputs_agree(point, monkeypatch):
    mod, d, flow, conc, cls = point
    assert mod.__all__ == ["outputs", "combine", cls, "Block"]
    assert mod.Block is getattr(mod, cls) and mod.__test__ == {}
    s = stream(80.0, np.random.default_rng(6))
    before = s.copy()
    expected = mod.outputs(np.concatenate([[12.0], s]), 333.0)
    assert_array_equal(mod.combine(**{flow: 12, "stream": s, conc: np.float32(333.0)}), expected)
    block = mod.Block("333")
    assert getattr(block, conc) == 333.0 and type(getattr(block, conc)) is float
    assert vars(block) == {conc: 333.0}
    assert_array_equal(block.combine(12.0, s), expected)
    assert_array_equal(block.outputs(np.concatenate([[12.0], s])), expected)
    assert_array_equal(s, before)
    setattr(block, conc, "333")  # reassigned to a non-number: the module function rejects it
    with pytest.raises(TypeError):
        block.outputs(np.concatenate([[12.0], s]))
    # combine hands its assembled input and the concentration, as a float, to `outputs` looked up now
    seen = []
    monkeypatch.setattr(mod, "outputs", lambda u, c: seen.append((u.copy(), c)) or "dosed")
    assert mod.combine(True, s, 7) == "dosed"
    assert_array_equal(seen[0][0], np.concatenate([[1.0], s]))
    assert type(seen[0][1]) is float and seen[0][1] == 7.0


def test_errors_in_order(point):
    mod, d, flow, conc, cls = point
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 27$"):
        mod.outputs(np.zeros(26), 1.0)
    with pytest.raises(ValueError, match=r"^stream must be a 1D float64 array of length 26$"):
        mod.combine(1.0, np.zeros(27), 1.0)
    with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
        mod.combine(1.0, np.zeros((2, 13)), 1.0)
    # scalars are converted before the vector is checked; the text "250" is not a number here
    with pytest.raises(TypeError):
        mod.outputs(np.zeros(26), "250")
    with pytest.raises(TypeError):
        mod.combine("1", np.zeros(27), 1.0)
    with pytest.raises(TypeError, match=rf"^combine\(\) got an unexpected keyword argument 'flow'$"):
        mod.combine(flow=1.0, stream=np.zeros(26))
    with pytest.raises(ValueError):
        mod.Block("lots")
