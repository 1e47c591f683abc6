# System tests of the service actions, sourced by tests.sh: restart, start,
# stop, reload, status and check of the test daemons (tests/fixtures/
# rk_daemon) through their init scripts and the installed command; exit
# statuses and output at verbose levels 0, 1 and 2; port clearing that ends
# a stray process and spares the command's own ancestors; the graceful
# restart; the run lock after every path.  Everything runs in the private
# network namespace of tests/system/run.

DAEMON=$BUILD/tests/fixtures/rk_daemon
PORT=18461

# An init script for a test service: start runs the daemon detached with
# the given arguments plus those in $S/<service>.args (read at each start),
# stop ends the PID of the PID file when it runs the daemon, reload sends
# SIGHUP, status answers from the PID file.
write_initd() {  # write_initd <service> <daemon arguments...>
    local svc=$1
    shift
    cat >"/etc/init.d/$svc" <<SCRIPT
#!/bin/bash
# Init script of the system tests' service $svc.
pidfile=$RUN_DIR/$svc.pid
ours() { [ -f "\$pidfile" ] && [ "\$(readlink /proc/\$(cat "\$pidfile")/exe)" = "$DAEMON" ]; }
case "\$1" in
    start)
        extra=\$(cat "$S/$svc.args" 2>/dev/null)
        exec -a ${svc}_systemtest_daemon "$DAEMON" --daemonize --pidfile="\$pidfile" $* \$extra ;;
    stop)
        ours || exit 0
        pid=\$(cat "\$pidfile")
        kill -TERM "\$pid"
        for _ in \$(seq 50); do
            # A zombie waiting for its reaper has ended.
            state=\$(sed 's/.*) //' /proc/\$pid/stat 2>/dev/null | cut -d' ' -f1)
            [ -z "\$state" ] || [ "\$state" = Z ] && exit 0
            sleep 0.1
        done
        exit 1 ;;
    reload) ours && kill -HUP "\$(cat "\$pidfile")" ;;
    status) ours ;;
    *) exit 3 ;;
esac
SCRIPT
    chmod 755 "/etc/init.d/$svc"
}
pid_of() { cat "$RUN_DIR/$1.pid" 2>/dev/null; }
alive() { [ -n "$1" ] && [ -d "/proc/$1" ] && [ "$(cut -d' ' -f3 "/proc/$1/stat")" != Z ]; }
service_up() { alive "$(pid_of "$1")"; }
stop_service() {  # ends a test daemon without the command
    local pid
    pid=$(pid_of "$1")
    if alive "$pid"; then kill -TERM "$pid"; for _ in $(seq 50); do alive "$pid" || break; sleep 0.1; done; fi
    rm -f "$RUN_DIR/$1.pid"
}
lock_free() { flock -n "$LOCK_DIR/rekindle.$1.lock" true; }
# check_started <description> <test command...>: a check that needs a
# back-end able to start the test daemons (skipped until one can).
STARTS=0
check_started() {
    if [ "$STARTS" = 1 ]; then check "$@"; else skip "$1 (needs a back-end that starts the test daemons)"; fi
}

write_initd rkport --port=$PORT
write_initd rkhot --usr1=rewrite
write_initd rkdeaf --usr1=ignore

# ---- start, status, check, restart, stop ----------------------------------

stop_service rkport
rk stoprkport --verbose
check "stop of a stopped service: exit 0, says it is not running" \
    all 'rc_is 0' 'out_has "is not running"' 'lock_free rkport'

rk rekindle_rkport
service_up rkport && STARTS=1
check "restart of a stopped service at verbose level 0: started, exit 0, nothing on stdout" \
    all 'rc_is 0' 'service_up rkport' '[ -z "$OUT" ]' 'lock_free rkport'
first=$(pid_of rkport)

rk rekindle_rkport --status
check_started "status of the running service: exit 0, its status text" all 'rc_is 0' '[ -n "$OUT" ]'
rk rekindle_rkport --check
check_started "check of the running service: one line" all 'rc_is 0' 'out_has "passed its check"' '[ "$(wc -l <<<"$OUT")" = 1 ]'

rk rekindle_rkport --verbose
check_started "restart of the running service at verbose level 1: a new process, the success message" \
    all 'rc_is 0' 'service_up rkport' '[ "$(pid_of rkport)" != "$first" ]' 'out_has "restarted successfully"' \
    'lock_free rkport'

rk rekindle_rkport --debug
check_started "restart at verbose level 2: timed debug lines in the log, no progress output" \
    all 'rc_is 0' 'service_up rkport' '! out_has "restarted successfully"' '! out_has "…"' \
    'grep -qE "\[\+[0-9]+\.[0-9]{3}s\] .*rkport" "$LOG_DIR/error_log"'

# The daemon starts with the process state the command prepares: nice
# value 0 and file-creation mask 022, whatever the caller had.
rk sh -c 'umask 077; exec nice -n 7 rekindle_rkport'
daemon=$(pid_of rkport)
check_started "a started daemon gets nice value 0 and mask 022" \
    all 'rc_is 0' '[ "$(sed "s/.*) //" "/proc/$daemon/stat" | cut -d" " -f17)" = 0 ]' \
    'grep -q "^Umask:[[:space:]]*0022$" "/proc/$daemon/status"'

rk rekindle_rkport --reload --verbose
check_started "reload of the running service: reloaded, same process" \
    all 'rc_is 0' 'out_has "reloaded successfully"' '[ -s "$RUN_DIR/rkport.pid.reloads" ]'

pid=$(pid_of rkport)
rk stoprkport --verbose
check_started "stop of the running service at verbose level 1: gone, the success message" \
    all 'rc_is 0' '! alive "$pid"' 'out_has "stopped successfully"' 'lock_free rkport'

rk rekindle_rkport --status
check "status of the stopped service: not running, non-zero" all 'rc_nonzero' '! out_has "running"'
rk rekindle_rkport --check
check "check of the stopped service: nothing printed, non-zero" all 'rc_nonzero' '[ -z "$OUT" ]'

rk rekindle_rkport --reload --verbose
check "reload of the stopped service: exit 0, no reload claimed" \
    all 'rc_is 0' '! out_has "reloaded successfully"' 'out_has "nothing was reloaded"' '! service_up rkport'

# ---- ports, stray processes, ancestors ---------------------------------------

(exec -a rkport_systemtest_stray "$DAEMON" --port=$PORT) &
stray=$!
STARTED_PIDS+=("$stray")
sleep 0.2
rk rekindle_rkport --verbose
check_started "a stray process on the port: the first start fails, the stray is ended, the second start succeeds" \
    all 'rc_is 0' '! alive "$stray"' 'service_up rkport' 'out_has "started successfully"'
kill -TERM "$stray" 2>/dev/null
wait "$stray" 2>/dev/null
stop_service rkport

# The command's own parent holds the port: it is spared, so the start fails.
rk "$DAEMON" --port=$PORT --then rekindle_rkport --verbose
check_started "the command's own ancestor on the port is spared: the start fails with 255" \
    all 'rc_is 255' 'out_has "Velmor::Exception::Services::StartFailed"' '! service_up rkport' 'lock_free rkport'

# ---- the lock -------------------------------------------------------------------

stop_service rkport
echo "--delay=3" >"$S/rkport.args"
rekindle_rkport >"$S/slow.out" 2>&1 </dev/null &
slow=$!
STARTED_PIDS+=("$slow")
held=0
for _ in $(seq 100); do
    if [ -e "$LOCK_DIR/rekindle.rkport.lock" ] && ! lock_free rkport; then held=1; break; fi
    sleep 0.05
done
started=$(date +%s%N)
rk rekindle_rkport --status
waited_ms=$((($(date +%s%N) - started) / 1000000))
wait "$slow"
slow_rc=$?
RC=$slow_rc OUT=$(cat "$S/slow.out") ERR=
check_started "a second invocation for the same service waits for the first" \
    all '[ $held = 1 ]' 'rc_is 0' '[ $waited_ms -gt 1000 ]'
stop_service rkport

rekindle_rkport >"$S/slow.out" 2>&1 </dev/null &
slow=$!
STARTED_PIDS+=("$slow")
sleep 1
kill -TERM "$slow"
wait "$slow"
RC=$? OUT=$(cat "$S/slow.out") ERR=
check_started "SIGTERM in the middle of a restart: exit 143, the lock released" all 'rc_is 143' 'lock_free rkport'
rm -f "$S/rkport.args"
sleep 3
stop_service rkport

# ---- the graceful restart --------------------------------------------------------

stop_service rkhot
rk rekindle_rkhot
hot=$(pid_of rkhot)
# The daemon writes a new file and renames it into place: a new inode.
before=$(stat -c %i "$RUN_DIR/rkhot.pid" 2>/dev/null)
rk rekindle_rkhot --verbose
check_started "graceful restart: the same process restarted in place, its PID file rewritten" \
    all 'rc_is 0' '[ -n "$hot" ]' '[ "$(pid_of rkhot)" = "$hot" ]' 'alive "$hot"' \
    '[ "$(stat -c %i "$RUN_DIR/rkhot.pid")" != "$before" ]' 'out_has "restarted successfully"'
rk rekindle_rkhot --no-graceful-restart
check_started "the no-graceful word: stop and start, a new process" \
    all 'rc_is 0' 'service_up rkhot' '[ "$(pid_of rkhot)" != "$hot" ]'

# A stale PID file that names another process: the signal never goes there.
stop_service rkhot
(exec -a rkhot_systemtest_innocent sleep 600) &
innocent=$!
STARTED_PIDS+=("$innocent")
echo "$innocent" >"$RUN_DIR/rkhot.pid"
touch -d '-1 hour' "$RUN_DIR/rkhot.pid"
rk rekindle_rkhot --graceful
check "a recycled PID in a stale PID file is never sent SIGUSR1" all 'alive "$innocent"'
kill -TERM "$innocent" 2>/dev/null
stop_service rkhot

stop_service rkdeaf
rk rekindle_rkdeaf
deaf=$(pid_of rkdeaf)
rk rekindle_rkdeaf --verbose
check_started "a daemon that ignores SIGUSR1: the graceful restart gives up, stop and start follow" \
    all 'rc_is 0' 'service_up rkdeaf' '[ "$(pid_of rkdeaf)" != "$deaf" ]' 'out_has "restarted successfully"'
stop_service rkdeaf
rm -f /etc/init.d/rkport /etc/init.d/rkhot /etc/init.d/rkdeaf
