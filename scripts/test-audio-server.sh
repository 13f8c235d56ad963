# Sourced by the scripts: starts a private PulseAudio server with a null sink named "probe"
# (its monitor records what was played) and points PULSE_SERVER at it. Stopped on exit by its
# pid: the server refuses "pactl exit" (--disallow-exit keeps clients from ending it).
start_test_audio_server() {
    local dir="$1/pulse"
    mkdir -p "$dir"
    export PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir"
    export PULSE_SERVER="unix:$dir/pa.sock"
    if pactl info > /dev/null 2>&1; then
        return 0
    fi
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/pa.sock" \
        --load="module-null-sink sink_name=probe rate=44100" \
        --load=module-always-sink > "$dir/pulseaudio.log" 2>&1 &
    test_audio_server_pid=$!
    for _ in $(seq 50); do
        pactl info > /dev/null 2>&1 && break
        sleep 0.1
    done
    if pactl info > /dev/null 2>&1; then
        # shellcheck disable=SC2064 # the pid is fixed now
        trap "kill $test_audio_server_pid 2> /dev/null || true" EXIT
    else
        kill "$test_audio_server_pid" 2> /dev/null || true
        echo "warning: no test sound server; playback tests will skip" >&2
    fi
}
