"""Stream junctions: combiner, mixthree, mixfour (water line) and digestmix (sludge line)."""
import importlib

import numpy as np
import pytest
from numpy.testing import assert_array_equal

WATER = [("combiner", 2), ("mixthree", 3), ("mixfour", 4)]
NAN, INF = float("nan"), float("inf")


def load(name):
    return importlib.import_module(f"tankworks.{name}")


def water_bundle(flows, rng, temps=None):
    u = rng.uniform(0.0, 50.0, 26 * len(flows))
    for k, q in enumerate(flows):
        u[26 * k + 19] = q
        if temps is not None:
            u[26 * k + 20] = temps[k]
    return u


def mixed_reference(u, n, size, flow):
    """The mixing rule on float64 scalars, in its written operation order (IEEE division by zero)."""
    u = [np.float64(v) for v in u]
    q = [u[size * k + flow] for k in range(n)]
    total = q[0]
    for k in range(1, n):
        total = total + q[k]
    y = []
    for i in range(size):
        if i == flow:
            y.append(total)
            continue
        s = q[0] * u[i]
        for k in range(1, n):
            s = s + q[k] * u[size * k + i]
        with np.errstate(all="ignore"):
            y.append(s / total)
    return np.array(y)


@pytest.fixture
def rng():
    return np.random.default_rng(5)


# --- water-line combiners ---------------------------------------------------------------------

@pytest.mark.parametrize("flows, temps, q, temp", [
    ((1.0, 3.0), (10.0, 20.0), 4.0, 17.5),
    ((2.0, -1.0), (15.0, 10.0), 1.0, 20.0),  # a negative flow is a negative weight
])
def test_combiner_flow_and_temperature(flows, temps, q, temp, rng):
    y = load("combiner").outputs(water_bundle(flows, rng, temps))
    assert y[19] == q and y[20] == temp


@pytest.mark.parametrize("name, flows", [
    ("combiner", (0.0, 0.0)),
    ("combiner", (5.0, -5.0)),
    ("combiner", (-1.0, 0.5)),  # negative total: zero stream, not a flow of -0.5
    ("combiner", (NAN, 3.0)),
    ("mixthree", (1.0, 2.0, NAN)),
    ("mixfour", (0.0, 0.0, 0.0, 0.0)),
    ("mixfour", (4.0, 1.0, INF, -INF)),
])
def test_total_flow_not_positive_gives_zero_stream(name, flows, rng):
    y = load(name).outputs(water_bundle(flows, rng, [12.0] * len(flows)))
    assert y.shape == (26,)
    assert_array_equal(y, np.zeros(26))


@pytest.mark.parametrize("name, n", WATER)
def test_mixing_rule_bit_for_bit_and_conserving(name, n, rng):
    for _ in range(20):
        u = water_bundle(rng.uniform(0.1, 1000.0, n), rng)
        y = load(name).outputs(u)
        assert_array_equal(y, mixed_reference(u, n, 26, 19))
        flows = u[19::26]
        assert y[19] == pytest.approx(flows.sum(), rel=1e-15)
        # every load (components, temperature and carried values alike) is conserved
        loads = sum(flows[k] * u[26 * k:26 * k + 26] for k in range(n))
        np.testing.assert_allclose(y[19] * np.delete(y, 19), np.delete(loads, 19), rtol=1e-13)


def test_single_flowing_stream_passes_through(rng):
    u = water_bundle((1.0, 0.0, 0.0, 0.0), rng)
    y = load("mixfour").outputs(u)
    assert_array_equal(y, u[:26])


def test_non_finite_entry_of_zero_flow_stream_reaches_only_its_entry(rng):
    u = water_bundle((2.0, 0.0), rng)
    u[26 + 4], u[26 + 10] = NAN, INF  # stream 2 has no flow
    y = load("combiner").outputs(u)
    assert np.isnan(y[4]) and np.isnan(y[10])
    others = [i for i in range(26) if i not in (4, 10)]
    assert_array_equal(y[others], u[others])


@pytest.mark.parametrize("name, n", WATER)
def test_combine_and_block_agree_with_outputs(name, n, rng):
    mod = load(name)
    u = water_bundle(rng.uniform(0.0, 10.0, n), rng)
    before = u.copy()
    streams = [u[26 * k:26 * k + 26].copy() for k in range(n)]
    expected = mod.outputs(u)
    assert_array_equal(mod.combine(*streams), expected)
    assert_array_equal(mod.combine(**{f"stream{k + 1}": s for k, s in enumerate(streams)}), expected)
    assert_array_equal(mod.Block().outputs(u), expected)
    assert_array_equal(u, before)
    assert not np.shares_memory(expected, u)
    assert mod.combine(*[list(s) for s in streams]).dtype == np.float64


@pytest.mark.parametrize("name, n", WATER + [("digestmix", 2)])
def test_module_surface(name, n):
    mod = load(name)
    assert mod.__all__ == ["outputs", "Block", "combine"]
    assert mod.__test__ == {}
    assert not hasattr(mod.Block, "combine")
    with pytest.raises(TypeError):
        mod.Block(1)
    with pytest.raises(TypeError, match=rf"^combine\(\) takes exactly {n} positional arguments \(1 given\)$"):
        mod.combine(np.zeros(26))
    with pytest.raises(TypeError, match=r"^outputs\(\) takes exactly 2 positional arguments \(1 given\)$"):
        mod.Block().outputs()


@pytest.mark.parametrize("name, n", WATER)
def test_vector_checks(name, n):
    mod = load(name)
    for bad in (np.zeros(26 * n + 26), np.zeros(26 * n - 1), 1.0):
        with pytest.raises(ValueError, match=rf"^u must be a 1D float64 array of length {26 * n}$"):
            mod.outputs(bad)
    with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
        mod.outputs(np.zeros((1, 26 * n)))
    good, short = np.zeros(26), np.zeros(25)
    with pytest.raises(ValueError, match=r"^stream2 must be a 1D float64 array of length 26$"):
        mod.combine(good, short, *[good] * (n - 2))
    with pytest.raises(ValueError, match=r"^stream1 must be a 1D float64 array of length 26$"):
        mod.combine(short, short, *[good] * (n - 2))
    with pytest.raises(ValueError, match=rf"^stream{n} must be a 1D float64 array of length 26$"):
        mod.combine(*[good] * (n - 1), np.zeros((2, 13)).ravel()[:-1])


@pytest.mark.parametrize("name", ["combiner", "digestmix"])
def test_combine_looks_outputs_up_at_the_call(name, monkeypatch):
    mod = load(name)
    seen = []
    monkeypatch.setattr(mod, "outputs", lambda u: seen.append(u.copy()) or "mixed")
    size = 26 if name == "combiner" else 33
    a, b = np.full(size, 1.0), np.full(size, 2.0)
    assert mod.combine(a, b) == "mixed"
    assert mod.Block().outputs(np.zeros(3)) == "mixed"
    assert_array_equal(seen[0], np.concatenate([a, b]))


# --- digester-side combiner -------------------------------------------------------------------

def digester_bundle(q1, q2, rng, t1=35.0, t2=35.0):
    u = rng.uniform(0.0, 5.0, 66)
    u[26], u[27], u[59], u[60] = q1, t1, q2, t2
    return u


@pytest.mark.parametrize("q1, q2", [(0.0, 0.0), (-1.0, 0.0), (0.0, -1.0), (NAN, 0.0), (0.0, NAN), (-2.0, NAN)])
def test_digestmix_zero_stream_unless_a_flow_is_positive(q1, q2, rng):
    assert_array_equal(load("digestmix").outputs(digester_bundle(q1, q2, rng)), np.zeros(33))


@pytest.mark.parametrize("q1, q2", [(1.0, 3.0), (3.0, -1.0), (1.0, -3.0), (2.0, -2.0), (NAN, 2.0), (2.0, NAN)])
def test_digestmix_each_flow_tested_then_signed_sum(q1, q2, rng):
    u = digester_bundle(q1, q2, rng, 30.0, 40.0)
    u[0], u[33] = 0.0, 0.0  # a zero numerator: NaN when the sum is zero
    with np.errstate(all="ignore"):
        y = load("digestmix").outputs(u)
    assert_array_equal(y, mixed_reference(u, 2, 33, 26))
    if (q1, q2) == (1.0, 3.0):
        assert y[26] == 4.0 and y[27] == 37.5
    elif (q1, q2) == (2.0, -2.0):
        assert y[26] == 0.0 and np.isnan(y[0])
        assert np.all(np.isinf(y[1:26])) and np.all(np.sign(y[1:26]) == np.sign(2 * u[1:26] - 2 * u[34:59]))
    elif np.isnan(q1 + q2):
        assert np.all(np.isnan(y))
    else:
        assert y[26] == q1 + q2


def test_digestmix_conserves_flow_and_loads(rng):
    mod = load("digestmix")
    for _ in range(20):
        q1, q2 = rng.uniform(0.0, 200.0, 2)
        u = digester_bundle(q1, q2, rng)
        y = mod.outputs(u)
        assert_array_equal(y, mixed_reference(u, 2, 33, 26))
        assert y[26] == q1 + q2
        loads = q1 * u[:33] + q2 * u[33:]
        np.testing.assert_allclose(y[26] * np.delete(y, 26), np.delete(loads, 26), rtol=1e-13)


def test_digestmix_checks_and_combine(rng):
    mod = load("digestmix")
    u = digester_bundle(2.0, 5.0, rng)
    before = u.copy()
    assert_array_equal(mod.combine(u[:33], stream2=u[33:]), mod.outputs(u))
    assert_array_equal(mod.Block().outputs(u), mod.outputs(u))
    assert_array_equal(u, before)
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 66$"):
        mod.outputs(np.zeros(52))
    with pytest.raises(ValueError, match=r"^stream1 must be a 1D float64 array of length 33$"):
        mod.combine(np.zeros(26), np.zeros(26))
    with pytest.raises(ValueError, match=r"^stream2 must be a 1D float64 array of length 33$"):
        mod.combine(np.zeros(33), np.zeros(34))
