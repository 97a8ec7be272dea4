"""The published parameter sets of examples/parameters.py as new float64 vectors for the tests."""
import importlib.util
import pathlib

import numpy as np

_path = pathlib.Path(__file__).resolve().parents[1] / "examples" / "parameters.py"
_spec = importlib.util.spec_from_file_location("tankworks_example_parameters", _path)
_published = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_published)

ASM2D, ADM1, INTERFACE = _published.ASM2D, _published.ADM1, _published.INTERFACE


def asm2d_parameters():
    """A new ReactorParameters vector (73 values; ASM2d, rate constants at 15 degC)."""
    return np.array(ASM2D, dtype=np.float64)


def adm1_parameters():
    """A new DigesterParameters vector (100 values; ADM1, mesophilic)."""
    return np.array(ADM1, dtype=np.float64)


def interface_parameters():
    """A new InterfaceParameters vector (23 values)."""
    return np.array(INTERFACE, dtype=np.float64)
