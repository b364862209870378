#!/usr/bin/env bash
# Sets up a Debian machine, builds the demo tool and runs it on its built-in
# quad model. Extra arguments go to the tool (see subdiv_demo --help).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSUBDIV_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/release" -j "$(nproc)" --target subdiv_demo
"$root/build/release/tools/subdiv_demo" "$@"
