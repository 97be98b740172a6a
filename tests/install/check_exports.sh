#!/bin/bash
# Checks what the shared library exports: every function of the C header
# under its plain name, and of the C++ code only the exported classes (their
# members, vtables and type information). An internal qdprojectdb:: symbol or
# another C name in the dynamic symbol table is a visibility fault.
#
# Usage: check_exports.sh LIBRARY INCLUDE_DIR
set -euo pipefail

library=$1
include_dir=$2
cxx_header=$include_dir/qdprojectdb/qdprojectdb.hpp
status=0

mapfile -t functions < <("$(dirname "$0")/exported_functions.sh" "$include_dir")
# Classes exported whole, with or without a namespace around them.
mapfile -t classes < <(sed -n 's/^ *\(class\|struct\) QDPROJECTDB_API \([A-Za-z_][A-Za-z0-9_]*\).*/\2/p' \
    "$cxx_header")
if ((${#functions[@]} < 20 || ${#classes[@]} < 1)); then
    echo "could not read the declarations of $include_dir" >&2
    exit 1
fi

mapfile -t types < <(nm -D --defined-only "$library" | awk '{print $2}')
mapfile -t names < <(nm -D --defined-only "$library" | awk '{print $3}')
mapfile -t demangled < <(printf '%s\n' "${names[@]}" | c++filt)
# The header's functions as a set, looked up in the shell: a pipe into
# grep -q would let the writer die of SIGPIPE when grep stops at its first
# match, and under pipefail that counts as no match.
declare -A is_declared=()
for function in "${functions[@]}"; do is_declared[$function]=1; done

for function in "${functions[@]}"; do
    found=0
    for i in "${!names[@]}"; do
        [[ ${names[i]} == "$function" && ${types[i]} == T ]] && found=1 && break
    done
    if ((found == 0)); then
        echo "not exported undecorated: $function" >&2
        status=1
    fi
done

class_pattern=$(IFS='|'; echo "${classes[*]}")
member_re="^([A-Za-z_][A-Za-z0-9_]*::)*(${class_pattern})(::|\$)"
# Mangled names of the standard library's entities: std::, its abbreviations
# (Sa allocator, Sb basic_string, Ss string, ...) and __gnu_cxx::.
std_re='^_Z(T[VIS])?(N[VKrO]*)?(St|S[absiod]|9__gnu_cxx)'
for i in "${!names[@]}"; do
    name=${names[i]}
    symbol=${demangled[i]}
    if [[ $name != _Z* ]]; then
        # Plain names: the header's functions; names with a leading underscore
        # belong to the toolchain (linker and sanitizer symbols).
        [[ $name == _* ]] && continue
        [[ -n ${is_declared[$name]:-} ]] && continue
        echo "exported C name that the header does not declare: $name (${types[i]})" >&2
        status=1
        continue
    fi
    member=$symbol
    for prefix in "vtable for " "VTT for " "construction vtable for " "typeinfo for " \
        "typeinfo name for " "guard variable for " "non-virtual thunk to " \
        "virtual thunk to " "covariant return thunk to "; do
        member=${member#"$prefix"}
    done
    member=${member%%(*}
    [[ $member =~ $member_re ]] && continue
    # Instantiations of the standard library over standard types come along
    # with the exported classes' inline members; over our own types they
    # would leak them.
    [[ $name =~ $std_re && $symbol != *qdprojectdb::* ]] && continue
    echo "internal symbol exported: $symbol (${types[i]})" >&2
    status=1
done

if ((status == 0)); then
    echo "exports: ${#functions[@]} C functions, classes ${classes[*]}; nothing internal"
fi
exit $status
