"""Per-call cost of the blocks, as ratios measured in one run.

    python benchmarks/bench.py [--repeat N] [filter]

Every `benchmarks/cases_*.py` defines `cases()`, yielding `Case`s. For each case the script prints
the median time per call of the block function, of `numpy.empty(n)` for the block's result size n,
and, where the case has one, of a straightforward NumPy/Python transcription of the same function:
`call/empty` (how close the call is to the cost of allocating its result) and `numpy/call` (how
much faster than the transcription it is). Figures are reported, never asserted.
"""
import argparse
import importlib.util
import pathlib
import statistics
import sys
import time
from dataclasses import dataclass
from typing import Callable, Optional

import numpy as np


@dataclass
class Case:
    name: str
    call: Callable[[], object]
    result_size: int
    transcription: Optional[Callable[[], object]] = None


def per_call(fn, repeat):
    """Median seconds per call over `repeat` timed batches."""
    n = 1
    while True:  # batch size giving about 20 ms per batch
        t0 = time.perf_counter()
        for _ in range(n):
            fn()
        if time.perf_counter() - t0 > 0.02:
            break
        n *= 2
    times = []
    for _ in range(repeat):
        t0 = time.perf_counter()
        for _ in range(n):
            fn()
        times.append((time.perf_counter() - t0) / n)
    return statistics.median(times)


def load_cases():
    here = pathlib.Path(__file__).parent
    sys.path.insert(0, str(here))
    for path in sorted(here.glob("cases_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        mod = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(mod)
        yield from mod.cases()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--repeat", type=int, default=15)
    ap.add_argument("filter", nargs="?", default="")
    args = ap.parse_args()
    print(f"{'call':34s} {'ns/call':>9s} {'empty ns':>9s} {'call/empty':>10s} {'numpy ns':>10s} {'numpy/call':>10s}")
    for case in load_cases():
        if args.filter not in case.name:
            continue
        t_call = per_call(case.call, args.repeat)
        size = case.result_size
        t_empty = per_call(lambda: np.empty(size), args.repeat)
        line = f"{case.name:34s} {t_call * 1e9:9.0f} {t_empty * 1e9:9.0f} {t_call / t_empty:10.2f}"
        if case.transcription is not None:
            t_np = per_call(case.transcription, args.repeat)
            line += f" {t_np * 1e9:10.0f} {t_np / t_call:10.1f}"
        print(line, flush=True)


if __name__ == "__main__":
    main()
