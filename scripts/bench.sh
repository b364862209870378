#!/usr/bin/env bash
# Times the extension in the engine on a skinned quad torus (benchmarks/project)
# and bare OpenSubdiv on the same cage (benchmarks/bare_opensubdiv.cpp), and
# prints one table with both and the ratios of their minimum times.
#
# Usage: scripts/bench.sh [--levels=1,2,3] [--repeats=7] [--size=100x100] [--threads=N] [--crowd=16]
#                         [--crowd-level=2] [--no-build]
#   --levels    subdivision levels, 1 and up
#   --repeats   timed runs per case (after one untimed run); the bare cases also
#               run until 0.2 s have passed, since each takes little time
#   --size      rings x segments of the torus, one control quad each
#   --threads   threads of the bare multithreaded stencil case (all cores)
#   --crowd     nodes of the crowd, each with a skeleton of its own, sharing
#               the torus (0: no crowd); timed once as SubdivMeshInstance3D
#               nodes and once as the engine's own skinned MeshInstance3D nodes
#               of the torus subdivided beforehand, each in a process of its own
#   --crowd-level  the crowd's subdivision level
#   --no-build  use the extension library (demo/addons/subdiv/bin) and the
#               baseline (build/main, or $SUBDIV_BENCH_BARE) as they are
# The engine's output is kept in build/bench/engine.log (the crowds' in
# crowd-extension.log and crowd-engine.log), the baseline's in
# build/bench/bare.log, the memory report's in build/bench/memory.log.
# Nothing here asserts times.
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"

levels=1,2,3
repeats=7
size=100x100
threads=""
crowd=16
crowd_level=2
build=1
for argument in "$@"; do
	case "$argument" in
		--levels=*) levels="${argument#*=}" ;;
		--repeats=*) repeats="${argument#*=}" ;;
		--size=*) size="${argument#*=}" ;;
		--threads=*) threads="${argument#*=}" ;;
		--crowd=*) crowd="${argument#*=}" ;;
		--crowd-level=*) crowd_level="${argument#*=}" ;;
		--no-build) build=0 ;;
		*)
			sed -n '/^# Usage:/,/^# build\/bench\/bare.log/p' "$0" | sed 's/^# \{0,1\}//' >&2
			exit 2
			;;
	esac
done
[[ "$levels" =~ ^[1-9][0-9]*(,[1-9][0-9]*)*$ ]] || { echo "--levels takes levels from 1, like 1,2,3." >&2; exit 2; }
[[ "$repeats" =~ ^[1-9][0-9]*$ ]] || { echo "--repeats takes a count from 1." >&2; exit 2; }
[[ "$size" =~ ^([3-9]|[1-9][0-9]+)x([3-9]|[1-9][0-9]+)$ ]] || { echo "--size takes rings x segments, 3 and up, like 100x100." >&2; exit 2; }
[[ "$crowd" =~ ^[0-9]+$ ]] || { echo "--crowd takes a count of nodes, 0 for none." >&2; exit 2; }
[[ "$crowd_level" =~ ^[1-9][0-9]*$ ]] || { echo "--crowd-level takes a level from 1." >&2; exit 2; }
threads="${threads:-$(nproc)}"
# The baseline runs at the crowd's level too, for the crowd's ratios.
bare_levels="$levels"
[ "$crowd" -gt 0 ] && [[ ",$levels," != *",$crowd_level,"* ]] && bare_levels="$levels,$crowd_level"

subdiv_setup
if [ "$build" -eq 1 ]; then
	subdiv_build subdiv subdiv_bare_opensubdiv subdiv_fast_path_memory
fi
# Where the build tree puts the extension: the demo's addon folder unless it names another.
library_dir="$(sed -n 's/^SUBDIV_OUTPUT_DIR:[A-Z]*=//p' "$SUBDIV_BUILD/CMakeCache.txt" 2>/dev/null || true)"
library="${library_dir:-$SUBDIV_PROJECT/demo/addons/subdiv/bin}/libsubdiv.linux.template_debug.x86_64.so"
bare="${SUBDIV_BENCH_BARE:-$SUBDIV_BUILD/benchmarks/subdiv_bare_opensubdiv}"
memory="$SUBDIV_BUILD/benchmarks/subdiv_fast_path_memory"
out="$SUBDIV_PROJECT/build/bench"
cage="$out/torus-cage.txt"
mkdir -p "$out"
rm -f "$cage"

echo "Extension in the engine (build/bench/engine.log):"
status=0
subdiv_run "$SUBDIV_PROJECT/benchmarks/run-in-engine.sh" "$library" "$out/project" \
	--levels="$levels" --repeats="$repeats" --rings="${size%x*}" --segments="${size#*x}" --cage="$cage" >"$out/engine.log" 2>&1 || status=$?
grep -E '^(Extension|  level|FAIL|ERROR|SCRIPT ERROR)' "$out/engine.log" || true
if [ "$status" -ne 0 ] || [ ! -s "$cage" ]; then
	tail -n 20 "$out/engine.log"
	echo "The engine benchmark failed (exit status $status)." >&2
	exit 1
fi

: >"$out/crowds.log"
if [ "$crowd" -gt 0 ]; then
	echo "Crowds of $crowd nodes at level $crowd_level (build/bench/crowd-extension.log, crowd-engine.log):"
	for side in extension engine; do
		subdiv_run "$SUBDIV_PROJECT/benchmarks/run-in-engine.sh" "$library" "$out/project" --repeats="$repeats" \
			--rings="${size%x*}" --segments="${size#*x}" --crowd="$side" --crowd-size="$crowd" --crowd-level="$crowd_level" \
			>"$out/crowd-$side.log" 2>&1 || status=$?
		grep -E '^(  crowd|FAIL|ERROR|SCRIPT ERROR)' "$out/crowd-$side.log" || true
		if [ "$status" -ne 0 ]; then
			tail -n 20 "$out/crowd-$side.log"
			echo "The $side crowd failed (exit status $status)." >&2
			exit 1
		fi
		grep -E '^(BENCH|CROWD) ' "$out/crowd-$side.log" >>"$out/crowds.log"
	done
fi

echo "Bare OpenSubdiv (build/bench/bare.log):"
subdiv_run "$bare" --cage="$cage" --levels="$bare_levels" --repeats="$repeats" --threads="$threads" >"$out/bare.log" 2>&1 || status=$?
grep -v '^BENCH' "$out/bare.log"
if [ "$status" -ne 0 ]; then
	echo "The bare OpenSubdiv baseline failed (exit status $status)." >&2
	exit 1
fi

echo "Memory the extension keeps per surface for pose and weight updates (build/bench/memory.log):"
subdiv_run "$memory" --cage="$cage" --levels="$bare_levels" >"$out/memory.log" 2>&1 || status=$?
grep -v '^MEMORY' "$out/memory.log"
if [ "$status" -ne 0 ]; then
	echo "The memory report failed (exit status $status)." >&2
	exit 1
fi

echo
cat "$out/engine.log" "$out/crowds.log" "$out/bare.log" "$out/memory.log" | awk -v threads="$threads" -v levels="$levels" \
	-v crowd="$crowd" -v crowd_level="$crowd_level" '
	/^BENCH / {
		delete field
		for (i = 2; i <= NF; i++) {
			split($i, pair, "=")
			field[pair[1]] = pair[2]
		}
		key = field["side"] " " field["case"] " " field["level"]
		min[key] = field["min_ms"]
		median[key] = field["median_ms"]
		vertices[field["level"]] = field["vertices"]
	}
	/^(CROWD|MEMORY) / {
		delete field
		for (i = 2; i <= NF; i++) {
			split($i, pair, "=")
			field[pair[1]] = pair[2]
		}
		if ($1 == "CROWD") crowd_mb[field["side"]] = field["memory_mb"]
		else plan_bytes[field["level"]] = field["plan_bytes"]
	}
	# A crowd case against its baseline: min / the baseline min, times p_per.
	function crowd_row(side, name, label, base_key, base_label,    key, line) {
		key = side " " name " " crowd_level
		if (!(key in min)) return
		line = sprintf("  %-30s %10.3f %10.3f", label, min[key], median[key])
		if ((base_key in min) && min[base_key] > 0)
			line = line sprintf("   %6.2f x %s", min[key] / min[base_key], base_label)
		print line
	}
	function row(side, name, level, label,    key, i, line, base) {
		key = side " " name " " level
		if (!(key in min)) return
		line = sprintf("%5d  %-22s %10.3f %10.3f %9.1f ", level, label, min[key], median[key], min[key] * 1e6 / vertices[level])
		for (i = 1; i <= nbare; i++) {
			base = "bare " bare[i] " " level
			if (side == "extension" && (base in min) && min[base] > 0)
				line = line sprintf(" %10.1f", min[key] / min[base])
			else
				line = line sprintf(" %10s", "")
		}
		sub(/ +$/, "", line)
		print line
	}
	END {
		nbare = split("stencil_mt stencil_1t primvar refine refine_uv", bare, " ")
		n = split(levels, level_list, ",")
		printf "Torus of %d control quads; times in ms (min and median of the runs); ns per vertex of the last level;\n",
			vertices[level_list[1]] / 4 ^ level_list[1]
		printf "the last columns: extension min / bare min.\n"
		printf "%5s  %-22s %10s %10s %9s  %10s %10s %10s %10s %10s\n", "level", "case", "min", "median", "ns/vert",
			"/stencil" threads "t", "/stencil1t", "/primvar", "/refine", "/refine_uv"
		for (l = 1; l <= n; l++) {
			level = level_list[l]
			printf "%5d  %d refined vertices\n", level, vertices[level]
			row("extension", "build", level, "ext build (level set)")
			row("extension", "pose", level, "ext pose update")
			row("extension", "blend", level, "ext blend weight")
			row("bare", "stencil_mt", level, "bare stencils " threads " thr")
			row("bare", "stencil_1t", level, "bare stencils 1 thr")
			row("bare", "primvar", level, "bare primvar, kept")
			row("bare", "refine", level, "bare refine")
			row("bare", "refine_uv", level, "bare refine + UVs")
		}
		if (crowd > 0) {
			level = crowd_level
			stencils = "bare stencil_mt " level
			printf "\nCrowd of %d nodes at level %d, one skeleton each; ms; a change is what it adds to the frame that carries it\n", crowd, level
			printf "(that frame minus the frame after it), the ratios are to the minimum of the baseline named:\n"
			crowd_row("extension", "crowd_in", "extension: bring in", "extension build " level, "one node'"'"'s full build")
			crowd_row("engine", "crowd_in", "engine: bring in", "extension build " level, "one node'"'"'s full build")
			crowd_row("extension", "crowd_pose", "extension: pose all", stencils, "bare stencils " threads " thr")
			crowd_row("engine", "crowd_pose", "engine: pose all", stencils, "bare stencils " threads " thr")
			crowd_row("extension", "crowd_blend", "extension: a weight per node", stencils, "bare stencils " threads " thr")
			crowd_row("engine", "crowd_blend", "engine: a weight per node", stencils, "bare stencils " threads " thr")
			if (("extension" in crowd_mb) && ("engine" in crowd_mb))
				printf "  memory added: extension %.1f MB, engine %.1f MB (%.2f x)\n", crowd_mb["extension"], crowd_mb["engine"],
					(crowd_mb["engine"] > 0 ? crowd_mb["extension"] / crowd_mb["engine"] : 0)
			if (level in plan_bytes)
				printf "  shared refinement plan: %.1f bytes per refined vertex\n", plan_bytes[level] / vertices[level]
		}
	}'
