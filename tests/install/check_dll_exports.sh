#!/bin/bash
# Checks what a Windows DLL exports and needs: every function of the C header
# in its export table under its plain name (no decoration, no ordinal
# alone), no other plain C name, and only the system's own DLLs among its
# imports (the GCC runtime, libstdc++ and winpthread are linked in).
#
# Usage: check_dll_exports.sh DLL INCLUDE_DIR OBJDUMP
set -euo pipefail

dll=$1
include_dir=$2
objdump=$3
status=0

mapfile -t functions < <("$(dirname "$0")/exported_functions.sh" "$include_dir")
if ((${#functions[@]} < 20)); then
    echo "could not read the declarations of $include_dir" >&2
    exit 1
fi

dump=$("$objdump" -p "$dll")
# The names of the export table: "\t[   3] DBProjectOpen" lines.
mapfile -t exported < <(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/s/^[[:space:]]*\[ *[0-9]*\] //p' \
    <<<"$dump")
mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dump")

# The names as sets, looked up in the shell: a pipe into grep -q would let
# the writer die of SIGPIPE when grep stops at its first match, and under
# pipefail that counts as no match.
declare -A is_exported=() is_declared=()
for name in "${exported[@]}"; do [[ -n $name ]] && is_exported[$name]=1; done
for name in "${functions[@]}"; do [[ -n $name ]] && is_declared[$name]=1; done

for function in "${functions[@]}"; do
    if [[ -z ${is_exported[$function]:-} ]]; then
        echo "not exported under its plain name: $function" >&2
        status=1
    fi
done
for name in "${exported[@]}"; do
    [[ $name == _Z* ]] && continue  # the exported C++ classes
    if [[ -z ${is_declared[$name]:-} ]]; then
        echo "exported C name that the header does not declare: $name" >&2
        status=1
    fi
done
for import in "${imports[@]}"; do
    case ${import,,} in
        lib*.dll | *mingw*.dll)
            echo "needs a DLL of the toolchain: $import" >&2
            status=1
            ;;
    esac
done

if ((status == 0)); then
    echo "$(basename "$dll"): ${#functions[@]} C functions exported by name;" \
        "imports ${imports[*]}"
fi
exit $status
