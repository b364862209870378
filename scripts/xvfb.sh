# Sourced where the engine runs: subdiv_start_xvfb starts a virtual display
# for the Compatibility renderer (Mesa's llvmpipe), exports DISPLAY and stops
# the server when the calling script exits.

subdiv_start_xvfb() {
	[ -n "${_subdiv_xvfb_pid:-}" ] && return
	# Xvfb picks a free display itself: runs side by side may share the
	# abstract X sockets while each has a /tmp of its own.
	local display_file
	display_file="$(mktemp)"
	Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
	_subdiv_xvfb_pid=$!
	trap 'kill "$_subdiv_xvfb_pid" 2>/dev/null' EXIT
	local waited
	for waited in $(seq 100); do
		[ -s "$display_file" ] && break
		sleep 0.1
	done
	export DISPLAY=":$(head -n 1 "$display_file")"
	rm -f "$display_file"
}
