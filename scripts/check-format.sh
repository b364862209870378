#!/usr/bin/env bash
# Fails when a C++ file of the project differs from its clang-format style.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
git ls-files -- 'src/*' 'standin/*' 'tests/*' 'tools/*' 'benchmarks/*' | grep -E '\.(cpp|h|hpp)$' | xargs clang-format --dry-run --Werror
