#!/usr/bin/env bash
# Sets up a Debian machine, checks the code style, builds the tests twice
# (plain, and with address and undefined-behaviour sanitizers) and runs both,
# and builds the real-extension path against a godot-cpp-shaped layout.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
"$root/scripts/check-format.sh"
jobs="$(nproc)"

cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build/test" -j "$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"
"$root/scripts/check-extension-build.sh" "$root/build/test/standin/libgodot_standin.a"

cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DSUBDIV_SANITIZE=ON -DSUBDIV_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/sanitize" -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	ctest --test-dir "$root/build/sanitize" --output-on-failure -j "$jobs"
echo "All tests passed."
