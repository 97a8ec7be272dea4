"""One table of the interfaces of all 22 modules, for the harnesses that drive every module alike
(fuzzing, reference and memory hygiene, pickling).

For every module: its functions, its block class with constructor and methods, `__all__`; for every
function and method: the parameters in order with their kind (vector of a length in exact or
at-least form, number, 32-bit int, ...), defaults, the result, and the inputs it may write. Each
entry can also build valid arguments and a valid block, so a harness needs nothing per module.
"""
from __future__ import annotations

import importlib
from dataclasses import dataclass

import numpy as np

import model_parameters

REQUIRED = object()

# Parameter kinds.
VEC = "vec"        # a vector tested with the vector check: n values (exact or at least)
NUM = "num"        # a module-function number, converted to a C double (numbers only)
INT32 = "int32"    # the divider's `type`, converted to a 32-bit int through __int__
FLOAT = "float"    # a constructor scalar converted with float() (numeric text accepted)
INT = "int"        # a constructor scalar converted with int()
FIRST = "first"    # the reactor constructor's scalars: float(np.asarray(v).ravel()[0])
PAR = "par"        # a constructor parameter vector: at least n values, the block keeps a copy
KEEP = "keep"      # a constructor vector stored as it comes (converted, untested)


@dataclass(frozen=True)
class P:
    name: str
    kind: str
    n: int = 0
    at_least: bool = False
    default: object = REQUIRED
    # What a valid value looks like, beyond its length: "asm2d", "adm1", "dim", "positive".
    values: str = ""
    # The name the vector check reports, where it is not the parameter's own.
    checked_as: str = ""


@dataclass(frozen=True)
class F:
    """A module function, a method (params start after self) or a constructor."""
    name: str
    params: tuple
    # ("vec", n): a new float64 vector of n values; ("pair", n): a tuple of two; ("param", name):
    # the array the check of that parameter returned; ("attr", name): the block's attribute;
    # ("copy", name, n): a copy of the block's attribute (a new float64 vector of n values while
    # the attribute is one); ("none",): constructors.
    result: tuple
    writes: frozenset = frozenset()        # parameters the call may write
    writes_attrs: frozenset = frozenset()  # block attributes a method may write in place


@dataclass(frozen=True)
class C:
    name: str
    init: F | None           # None: made as Block() without arguments
    methods: tuple
    aliases: tuple = ()      # (alias, method)


@dataclass(frozen=True)
class M:
    name: str
    functions: tuple
    cls: C
    all: tuple


def v(name, n, at_least=False, default=REQUIRED, values="", checked_as=""):
    return P(name, VEC, n, at_least, default, values, checked_as)


def num(name):
    return P(name, NUM)


# --- activated-sludge reactor ------------------------------------------------------------------

BIOREACTOR = M(
    "bioreactor",
    (
        F("init", (v("XINIT", 26),), ("vec", 26)),
        F("outputs", (v("x", 26), v("u", 27), num("tempmodel"), num("activate")), ("vec", 26)),
        F("rhs", (num("t"), v("x", 26), v("u", 27), v("PAR", 73, values="asm2d"), num("vol"),
                  num("SO_sat"), num("decay_switch"), num("tempmodel"), num("activate")),
          ("vec", 26)),
    ),
    C("BIOREACTOR",
      F("__init__", (v("XINIT3", 26), v("PAR3", 73, values="asm2d"), P("VOL3", FIRST),
                     P("SOSAT3", FIRST), P("DECAY", FIRST), P("TEMPMODEL", FIRST),
                     P("ACTIVATE", FIRST)), ("none",)),
      (
          F("initialize", (v("XINIT3", 26, default=None),), ("copy", "x", 26)),
          F("outputs", (v("u", 27), v("x", 26, default=None)), ("vec", 26)),
          F("rhs", (num("t"), v("u", 27), v("x", 26, default=None)), ("vec", 26)),
      ),
      (("derivatives", "rhs"),)),
    ("init", "outputs", "rhs", "BIOREACTOR", "Block"),
)

# --- anaerobic digester ------------------------------------------------------------------------


def _digester(name, nu, nout):
    vec4 = (v("x", 42, True), v("u", nu, True), v("par", 100, True, values="adm1"),
            v("dim", 2, True, values="dim"))
    return M(
        name,
        (
            F("init_state", (v("XINIT", 42, True),), ("vec", 42)),
            F("outputs", vec4, ("vec", nout)),
            F("rhs", vec4, ("vec", 42)),
        ),
        C("Block",
          F("__init__", (v("XINIT", 42, True), P("par", PAR, 100, values="adm1"),
                         P("dim", PAR, 2, values="dim")), ("none",)),
          (F("outputs", (v("u", nu, True),), ("vec", nout)),
           F("rhs", (v("u", nu, True),), ("vec", 42)))),
        ("init_state", "outputs", "rhs", "Block"),
    )


DIGESTER = _digester("digester", 33, 51)
DIGESTERION = _digester("digesterion", 40, 51)
DIGESTERHYDRO = _digester("digesterhydro", 41, 52)

HYDROCALC = M(
    "hydrocalc",
    (
        F("init_state", (num("XINIT"),), ("vec", 1)),
        F("outputs", (v("x", 1, True),), ("vec", 1)),
        F("update", (v("x", 1, True, values="positive"), v("u", 52, True),
                     v("par", 99, True, values="adm1"), v("dim", 1, True, values="dim")),
          ("param", "x"), writes=frozenset({"x"})),
        F("solve", (v("u", 52, True), num("XINIT"), v("par", 99, True, values="adm1"),
                    v("dim", 1, True, values="dim")), ("vec", 1)),
    ),
    C("Block",
      F("__init__", (P("XINIT", FLOAT), P("par", PAR, 99, values="adm1"),
                     P("dim", PAR, 1, values="dim")), ("none",)),
      (F("outputs", (), ("vec", 1)),
       F("update", (v("u", 52, True),), ("attr", "x"), writes_attrs=frozenset({"x"})))),
    ("init_state", "outputs", "update", "solve", "Block"),
)


def _merge(name, nu):
    return M(name, (F("outputs", (v("u", nu),), ("vec", 51)),),
             C("Block", None, (F("outputs", (v("u", nu),), ("vec", 51)),)),
             ("outputs", "Block"))


IONMERGE = _merge("ionmerge", 58)
IONHYDROMERGE = _merge("ionhydromerge", 59)

# --- model interfaces --------------------------------------------------------------------------


def _interface(name, nu, nout):
    return M(name, (F("outputs", (v("u", nu, True), v("par", 23, True, values="positive")),
                      ("vec", nout)),),
             C("Block", F("__init__", (P("par", PAR, 23, values="positive"),), ("none",)),
               (F("outputs", (v("u", nu, True),), ("vec", nout)),)),
             ("outputs", "Block"))


INTODIGESTER = _interface("intodigester", 27, 33)
FROMDIGESTER = _interface("fromdigester", 35, 26)

# --- hydraulic and separation units ------------------------------------------------------------


def _combiner(name, k, n=26):
    return M(name,
             (F("outputs", (v("u", n * k),), ("vec", n)),
              F("combine", tuple(v(f"stream{i + 1}", n) for i in range(k)), ("vec", n))),
             C("Block", None, (F("outputs", (v("u", n * k),), ("vec", n)),)),
             ("outputs", "Block", "combine"))


COMBINER = _combiner("combiner", 2)
MIXTHREE = _combiner("mixthree", 3)
MIXFOUR = _combiner("mixfour", 4)
DIGESTMIX = _combiner("digestmix", 2, 33)


def _dose(name, flow, conc, cls):
    return M(name,
             (F("outputs", (v("u", 27), num(conc)), ("vec", 26)),
              F("combine", (num(flow), v("stream", 26), num(conc)), ("vec", 26))),
             C(cls, F("__init__", (P(conc, FLOAT),), ("none",)),
               (F("outputs", (v("u", 27),), ("vec", 26)),
                F("combine", (num(flow), v("stream", 26)), ("vec", 26)))),
             ("outputs", "combine", cls, "Block"))


ORGANICDOSE = _dose("organicdose", "carbon_flow", "carbon_source_conc", "OrganicDose")
SALTDOSE = _dose("saltdose", "metal_flow", "metal_source_conc", "SaltDose")

DIVIDER = M(
    "divider",
    (F("outputs", (v("u", 27), P("type", INT32)), ("vec", 52)),
     F("split", (v("stream", 26), num("control"), P("type", INT32)), ("pair", 26))),
    C("Divider", F("__init__", (P("type", INT),), ("none",)),
      (F("outputs", (v("u", 27),), ("vec", 52)),
       F("split", (v("stream", 26), num("control")), ("pair", 26)))),
    ("outputs", "split", "Divider", "Block"),
)

FLOWLAG = M(
    "flowlag",
    (F("init_state", (v("XINIT", 26),), ("vec", 26)),
     F("outputs", (v("x", 26),), ("vec", 26)),
     F("rhs", (v("x", 26), v("u", 26), num("timeconst")), ("vec", 26))),
    C("Block", F("__init__", (v("XINIT", 26), P("timeconst", FLOAT)), ("none",)),
      (F("outputs", (), ("vec", 26)), F("rhs", (v("u", 26),), ("vec", 26)))),
    ("init_state", "outputs", "rhs", "Block"),
)


def _lag(name):
    return M(name,
             (F("init_state", (num("xinit"),), ("vec", 1)),
              F("outputs", (v("x", 1),), ("vec", 1)),
              F("rhs", (v("x", 1), v("u", 1), num("timeconst")), ("vec", 1))),
             C("Block", F("__init__", (P("xinit", FLOAT), P("timeconst", FLOAT)), ("none",)),
               (F("outputs", (), ("vec", 1)), F("rhs", (v("u", 1),), ("vec", 1)))),
             ("init_state", "outputs", "rhs", "Block"))


TANKLAG = _lag("tanklag")
ACIDLAG = _lag("acidlag")

TANKOVERFLOW = M(
    "tankoverflow",
    (F("outputs", (v("u", 28), num("vol")), ("vec", 53)),),
    C("Block", F("__init__", (P("vol", FLOAT),), ("none",)),
      (F("outputs", (v("u", 28),), ("vec", 53)),)),
    ("outputs", "Block"),
)

SETTLER = M(
    "settler",
    (F("init_state", (v("XINIT", 26),), ("vec", 26)),
     F("outputs", (v("x", 26), v("u", 26), v("xvector", 26), v("par_p", 4), num("vol"),
                   num("tempmodel"), num("activate")), ("vec", 78)),
     F("rhs", (v("x", 26), v("u", 26), v("par_p", 4), num("vol"), num("tempmodel")),
       ("vec", 26))),
    C("Block",
      F("__init__", (v("XINIT", 26), P("xvector", KEEP, 26), P("par_p", KEEP, 4),
                     P("vol", FLOAT), P("tempmodel", FLOAT, default=0.0),
                     P("activate", FLOAT, default=1.0)), ("none",)),
      (F("outputs", (v("u", 26),), ("vec", 78)), F("rhs", (v("u", 26),), ("vec", 26)))),
    ("init_state", "outputs", "rhs", "Block"),
)

DEWATERING = M(
    "dewatering",
    (F("outputs", (v("u", 26), v("par", 2, values="positive")), ("vec", 52)),
     F("split", (v("stream", 26, checked_as="u"), v("par", 2, values="positive")),
       ("pair", 26))),
    C("Block", F("__init__", (P("par", PAR, 2, values="positive"),), ("none",)),
      (F("outputs", (v("u", 26),), ("vec", 52)), F("split", (v("stream", 26),), ("pair", 26)))),
    ("outputs", "split", "Block"),
)

MODULES = (
    BIOREACTOR, DIGESTER, DIGESTERION, DIGESTERHYDRO, HYDROCALC, IONMERGE, IONHYDROMERGE,
    INTODIGESTER, FROMDIGESTER, COMBINER, MIXTHREE, MIXFOUR, DIGESTMIX, ORGANICDOSE, SALTDOSE,
    DIVIDER, FLOWLAG, TANKLAG, ACIDLAG, TANKOVERFLOW, SETTLER, DEWATERING,
)
BY_NAME = {m.name: m for m in MODULES}
assert len(BY_NAME) == 22


def require(spec):
    """The module of a table entry. All 22 modules are built by every install: one that does not
    import fails the calling test with the module's name and the import error."""
    try:
        return importlib.import_module("tankworks." + spec.name)
    except ImportError as e:
        import pytest
        pytest.fail(f"tankworks.{spec.name} does not import: {type(e).__name__}: {e}", pytrace=False)


# --- valid values ------------------------------------------------------------------------------

def _vector(p, rng, n):
    if p.values == "asm2d":
        base = model_parameters.asm2d_parameters()
    elif p.values == "adm1":
        base = model_parameters.adm1_parameters()
    elif p.values == "dim":
        base = np.array([3400.0, 300.0])
    else:
        base = None
    if base is not None:
        out = np.resize(base, n) if n > len(base) else base[:n].copy()
        return out * rng.uniform(0.9, 1.1, n)
    if p.values == "positive":
        return rng.uniform(0.01, 2.0, n)
    # A stream-like vector: non-negative concentrations, flows and temperatures of sensible size.
    return rng.uniform(0.0, 50.0, n)


def valid_value(p, rng):
    """A fresh valid argument for parameter p (rng: a numpy Generator)."""
    if p.kind in (VEC, PAR, KEEP):
        n = p.n
        if p.at_least or p.kind == PAR:
            n += int(rng.integers(0, 3))
        return _vector(p, rng, n)
    if p.kind == NUM:
        return float(rng.uniform(0.0, 10.0))
    if p.kind == FLOAT:
        return float(rng.uniform(0.001, 10.0))
    if p.kind in (INT32, INT):
        return int(rng.integers(-1, 4))
    if p.kind == FIRST:
        return float(rng.uniform(0.5, 2.0)) * 1000.0
    raise AssertionError(p.kind)


def valid_args(f, rng):
    """Valid arguments for every parameter of f, by name, in order."""
    return {p.name: valid_value(p, rng) for p in f.params}


def make_block(spec, module, rng):
    """A block built from valid arguments."""
    cls = getattr(module, spec.cls.name)
    if spec.cls.init is None:
        return cls()
    return cls(**valid_args(spec.cls.init, rng))


def callable_params():
    """pytest parameters (spec, kind, function entry) for every callable of every module."""
    import pytest
    return [pytest.param(spec, kind, f, id=ident) for spec in MODULES for ident, kind, f in callables(spec)]


def callables(spec):
    """(id, kind, function entry) for every function, method and constructor of a module;
    kind is "function", "method" or "init"."""
    out = [(f"{spec.name}.{f.name}", "function", f) for f in spec.functions]
    if spec.cls.init is not None:
        out.append((f"{spec.name}.{spec.cls.name}.__init__", "init", spec.cls.init))
    out += [(f"{spec.name}.{spec.cls.name}.{f.name}", "method", f) for f in spec.cls.methods]
    for alias, target in spec.cls.aliases:
        f = next(m for m in spec.cls.methods if m.name == target)
        out.append((f"{spec.name}.{spec.cls.name}.{alias}", "method",
                    F(alias, f.params, f.result, f.writes, f.writes_attrs)))
    return out


# --- two small plant scenarios, run in worker processes by the pickling test --------------------
# They live here, in a module the workers can import by name, and take their blocks as arguments,
# so the blocks travel to the worker by pickling.

WATER_LINE = ("bioreactor", "combiner", "divider", "flowlag")
SLUDGE_LINE = ("intodigester", "digester", "fromdigester", "dewatering")


def build_water_line(modules):
    rng = np.random.default_rng(11)
    bio, comb, div, lag = modules
    reactor = bio.BIOREACTOR(rng.uniform(1.0, 50.0, 26), model_parameters.asm2d_parameters(),
                             1000.0, 8.0, 1.0, 0.0, 1.0)
    influent = rng.uniform(1.0, 50.0, 26)
    influent[19] = 200.0
    return [reactor, comb.Block(), div.Divider(0), lag.Block(influent, 0.1), influent]


def run_water_line(blocks, steps=25, dt=1e-3):
    reactor, mixer, splitter, lag, influent = blocks
    recycle = np.zeros(26)
    trace = []
    for _ in range(steps):
        mixed = mixer.outputs(np.concatenate([influent, recycle]))
        u = np.append(mixed, 4.0)
        reactor.x = reactor.x + dt * reactor.rhs(0.0, u)
        y = reactor.outputs(u)
        effluent, recycle = splitter.split(y, 0.4)
        lag.x = lag.x + dt * lag.rhs(effluent)
        trace.append(np.concatenate([y, effluent, recycle, lag.outputs()]))
    return np.array(trace), blocks


def build_sludge_line(modules):
    rng = np.random.default_rng(12)
    into, dig, frm, dew = modules
    ipar = rng.uniform(0.01, 1.0, 23)
    ipar[13:16] = (0.083145, 298.15, 308.15)
    state = rng.uniform(0.001, 0.5, 42)
    feed = rng.uniform(1.0, 300.0, 26)
    feed[19], feed[16] = 100.0, 4000.0
    return [into.Block(ipar), dig.Block(state, model_parameters.adm1_parameters(), [3400.0, 300.0]),
            frm.Block(ipar), dew.Block([20.0, 95.0]), feed]


def run_sludge_line(blocks, steps=25, dt=1e-4):
    into, digester, back, dewater, feed = blocks
    trace = []
    for _ in range(steps):
        inflow = into.outputs(np.append(feed, 7.0))
        digester.x = digester.x + dt * digester.rhs(inflow)
        y = digester.outputs(inflow)
        stream = back.outputs(np.concatenate([y[:33], [y[33], 20.0]]))
        cake, reject = dewater.split(stream)
        trace.append(np.concatenate([inflow, y, stream, cake, reject]))
    return np.array(trace), blocks
