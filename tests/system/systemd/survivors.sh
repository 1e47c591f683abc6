# Systemd system tests of the stops that do not take and of the word that
# leaves systemd out of the status check, sourced by inside.sh (it uses its
# helpers).

# The processes of rktest_survivor.service: its main shell alone carries
# the marker.
survivor_pids() { pgrep -f rktest_survivor_marker; }
survivor_sweep() {
    local p
    for p in $(survivor_pids); do kill -KILL "$p" 2>/dev/null; done
    for _ in $(seq 50); do [ -z "$(survivor_pids)" ] && break; sleep 0.1; done
    systemctl reset-failed rktest_survivor.service 2>/dev/null
}

systemd_survivor_tests() {
    local survivor
    : >"$MONITOR_DIR/rktest_survivor"
    survivor_sweep
    systemctl start rktest_survivor.service
    survivor=$(main_pid rktest_survivor.service)
    rk rekindle_base rktest_survivor --stop --verbose
    check "a unit gone inactive while its main process lives: the stop fails with 255 and StopFailed" \
        all 'rc_is 255' 'out_has "Velmor::Exception::Services::StopFailed"' '! out_has "stopped successfully"' \
            '[ "$survivor" != 0 ]' 'kill -0 "$survivor"'
    # A later run sees the unit stopped, its old main process still there.
    rk rekindle_base rktest_survivor --verbose
    check "a later restart of that unit fails and starts no second copy beside the survivor" \
        all 'rc_is 255' 'out_has "StartFailed"' 'kill -0 "$survivor"' '[ "$(survivor_pids | wc -l)" = 1 ]'

    survivor_sweep
    systemctl start rktest_survivor.service
    survivor=$(main_pid rktest_survivor.service)
    rk rekindle_base rktest_survivor --verbose
    check "its restart fails and starts no second copy beside the survivor" \
        all 'rc_is 255' '! out_has "restarted successfully"' 'kill -0 "$survivor"' \
            '[ "$(survivor_pids | wc -l)" = 1 ]'
    survivor_sweep
}

# Run by systemd (parent PID 1) the command takes the init-script back-end,
# whose status check asks systemd for the main PID unless told not to.
ignore_systemd_tests() {
    local run=(systemd-run --quiet --wait --pipe --collect "$BIN/rekindle_base" rktest_fork --status)
    systemctl start rktest_fork.service
    rk "${run[@]}"
    check "run by systemd: the status of a running unit comes from systemd" \
        all 'rc_is 0' 'out_has "(systemd check)"'
    rk "${run[@]}" --ignore-systemd
    check "the same with --ignore-systemd: systemd is not asked (the unit's shell has no name of its own)" \
        all '! rc_is 0' '! out_has "(systemd check)"'
    systemctl stop rktest_fork.service
}

systemd_survivor_tests
ignore_systemd_tests
