"""Where the package finds the library: QDPROJECTDB_LIBRARY, else a library
beside the package, else the system's library path."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import qdprojectdb

PROBE = ("import qdprojectdb, qdprojectdb._library as l\n"
         "try:\n"
         "    print(l.library()._name)\n"
         "except OSError as error:\n"
         "    print('OSError', error)\n")


def run_probe(env, cwd):
    done = subprocess.run([sys.executable, "-c", PROBE], env=env, cwd=str(cwd),
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout.strip()


@pytest.fixture
def built_library() -> Path:
    path = os.environ.get("QDPROJECTDB_LIBRARY")
    if not path:
        pytest.skip("QDPROJECTDB_LIBRARY does not name the library under test")
    return Path(path)


def test_the_variable_names_the_only_candidate(tmp_path):
    env = dict(os.environ, QDPROJECTDB_LIBRARY=str(tmp_path / "missing.so"))
    assert run_probe(env, tmp_path).startswith("OSError")


@pytest.mark.skipif(sys.platform == "win32", reason="the POSIX file name")
def test_a_library_beside_the_package(tmp_path, built_library):
    package = tmp_path / "qdprojectdb"
    shutil.copytree(Path(qdprojectdb.__file__).parent, package)
    shutil.copy(built_library, package / "libqdprojectdb.so.1")
    env = {k: v for k, v in os.environ.items() if k != "QDPROJECTDB_LIBRARY"}
    env["PYTHONPATH"] = str(tmp_path)
    assert run_probe(env, tmp_path) == str(package / "libqdprojectdb.so.1")
