# Sourced by the project's scripts: the engine and toolchain they run in.
#
# By default that is a Debian unstable root (Godot 4.6 is packaged there),
# made once with debootstrap at $SUBDIV_ENGINE_ROOT and entered with bwrap, so
# that nothing stays mounted after a run, a failure or an interrupt. A user with
# their own Godot 4.3+ and toolchain sets GODOT (and GODOT_CPP_PATH) instead,
# and commands run on the machine itself.

SUBDIV_PROJECT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SUBDIV_ENGINE_ROOT="${SUBDIV_ENGINE_ROOT:-/var/cache/subdiv/engine-root}"
# debootstrap's own default mirror unless one is named.
SUBDIV_DEBIAN_MIRROR="${SUBDIV_DEBIAN_MIRROR:-}"

# What the build, the tests, the demo, the benchmarks and the package need
# inside the root. OpenSubdiv is built from source: libosd-dev is for builds
# with -DSUBDIV_SYSTEM_OPENSUBDIV=ON only, and the package test hides it.
SUBDIV_ROOT_PACKAGES=(godot g++ make cmake ninja-build python3 git ca-certificates
	libgtest-dev libbenchmark-dev clang-format xvfb xauth libgl1-mesa-dri g++-mingw-w64-x86-64-posix wine)

_subdiv_host_packages() {
	local missing=() package
	for package in "$@"; do
		dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
	done
	[ ${#missing[@]} -eq 0 ] && return
	apt-get update
	DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Runs a command inside the root with the project (and godot-cpp and
# OpenSubdiv's sources, wherever they are) at their own paths. /tmp is private
# to the run.
_subdiv_bwrap() {
	local binds=(--bind "$SUBDIV_PROJECT" "$SUBDIV_PROJECT") dependency
	for dependency in "${GODOT_CPP_PATH:-$SUBDIV_PROJECT/../shared/godot-cpp}" \
		"${OPENSUBDIV_SOURCE_DIR:-$SUBDIV_PROJECT/../shared/opensubdiv}"; do
		[ -d "$dependency" ] || continue
		dependency="$(cd "$dependency" && pwd)"
		case "$dependency" in "$SUBDIV_PROJECT"/*) ;; *) binds+=(--ro-bind "$dependency" "$dependency") ;; esac
	done
	binds+=("${SUBDIV_BWRAP_EXTRA[@]}")
	bwrap --bind "$SUBDIV_ENGINE_ROOT" / --proc /proc --dev /dev --perms 1777 --tmpfs /tmp \
		--ro-bind /etc/resolv.conf /etc/resolv.conf "${binds[@]}" --die-with-parent \
		--setenv PATH /usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin --setenv HOME /root \
		--chdir "$PWD" "$@"
}

_subdiv_root_apt() {
	_subdiv_bwrap /usr/bin/env DEBIAN_FRONTEND=noninteractive apt-get -o Acquire::Check-Valid-Until=false "$@"
}

# Makes the root on first use, completes its packages when the list grew, and
# returns at once when everything is there. Several checkouts may share one
# root: the set-up is serialised by a lock, and the marker lists every package
# installed so far, so checkouts with different lists do not reinstall in turn.
subdiv_setup() {
	[ -n "${GODOT:-}" ] && return
	if [ "$(id -u)" -ne 0 ]; then
		echo "The engine root is made and entered as root: run this with sudo, or set GODOT (and GODOT_CPP_PATH) to your own engine." >&2
		exit 1
	fi
	_subdiv_host_packages debootstrap bubblewrap
	mkdir -p "$(dirname "$SUBDIV_ENGINE_ROOT")"
	(
		flock 9
		_subdiv_setup_locked
	) 9>"$SUBDIV_ENGINE_ROOT.lock"
}

_subdiv_setup_locked() {
	local marker="$SUBDIV_ENGINE_ROOT/.subdiv-packages"
	if [ ! -f "$marker" ]; then
		local partial="$SUBDIV_ENGINE_ROOT.partial"
		echo "Making the engine root at $SUBDIV_ENGINE_ROOT (Debian unstable, once)."
		rm -rf "$partial"
		# shellcheck disable=SC2086 # an unset mirror is no argument at all
		debootstrap --variant=minbase sid "$partial" $SUBDIV_DEBIAN_MIRROR >/dev/null
		rm -rf "$SUBDIV_ENGINE_ROOT"
		mv "$partial" "$SUBDIV_ENGINE_ROOT"
		touch "$marker"
	fi
	local installed missing=() package
	installed=" $(tr '\n' ' ' <"$marker") "
	for package in "${SUBDIV_ROOT_PACKAGES[@]}"; do
		[[ "$installed" == *" $package "* ]] || missing+=("$package")
	done
	[ ${#missing[@]} -eq 0 ] && return
	echo "Installing into the root: ${missing[*]}"
	_subdiv_root_apt update -q >/dev/null
	_subdiv_root_apt install -y -q --no-install-recommends "${missing[@]}" >/dev/null
	printf '%s\n' $installed "${missing[@]}" >"$marker"
}

# Extra bwrap arguments for every command run in the root (the package test
# hides files with them).
SUBDIV_BWRAP_EXTRA=()

# Runs a command where the engine and the toolchain are.
subdiv_run() {
	if [ -n "${GODOT:-}" ]; then
		"$@"
	else
		_subdiv_bwrap /usr/bin/env GODOT=godot "$@"
	fi
}

SUBDIV_BUILD="${SUBDIV_BUILD:-$SUBDIV_PROJECT/build/main}"

# The project's version (CMake's project version), which the package's name carries.
subdiv_version() {
	sed -n 's/^project(godot_subdiv VERSION \([0-9.]*\).*/\1/p' "$SUBDIV_PROJECT/CMakeLists.txt"
}

# Configures the development build tree (godot-cpp is built there once; the
# unit tests, the sanitized build and the benchmarks' programs too) and builds
# the given targets, or all of them.
subdiv_build() {
	local configure=(-S "$SUBDIV_PROJECT" -B "$SUBDIV_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
		-DSUBDIV_TESTS=ON -DSUBDIV_SANITIZERS=ON -DSUBDIV_BENCHMARKS=ON)
	[ -n "${GODOT_CPP_PATH:-}" ] && configure+=("-DGODOT_CPP_PATH=$GODOT_CPP_PATH")
	[ -n "${OPENSUBDIV_SOURCE_DIR:-}" ] && configure+=("-DOPENSUBDIV_SOURCE_DIR=$OPENSUBDIV_SOURCE_DIR")
	subdiv_run cmake "${configure[@]}" >/dev/null
	local targets=()
	[ $# -gt 0 ] && targets=(--target "$@")
	subdiv_run cmake --build "$SUBDIV_BUILD" "${targets[@]}"
}
