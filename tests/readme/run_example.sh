#!/bin/bash
# Runs one of the README's examples in a fresh scratch folder and compares
# what it prints with the expected text. The word SCRATCH among the
# arguments, and in the expected text, stands for the scratch folder.
#
# Usage: run_example.sh SCRATCH EXPECTED COMMAND [ARGS...]
set -euo pipefail
scratch=$1 expected=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
"${@//SCRATCH/$scratch}" >"$scratch.out" || status=$?
if ((status != 0)); then
    cat "$scratch.out"
    echo "the example exited with $status" >&2
    exit 1
fi
sed "s|$scratch|SCRATCH|g" "$scratch.out" | diff -u "$expected" -
