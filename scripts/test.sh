#!/usr/bin/env bash
# Builds everything and runs every test: the Release tree (unit, hosted-bundle and editor tests, a
# few of them again on emulated older processors, benchmarks built), then the unit and host tests
# again under AddressSanitizer and UBSan, with the fuzzers.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"

# Each stage prints its time, and the processor time of what it ran, so that a CI log shows where
# the time goes even on a machine busy with other work.
cpu_file="$(mktemp)"
# The processor time of every finished command so far; `times` is run by this shell itself, since a
# subshell's count of finished commands starts at zero.
processor_seconds() {
    awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d\n", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file"
}
stage() {
    local name="$1" start=$SECONDS before
    shift
    times >"$cpu_file"
    before="$(processor_seconds)"
    "$@"
    times >"$cpu_file"
    echo "test.sh: $name took $((SECONDS - start)) s, $(($(processor_seconds) - before)) s of processor time"
}

stage "deps" "$root/scripts/deps.sh"

# The editor is real: it needs an X server, so give it a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY="$display"
    sleep 1
fi

# Tests write presets and logs only below a temporary configuration folder.
export XDG_CONFIG_HOME="$(mktemp -d)"

release="$root/build/release"
build_release() {
    cmake -S "$root" -B "$release" -DCMAKE_BUILD_TYPE=Release
    cmake --build "$release" --parallel "$jobs"
}
stage "Release configure and build" build_release
stage "Release ctest" ctest --test-dir "$release" --output-on-failure --parallel "$jobs"

# The sanitizer tree is clang's, whose libFuzzer the fuzzers need; its ctest runs each fuzzer for a
# bounded time besides the unit tests. Its host tests run under the sanitizers against the Release
# tree's bundle, so that a test's own use of freed memory shows at once. Its programs carry their
# full debug information, which LLVM's linker links in a third of GNU ld's time.
sanitized="$root/build/sanitize"
build_sanitized() {
    cmake -S "$root" -B "$sanitized" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_C_COMPILER="$(command -v clang-14)" -DCMAKE_CXX_COMPILER="$(command -v clang++-14)" \
        -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
        -DTOVAK_SANITIZE=address,undefined -DTOVAK_FUZZ=ON -DTOVAK_HOST_TESTS=ON -DTOVAK_BENCH=OFF \
        -DTOVAK_HOST_BUNDLE="$release/TovakTranceSynth_artefacts/Release/VST3/Tovak Trance Synth.vst3"
    cmake --build "$sanitized" --parallel "$jobs"
}
stage "sanitizer configure and build" build_sanitized
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
stage "sanitizer ctest" ctest --test-dir "$sanitized" --output-on-failure --parallel "$jobs"
times >"$cpu_file"
echo "test.sh: the whole command took $SECONDS s, $(processor_seconds) s of processor time"
