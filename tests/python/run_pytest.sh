#!/bin/bash
# The Python package's tests against the library just built: its sdist and
# wheel built from a copy of python/ and installed into new virtual
# environments under the build folder without any package index, then
# pytest on python/tests.
# Exits 77 (the test counts as skipped) when the interpreter has no venv.
# A sanitized library gets its runtimes preloaded into the interpreter
# (PRELOAD, "unsupported" for a compiler whose runtimes cannot be preloaded).
#
# Usage: run_pytest.sh PYTHON SOURCE_DIR WORK_DIR LIBRARY JET_DATA_DIR [PRELOAD]
set -euo pipefail

python=$1
source_dir=$2
work=$3
library=$4
jet_data=$5
preload=${6:-}

if [[ $preload == unsupported ]]; then
    echo "skipped: the sanitizer runtimes of this compiler cannot be preloaded into $python"
    exit 77
fi
if ! "$python" -c 'import ensurepip, venv' 2>/dev/null; then
    echo "skipped: $python has no venv module (install python3-venv)"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work"
# Built from a copy: setuptools writes build/ and egg-info beside the sources.
cp -R "$source_dir/python" "$work/package"
rm -rf "$work/package/tests"
# Offline as on Debian 12: setuptools and wheel from the system's packages
# (python3-setuptools, python3-wheel) through --system-site-packages.
"$python" -m venv --system-site-packages "$work/venv"
pip=("$work/venv/bin/python" -m pip --disable-pip-version-check)
"${pip[@]}" wheel --quiet --no-index --no-build-isolation --no-deps -w "$work/dist" "$work/package"
(cd "$work/package" && "$work/venv/bin/python" -c \
    'import sys; from setuptools import build_meta; build_meta.build_sdist(sys.argv[1])' \
    "$work/dist" >/dev/null)
# The sdist installs (built into a wheel on the way), and the wheel installs
# into an environment that has neither setuptools' wheel support nor the
# system's packages; both keep the metadata.
"${pip[@]}" install --quiet --no-index --no-build-isolation "$work"/dist/qdprojectdb-*.tar.gz
"$python" -m venv "$work/plain"
"$work/plain/bin/python" -m pip install --quiet --no-index --disable-pip-version-check \
    "$work"/dist/qdprojectdb-*-py3-none-any.whl
check_metadata='
import importlib.metadata, qdprojectdb.dbapi
classifiers = importlib.metadata.metadata("qdprojectdb").get_all("Classifier") or []
assert "Operating System :: POSIX :: Linux" in classifiers, classifiers
'
"$work/venv/bin/python" -c "$check_metadata"
"$work/plain/bin/python" -c "$check_metadata"

# The tests import the installed package, never the sources, and leave no
# cache or bytecode in the source tree.
cd "$work"
export QDPROJECTDB_LIBRARY=$library QD_JET_DATA_DIR=$jet_data PYTHONDONTWRITEBYTECODE=1
# Text of the expected rows is UTF-8; the library hands it over in LC_CTYPE's.
export LC_ALL=C.UTF-8
if [[ -n $preload ]]; then
    # The interpreter's own memory is never freed at exit: no leak report.
    export LD_PRELOAD=$preload ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
fi
exec "$work/venv/bin/python" -m pytest -q -rs -p no:cacheprovider "$source_dir/python/tests"
