#!/bin/bash
# Prints the name of every function that the C header exports, one a line:
# every exported function is declared on a line that starts with the macro.
#
# Usage: exported_functions.sh INCLUDE_DIR
set -euo pipefail
sed -n 's/^QDPROJECTDB_API[^(]*[ *]\([A-Za-z_][A-Za-z0-9_]*\)(.*/\1/p' \
    "$1/qdprojectdb/qdprojectdb.h"
