"""Importing the package: from an install or an in-place build as usual, and from a source folder
without built modules (Python started in the root of a clone) with an error that says why."""
import pathlib
import shutil
import subprocess
import sys

import pytest

import tankworks.bioreactor

PACKAGE = pathlib.Path(tankworks.bioreactor.__file__).parent
SOURCES = pathlib.Path(__file__).resolve().parents[1] / "tankworks"


def run_in(folder, code):
    """Python started in `folder` (which then comes first on the module path) runs `code`."""
    return subprocess.run([sys.executable, "-c", code], cwd=folder, capture_output=True, text=True,
                          timeout=120)


@pytest.fixture
def clone_root(tmp_path):
    """The root of a clone: the package folder with its sources and nothing built."""
    shutil.copytree(SOURCES, tmp_path / "tankworks",
                    ignore=shutil.ignore_patterns("*.so", "*.pyd", "__pycache__"))
    return tmp_path


def test_source_folder_without_modules_says_why(clone_root):
    proc = run_in(clone_root, "from tankworks import bioreactor")
    assert proc.returncode == 1
    assert proc.stdout == ""
    last = proc.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: tankworks is imported from its source folder ")
    assert str(clone_root / "tankworks") in last
    assert "no extension module is built" in last
    assert "pip install ." in last and "outside the source folder" in last
    assert "build the modules in place" in last


@pytest.mark.parametrize("layout", ["installed", "in place"])
def test_built_package_imports_quietly(layout, clone_root, tmp_path_factory):
    if layout == "installed":
        folder = tmp_path_factory.mktemp("elsewhere")
        code = "import sys; sys.path.insert(0, %r)\n" % str(PACKAGE.parent)
    else:
        # A module built beside its sources (in-place build): the source folder imports.
        for so in PACKAGE.glob("bioreactor.*"):
            if so.suffix in (".so", ".pyd"):
                shutil.copy(so, clone_root / "tankworks" / so.name)
        folder, code = clone_root, ""
    code += ("import tankworks, tankworks.bioreactor as b\n"
             "print(pathlib.Path(b.__file__).parent)\n")
    proc = run_in(folder, "import pathlib\n" + code)
    assert proc.returncode == 0, proc.stderr
    assert proc.stderr == ""
    expected = PACKAGE if layout == "installed" else clone_root / "tankworks"
    assert pathlib.Path(proc.stdout.strip()) == expected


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
