"""Pickling: blocks are ordinary objects to a driver that runs scenarios in several processes.

Every block pickles and unpickles to an object that gives bit-identical results; module functions
and methods pickle by reference, as functions written in Python do.
"""
import copy
import importlib
import multiprocessing
import pickle
from concurrent.futures import ProcessPoolExecutor

import numpy as np
import pytest

import signatures as sig


def bits(value):
    if isinstance(value, tuple):
        return tuple(bits(v) for v in value)
    if isinstance(value, np.ndarray):
        return (value.dtype.str, value.shape, value.tobytes())
    return value


def state_bits(block):
    return {k: bits(v) for k, v in vars(block).items()}


def loaded(spec):
    module = sig.require(spec)
    return module


@pytest.mark.parametrize("spec", sig.MODULES, ids=lambda s: s.name)
@pytest.mark.parametrize("protocol", [0, 2, pickle.HIGHEST_PROTOCOL])
def test_block_round_trip_gives_identical_results(spec, protocol):
    module = loaded(spec)
    rng = np.random.default_rng(7)
    block = sig.make_block(spec, module, rng)
    clone = pickle.loads(pickle.dumps(block, protocol))
    assert type(clone) is type(block) and clone is not block
    assert state_bits(clone) == state_bits(block)
    for f in spec.cls.methods:
        args = sig.valid_args(f, rng)
        for name, value in vars(block).items():  # no array of the clone is the original's
            if isinstance(value, np.ndarray):
                assert not np.shares_memory(value, getattr(clone, name))
        expected = getattr(block, f.name)(**copy.deepcopy(args))
        got = getattr(clone, f.name)(**copy.deepcopy(args))
        assert bits(got) == bits(expected), f.name
        assert state_bits(clone) == state_bits(block), f.name


@pytest.mark.parametrize("spec", sig.MODULES, ids=lambda s: s.name)
def test_functions_and_methods_pickle_by_reference(spec):
    module = loaded(spec)
    cls = getattr(module, spec.cls.name)
    objects = [getattr(module, f.name) for f in spec.functions]
    objects += [getattr(cls, f.name) for f in spec.cls.methods]
    objects += [getattr(cls, alias) for alias, _ in spec.cls.aliases]
    objects += [cls]
    for obj in objects:
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            data = pickle.dumps(obj, protocol)
            assert pickle.loads(data) is obj
            assert len(data) < 200, "pickled by value"
        assert copy.copy(obj) is obj and copy.deepcopy(obj) is obj
    block = sig.make_block(spec, module, np.random.default_rng(8))
    for f in spec.cls.methods:
        bound = pickle.loads(pickle.dumps(getattr(block, f.name)))
        assert bound.__func__ is getattr(cls, f.name)
        assert type(bound.__self__) is cls


SCENARIOS = [
    pytest.param(sig.WATER_LINE, sig.build_water_line, sig.run_water_line, id="water-line"),
    pytest.param(sig.SLUDGE_LINE, sig.build_sludge_line, sig.run_sludge_line, id="sludge-line"),
]


@pytest.fixture(scope="module")
def pool():
    # Fresh interpreters: the workers import the modules themselves when unpickling the blocks.
    with ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("spawn")) as executor:
        yield executor


@pytest.mark.parametrize("names,build,run", SCENARIOS)
def test_scenarios_in_a_process_pool(pool, names, build, run):
    modules = [importlib.import_module("tankworks." + n) for n in names]
    # Two copies of the plant in workers, one here; all three end bit for bit alike.
    remote = [pool.submit(run, build(modules)) for _ in range(2)]
    here_trace, here_blocks = run(build(modules))
    assert np.isfinite(here_trace).any()
    for future in remote:
        trace, blocks = future.result(timeout=300)
        assert bits(trace) == bits(here_trace)
        for mine, theirs in zip(here_blocks, blocks):
            if isinstance(mine, np.ndarray):
                assert bits(mine) == bits(theirs)
            else:
                assert type(theirs) is type(mine) and state_bits(theirs) == state_bits(mine)
    # Module functions sent to a worker (by reference) run there and return the same bits.
    rng = np.random.default_rng(9)
    calls = [(getattr(m, f.name), sig.valid_args(f, rng))
             for m, n in zip(modules, names) for f in sig.BY_NAME[n].functions]
    futures = [pool.submit(fn, **args) for fn, args in calls]
    for (fn, args), future in zip(calls, futures):
        assert bits(future.result(timeout=300)) == bits(fn(**args)), fn.__qualname__
