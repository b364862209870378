#!/usr/bin/env bash
# Exercises the real-extension build path (GODOT_CPP_PATH) without godot-cpp:
# the stand-in's headers and library are laid out as a godot-cpp checkout
# would be, the extension is built as the shared library the engine loads,
# and the entry point must be exported under its exact name.
# Usage: check-extension-build.sh <built libgodot_standin.a>
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
standin_library="$1"
checkout="$root/build/fake-godot-cpp"
rm -rf "$checkout" "$root/build/extension"
mkdir -p "$checkout/gen/include" "$checkout/gdextension" "$checkout/bin"
ln -s "$root/standin/include" "$checkout/include"
cp "$root/standin/include/gdextension_interface.h" "$checkout/gdextension/"
cp "$standin_library" "$checkout/bin/libgodot-cpp.linux.template_debug.x86_64.a"

cmake -S "$root" -B "$root/build/extension" -DGODOT_CPP_PATH="$checkout" -DSUBDIV_TEMPLATE=debug
cmake --build "$root/build/extension" -j "$(nproc)"
library="$(find "$root/demo/addons/subdiv/bin" -name 'libsubdiv.linux.template_debug.*.so' -newer "$checkout/bin" | head -n 1)"
[ -n "$library" ] || { echo "The extension library was not built." >&2; exit 1; }
nm -D --defined-only "$library" | grep -qw gdextension_init || { echo "$library does not export gdextension_init." >&2; exit 1; }
grep -q "libsubdiv.linux.template_debug.x86_64.so" "$root/demo/addons/subdiv/subdiv.gdextension" || { echo "subdiv.gdextension does not name the built library." >&2; exit 1; }
echo "Real-extension build path: $library exports gdextension_init."
