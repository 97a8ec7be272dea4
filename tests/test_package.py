"""Importing the package: the installed package from any folder, the clone's root included (the
sources live under src/, so they never shadow it), and an in-place build with PYTHONPATH=src."""
import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tankworks.bioreactor

PACKAGE = pathlib.Path(tankworks.bioreactor.__file__).parent
ROOT = pathlib.Path(__file__).resolve().parents[1]
SOURCES = ROOT / "src" / "tankworks"


def run_in(folder, code, pythonpath=None, options=()):
    """Python started in `folder` (which then comes first on the module path) runs `code`."""
    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    if pythonpath is not None:
        env["PYTHONPATH"] = str(pythonpath)
    return subprocess.run([sys.executable, *options, "-c", code], cwd=folder, capture_output=True,
                          text=True, timeout=120, env=env)


IMPORT = ("import pathlib, tankworks, tankworks.bioreactor as b, tankworks.digester as d\n"
          "print(pathlib.Path(b.__file__).parent, pathlib.Path(d.__file__).parent)\n")


@pytest.mark.parametrize("where", ["clone root", "elsewhere"])
def test_package_under_test_imports_quietly_from_any_folder(where, tmp_path):
    """The package the suite tests (installed, or built in place and on PYTHONPATH) is the one
    that Python started in the clone's root or in another folder imports, without a word."""
    folder = ROOT if where == "clone root" else tmp_path
    # An in-place build is on PYTHONPATH, perhaps as a relative path: the child starts elsewhere.
    pythonpath = os.pathsep.join(str(pathlib.Path(p).resolve())
                                 for p in os.environ.get("PYTHONPATH", "").split(os.pathsep) if p)
    proc = run_in(folder, IMPORT, pythonpath or None)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    assert [pathlib.Path(p) for p in proc.stdout.split()] == [PACKAGE, PACKAGE]


def test_in_place_build_imports_from_the_source_folder(tmp_path):
    """Modules built beside their sources (the development build) import with PYTHONPATH=src."""
    src = tmp_path / "src"
    shutil.copytree(SOURCES, src / "tankworks",
                    ignore=shutil.ignore_patterns("*.so", "*.pyd", "__pycache__"))
    for name in ("bioreactor", "digester"):
        for so in PACKAGE.glob(name + ".*"):
            if so.suffix in (".so", ".pyd"):
                shutil.copy(so, src / "tankworks" / so.name)
    # -S: no site hooks, so that an editable install's finder, which serves its own modules
    # first, stays out; NumPy is found on the path given.
    numpy_dir = pathlib.Path(np.__file__).parents[1]
    proc = run_in(tmp_path, IMPORT, os.pathsep.join([str(src), str(numpy_dir)]), ["-S"])
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    assert [pathlib.Path(p) for p in proc.stdout.split()] == [src / "tankworks"] * 2


def test_source_layers_include_only_layers_below():
    """Module sources, family layers, kernels, frame: each includes only what lies below it, so the
    frame stays free of model code and the kernels free of Python."""
    below = {"families": {"common", "kernels"}, "kernels": {"common", "kernels"},
             "common": {"common"}}
    wrong = []
    for layer, allowed in below.items():
        for path in sorted((SOURCES / layer).glob("*.[ch]*")):
            for line in path.read_text().splitlines():
                if line.startswith('#include "'):
                    target = (path.parent / line.split('"')[1]).resolve().parent.name
                    if target not in allowed:
                        wrong.append(f"{layer}/{path.name}: {line}")
    assert wrong == []
