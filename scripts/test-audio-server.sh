# Sourced by the scripts: starts a private PulseAudio server with a null sink named "probe"
# (its monitor records what was played) and points PULSE_SERVER at it. Stopped on exit by its
# pid: the server refuses "pactl exit" (--disallow-exit keeps clients from ending it).
# Run as a program, "start DIR" and "stop DIR" start a server in DIR/pulse that outlives the
# call and stop the one started so: CTest's fixture for the playback tests.
test_audio_server_env() {
    local dir="$1/pulse"
    mkdir -p "$dir"
    export PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir"
    export PULSE_SERVER="unix:$dir/pa.sock"
}

# Starts the server unless one answers at DIR/pulse already; its pid is in test_audio_server_pid.
# Fails when none answers.
launch_test_audio_server() {
    test_audio_server_env "$1"
    local dir="$1/pulse"
    test_audio_server_pid=
    if pactl info > /dev/null 2>&1; then
        return 0
    fi
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/pa.sock" \
        --load="module-null-sink sink_name=probe rate=44100" \
        --load=module-always-sink < /dev/null > "$dir/pulseaudio.log" 2>&1 &
    test_audio_server_pid=$!
    for _ in $(seq 50); do
        pactl info > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    kill "$test_audio_server_pid" 2> /dev/null || true
    test_audio_server_pid=
    echo "error: the test sound server did not start; see $dir/pulseaudio.log" >&2
    return 1
}

start_test_audio_server() {
    launch_test_audio_server "$1"
    if [ -n "$test_audio_server_pid" ]; then
        # shellcheck disable=SC2064 # the pid is fixed now
        trap "kill $test_audio_server_pid 2> /dev/null || true" EXIT
    fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    case "${1:-}" in
    start)
        launch_test_audio_server "$2"
        if [ -n "$test_audio_server_pid" ]; then
            echo "$test_audio_server_pid" > "$2/pulse/fixture.pid"
        fi
        ;;
    stop)
        pidfile="$2/pulse/fixture.pid"
        if [ -f "$pidfile" ]; then
            kill "$(cat "$pidfile")" 2> /dev/null || true
            rm -f "$pidfile"
        fi
        ;;
    *)
        echo "usage: $0 start|stop BUILD_DIR" >&2
        exit 2
        ;;
    esac
fi
