"""Fixtures of the package's tests: the Jet test files, the demo database,
the C header, and scratch folders. The library is the one
QDPROJECTDB_LIBRARY names (the test command points it at the library just
built)."""

import os
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]


@pytest.fixture
def jet_data() -> Path:
    """The folder of the Jet test files (corpus/, expected/, damaged/)."""
    folder = Path(os.environ.get("QD_JET_DATA_DIR", REPOSITORY / "tests" / "data" / "jet"))
    if not (folder / "corpus").is_dir():
        pytest.skip("no Jet test data in %s" % folder)
    return folder


@pytest.fixture
def public_header() -> Path:
    """The library's C header, which defines the result codes."""
    return REPOSITORY / "include" / "qdprojectdb" / "qdprojectdb.h"


@pytest.fixture
def demo_database() -> Path:
    """The demo Jet file of the examples."""
    return REPOSITORY / "examples" / "data" / "testV1997.mdb"
