#!/usr/bin/env bash
# Links the kernel objects of one wider instruction set into one object that exports nothing but
# the kernels the baseline calls (a build step, run by CMake):
#   isolate-kernels.sh LD NM OBJCOPY SET OUTPUT BASELINE-OBJECTS... -- SET-OBJECTS...
# The partial link dissolves the section groups, so the final link can neither drop one of the
# set's functions for another object's copy nor keep the set's copy for another's; then every
# symbol the set defines, other than those kernels, becomes local and takes the set's name as a
# suffix, so no other object's reference can reach it. The suffix is the form of the compiler's own
# clones, so debuggers, profilers and c++filt show such a function as "... [clone .avx2]".
set -euo pipefail
export LC_ALL=C

ld="$1" nm="$2" objcopy="$3" set="$4" output="$5"
shift 5
baseline=()
while [ "$1" != "--" ]; do
    baseline+=("$1")
    shift
done
shift

mkdir -p "$(dirname "$output")"
work="$(mktemp -d "$output.XXXXXX")"
trap 'rm -rf "$work"' EXIT

"$ld" -r --force-group-allocation -o "$work/linked.o" "$@"

# The entry points: what the baseline's kernel files call and this set defines.
"$nm" -P -u "${baseline[@]}" | awk 'NF >= 2 { print $1 }' | sort -u >"$work/wanted"
"$nm" -P -g --defined-only "$work/linked.o" | awk '{ print $1 }' | sort -u >"$work/exported"
comm -12 "$work/wanted" "$work/exported" >"$work/entries"
if [ ! -s "$work/entries" ]; then
    echo "isolate-kernels.sh: the baseline calls no kernel of $set" >&2
    exit 1
fi

"$nm" -P --defined-only "$work/linked.o" | awk '{ print $1 }' | sort -u \
    | comm -23 - "$work/entries" | awk -v suffix=".$set" '{ print $1, $1 suffix }' >"$work/renamed"

"$objcopy" --keep-global-symbols="$work/entries" --redefine-syms="$work/renamed" "$work/linked.o" "$output"
