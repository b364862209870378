#!/usr/bin/env bash
# Builds the extension for Linux and Windows (x86_64), debug and release
# (template_debug, template_release), and makes the addon package
# build/package/subdiv-<version>.zip holding addons/subdiv/ as the Asset
# Library expects: the .gdextension listing those four libraries, bin/, the
# icons, quad_import.gd, LICENSE and THIRDPARTY (the notices of what the
# libraries contain).
#
# Usage: scripts/package.sh [linux|windows ...]   (both platforms by default)
# Each platform and template has its own build tree, build/package/<platform>-<template>.
set -euo pipefail
source "$(dirname "$0")/engine-env.sh"

platforms=("$@")
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows)
for platform in "${platforms[@]}"; do
	case "$platform" in linux | windows) ;; *) echo "Unknown platform $platform: linux or windows." >&2; exit 2 ;; esac
done

version="$(subdiv_version)"
out="$SUBDIV_PROJECT/build/package"
stage="$out/stage"
addon="$stage/addons/subdiv"
zip="$out/subdiv-$version.zip"

subdiv_setup
rm -rf "$stage" "$zip"
mkdir -p "$addon/bin"

for platform in "${platforms[@]}"; do
	for template in template_debug template_release; do
		tree="$out/$platform-$template"
		configure=(-S "$SUBDIV_PROJECT" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release
			"-DGODOTCPP_TARGET=$template" "-DSUBDIV_OUTPUT_DIR=$tree/addon")
		[ "$platform" = windows ] && configure+=("-DCMAKE_TOOLCHAIN_FILE=$SUBDIV_PROJECT/cmake/toolchains/mingw-w64-x86_64.cmake")
		[ -n "${GODOT_CPP_PATH:-}" ] && configure+=("-DGODOT_CPP_PATH=$GODOT_CPP_PATH")
		[ -n "${OPENSUBDIV_SOURCE_DIR:-}" ] && configure+=("-DOPENSUBDIV_SOURCE_DIR=$OPENSUBDIV_SOURCE_DIR")
		echo "== Building $platform $template"
		subdiv_run cmake "${configure[@]}" >/dev/null
		subdiv_run cmake --build "$tree" --target subdiv
		cp "$tree"/addon/libsubdiv.* "$addon/bin/"
	done
done

source_addon="$SUBDIV_PROJECT/demo/addons/subdiv"
cp -r "$source_addon/icons" "$addon/"
rm -f "$addon"/icons/*.import
cp "$source_addon/quad_import.gd" "$source_addon/quad_import.gd.uid" "$source_addon/subdiv.gdextension.uid" "$addon/"
# The .gdextension lists the libraries the package holds, and no others.
awk -v bin="$addon/bin" '
	/^\[/ { libraries = ($0 == "[libraries]") }
	libraries && /^[a-z0-9_.]+ *= *"bin\// {
		file = $0
		sub(/^[^"]*"bin\//, "", file)
		sub(/".*$/, "", file)
		if (system("test -f \"" bin "/" file "\"") != 0) next
	}
	{ print }' "$source_addon/subdiv.gdextension" >"$addon/subdiv.gdextension"
cp "$SUBDIV_PROJECT/LICENSE" "$addon/LICENSE"

tree="$out/${platforms[0]}-template_release"
opensubdiv="$(sed -n 's/^OPENSUBDIV_SOURCE_DIR:PATH=//p' "$tree/CMakeCache.txt")"
godot_cpp="$(sed -n 's/^GODOT_CPP_PATH:PATH=//p' "$tree/CMakeCache.txt")"
{
	echo "Third-party software in the libraries of this addon (bin/)"
	echo
	echo "- OpenSubdiv $(sed -n 's/^#define OPENSUBDIV_VERSION v//p' "$opensubdiv/opensubdiv/version.h" | tr _ .): Pixar's subdivision library, its sdc, vtr, far and bfr parts (Modified Apache 2.0 License)."
	echo "- godot-cpp: the C++ bindings for Godot's GDExtension interface (MIT License)."
	if [[ " ${platforms[*]} " == *" windows "* ]]; then
		echo "- In the Windows libraries, MinGW-w64's winpthreads (MIT License) and GCC's runtime libraries"
		echo "  (GPL 3 with the GCC Runtime Library Exception, which asks no notice of programs built with them)."
	fi
	echo
	echo "== OpenSubdiv: NOTICE.txt"
	echo
	cat "$opensubdiv/NOTICE.txt"
	echo
	echo "== OpenSubdiv: LICENSE.txt"
	echo
	cat "$opensubdiv/LICENSE.txt"
	echo
	echo "== godot-cpp: LICENSE.md"
	echo
	cat "$godot_cpp/LICENSE.md"
	if [[ " ${platforms[*]} " == *" windows "* ]]; then
		echo
		echo "== MinGW-w64 winpthreads"
		echo
		cat <<'NOTICE'
Copyright (c) 2011-2016 mingw-w64 project

Permission is hereby granted, free of charge, to any person obtaining a
copy of this software and associated documentation files (the "Software"),
to deal in the Software without restriction, including without limitation
the rights to use, copy, modify, merge, publish, distribute, sublicense,
and/or sell copies of the Software, and to permit persons to whom the
Software is furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING
FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER
DEALINGS IN THE SOFTWARE.
NOTICE
	fi
} >"$addon/THIRDPARTY"

(cd "$stage" && subdiv_run python3 -m zipfile -c "$zip" addons)
echo "Package: $zip"
