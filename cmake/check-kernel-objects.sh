#!/usr/bin/env bash
# Reads the built vector kernels, and the bundle where there is one, and fails where code built for
# a wider instruction set could run on a processor without it (the test of the build's kernel
# objects, run by ctest):
#   check-kernel-objects.sh NM OBJDUMP "ENTRY-OBJECTS" [--sanitized] SET=OBJECT... [--bundle FILE]
# ENTRY-OBJECTS, separated by semicolons, are the kernel files built to list the entries they declare
# (TOVAK_VECTOR_ENTRY_LIST in engine/kernels/VectorKernel.h); each SET=OBJECT is a wider set's object
# as it goes into the library.
# - A wider set's object must export exactly the entries the kernel files declare for that set, each
#   a function instantiated for that set. Anything else, an inline function of a library above all,
#   could be linked in place of the baseline's own copy. The entries come from the compiler's view of
#   the kernel files, not from what the isolation reads in the objects, so that a fault in the
#   isolation's reading cannot pass here too.
# - Nothing of a wider set may run when the bundle loads: no constructors (but the sanitizers' own).
# - In the bundle, every function that holds a VEX or EVEX instruction must be a wider set's: one
#   of its kernels or a local function whose name the isolation suffixed with the set.
set -euo pipefail
export LC_ALL=C

nm="$1" objdump="$2"
IFS=';' read -ra entry_objects <<<"$3"
shift 3
sanitized=false
sets=() objects=() bundle=""
while [ $# -gt 0 ]; do
    case "$1" in
        --sanitized) sanitized=true ;;
        --bundle) bundle="$2"; shift ;;
        *=*) sets+=("${1%%=*}"); objects+=("${1#*=}") ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift
done

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for set in "${sets[@]}"; do
    # Each entry holds the address of its kernel in a VectorKernelEntry_<set> of
    # engine/kernels/VectorKernel.h: the relocations of this set's holders name the kernels as the
    # compiler mangled them.
    "$objdump" -r -w "${entry_objects[@]}" | awk -v holder="VectorKernelEntry_${set}I" '
        /^RELOCATION RECORDS FOR \[/ { holds = index($0, holder) > 0; next }
        holds && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { sub(/[-+]0x[0-9a-f]+$/, "", $3); print $3 }' \
        | sort -u >"$work/declared.$set"
done

for i in "${!sets[@]}"; do
    set="${sets[$i]}" object="${objects[$i]}"
    [ -s "$work/declared.$set" ] || fail "the kernel files declare no entry of $set"
    "$nm" -P -g --defined-only "$object" | awk '{ print $1 }' | sort -u >"$work/exported.$set"
    : >"$work/kernels.$set"
    while read -r symbol; do
        readable="$(c++filt "$symbol")"
        if ! grep -qxF "$symbol" "$work/declared.$set"; then
            fail "$set defines $readable, which no kernel file declares as its entry"
        elif ! [[ "$readable" =~ xsimd::$set[,\>] ]]; then
            fail "$set defines $readable, which is not built for $set"
        else
            echo "$symbol" >>"$work/kernels.$set"
        fi
    done <"$work/exported.$set"
    while read -r symbol; do
        fail "the kernel files declare $(c++filt "$symbol") as an entry, which $set does not define"
    done < <(comm -23 "$work/declared.$set" "$work/exported.$set")
    [ -s "$work/kernels.$set" ] || fail "$set defines no kernel"
    echo "$set: kernels $(c++filt <"$work/kernels.$set" | sed 's/(.*//' | tr '\n' ' ')"

    if ! $sanitized; then
        constructors="$("$objdump" -h "$object" | awk '$2 ~ /^\.(init_array|preinit_array|ctors)/ { print $2 }')"
        [ -z "$constructors" ] || fail "$set runs code at load: $constructors"
    fi
done

if [ -n "$bundle" ]; then
    # The first opcode byte after the legacy prefixes is C4 or C5 for VEX and 62 for EVEX: in 64-bit
    # mode these bytes begin no other instruction.
    "$objdump" -d -w "$bundle" | awk -F'\t' '
        /^[0-9a-f]+ <.*>:$/ { name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next }
        NF >= 3 {
            n = split($2, bytes, " ")
            i = 1
            while (i < n && bytes[i] ~ /^(66|67|f2|f3|f0|2e|36|3e|26|64|65)$/)
                i++
            if ((bytes[i] == "c4" || bytes[i] == "c5" || bytes[i] == "62") && !(name in seen)) {
                seen[name] = 1
                print name
            }
        }' | sort -u >"$work/wide"

    # Where the disassembly finds no wide instruction in a set's own kernels, it finds none at all.
    for set in "${sets[@]}"; do
        grep -qxFf "$work/kernels.$set" "$work/wide" || fail "no VEX or EVEX instruction found in the kernels of $set"
    done
    cat "$work"/kernels.* >"$work/kernels"
    while read -r name; do
        grep -qxF "$name" "$work/kernels" && continue
        for set in "${sets[@]}"; do
            [[ "$name" == *".$set" ]] && continue 2
        done
        fail "the bundle's $(c++filt "$name") holds VEX or EVEX instructions but belongs to no wider set"
    done <"$work/wide"
    echo "bundle: $(wc -l <"$work/wide") functions with VEX or EVEX instructions"
fi

exit "$failed"
