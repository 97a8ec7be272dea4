"""Flow splitter: divider."""
import warnings

import numpy as np
import pytest
from numpy.testing import assert_array_equal

import tankworks.divider as dv

NAN = float("nan")
CUT = None  # an outlet set to all zeros


def inflow(qin, rng=None):
    s = (rng or np.random.default_rng(8)).uniform(1.0, 90.0, 26)
    s[19] = qin
    return s


def check_outlets(y, s, q1, q2):
    for outlet, q in ((y[:26], q1), (y[26:], q2)):
        if q is CUT:
            assert_array_equal(outlet, np.zeros(26))
        else:
            assert_array_equal(outlet[19], q)
            assert_array_equal(np.delete(outlet, 19), np.delete(s, 19))


@pytest.mark.parametrize("type_, control, qin, q1, q2", [
    (0, 0.25, 100.0, 25.0, 75.0),
    (0, 1e-5, 1.0, CUT, 1.0 - 1e-5),      # exactly 1e-5 is cut, and not given to outlet 2
    (0, 0.5, 0.0, CUT, CUT),
    (1, 0.0, 0.0, CUT, CUT),
    (2, 0.0, 0.0, CUT, CUT),
    (2, -3.0, 0.0, 3.0, CUT),
    (0, 1.5, 100.0, 150.0, CUT),          # outlet 2's flow of -50 is cut
    (0, -0.5, 100.0, CUT, 150.0),
    (1, 40.0, 100.0, 40.0, 60.0),
    (1, 100.0, 100.0, 100.0, CUT),
    (1, 250.0, 100.0, 100.0, CUT),
    (1, -5.0, 100.0, CUT, 105.0),
    (2, 40.0, 100.0, 60.0, 40.0),
    (2, 150.0, 100.0, CUT, 100.0),
    (2, 0.0, 100.0, 100.0, CUT),
    (2, 100.0 - 5e-6, 100.0, CUT, 100.0 - (100.0 - (100.0 - 5e-6))),
    (3, 0.5, 100.0, CUT, 100.0),
    (-1, 0.5, 100.0, CUT, 100.0),
    (2**31 - 1, NAN, 100.0, CUT, 100.0),  # the control is not read
    (-2**31, 0.5, 100.0, CUT, 100.0),
    (0, NAN, 100.0, NAN, NAN),            # NaN flows are not cut
    (1, NAN, 100.0, 100.0, CUT),
    (2, NAN, 100.0, CUT, 100.0),
    (0, 0.5, NAN, NAN, NAN),
    (1, 50.0, NAN, NAN, NAN),
    (2, 50.0, NAN, CUT, NAN),
    (7, 50.0, NAN, CUT, NAN),
])
def test_split_rules(type_, control, qin, q1, q2):
    s = inflow(qin)
    u = np.concatenate([s, [control]])
    before = u.copy()
    y = dv.outputs(u, type_)
    assert y.shape == (52,)
    check_outlets(y, s, q1, q2)
    assert_array_equal(u, before)
    a, b = dv.split(s, control, type_)
    assert_array_equal(np.concatenate([a, b]), y)


def test_flow_bookkeeping():
    """Kept flows plus the flows the cut-off removed make up the inflow; only flows of 1e-5 or less are cut."""
    rng = np.random.default_rng(9)
    for _ in range(400):
        type_ = int(rng.integers(-1, 4))
        qin = float(rng.choice([0.0, 2e-5, rng.uniform(0.0, 1e3)]))
        control = float(rng.uniform(-0.5, 1.5) if type_ == 0 else rng.uniform(-10.0, 1.1 * qin + 1))
        y = dv.outputs(np.concatenate([inflow(qin, rng), [control]]), type_)
        q1 = {0: control * qin, 1: min(control, qin), 2: max(qin - control, 0.0)}.get(type_, 0.0)
        total = 0.0
        for outlet, q in ((y[:26], q1), (y[26:], qin - q1)):
            if q <= 1e-5:
                assert not outlet.any()
            else:
                assert outlet[19] == q
            total += q
        assert total == pytest.approx(qin, rel=1e-12, abs=1e-12)
        if type_ in (1, 2) and 1e-5 < control < qin - 1e-5:
            # the controlled outlet gets the control flow
            assert y[19 + 26 * (type_ - 1)] == pytest.approx(control, rel=1e-12, abs=1e-12)


class Int:
    def __init__(self, v):
        self.v = v

    def __int__(self):
        return self.v


class IntSub(int):
    pass


class Raises:
    def __int__(self):
        raise ArithmeticError("no int")


class IndexOnly:
    def __index__(self):
        return 1


@pytest.mark.parametrize("type_, same_as", [
    (1.9, 1), (-0.7, 0), (True, 1), (False, 0), (np.int64(2), 2), (np.float64(1.5), 1),
    (np.float32(2.99), 2), (Int(2), 2), (2**31 - 1, 5), (-2**31, 5), (IntSub(1), 1),
])
def test_type_conversion_accepted(type_, same_as):
    u = np.concatenate([inflow(100.0), [0.25]])
    assert_array_equal(dv.outputs(u, type_), dv.outputs(u, same_as))
    assert_array_equal(np.concatenate(dv.split(u[:26], 0.25, type_)), dv.outputs(u, same_as))


@pytest.mark.parametrize("type_, error, message", [
    (2**31, OverflowError, None),
    (-2**31 - 1, OverflowError, None),
    (10**30, OverflowError, None),
    (Int(2**31), OverflowError, None),
    (float("inf"), OverflowError, None),
    (float("nan"), ValueError, None),
    ("1", TypeError, "an integer is required"),
    (None, TypeError, "an integer is required"),
    (IndexOnly(), TypeError, "an integer is required"),
    ([1], TypeError, "an integer is required"),
    (Int(1.5), TypeError, r"__int__ returned non-int \(type float\)"),
    (Raises(), ArithmeticError, "no int"),
])
def test_type_conversion_errors(type_, error, message):
    # the conversion runs before the vector check: a bad u is not reached
    for call in (lambda: dv.outputs(np.zeros(3), type_), lambda: dv.split(np.zeros(3), 0.5, type_)):
        with pytest.raises(error, match=None if message is None else f"^{message}$"):
            call()


def test_int_subclass_from_int_warns():
    with pytest.warns(DeprecationWarning, match=r"__int__ returned non-int \(type IntSub\)"):
        y = dv.outputs(np.concatenate([inflow(100.0), [0.25]]), Int(IntSub(0)))
    assert y[19] == 25.0
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            dv.outputs(np.zeros(27), Int(IntSub(0)))


def test_split_conversion_order_and_vector_checks():
    with pytest.raises(TypeError):  # control is converted before type
        dv.split(np.zeros(26), "0.5", "1")
    with pytest.raises(ValueError, match=r"^stream must be a 1D float64 array of length 26$"):
        dv.split(np.zeros(27), 0.5, 0)
    with pytest.raises(ValueError, match=r"^u must be a 1D float64 array of length 27$"):
        dv.outputs(np.zeros(26), 0)
    with pytest.raises(ValueError, match=r"^Buffer has wrong number of dimensions \(expected 1, got 2\)$"):
        dv.outputs(np.zeros((1, 27)), 0)
    with pytest.raises(TypeError, match=r"^split\(\) takes exactly 3 positional arguments \(2 given\)$"):
        dv.split(np.zeros(26), 0.5)


def test_split_outlets_are_independent_copies():
    s = inflow(100.0)
    before = s.copy()
    a, b = dv.split(s, 0.25, 0)
    for arr in (a, b):
        assert arr.dtype == np.float64 and arr.shape == (26,) and arr.flags.owndata
    a[:] = -1.0
    assert b[19] == 75.0 and b[0] == s[0]
    assert_array_equal(s, before)


def test_split_calls_outputs_looked_up_now(monkeypatch):
    seen = []

    def fake(u, type_):
        seen.append((u.copy(), type_))
        return np.arange(104.0)[::2]  # 52 values, not contiguous

    monkeypatch.setattr(dv, "outputs", fake)
    s = inflow(10.0)
    a, b = dv.Divider(1.9).split(s, control=3)
    assert_array_equal(seen[0][0], np.concatenate([s, [3.0]]))
    assert type(seen[0][1]) is int and seen[0][1] == 1
    assert_array_equal(a, np.arange(0.0, 52.0, 2.0)) and assert_array_equal(b, np.arange(52.0, 104.0, 2.0))
    assert a.flags.owndata and b.flags.owndata


def test_divider_class():
    assert dv.__all__ == ["outputs", "split", "Divider", "Block"]
    assert dv.Block is dv.Divider and dv.__test__ == {}
    assert dv.Divider("1").type == 1 and dv.Divider(2.7).type == 2 and dv.Divider(-0.7).type == 0
    with pytest.raises(ValueError):
        dv.Divider("1.5")
    u = np.concatenate([inflow(100.0), [0.25]])
    block = dv.Divider(0)
    assert vars(block) == {"type": 0}
    assert_array_equal(block.outputs(u), dv.outputs(u, 0))
    assert_array_equal(np.concatenate(block.split(u[:26], 0.25)), dv.outputs(u, 0))
    block.type = 2**40  # stored as given; refused only when used
    with pytest.raises(OverflowError):
        block.outputs(u)
    block.type = 1
    assert block.outputs(u)[19] == 0.25
