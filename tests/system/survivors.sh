# System tests of the stops that do not take, sourced by tests.sh after
# initd.sh (it uses ENVD and the rkenvd helpers there): an init script
# whose stop fails and a daemon that ignores SIGTERM, with nothing to force
# it.  The stop and the restart must say they failed, and the restart must
# start nothing beside the daemon that is still there.  A FIFO at the PID
# file never hangs a stop.

# rkenvd's init script without escalation: its stop refuses.
write_refusing_initd() {  # write_refusing_initd <daemon arguments...>
    cat >/etc/init.d/rkenvd <<SCRIPT
#!/bin/bash
case "\$1" in
    start) exec -a rkenvd "$ENVD" --env-file="$S/rkenvd.env" $* ;;
    stop) echo "rkenvd refuses to stop"; exit 1 ;;
    *) exit 3 ;;
esac
SCRIPT
    chmod 755 /etc/init.d/rkenvd
}

survivor_tests() {
    local survivor
    envd_stop
    write_refusing_initd --pidfile="$RUN_DIR/rkenvd.pid" --ignore-term
    rk rekindle_base rkenvd
    for _ in $(seq 50); do [ -s "$RUN_DIR/rkenvd.pid" ] && break; sleep 0.1; done
    survivor=$(envd_pid)
    check "a daemon that ignores SIGTERM behind a stop that fails: started" all 'rc_is 0' '[ -n "$survivor" ]'

    rk rekindle_base rkenvd --stop --verbose
    check "its stop at verbose level 1: 255 and StopFailed, never \"stopped successfully\", the daemon still there" \
        all 'rc_is 255' 'out_has "Velmor::Exception::Services::StopFailed"' '! out_has "stopped successfully"' \
            'alive "$survivor"'

    rk rekindle_base rkenvd --verbose
    check "its restart: 255, nothing started beside the survivor" \
        all 'rc_is 255' '! out_has "restarted successfully"' 'alive "$survivor"' '[ "$(envd_pids | wc -l)" = 1 ]'
    envd_stop

    # No PID file written, a FIFO in its place: the stop reads around it.
    write_refusing_initd
    rk rekindle_base rkenvd
    for _ in $(seq 50); do [ -n "$(envd_pid)" ] && break; sleep 0.1; done
    survivor=$(envd_pid)
    mkfifo -m 600 "$RUN_DIR/rkenvd.pid"
    rk $LIMIT rekindle_base rkenvd --stop --verbose
    check "a FIFO at the PID file: the stop does not hang, and reports the daemon that still runs" \
        all '[ -n "$survivor" ]' 'rc_is 255' 'out_has "StopFailed"'
    rm -f "$RUN_DIR/rkenvd.pid"
    envd_stop
    rm -f /etc/init.d/rkenvd
}
survivor_tests
