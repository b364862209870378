# Sourced where the engine runs: subdiv_start_xvfb starts a virtual display
# for the Compatibility renderer (Mesa's llvmpipe), exports DISPLAY and stops
# the server when the calling script exits.

subdiv_start_xvfb() {
	[ -n "${_subdiv_xvfb_pid:-}" ] && return
	local number
	for number in $(seq 90 150); do
		[ -e "/tmp/.X$number-lock" ] || break
	done
	Xvfb ":$number" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
	_subdiv_xvfb_pid=$!
	trap 'kill "$_subdiv_xvfb_pid" 2>/dev/null' EXIT
	export DISPLAY=":$number"
	local waited
	for waited in $(seq 50); do
		[ -e "/tmp/.X11-unix/X$number" ] && return
		sleep 0.1
	done
}
