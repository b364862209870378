#!/usr/bin/env bash
# Fails when a C++ file of the project differs from its clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -- 'src/*' 'tests/*' 'benchmarks/*' | grep -E '\.(c|cpp|h|hpp)$' | xargs clang-format --dry-run --Werror
