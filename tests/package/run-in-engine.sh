#!/usr/bin/env bash
# The package test: checks the libraries of the addon zip (no OpenSubdiv and
# no C++ runtime among their dependencies, only system DLLs for Windows, the
# entry symbol alone exported), then unpacks the zip into fresh projects and
# runs them in the engine: tests/package/project with the debug library, the
# same with the release library in its place, and the demo. Prints one line
# per failure and closes with "N passed, N failed".
# Usage: run-in-engine.sh <addon zip>
# Runs where the engine is (inside the engine root, or with GODOT set).
set -uo pipefail
project="$(cd "$(dirname "$0")/../.." && pwd)"
zip="$(realpath "$1")"
godot="${GODOT:-godot}"
stage="${SUBDIV_PACKAGE_TEST_STAGE:-$project/build/package-test}"
rm -rf "$stage"
mkdir -p "$stage"
# The engine's user data (shader cache, user://) of its own, as in the suite.
engine_env=(XDG_DATA_HOME="$stage/.xdg/data" XDG_CACHE_HOME="$stage/.xdg/cache" XDG_CONFIG_HOME="$stage/.xdg/config")

passed=0
failed=0
check() {
	if [ "$1" = ok ]; then
		passed=$((passed + 1))
	else
		failed=$((failed + 1))
		echo "FAIL package: $2"
	fi
}
outcome() { [ -z "$1" ] && echo ok || echo failed; }

unpack() {
	mkdir -p "$1"
	python3 -m zipfile -e "$zip" "$1"
}

unpack "$stage/zip"
bin="$stage/zip/addons/subdiv/bin"
check "$([ -f "$stage/zip/addons/subdiv/subdiv.gdextension" ] && [ -f "$stage/zip/addons/subdiv/THIRDPARTY" ] \
	&& [ -f "$stage/zip/addons/subdiv/LICENSE" ] && echo ok)" "the zip holds addons/subdiv/ with its .gdextension, LICENSE and THIRDPARTY"

linux_allowed='^(libc|libm|libdl|libpthread|librt|ld-linux-x86-64)\.so'
for library in "$bin"/*.so; do
	name="$(basename "$library")"
	unexpected="$(readelf -d "$library" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | grep -vE "$linux_allowed")"
	check "$(outcome "$unexpected")" "$name needs only the C library, not: $(echo $unexpected)"
	exported="$(nm -D --defined-only "$library" | awk '{print $3}' | sort -u | tr '\n' ' ')"
	check "$([ "$exported" = "gdextension_init " ] && echo ok)" "$name exports gdextension_init alone, not: $exported"
	echo "$name needs glibc $(objdump -T "$library" | grep -oE 'GLIBC_[0-9.]+' | sed 's/GLIBC_//' | sort -uV | tail -n 1) or newer"
done

pe_objdump="$(command -v x86_64-w64-mingw32-objdump || command -v objdump)"
windows_allowed='^(KERNEL32|USER32|ADVAPI32|SHELL32|OLE32|WS2_32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for library in "$bin"/*.dll; do
	[ -f "$library" ] || continue
	name="$(basename "$library")"
	headers="$("$pe_objdump" -p "$library")"
	unexpected="$(echo "$headers" | sed -n 's/^\s*DLL Name: //p' | grep -viE "$windows_allowed")"
	check "$(outcome "$unexpected")" "$name imports only Windows system DLLs, not: $(echo $unexpected)"
	exported="$(echo "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' \
		| grep -E '^\s+\[ *[0-9]+\]' | awk '{print $NF}' | sort -u | tr '\n' ' ')"
	check "$([ "$exported" = "gdextension_init " ] && echo ok)" "$name exports gdextension_init alone, not: $exported"
done

# Anything the engine reports as an error, apart from what Mesa's software
# renderer says of V-Sync.
engine_errors() { grep -E '^(ERROR|SCRIPT ERROR):' "$1" | grep -v 'Could not set V-Sync' | head -n 5; }

# A fresh project with the zip unpacked into it, run with the library of one template.
run_project() {
	local template="$1" dir="$stage/project-$1" log="$stage/project-$1.log"
	cp -r "$project/tests/package/project" "$dir"
	unpack "$dir"
	# The engine at hand is an editor build, which loads the debug entry.
	sed -i "s|^\(linux\.debug\.x86_64 = \"bin/libsubdiv\.linux\)\.template_debug\.|\1.$template.|" \
		"$dir/addons/subdiv/subdiv.gdextension"
	if ! "$project/scripts/import-project.sh" "$dir" "${engine_env[@]}" >"$log" 2>&1; then
		check failed "the fresh project with the $template library does not import (log: $log)"
		return
	fi
	env "${engine_env[@]}" timeout 300 "$godot" --headless --path "$dir" --script res://check_package.gd >"$log" 2>&1
	local status=$? tally
	grep '^FAIL ' "$log"
	tally="$(grep -oE '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)"
	check "$([ "$status" -eq 0 ] && [ -n "$tally" ] && echo ok)" \
		"the fresh project with the $template library runs its checks (exit status $status, ${tally:-no tally}; log: $log)"
	local errors
	errors="$(engine_errors "$log")"
	check "$(outcome "$errors")" "the fresh project with the $template library reports errors: $errors"
}
run_project template_debug
run_project template_release

# The demo, with the unpacked addon in place of its own.
demo="$stage/demo"
cp -r "$project/demo" "$demo"
rm -rf "$demo/addons/subdiv" "$demo/.godot" "$demo/run.sh"
unpack "$demo"
log="$stage/demo.log"
if "$project/scripts/import-project.sh" "$demo" "${engine_env[@]}" >"$log" 2>&1; then
	source "$project/scripts/xvfb.sh"
	subdiv_start_xvfb
	env "${engine_env[@]}" timeout 300 "$godot" --rendering-driver opengl3 --audio-driver Dummy --path "$demo" \
		-- "--capture=$stage/demo-captures" >"$log" 2>&1
	status=$?
	check "$([ "$status" -eq 0 ] && [ -f "$stage/demo-captures/level-3.png" ] && echo ok)" \
		"the demo runs from the package and captures its levels (exit status $status; log: $log)"
	errors="$(engine_errors "$log")"
	check "$(outcome "$errors")" "the demo reports errors: $errors"
else
	check failed "the demo with the unpacked addon does not import (log: $log)"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
