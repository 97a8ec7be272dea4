"""Reference and memory hygiene of every module function, method and constructor, driven by the
signature table: many calls with valid arguments and with arguments that fail at each stage
(binding, number conversion, the first and the last vector check, a missing attribute or module
name) leave the reference counts of every argument, block attribute and module object unchanged
(see `shared` for the objects the whole interpreter uses), NumPy's and the interpreter's traced
memory flat, and the resident size flat.
"""
import gc
import os
import sys
import tracemalloc

import numpy as np
import pytest

import signatures as sig

ROUNDS = 40            # calls per argument set, default run
ROUNDS_LONG = 400      # with --long: more than 100 000 calls in all
CALLS = {"n": 0}


class Refuse:
    def __float__(self):
        raise ArithmeticError("refused")

    __int__ = __index__ = __float__


def wrong_length(p):
    """A vector that fails the check of p: one value too many (exact form) or too few."""
    if p.kind == sig.VEC and not p.at_least:
        return np.ones(p.n + 1)
    return np.ones(p.n - 1)


def variants(spec, f, rng):
    """(label, positional arguments, keywords, setup, teardown) for valid and failing calls."""
    params = f.params
    valid = [sig.valid_value(p, rng) for p in params]
    out = [("valid", valid, {}), ("valid-keywords", [],
                                  {p.name: sig.valid_value(p, rng) for p in params})]
    # Vectors given as lists and integer arrays are converted (new arrays) and must be released.
    conv = [v.tolist() if isinstance(v, np.ndarray) and i % 2 == 0 else
            (v.astype(np.int64) if isinstance(v, np.ndarray) else v)
            for i, v in enumerate(sig.valid_args(f, rng).values())]
    out.append(("converted", conv, {}))
    vec_idx = [i for i, p in enumerate(params) if p.kind in (sig.VEC, sig.PAR)]
    num_idx = [i for i, p in enumerate(params) if p.kind in (sig.NUM, sig.INT32, sig.FLOAT,
                                                             sig.INT, sig.FIRST)]
    for label, idx in (("first-vector", vec_idx[:1]), ("last-vector", vec_idx[-1:])):
        for i in idx:
            args = [sig.valid_value(p, rng) for p in params]
            args[i] = wrong_length(params[i])
            out.append((label, args, {}))
    for i in num_idx[-1:]:
        args = [sig.valid_value(p, rng) for p in params]
        args[i] = Refuse()
        out.append(("number-refused", args, {}))
        args = [sig.valid_value(p, rng) for p in params]
        args[i] = "not a number" if params[i].kind in (sig.NUM, sig.INT32) else None
        out.append(("number-type", args, {}))
    out.append(("unknown-keyword", [], dict({p.name: v for p, v in zip(params, valid)},
                                            no_such=1.0)))
    if params:
        out.append(("missing", valid[:-1] if params[-1].default is sig.REQUIRED
                    else [], {}))
        out.append(("duplicate", valid, {params[0].name: valid[0]}))
    else:
        out.append(("extra", [1.0], {}))
    return out


def watched_objects(module, spec, inst, pos, kw):
    objs = list(pos) + list(kw.values())
    objs += [module.__dict__[g.name] for g in spec.functions if g.name in module.__dict__]
    objs += [module.np, getattr(module, spec.cls.name)]
    if inst is not None:
        objs.append(inst)
        objs += list(vars(inst).values())
    return objs


def shared(o):
    """None, the bools and the small ints are single objects that the whole interpreter uses. On
    3.12 and later their counts never move (they are immortal); on 3.11 they move with unrelated
    code, by a few, so there only a change by as many as half the calls shows a leak (a fault in
    a call moves a count once per call)."""
    return o is None or type(o) is bool or (type(o) is int and -5 <= o <= 256)


def counts_changed(objs, before, after, calls, skip=()):
    """(type, before, after) of the watched objects whose reference counts show a leak."""
    return [(type(o).__name__, b, a) for o, b, a in zip(objs, before, after)
            if id(o) not in skip and (abs(a - b) >= calls // 2 if shared(o) else a != b)]


def run_rounds(target, pos, kw, rounds):
    for _ in range(rounds):
        try:
            target(*pos, **kw)
        except (TypeError, ValueError, OverflowError, NameError, AttributeError, IndexError,
                ArithmeticError):
            pass
    CALLS["n"] += rounds


def rss():
    with open("/proc/self/statm") as fh:
        return int(fh.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def targets(spec, module, kind, f, rng):
    """(label, target, pos, kw, inst) for every variant, plus variants that break the block or
    the module namespace for methods."""
    out = []
    for label, pos, kw in variants(spec, f, rng):
        if kind == "method":
            inst = sig.make_block(spec, module, rng)
            out.append((label, getattr(inst, f.name), pos, kw, inst))
        elif kind == "init":
            out.append((label, getattr(module, spec.cls.name), pos, kw, None))
        else:
            out.append((label, getattr(module, f.name), pos, kw, None))
    if kind == "method":
        pos = [sig.valid_value(p, rng) for p in f.params]
        inst = sig.make_block(spec, module, rng)
        if vars(inst):
            delattr(inst, next(iter(vars(inst))))
            out.append(("attribute-missing", getattr(inst, f.name), pos, {}, inst))
    return out


@pytest.mark.parametrize("spec,kind,f", sig.callable_params())
def test_refcounts_and_traced_memory(spec, kind, f, request):
    module = sig.require(spec)
    rounds = ROUNDS_LONG if request.config.getoption("--long") else ROUNDS
    rng = np.random.default_rng(3)
    for label, target, pos, kw, inst in targets(spec, module, kind, f, rng):
        run_rounds(target, pos, kw, 3)  # warm caches (interned names, NumPy's allocation cache)
        gc.collect()
        objs = watched_objects(module, spec, inst, pos, kw)
        before = [sys.getrefcount(o) for o in objs]
        calls_before = CALLS["n"]
        tracemalloc.start()
        try:
            # Warm up under tracing: the interpreter's free lists fill once and stay.
            run_rounds(target, pos, kw, max(rounds, 200))
            # Two measured stretches: a leak grows both, a one-off (a dict resized, a cache
            # filled) at most one. The interpreter's free lists (up to 2000 tuples of a size)
            # can fill over thousands of calls: growth in both is confirmed after that many.
            growth = []
            for _ in range(2):
                base = tracemalloc.get_traced_memory()[0]
                run_rounds(target, pos, kw, rounds)
                growth.append(tracemalloc.get_traced_memory()[0] - base)
            grown = min(growth)
            if grown >= 20 * rounds:
                run_rounds(target, pos, kw, 3000)
                base = tracemalloc.get_traced_memory()[0]
                run_rounds(target, pos, kw, rounds)
                grown = tracemalloc.get_traced_memory()[0] - base
        finally:
            tracemalloc.stop()
        after = [sys.getrefcount(o) for o in objs]
        calls = CALLS["n"] - calls_before
        # An attribute the method rebinds (the reactor's initialize renews x) loses the block's
        # reference to its old value; that is not a leak.
        rebound = {id(o) for o in objs} - {id(o) for o in
                                           watched_objects(module, spec, inst, pos, kw)}
        changed = counts_changed(objs, before, after, calls, rebound)
        del objs
        assert not changed, f"{label}: reference counts changed (type, before, after): {changed}"
        # A leak of the smallest array (one value) per call is about 100 bytes.
        assert grown < 20 * rounds, f"{label}: traced memory grew by {grown} bytes in {rounds} calls"


def test_module_names_deleted_raise_and_leave_nothing(request):
    """Methods whose module function was deleted raise NameError and keep the counts flat."""
    rounds = ROUNDS_LONG if request.config.getoption("--long") else ROUNDS
    rng = np.random.default_rng(4)
    tried = 0
    for spec in sig.MODULES:
        module = sig.require(spec)
        for f in spec.cls.methods:
            if not hasattr(module, f.name):
                continue
            inst = sig.make_block(spec, module, rng)
            pos = [sig.valid_value(p, rng) for p in f.params]
            saved = module.__dict__.pop(f.name)
            try:
                bound = getattr(inst, f.name)
                with pytest.raises(NameError):
                    bound(*pos)
                objs = watched_objects(module, spec, inst, pos, {}) + [saved]
                before = [sys.getrefcount(o) for o in objs]
                run_rounds(bound, pos, {}, rounds)
                after = [sys.getrefcount(o) for o in objs]
            finally:
                module.__dict__[f.name] = saved
            assert not counts_changed(objs, before, after, rounds), f"{spec.name}.{f.name}"
            tried += 1
    assert tried > 0


@pytest.mark.parametrize("spec", sig.MODULES, ids=lambda s: s.name)
def test_resident_size_flat(spec, request):
    """All calls of a module, valid and failing, repeated: the resident size stays flat."""
    module = sig.require(spec)
    if os.environ.get("TANKWORKS_SANITIZED"):
        pytest.skip("AddressSanitizer keeps freed memory in quarantine")
    rounds = ROUNDS_LONG if request.config.getoption("--long") else ROUNDS // 4
    rng = np.random.default_rng(5)
    work = [t for _, kind, f in sig.callables(spec)
            for t in targets(spec, module, kind, f, rng)]
    for _, target, pos, kw, _inst in work:
        run_rounds(target, pos, kw, 5)
    gc.collect()
    start = rss()
    calls = 0
    for _ in range(5):
        for _, target, pos, kw, _inst in work:
            run_rounds(target, pos, kw, rounds)
            calls += rounds
    gc.collect()
    grown = rss() - start
    assert grown < 2 * 1024 * 1024, f"resident size grew by {grown} bytes over {calls} calls"


def test_long_run_reaches_its_calls(request):
    if not request.config.getoption("--long"):
        pytest.skip("call count is asserted in the long run only")
    print(f"\nhygiene calls: {CALLS['n']}")
    assert CALLS["n"] >= 100_000, CALLS["n"]
