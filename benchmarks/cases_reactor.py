"""The activated-sludge reactor: outputs and rhs against numpy.empty and a NumPy transcription."""
import pathlib
import sys

import numpy as np

from bench import Case
from tankworks import bioreactor

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests"))
import asm2d_reference  # noqa: E402
from model_parameters import asm2d_parameters  # noqa: E402


def cases():
    x = np.array([2.0, 5.0, 2.0, 30.0, 3.0, 15.0, 8.0, 5.0, 5.0, 1500.0, 100.0, 2000.0, 200.0, 50.0,
                  10.0, 100.0, 3500.0, 50.0, 20.0, 0.0, 15.0, 1.0, 2.0, 3.0, 4.0, 5.0])
    u = np.array([0.5, 60.0, 20.0, 30.0, 25.0, 0.0, 1.0, 6.0, 7.0, 50.0, 200.0, 30.0, 1.0, 0.5, 1.0,
                  1.0, 250.0, 0.0, 0.0, 20000.0, 12.0, 10.0, 20.0, 30.0, 40.0, 50.0, 120.0])
    p = asm2d_parameters()
    blk = bioreactor.Block(x, p, 1000.0, 8.0, 1.0, 0.0, 1.0)
    yield Case("bioreactor.outputs", lambda: bioreactor.outputs(x, u, 0.0, 1.0), 26)
    yield Case("bioreactor.rhs", lambda: bioreactor.rhs(0.0, x, u, p, 1000.0, 8.0, 1.0, 0.0, 1.0), 26,
               lambda: asm2d_reference.derivatives(x, u, p, 1000.0, 1.0, 0.0))
    yield Case("bioreactor.Block.rhs", lambda: blk.rhs(0.0, u), 26)
