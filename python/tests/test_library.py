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


def test_a_library_that_cannot_be_loaded_says_where_it_looked(tmp_path):
    missing = tmp_path / "missing.so"
    env = dict(os.environ, QDPROJECTDB_LIBRARY=str(missing))
    message = run_probe(env, tmp_path)
    assert message.startswith("OSError") and "QDPROJECTDB_LIBRARY=%s" % missing in message

    # Without the variable: a copy of the package with no library beside it.
    package = tmp_path / "qdprojectdb"
    shutil.copytree(Path(qdprojectdb.__file__).parent, package)
    env = {k: v for k, v in os.environ.items()
           if k not in ("QDPROJECTDB_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(tmp_path)
    message = run_probe(env, tmp_path)
    if not message.startswith("OSError"):
        pytest.skip("a qdprojectdb library is installed on the system's path: %s" % message)
    assert "beside the package in %s" % package in message
    assert "the system's library path" in message and "set QDPROJECTDB_LIBRARY" in message


def test_python_m_qdprojectdb(tmp_path, demo_database):
    def run(*arguments):
        done = subprocess.run([sys.executable, "-m", "qdprojectdb", *map(str, arguments)],
                              cwd=str(tmp_path), capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    assert run("tables", demo_database)[:2] == (0, "Table1\nTable2\nTable3\nTable4\n")
    status, out, _ = run("table", demo_database, "SELECT A, E FROM Table1 WHERE E > ?", "-p", "5")
    assert (status, out) == (0, "A,E\nabcdefg,333333333\n")
    with qdprojectdb.Project.create(tmp_path, "P1") as project:
        project.write("Parameter!Body!DATA1.MPM", b"\1\2")
    status, out, _ = run("list", tmp_path, "P1", "Parameter")
    assert status == 0 and out.startswith("DATA1.MPM\t")
    status, _, err = run("table", demo_database, "Missing")
    assert status == 1 and "DBERR_DB_RECORDSET_OPEN" in err and "Missing" in err
    assert run("bogus")[0] == 2
