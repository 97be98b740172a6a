#!/bin/bash
# The Python package's tests against the library just built: a new virtual
# environment under the build folder, the package installed into it from a
# copy of python/ without any package index, then pytest on python/tests.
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
"$python" -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-build-isolation \
    --disable-pip-version-check "$work/package"

# A plain environment has setuptools but not the wheel package, which
# setuptools needs for a wheel: the package's backend then writes the wheel.
"$python" -m venv "$work/plain"
"$work/plain/bin/python" -m pip install --quiet --no-index --no-build-isolation \
    --disable-pip-version-check "$work/package"
"$work/plain/bin/python" -c 'import qdprojectdb, qdprojectdb.database'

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
