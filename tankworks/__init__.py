"""Process-unit blocks for the dynamic simulation of a wastewater-treatment plant.

Each block type is an extension module of its own (``tankworks.bioreactor``,
``tankworks.digester`` and so on); import the ones a plant needs.
"""


def _check_source_folder():
    # Python started in the root of a clone finds the source folder before the installed package.
    # Without modules built beside their sources, every import of a block would fail with a bare
    # "cannot import name"; say why instead. An installed package holds no C++ sources.
    import os
    from importlib.machinery import EXTENSION_SUFFIXES

    here = os.path.dirname(os.path.abspath(__file__))
    names = os.listdir(here)
    if not any(n.endswith(".cpp") for n in names):
        return
    if any(n.endswith(s) for n in names for s in EXTENSION_SUFFIXES):
        return
    raise ImportError(
        f"tankworks is imported from its source folder {here}, in which no extension module is "
        "built for this interpreter. Install the package with `pip install .` and start Python "
        "outside the source folder, or build the modules in place as DEVELOPERS.md describes.",
        name="tankworks", path=__file__)


_check_source_folder()
del _check_source_folder
