#!/usr/bin/env bash
# Fails when a C++ file of the project differs from its clang-format style.
# Inside the engine root a worktree's git metadata is out of reach: the files
# on disk are checked then.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! files="$(git ls-files -- 'src/*' 'tests/*' 'benchmarks/*' 2>/dev/null)"; then
	files="$(find src tests benchmarks -type f | sort)"
fi
printf '%s\n' "$files" | grep -E '\.(c|cpp|h|hpp)$' | xargs clang-format --dry-run --Werror
