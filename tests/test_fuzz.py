"""Property-based fuzzing of every module function, method and constructor, driven by the one
signature table in signatures.py.

Whatever a driver passes, a call ends with its result or with one of the exceptions the interface
names (or the exception an argument's own conversion raised); it never crashes, never writes an
input it does not own, and every result is a new float64 vector of the documented length with
every entry written.
"""
import array
import decimal
import fractions
import types
import warnings

import numpy as np
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import signatures as sig

EXAMPLES = 60           # per callable, default run (~100 callables)
EXAMPLES_LONG = 1200    # per callable with --long: more than 100 000 calls in all

CALLS = {"n": 0}
OUTCOMES = {}  # result or exception type -> count, shown by the long run


class FuzzError(Exception):
    """Raised by the hostile objects below; a call must let it pass unchanged."""


ALLOWED = (TypeError, ValueError, OverflowError, NameError, AttributeError, IndexError, FuzzError)


def _raise(*_a, **_k):
    raise FuzzError("conversion refused")


class BadFloat:
    __float__ = _raise


class BadIndex:
    __index__ = _raise


class BadInt:
    __int__ = _raise


class BadAll:
    __float__ = __index__ = __int__ = __array__ = __len__ = _raise


class FloatReturnsStr:
    def __float__(self):
        return "1.0"


class IntReturnsFloat:
    def __int__(self):
        return 1.5


class IntReturnsBool:
    def __int__(self):
        return True  # a strict subclass of int: accepted with a DeprecationWarning


class IndexOnly:
    def __index__(self):
        return 3


class HugeIndex:
    def __index__(self):
        return 10 ** 100


class FloatSub(float):
    pass


class IntSub(int):
    pass


class BadArray:
    __array__ = _raise


class BadSequence:
    def __len__(self):
        return 26

    def __getitem__(self, i):
        if i == 5:
            raise FuzzError("item refused")
        if i >= 26:
            raise IndexError(i)
        return 1.0


class SubArray(np.ndarray):
    pass


POISON_BITS = 0x7FF4DEADBEEF1234
POISON = np.array([POISON_BITS], dtype=np.uint64).view(np.float64)[0]

SPECIALS = [0.0, -0.0, 1.0, -1.0, 0.5, np.nan, np.inf, -np.inf, 1e308, -1e308, 5e-324, 1e-12,
            2.0 ** 31, 1e20]

SCALARS = [
    lambda: None, lambda: "1.0", lambda: "abc", lambda: b"2", lambda: 1j, lambda: 10 ** 400,
    lambda: -10 ** 400, lambda: 2 ** 31, lambda: -2 ** 31 - 1, lambda: 2 ** 31 - 1,
    lambda: float("nan"), lambda: float("inf"), lambda: -float("inf"), lambda: True,
    lambda: np.float32("nan"), lambda: np.int64(2 ** 62), lambda: np.float64(0.5),
    lambda: BadFloat(), lambda: BadIndex(), lambda: BadInt(), lambda: BadAll(),
    lambda: FloatReturnsStr(), lambda: IntReturnsFloat(), lambda: IntReturnsBool(),
    lambda: IndexOnly(), lambda: HugeIndex(), lambda: FloatSub(2.5), lambda: IntSub(7),
    lambda: BadArray(), lambda: BadSequence(), lambda: [], lambda: {}, lambda: object(),
    lambda: np.array(1.5), lambda: np.array([1.0, 2.0]), lambda: decimal.Decimal("1.5"),
    lambda: fractions.Fraction(1, 3), lambda: 0, lambda: -1, lambda: 1e-300, lambda: (1.0,),
    lambda: np.zeros((0,)), lambda: np.zeros((2, 2)), lambda: [[1.0]], lambda: "",
]

DTYPES = ["f8", "f4", "i8", "i1", "u1", "?", "c16", ">f8", "<f8", "f2", "O", "U3", "M8[D]",
          "m8[s]", "V8"]


def _fill(rng, n, special_share):
    values = rng.uniform(-5.0, 60.0, n)
    if n and special_share:
        k = rng.integers(0, n, max(1, int(n * special_share)))
        values[k] = rng.choice(SPECIALS, len(k))
    return values


@st.composite
def vectors(draw, n):
    """A vector-like value around the length n, in any container, dtype or layout."""
    seed = draw(st.integers(0, 2 ** 32 - 1))
    rng = np.random.default_rng(seed)
    length = draw(st.sampled_from([n, n, n, n - 1, n + 1, 0, 1, 2 * n, n + 7]))
    length = max(length, 0)
    special = draw(st.sampled_from([0.0, 0.0, 0.1, 0.5, 1.0]))
    data = _fill(rng, length, special)
    container = draw(st.sampled_from(
        ["array", "array", "array", "list", "tuple", "memoryview", "pyarray", "bytes",
         "bytearray", "subclass", "masked", "matrix", "scalar0d", "npscalar"]))
    dtype = draw(st.sampled_from(DTYPES[:2] * 4 + DTYPES))
    layout = draw(st.sampled_from(
        ["c", "c", "c", "strided", "reversed", "row", "column", "fortran", "readonly",
         "misaligned", "misaligned_readonly", "broadcast"]))
    if container == "list":
        return [float(x) for x in data]
    if container == "tuple":
        return tuple(int(x) if np.isfinite(x) and i % 3 == 0 else float(x)
                     for i, x in enumerate(data))
    if container == "pyarray":
        return array.array("d", data)
    if container == "bytes":
        return data.tobytes()
    if container == "bytearray":
        return bytearray(data.tobytes())
    if container == "scalar0d":
        return np.array(data[0] if length else 1.0)
    if container == "npscalar":
        return np.float64(data[0] if length else 1.0)
    try:
        with np.errstate(all="ignore"), warnings.catch_warnings():
            warnings.simplefilter("ignore")
            if dtype == "M8[D]" or dtype == "m8[s]":
                a = np.nan_to_num(data, posinf=0, neginf=0).astype("i8").astype(dtype)
            elif dtype == "V8":
                a = data.view("V8")
            elif dtype == "U3":
                a = data.astype("U3")
            else:
                a = data.astype(dtype)
    except (ValueError, TypeError, OverflowError):
        a = data
    if layout == "strided":
        a = np.repeat(a, 2)[::2]
    elif layout == "reversed":
        a = a[::-1]
    elif layout == "row":
        a = a.reshape(1, -1)
    elif layout == "column":
        a = a.reshape(-1, 1)
    elif layout == "fortran" and length % 2 == 0 and length:
        a = np.asfortranarray(a.reshape(2, -1))
    elif layout == "broadcast" and length:
        a = np.broadcast_to(a[:1], (length,))
    elif layout.startswith("misaligned") and a.dtype == np.float64 and a.ndim == 1:
        raw = np.zeros(a.nbytes + 1, np.uint8)
        a2 = raw[1:].view(np.float64)
        a2[:] = a
        a = a2
    if layout.endswith("readonly"):
        a.flags.writeable = False
    if container == "memoryview":
        try:
            return memoryview(a)
        except (ValueError, TypeError, BufferError):
            return a
    if container == "subclass":
        return a.view(SubArray)
    if container == "masked":
        return np.ma.masked_array(a, mask=np.zeros(a.shape, bool))
    if container == "matrix" and a.ndim <= 2:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return np.asmatrix(a)
    return a


@st.composite
def hostile_scalars(draw):
    return draw(st.sampled_from(SCALARS))()


def value_for(draw, p, rng):
    choice = draw(st.sampled_from(["valid"] * 6 + ["scalar", "vector", "special"]))
    if choice == "valid":
        return sig.valid_value(p, rng)
    if choice == "scalar":
        return draw(hostile_scalars())
    if choice == "special":
        return float(draw(st.sampled_from(SPECIALS)))
    return draw(vectors(max(p.n, 1)))


# --- snapshots of everything a call must leave unchanged ---------------------------------------

def snapshot(obj):
    if isinstance(obj, np.ndarray):
        base = obj.base if isinstance(obj.base, np.ndarray) else None
        return ("nd", obj.dtype.str, obj.shape, obj.strides, obj.flags.writeable, obj.tobytes(),
                None if base is None else base.tobytes())
    if isinstance(obj, (bytearray, array.array)):
        return ("buf", bytes(obj))
    if isinstance(obj, memoryview):
        return ("mv", obj.tobytes())
    if isinstance(obj, list):
        return ("list", [id(x) for x in obj], len(obj))
    return ("obj", id(obj))


def arrays_in(values):
    out = []
    for x in values:
        if isinstance(x, np.ndarray):
            out.append(x)
        elif isinstance(x, memoryview) and x.obj is not None and isinstance(x.obj, np.ndarray):
            out.append(x.obj)
    return out


def bits_of(result):
    if isinstance(result, tuple):
        return tuple(bits_of(r) for r in result)
    return result.tobytes()


def written(result):
    bits = result.view(np.uint64)
    return not np.any(bits == POISON_BITS)


def poison(n):
    """Leaves freed buffers of n float64 values marked with a NaN pattern in NumPy's allocation
    cache, so that a result entry the call forgets to write shows up."""
    bufs = [np.full(n, POISON) for _ in range(8)]
    del bufs


def check_vector_result(res, n, inputs, where_):
    assert type(res) is np.ndarray, f"{where_()}: result of type {type(res)}"
    assert res.dtype == np.float64 and res.dtype.isnative, f"{where_()}: dtype {res.dtype}"
    assert res.shape == (n,), f"{where_()}: shape {res.shape}, expected ({n},)"
    assert res.flags.c_contiguous and res.flags.writeable, f"{where_()}: flags {res.flags}"
    for a in inputs:
        assert res is not a and not np.shares_memory(res, a), f"{where_()}: result shares an input"
    assert written(res), f"{where_()}: result entries left unwritten: {np.flatnonzero(res.view(np.uint64) == POISON_BITS)}"


def check_result(f, res, inputs, args_by_name, inst, where_):
    kind = f.result[0]
    if kind == "vec":
        check_vector_result(res, f.result[1], inputs, where_)
    elif kind == "pair":
        assert type(res) is tuple and len(res) == 2, f"{where_()}: {type(res)}"
        for r in res:
            check_vector_result(r, f.result[1], inputs, where_)
        assert not np.shares_memory(res[0], res[1]), f"{where_()}: the two outlets share memory"
    elif kind == "param":
        x = args_by_name[f.result[1]]
        assert isinstance(res, np.ndarray) and res.dtype == np.float64 and res.ndim == 1
        assert res.shape[0] >= 1
        if (type(x) is np.ndarray and x.dtype == np.float64 and x.dtype.isnative and x.ndim == 1
                and x.flags.c_contiguous and x.flags.writeable and x.flags.aligned):
            assert res is x, f"{where_()}: a contiguous float64 x is not the array returned"
    elif kind == "copy":
        attr = getattr(inst, f.result[1])
        assert res is not attr, f"{where_()}: the block's own {f.result[1]} returned"
        if isinstance(attr, np.ndarray) and attr.dtype == np.float64 and attr.shape == (f.result[2],):
            check_vector_result(res, f.result[2], inputs, where_)
        elif isinstance(res, np.ndarray):
            assert not any(np.shares_memory(res, a) for a in inputs), f"{where_()}: shares memory"
    elif kind == "attr":
        assert res is getattr(inst, f.result[1]), f"{where_()}: the block's own {f.result[1]} not returned"
    elif kind == "none":
        assert res is not None


# --- namespace perturbations: what a driver might do to a module between calls ------------------

class FakeNumpy(types.SimpleNamespace):
    pass


def fake_numpy(variant):
    def conv(result):
        return lambda o, dtype=None: result() if callable(result) else result
    fakes = {
        "2d": lambda: np.zeros((2, 30)),
        "int": lambda: np.zeros(60, np.int64),
        "list": lambda: [1.0] * 60,
        "bytes": lambda: bytearray(480),
        "short": lambda: np.zeros(0),
        "readonly": lambda: np.broadcast_to(np.zeros(1), (60,)),
        "raises": _raise,
    }
    make = fakes[variant]
    return FakeNumpy(ascontiguousarray=conv(make), asarray=conv(make),
                     empty=lambda n, dtype=None: make(), float64=np.float64)


def perturb(module, perturbation):
    """Rebinds one module-level name for the call; returns the undo function."""
    what, np_variant, name, fn_variant = perturbation
    if what == "np":
        name = "np"
        new = np_variant
        if isinstance(new, str) and new != "delete":
            new = fake_numpy(new)
    else:
        new = fn_variant
        if new == "raises":
            new = _raise
        elif new == "wrongtype":
            new = lambda *a, **k: "not an array"  # noqa: E731
    missing = object()
    old = module.__dict__.get(name, missing)
    if new == "delete":
        module.__dict__.pop(name, None)
    else:
        module.__dict__[name] = new

    def undo():
        if old is missing:
            module.__dict__.pop(name, None)
        else:
            module.__dict__[name] = old
    return undo


# --- the call --------------------------------------------------------------------------------

def build_call(draw, f, values):
    """Positional arguments and keywords for values (a list in parameter order), in a random mix of
    positional and keyword passing, sometimes with a binding fault."""
    names = [p.name for p in f.params]
    k = draw(st.integers(0, len(names)))
    pos = list(values[:k])
    kw = {}
    rest = list(range(k, len(names)))
    order = draw(st.permutations(rest)) if rest else []
    for i in order:
        if f.params[i].default is not sig.REQUIRED and draw(st.integers(0, 3)) == 0:
            continue  # left to its default
        kw[names[i]] = values[i]
    fault = draw(st.sampled_from([None] * 8 + ["extra", "unknown", "missing", "duplicate"]))
    if fault == "extra":
        pos = list(values) + [1.0]
        kw = {}
    elif fault == "unknown":
        kw["no_such_parameter"] = 1.0
    elif fault == "missing" and names:
        drop = names[draw(st.integers(0, len(names) - 1))]
        if drop in kw:
            del kw[drop]
        elif pos:
            kw.pop(names[len(pos) - 1], None)
            pos = pos[:-1]
    elif fault == "duplicate" and pos:
        kw[names[draw(st.integers(0, len(pos) - 1))]] = 0.0
    else:
        fault = None
    return pos, kw, fault


def one_call(data, spec, module, kind, f):
    draw = data.draw
    rng = np.random.default_rng(draw(st.integers(0, 2 ** 32 - 1)))
    values = [value_for(draw, p, rng) for p in f.params]
    pos, kw, fault = build_call(draw, f, values)
    args_by_name = dict(zip([p.name for p in f.params], pos))
    args_by_name.update(kw)
    cls = getattr(module, spec.cls.name)

    inst = None
    target = None
    tweak = None
    if kind == "method":
        inst = sig.make_block(spec, module, rng)
        tweak = draw(st.sampled_from([None] * 10 + ["attr", "delattr", "badself"]))
        attrs = list(vars(inst))
        if tweak == "attr" and attrs:
            setattr(inst, draw(st.sampled_from(attrs)),
                    draw(st.one_of(hostile_scalars(), vectors(26))))
        elif tweak == "delattr" and attrs:
            delattr(inst, draw(st.sampled_from(attrs)))
        if tweak == "badself":
            target = getattr(cls, f.name)
            pos = [draw(st.sampled_from([None, 1.0, object(), np.zeros(26)]))] + pos
        else:
            target = getattr(inst, f.name)
    elif kind == "init":
        target = cls
    else:
        target = getattr(module, f.name)

    perturbed = draw(st.integers(0, 19)) == 0
    # Every draw happens before the module is touched, so that no draw can leave it changed.
    perturbation = (draw(st.sampled_from(["np", "function"])),
                    draw(st.sampled_from([None, "delete", "2d", "int", "list", "bytes", "short",
                                          "readonly", "raises"])),
                    draw(st.sampled_from([g.name for g in spec.functions])),
                    draw(st.sampled_from(["delete", None, "raises", "wrongtype"])))
    warn_mode = draw(st.sampled_from(["ignore", "ignore", "ignore", "error"]))

    everything = list(pos) + list(kw.values())
    owned = set()
    for name in f.writes:
        if name in kw:
            owned.add(id(kw[name]))
        else:
            idx = [p.name for p in f.params].index(name)
            if idx < len(pos):
                owned.add(id(pos[idx]))
    watched = [x for x in everything if id(x) not in owned]
    before = [snapshot(x) for x in watched]
    inst_attrs = {}
    if inst is not None:
        inst_attrs = {k: (val, snapshot(val)) for k, val in vars(inst).items()
                      if k not in f.writes_attrs}
    if f.result[0] in ("vec", "pair"):
        poison(f.result[1])

    def where_():
        return f"{spec.name}.{f.name}({', '.join(map(repr, pos))}, **{kw!r})"
    res = exc = None
    CALLS["n"] += 1
    undo = None
    try:
        if perturbed:
            undo = perturb(module, perturbation)
        with warnings.catch_warnings(), np.errstate(all="ignore"):
            warnings.simplefilter(warn_mode)
            res = target(*pos, **kw)
    except ALLOWED as e:
        exc = e
    except Warning as e:
        assert warn_mode == "error", f"{where_()}: {e!r}"
        exc = e
    except Exception as e:  # noqa: BLE001
        raise AssertionError(f"{where_()}: unexpected exception {type(e).__name__}: {e}") from e
    finally:
        if undo is not None:
            undo()
    outcome = "ok" if exc is None else type(exc).__name__
    OUTCOMES[outcome] = OUTCOMES.get(outcome, 0) + 1

    after = [snapshot(x) for x in watched]
    for x, b, a in zip(watched, before, after):
        assert a == b, f"{where_()}: input {type(x).__name__} changed"
    for k, (val, snap) in inst_attrs.items():
        assert snapshot(val) == snap, f"{where_()}: block attribute {k} changed in place"

    if exc is None and fault is not None and fault != "missing":
        raise AssertionError(f"{where_()}: binding fault {fault} accepted")
    if exc is None and not perturbed and not (tweak and f.result[0] == "attr"):
        inputs = arrays_in(everything)
        if inst is not None and f.result[0] != "attr":
            inputs += [a for a in vars(inst).values() if isinstance(a, np.ndarray)]
        check_result(f, res, inputs, args_by_name, inst, where_)
        if not f.writes and not f.writes_attrs and kind != "init":
            # The same call again gives the same bits: no result depends on memory the call did
            # not initialise.
            with warnings.catch_warnings(), np.errstate(all="ignore"):
                warnings.simplefilter("ignore")
                again = target(*pos, **kw)
            assert bits_of(again) == bits_of(res), f"{where_()}: a repeated call differs"


@pytest.mark.parametrize("spec,kind,f", sig.callable_params())
def test_fuzz(spec, kind, f, request):
    module = sig.require(spec)
    examples = EXAMPLES_LONG if request.config.getoption("--long") else EXAMPLES

    @settings(max_examples=examples, deadline=None, database=None,
              suppress_health_check=list(HealthCheck))
    @given(st.data())
    def run(data):
        one_call(data, spec, module, kind, f)

    run()


@pytest.mark.parametrize("spec", sig.MODULES, ids=lambda s: s.name)
def test_table_matches_module(spec):
    """The table and the module agree: public names, and every callable accepts its table's
    parameter names by keyword with valid values and returns what the table says."""
    module = sig.require(spec)
    assert module.__all__ == list(spec.all)
    assert module.Block is getattr(module, spec.cls.name)
    rng = np.random.default_rng(1)
    for ident, kind, f in sig.callables(spec):
        args = sig.valid_args(f, rng)
        if kind == "init":
            inst = getattr(module, spec.cls.name)(**args)
            assert isinstance(inst, module.Block)
            continue
        if kind == "method":
            inst = sig.make_block(spec, module, rng)
            res = getattr(inst, f.name)(**args)
        else:
            inst = None
            res = getattr(module, f.name)(**args)
        check_result(f, res, arrays_in(args.values()), args, inst, lambda: ident)


def test_long_run_reaches_its_calls(request):
    """Runs last in this file: with --long the fuzzing above made at least 100 000 calls."""
    if not request.config.getoption("--long"):
        pytest.skip("call count is asserted in the long run only")
    print(f"\nfuzzed calls: {CALLS['n']}; outcomes: {dict(sorted(OUTCOMES.items()))}")
    assert CALLS["n"] >= 100_000, CALLS["n"]


# Probes whose failure mode is a crash run in a child interpreter: a module that still crashes
# fails its test instead of ending the run. Each probe reads one case per line and prints
# "<case> -> <outcome>".
PROBE_HEADER = """
import sys
import numpy as np
import signatures as sig

def main(probe):
    for line in sys.stdin.read().splitlines():
        print(line, "->", probe(*line.split()), flush=True)
"""

RESIZE_PROBE = PROBE_HEADER + """
def probe(module_name, function_name, first, last, view):
    first, last, view = int(first), int(last), view == "1"
    module = __import__("tankworks." + module_name, fromlist=["x"])
    f = next(g for g in sig.BY_NAME[module_name].functions if g.name == function_name)
    rng = np.random.default_rng(2)
    args = [sig.valid_value(p, rng) for p in f.params]
    owner = np.array(args[first], copy=True)
    if view:
        owner = np.concatenate([owner, np.zeros(5)])
        args[first] = owner[: len(args[first])]
    else:
        args[first] = owner

    class Resizer:
        def __float__(self):
            owner.resize(200_000, refcheck=False)
            return 1.0

    args[last] = list(args[last][:-1]) + [Resizer()]
    try:
        getattr(module, function_name)(*args)
    except ValueError as e:
        return str(e)
    return "no error"

main(probe)
"""

RECURSION_PROBE = PROBE_HEADER + """
def probe(module_name, method_name):
    module = __import__("tankworks." + module_name, fromlist=["x"])
    spec = sig.BY_NAME[module_name]
    rng = np.random.default_rng(6)
    block = sig.make_block(spec, module, rng)
    f = next(m for m in spec.cls.methods if m.name == method_name)
    args = sig.valid_args(f, rng)
    saved = dict(module.__dict__)
    # Every module function the methods look up now leads back to a method of the block.
    for g in spec.functions:
        if hasattr(block, g.name):
            setattr(module, g.name, getattr(block, g.name))
    try:
        getattr(block, method_name)(**args)
    except Exception as e:
        return type(e).__name__
    finally:
        module.__dict__.update(saved)
    return "no error"

main(probe)
"""


def child_outcomes(source, cases):
    """Runs the cases through a probe in child interpreters; a case that ended its child is
    reported with the child's status, and the remaining cases run in a new child."""
    import os
    import subprocess
    import sys
    pending = list(cases)
    outcomes = {}
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    while pending:
        # -P: the working directory (the source tree) must not shadow the package under test.
        proc = subprocess.run([sys.executable, "-P", "-c", source], input="\n".join(pending),
                              capture_output=True, text=True, env=env, timeout=600)
        for line in proc.stdout.splitlines():
            case, _, outcome = line.partition(" -> ")
            outcomes[case] = outcome
        rest = [c for c in pending if c not in outcomes]
        if rest:
            outcomes[rest[0]] = f"child ended with status {proc.returncode}: {proc.stderr[-400:]}"
        pending = rest[1:]
    return outcomes


def _resize_cases():
    out = []
    for spec in sig.MODULES:
        for f in spec.functions:
            vecs = [i for i, p in enumerate(f.params) if p.kind == sig.VEC]
            if len(vecs) >= 2:
                for view in (0, 1):
                    out.append(pytest.param(f"{spec.name} {f.name} {vecs[0]} {vecs[-1]} {view}",
                                            spec, f.params[vecs[0]].checked_as
                                            or f.params[vecs[0]].name,
                                            id=f"{spec.name}.{f.name}-{'view' if view else 'array'}"))
    return out


@pytest.fixture(scope="module")
def resize_outcomes():
    return child_outcomes(RESIZE_PROBE, [c.values[0] for c in _resize_cases()])


@pytest.mark.parametrize("case,spec,name", _resize_cases())
def test_vector_resized_by_a_later_conversion(case, spec, name, resize_outcomes):
    """A later argument's conversion that frees the memory of a vector checked earlier (NumPy's
    resize without its reference check, of the array or of the array a view looks into) is
    refused with ValueError; the kernel never reads or writes freed memory."""
    module = sig.require(spec)
    assert resize_outcomes[case] == f"{name} was resized during the call"


def _recursion_cases():
    return [pytest.param(f"{spec.name} {m.name}", spec, id=f"{spec.name}.{m.name}")
            for spec in sig.MODULES for m in spec.cls.methods
            if any(g.name == m.name for g in spec.functions)]


@pytest.fixture(scope="module")
def recursion_outcomes():
    return child_outcomes(RECURSION_PROBE, [c.values[0] for c in _recursion_cases()])


@pytest.mark.parametrize("case,spec", _recursion_cases())
def test_module_name_rebound_to_a_method(case, spec, recursion_outcomes):
    """A module function rebound to the block method that calls it makes a loop of calls; it ends
    in RecursionError (or a binding error where the arities differ), never in a stack overflow."""
    module = sig.require(spec)
    assert recursion_outcomes[case] in ("RecursionError", "TypeError")
