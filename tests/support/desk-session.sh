# Shared by the floors' session runners (tests/wayland, tests/kde, tests/gnome): sourced by each runner, and
# copied beside its session script, which sources it as well.

# The sanitizers' settings and the tests' own variables, into `passed`: the test user's session gets
# nothing else.
pass_variables() {
    passed=()
    local name
    for name in ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS LUMETRA_BINARY_DIR LUMETRA_SOURCE_DIR; do
        if [[ -n ${!name:-} ]]; then passed+=("$name=${!name}"); fi
    done
}

# The session's last step: ends the pids given and what the bus started by itself (the permission store,
# the portal's helpers), then lets go of the document portal's mount in the runtime folder.
end_session() {
    local started
    started=$(busctl --user list --no-legend 2>/dev/null | awk '$1 ~ /^:/ && $2 ~ /^[0-9]+$/ {print $2}' | sort -un)
    kill "$@" $started 2>/dev/null
    # A compositor stuck in a call of its own may not heed the signal: five seconds, then it is killed.
    local pid
    for _ in $(seq 50); do
        for pid in "$@" $started; do kill -0 "$pid" 2>/dev/null && break; done
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$@" $started 2>/dev/null
    wait 2>/dev/null
    fusermount3 -u "$XDG_RUNTIME_DIR/doc" >/dev/null 2>&1 || fusermount -u "$XDG_RUNTIME_DIR/doc" >/dev/null 2>&1
}
