"""The block module frame, exercised through `bioreactor`: import behaviour, function objects,
argument binding, scalar conversion, the vector check and name lookup at call time."""
import ctypes
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from tankworks import bioreactor


def run_python(code):
    """Runs code in a fresh interpreter (import state is process-wide) and returns its stdout.

    -P keeps the working folder off sys.path, so the installed package is imported."""
    done = subprocess.run([sys.executable, "-P", "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


# --- import behaviour ------------------------------------------------------------------------

def test_module_namespace():
    import builtins
    assert bioreactor.__doc__ is None
    assert bioreactor.np is np
    assert bioreactor.__builtins__ is builtins
    assert bioreactor.__test__ == {}
    assert bioreactor.__file__.endswith(".so") and bioreactor.__package__ == "tankworks"
    assert bioreactor.__loader__ is bioreactor.__spec__.loader
    assert "_as_f64_1d" not in vars(bioreactor)


def test_reimport_yields_the_same_initialised_module():
    out = run_python("""
        import sys
        import tankworks.bioreactor as first
        first.marker = "kept"
        first.outputs = "user value"
        del sys.modules["tankworks.bioreactor"]
        import tankworks.bioreactor as second
        print(second is first, second.marker, second.outputs)
    """)
    assert out == "True kept user value"


def test_execution_on_another_module_object_fails():
    out = run_python("""
        import _imp, importlib.util
        spec = importlib.util.find_spec("tankworks.bioreactor")
        one, two = _imp.create_dynamic(spec), _imp.create_dynamic(spec)
        print(one is not two)
        _imp.exec_dynamic(one)
        try:
            _imp.exec_dynamic(two)
        except RuntimeError as e:
            print(e)
        _imp.exec_dynamic(one)  # the stored object itself: nothing runs, no error
        print(_imp.create_dynamic(spec) is one)
    """)
    assert out.splitlines() == [
        "True",
        "Module 'bioreactor' has already been imported. Re-initialisation is not supported.",
        "True",
    ]


def test_failed_numpy_interface_is_replaced_and_a_later_import_starts_again():
    out = run_python("""
        import sys, types
        import numpy
        real = sys.modules["numpy._core._multiarray_umath"]
        sys.modules["numpy._core._multiarray_umath"] = types.ModuleType("stub")
        try:
            import tankworks.bioreactor
        except ImportError as e:
            print(e)
            print(type(e.__context__).__name__)
        print("tankworks.bioreactor" in sys.modules)
        sys.modules["numpy._core._multiarray_umath"] = real
        import tankworks.bioreactor as b
        print(b.Block.__name__, b.np is numpy)
    """)
    assert out.splitlines() == [
        "numpy._core.multiarray failed to import",
        "AttributeError",
        "False",
        "BIOREACTOR True",
    ]


def test_second_interpreter_is_refused():
    # The interpreters' private module: _xxsubinterpreters up to 3.12, which raises the failure;
    # _interpreters from 3.13, which returns a summary of it.
    if sys.version_info >= (3, 13):
        code = """
            import _interpreters as interpreters
            import tankworks.bioreactor
            interp = interpreters.create("legacy")
            print(interpreters.run_string(interp, "import tankworks.bioreactor").msg)
        """
    else:
        pytest.importorskip("_xxsubinterpreters")
        code = """
            import _xxsubinterpreters as interpreters
            import tankworks.bioreactor
            interp = interpreters.create(isolated=False)
            try:
                interpreters.run_string(interp, "import tankworks.bioreactor")
            except Exception as e:
                print(e)
        """
    out = run_python(code)
    assert "Interpreter change detected - this module can only be loaded into one interpreter per process." in out


# --- function objects --------------------------------------------------------------------------

def test_function_attributes():
    f = bioreactor.outputs
    assert (f.__name__, f.__qualname__, f.__module__, f.__defaults__, f.__doc__) == \
        ("outputs", "outputs", "tankworks.bioreactor", None, None)
    m = bioreactor.BIOREACTOR.rhs
    assert (m.__name__, m.__qualname__, m.__defaults__) == ("rhs", "BIOREACTOR.rhs", (None,))
    assert bioreactor.BIOREACTOR.initialize.__defaults__ == (None,)
    assert bioreactor.BIOREACTOR.__module__ == "tankworks.bioreactor"


def test_functions_bind_as_methods_like_python_functions():
    class Holder:
        init = bioreactor.init

    h = Holder()
    bound = h.init
    assert bound.__self__ is h and bound.__func__ is bioreactor.init
    assert Holder.init is bioreactor.init
    assert bioreactor.init.__get__(None, Holder) is bioreactor.init
    with pytest.raises(TypeError, match=r"^init\(\) takes exactly 1 positional argument \(2 given\)$"):
        h.init(np.zeros(26))


# --- argument binding ----------------------------------------------------------------------------

x, u, p = np.zeros(26), np.zeros(27), np.zeros(73)
blk = bioreactor.BIOREACTOR.__new__(bioreactor.BIOREACTOR)
BINDING = [
    ("too many, all required", lambda: bioreactor.init(x, x), "init() takes exactly 1 positional argument (2 given)"),
    ("too few, all required", lambda: bioreactor.outputs(x), "outputs() takes exactly 4 positional arguments (1 given)"),
    ("none given", lambda: bioreactor.rhs(), "rhs() takes exactly 9 positional arguments (0 given)"),
    ("too many with keywords", lambda: bioreactor.init(x, x, XINIT=x),
     "init() takes exactly 1 positional argument (2 given)"),
    ("unexpected keyword", lambda: bioreactor.init(x, y=1), "init() got an unexpected keyword argument 'y'"),
    ("keyword repeats a positional", lambda: bioreactor.outputs(x, u, 1, x=2),
     "outputs() got multiple values for keyword argument 'x'"),
    ("first failing keyword decides", lambda: bioreactor.outputs(x, zz=1, x=2),
     "outputs() got an unexpected keyword argument 'zz'"),
    ("missing middle parameter reports its index", lambda: bioreactor.outputs(x, tempmodel=0, activate=1),
     "outputs() takes exactly 4 positional arguments (1 given)"),
    ("missing with later keyword", lambda: bioreactor.rhs(0, x, u, vol=1, SO_sat=1, decay_switch=1, tempmodel=1,
                                                         activate=1),
     "rhs() takes exactly 9 positional arguments (3 given)"),
    ("method without its argument", lambda: blk.outputs(), "outputs() takes at least 2 positional arguments (1 given)"),
    ("method with too many", lambda: blk.initialize(1, 2), "initialize() takes at most 2 positional arguments (3 given)"),
    ("constructor too few", lambda: bioreactor.BIOREACTOR(x),
     "__init__() takes exactly 8 positional arguments (2 given)"),
    ("method missing required with keywords", lambda: blk.rhs(x=x), "rhs() takes at least 3 positional arguments (1 given)"),
    ("method missing second required", lambda: blk.rhs(1.0, x=x), "rhs() takes at least 3 positional arguments (2 given)"),
]


@pytest.mark.parametrize("call, message", [row[1:] for row in BINDING], ids=[row[0] for row in BINDING])
def test_binding_messages(call, message):
    with pytest.raises(TypeError) as err:
        call()
    assert str(err.value) == message


def test_all_parameters_by_keyword():
    xs, us = np.ones(26), np.ones(27)
    assert np.array_equal(bioreactor.outputs(activate=1, tempmodel=0, u=us, x=xs), bioreactor.outputs(xs, us, 0, 1))


def test_non_str_keyword_from_c():
    # The interpreter rejects non-str keywords itself; a C caller can still pass one.
    call = ctypes.pythonapi.PyObject_Vectorcall
    call.restype = ctypes.py_object
    call.argtypes = [ctypes.py_object, ctypes.c_void_p, ctypes.c_size_t, ctypes.py_object]
    args = (ctypes.py_object * 2)(np.zeros(26), 1.0)
    with pytest.raises(TypeError, match=r"^init\(\) keywords must be strings$"):
        call(bioreactor.init, ctypes.cast(args, ctypes.c_void_p), 1, (1,))


# --- scalar conversion -----------------------------------------------------------------------------

class WithFloat:
    def __float__(self):
        return 1.0


class WithIndex:
    def __index__(self):
        return 1


class Failing:
    def __float__(self):
        raise ZeroDivisionError("no float")


@pytest.mark.parametrize("value", [1.0, 1, True, np.float32(1.0), np.int64(1), WithFloat(), WithIndex()])
def test_numbers_accepted(value):
    xs, us = np.ones(26), np.ones(27)
    assert np.array_equal(bioreactor.outputs(xs, us, value, value), bioreactor.outputs(xs, us, 1.0, 1.0))


@pytest.mark.parametrize("value, error", [("1", TypeError), (None, TypeError), (Failing(), ZeroDivisionError),
                                          ([1.0], TypeError), (10 ** 400, OverflowError)])
def test_number_conversion_errors_propagate(value, error):
    with pytest.raises(error):
        bioreactor.outputs(np.ones(26), np.ones(27), value, 1.0)


# --- the vector check -------------------------------------------------------------------------------

def test_vector_check_forms():
    blk = bioreactor.BIOREACTOR(np.zeros(26), np.zeros(73), 1.0, 1.0, 1.0, 1.0, 1.0)
    contiguous = np.zeros(73)
    blk.__init__(np.zeros(26), contiguous, 1.0, 1.0, 1.0, 1.0, 1.0)
    assert blk.PAR3 is contiguous  # a contiguous float64 vector passes as the very same object
    for other in (list(range(73)), np.arange(73), np.zeros(146)[::2], np.zeros(73, dtype=">f8"), np.zeros(73, np.float32)):
        blk.__init__(np.zeros(26), other, 1.0, 1.0, 1.0, 1.0, 1.0)
        assert blk.PAR3 is not other and blk.PAR3.dtype == np.float64 and blk.PAR3.flags.c_contiguous
        assert np.array_equal(blk.PAR3, np.asarray(other, dtype=float))


@pytest.mark.parametrize("value, message", [
    (np.zeros((1, 26)), "Buffer has wrong number of dimensions (expected 1, got 2)"),
    (np.zeros((2, 13, 1)), "Buffer has wrong number of dimensions (expected 1, got 3)"),
    (5.0, "XINIT must be a 1D float64 array of length 26"),
    (np.zeros(27), "XINIT must be a 1D float64 array of length 26"),
    ([], "XINIT must be a 1D float64 array of length 26"),
])
def test_vector_check_messages(value, message):
    with pytest.raises(ValueError) as err:
        bioreactor.init(value)
    assert str(err.value) == message


def test_numpy_conversion_errors_propagate():
    with pytest.raises(ValueError, match="could not convert string to float"):
        bioreactor.init(["a"] * 26)
    with pytest.raises(TypeError):
        bioreactor.init({"a": 1})


def test_misaligned_and_readonly_vectors():
    raw = np.zeros(26 * 8 + 1, dtype=np.uint8)
    misaligned = raw[1:].view(np.float64)
    misaligned[:] = np.arange(26.0)
    assert not misaligned.flags.aligned
    assert np.array_equal(bioreactor.init(misaligned), np.arange(26.0))
    readonly = np.arange(26.0)
    readonly.flags.writeable = False
    assert np.array_equal(bioreactor.init(readonly), readonly)


# --- names looked up at call time --------------------------------------------------------------------

def test_methods_find_module_functions_by_name_at_call_time(monkeypatch):
    blk = bioreactor.BIOREACTOR(np.zeros(26), np.zeros(73), 1.0, 1.0, 1.0, 1.0, 1.0)
    monkeypatch.setattr(bioreactor, "outputs", lambda *args: ("replaced", len(args)))
    assert blk.outputs(np.zeros(27)) == ("replaced", 4)
    monkeypatch.delattr(bioreactor, "outputs")
    with pytest.raises(NameError, match="^name 'outputs' is not defined$"):
        blk.outputs(np.zeros(27))
    monkeypatch.delattr(bioreactor, "init")
    with pytest.raises(NameError, match="^name 'init' is not defined$"):
        blk.initialize(np.zeros(26))


# A module name rebound to a block method that calls it (directly, through a Python function, or
# around four modules) loops until the frame ends it. Each child runs the three loops twice (the
# nesting counters must be back at zero after the first) and then an ordinary call.
REBOUND_LOOPS = """
    import sys, threading
    import numpy as np
    from tankworks import combiner, mixthree, mixfour, digestmix

    def loop(kind):
        modules = [combiner, mixthree, mixfour, digestmix] if kind == "four modules" else [combiner]
        blocks = [m.Block() for m in modules]
        saved = [m.outputs for m in modules]
        for m, b in zip(modules, blocks[1:] + blocks[:1]):
            m.outputs = (lambda u, b=b: b.outputs(u)) if kind == "Python function" else b.outputs
        try:
            blocks[0].outputs(np.ones(52))
        except RecursionError as e:
            return "RecursionError: " + str(e)
        finally:
            for m, f in zip(modules, saved):
                m.outputs = f
        return "no error"

    def run():
        for kind in ("method", "Python function", "four modules") * 2:
            print(kind, "->", loop(kind))
        print("ordinary call ->", combiner.Block().outputs(np.ones(52))[19])

    if SETTING == "recursion limit 10**6":
        sys.setrecursionlimit(10**6)
    if SETTING == "thread of 256 KiB":
        threading.stack_size(256 * 1024)
        worker = threading.Thread(target=run)
        worker.start()
        worker.join()
    else:
        run()
"""


@pytest.mark.parametrize("setting", ["main thread", "recursion limit 10**6", "thread of 256 KiB"])
def test_rebound_module_name_loop_ends_in_recursion_error(setting):
    """The loop never overflows the stack: 3.13 admits 10,000 nested C calls, 3.11 counts them
    against the recursion limit a script may raise, and a thread may have a small stack."""
    out = run_python(f"SETTING = {setting!r}\n" + textwrap.dedent(REBOUND_LOOPS))
    message = "RecursionError: maximum recursion depth exceeded while calling a tankworks function"
    assert out.splitlines() == [f"{kind} -> {message}" for kind in
                                ("method", "Python function", "four modules") * 2] + \
        ["ordinary call -> 2.0"]


def test_interpreter_recursion_limit_still_applies():
    """Where the interpreter's limit is lower than the frame's, it ends the loop first."""
    out = run_python("""
        import sys
        import numpy as np
        from tankworks import combiner
        block, levels = combiner.Block(), [0]
        def outputs(u):
            levels[0] += 1
            return block.outputs(u)
        combiner.outputs = outputs
        sys.setrecursionlimit(len(__import__("inspect").stack()) + 20)
        try:
            block.outputs(np.ones(52))
        except RecursionError:
            print(levels[0])
    """)
    assert 0 < int(out) <= 20


def test_missing_attribute_raises_attribute_error():
    blk = bioreactor.BIOREACTOR(np.zeros(26), np.zeros(73), 1.0, 1.0, 1.0, 1.0, 1.0)
    del blk.ACTIVATE
    with pytest.raises(AttributeError):
        blk.outputs(np.zeros(27))


class CountingNumpy:
    """A stand-in for `np` that counts the calls going through it."""

    def __init__(self):
        self.calls = []
        self.float64 = np.float64

    def ascontiguousarray(self, obj, dtype):
        self.calls.append("ascontiguousarray")
        return np.ascontiguousarray(obj, dtype=dtype)

    def empty(self, n, dtype):
        self.calls.append("empty")
        return np.empty(n, dtype=dtype)


def test_module_functions_use_np_found_at_call_time(monkeypatch):
    xs, us = np.arange(26.0), np.arange(27.0)
    expected = bioreactor.outputs(xs, us, 0.0, 1.0)
    shim = CountingNumpy()
    monkeypatch.setattr(bioreactor, "np", shim)
    assert np.array_equal(bioreactor.outputs(xs, us, 0.0, 1.0), expected)
    assert shim.calls == ["ascontiguousarray", "ascontiguousarray", "empty"]
    monkeypatch.delattr(bioreactor, "np")
    with pytest.raises(NameError, match="^name 'np' is not defined$"):
        bioreactor.outputs(xs, us, 0.0, 1.0)
