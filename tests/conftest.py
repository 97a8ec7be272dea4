import importlib.util
import os


def pytest_addoption(parser):
    parser.addoption(
        "--long", action="store_true", default=False,
        help="run the long robustness runs (fuzzing and hygiene over at least 100 000 calls)")


def pytest_report_header(config):
    spec = importlib.util.find_spec("tankworks")
    where = os.path.dirname(spec.origin) if spec and spec.origin else "not found"
    return f"tankworks: {where}" + ("  (long robustness runs)" if config.getoption("--long") else "")
