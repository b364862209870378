#!/usr/bin/env bash
# Sets up a Debian machine, builds the benchmarks in release mode and runs them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build/bench" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build/bench" -j "$(nproc)" --target subdiv_benchmarks
"$root/build/bench/benchmarks/subdiv_benchmarks" "$@"
