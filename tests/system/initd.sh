# System tests of the init-script side, sourced by tests.sh: the test daemon
# rkenvd (tests/fixtures/rk_envd) and the real Debian daemons nginx,
# memcached, exim4 and named, driven through their /etc/init.d scripts by
# the installed command, without systemd, in the private mount and network
# namespaces of tests/system/run.  Liveness checks treat a zombie as dead:
# orphans here wait a second or two for the sandbox's init to reap them.

ENVD=$BUILD/tests/fixtures/rk_envd
STARTUP_LOGS=$VAR_DIR/startup_logs
SUSPEND_DIR=$VAR_DIR/vigild/suspend

# The init script of rkenvd: start runs the daemon with the arguments in
# $S/rkenvd.args; stop ends it through start-stop-daemon (TERM, then KILL
# after one second) and says so; reload says so; status from the PID file.
cat >/etc/init.d/rkenvd <<SCRIPT
#!/bin/bash
pidfile=$RUN_DIR/rkenvd.pid
case "\$1" in
    start) exec -a rkenvd "$ENVD" --env-file="$S/rkenvd.env" --say="rkenvd starting" \$(cat "$S/rkenvd.args" 2>/dev/null) ;;
    stop)
        echo "rkenvd stopping"
        pid=\$(pgrep -f -- "--env-file=$S/rkenvd.env")
        [ -n "\$pid" ] && kill -TERM \$pid
        for _ in \$(seq 10); do pgrep -f -- "--env-file=$S/rkenvd.env" >/dev/null || { rm -f "\$pidfile"; exit 0; }; sleep 0.1; done
        pkill -KILL -f -- "--env-file=$S/rkenvd.env"; rm -f "\$pidfile"; exit 0 ;;
    reload) echo "rkenvd reloading" ;;
    *) exit 3 ;;
esac
SCRIPT
chmod 755 /etc/init.d/rkenvd
# The test's own daemon only: its command line names this run's scratch directory.
envd_pids() { for p in $(pgrep -f -- "--env-file=$S/rkenvd.env"); do alive "$p" && echo "$p"; done; }
envd_pid() { envd_pids | head -1; }
envd_stop() {
    local p
    for p in $(envd_pids); do kill -KILL "$p"; done
    for _ in $(seq 30); do [ -z "$(envd_pids)" ] && break; sleep 0.1; done
    rm -f "$RUN_DIR/rkenvd.pid" "$S/rkenvd.env"
}
env_has() { grep -qx -- "$1" "$S/rkenvd.env"; }
env_lacks() { ! grep -q -- "^$1=" "$S/rkenvd.env"; }
# Every directory of the daemon's PATH exists.
path_dirs_exist() {
    local p d
    p=$(sed -n 's/^PATH=//p' "$S/rkenvd.env")
    [ -n "$p" ] || return 1
    for d in ${p//:/ }; do [ -d "$d" ] || return 1; done
}

# ---- start, environment, start-up log, stop, suspension -----------------------

envd_stop
echo "--pidfile=$RUN_DIR/rkenvd.pid" >"$S/rkenvd.args"
mkdir -p "$STARTUP_LOGS"
echo "stale output of an earlier start" >"$STARTUP_LOGS/rkenvd.log"
TMP=/tmp TEMP=/tmp TMPDIR=/tmp LD_PRELOAD= rk rekindle_base rkenvd
for _ in $(seq 50); do [ -s "$S/rkenvd.env" ] && break; sleep 0.1; done
check "init script: start of a stopped service, exit 0" all 'rc_is 0' '[ -n "$(envd_pid)" ]'
check "the daemon's environment: REKINDLE, HOME, USER, TZ set; no TMP, TEMP, TMPDIR or LD_PRELOAD; PATH of existing directories" \
    all 'env_has REKINDLE=1' 'env_has HOME=/root' 'env_has USER=root' 'grep -q "^TZ=." "$S/rkenvd.env"' \
    'env_lacks TMP' 'env_lacks TEMP' 'env_lacks TMPDIR' 'env_lacks LD_PRELOAD' 'path_dirs_exist'
check "the daemon's working directory is / and it has only descriptors 0-2" \
    all 'env_has cwd=/' 'env_has "fds=0 1 2 "'
check "the start-up log is wiped on start and holds the start's output" \
    all 'grep -qx "rkenvd starting" "$STARTUP_LOGS/rkenvd.log"' '! grep -q stale "$STARTUP_LOGS/rkenvd.log"'

before=$(date +%s)
rk rekindle_base rkenvd --stop
after=$(date +%s)
expiry=$(cat "$SUSPEND_DIR/rkenvd" 2>/dev/null)
check "init script: stop, exit 0, the daemon is gone" all 'rc_is 0' '[ -z "$(envd_pid)" ]'
check "the stop appends to the start-up log" \
    all 'grep -qx "rkenvd starting" "$STARTUP_LOGS/rkenvd.log"' 'grep -qx "rkenvd stopping" "$STARTUP_LOGS/rkenvd.log"'
check "the stop suspends the monitor for the service: its expiry second, mode 0600, no temporary file left" \
    all '[ -n "$expiry" ]' '[ "$expiry" -ge $((before + 600)) ]' '[ "$expiry" -le $((after + 600)) ]' \
    '[ "$(stat -c %a "$SUSPEND_DIR/rkenvd")" = 600 ]' '[ "$(stat -c %a "$SUSPEND_DIR")" = 700 ]' \
    '[ -z "$(ls -A "$SUSPEND_DIR" | grep "^\.")" ]'

rk rekindle_base rkenvd --verbose
check "a verbose start shows the start-up log" all 'rc_is 0' 'out_has "Startup Log"' 'out_has "rkenvd starting"'
rk rekindle_base rkenvd --reload --verbose
check "a reload runs the script's reload into the start-up log" \
    all 'rc_is 0' 'grep -qx "rkenvd reloading" "$STARTUP_LOGS/rkenvd.log"'
envd_stop

# A daemon that comes up late: the start waits for its PID file.
echo "--pidfile=$RUN_DIR/rkenvd.pid --delay=3" >"$S/rkenvd.args"
t0=$(date +%s)
rk rekindle_base rkenvd
t1=$(date +%s)
check "a daemon that comes up after 3 seconds: the start waits for it and succeeds" \
    all 'rc_is 0' '[ $((t1 - t0)) -ge 2 ]' 'service_up rkenvd'
envd_stop

# A daemon that never writes its PID file: the process check finds it.
echo "" >"$S/rkenvd.args"
rk rekindle_base rkenvd
rk rekindle_base rkenvd --status
check "a daemon that never writes its PID file: found by the process check" \
    all 'rc_is 0' 'out_has "rkenvd"' '[ ! -e "$RUN_DIR/rkenvd.pid" ]'
envd_stop

# A daemon that ignores SIGTERM: the script's escalation ends it, the stop
# reports it gone.
echo "--pidfile=$RUN_DIR/rkenvd.pid --ignore-term" >"$S/rkenvd.args"
rk rekindle_base rkenvd
stubborn=$(envd_pid)
rk rekindle_base rkenvd --stop
check "a daemon that ignores SIGTERM: stopped, exit 0" all 'rc_is 0' '[ -n "$stubborn" ]' '! alive "$stubborn"'
envd_stop

# A PID file naming the command's own parent (this shell) is never signalled.
echo "$$" >"$RUN_DIR/rkenvd.pid"
echo "" >"$S/rkenvd.args"
rk rekindle_base rkenvd --stop
check "a PID file naming the command's parent: not signalled" all 'alive $$'
rm -f /etc/init.d/rkenvd "$S/rkenvd.args" "$RUN_DIR/rkenvd.pid"

# ---- the real Debian daemons ------------------------------------------------------

# debian_daemon <command name> <init script> <PID file> <reload: yes|no>
debian_daemon() {
    local cmd=$1 script=$2 pidfile=$3 reload=$4 first second
    if [ ! -x "/etc/init.d/$script" ]; then
        skip "$cmd: /etc/init.d/$script is not installed"
        return
    fi
    "/etc/init.d/$script" stop >/dev/null 2>&1 </dev/null
    rk $cmd --stop
    rk $cmd
    first=$(cat "$pidfile" 2>/dev/null)
    check "$cmd: start of the stopped service through /etc/init.d/$script" all 'rc_is 0' 'alive "$first"'
    rk $cmd --status
    check "$cmd: status names the running main process" all 'rc_is 0' 'out_has "$first"'
    rk $cmd --check
    check "$cmd: check of the running service" all 'rc_is 0'
    rk $cmd --verbose
    second=$(cat "$pidfile" 2>/dev/null)
    check "$cmd: restart of the running service at verbose level 1: a new main process, the start-up log shown" \
        all 'rc_is 0' 'alive "$second"' '[ "$second" != "$first" ]' '! alive "$first"' 'out_has "Startup Log"'
    if [ "$reload" = yes ]; then
        rk $cmd --reload --verbose
        check "$cmd: reload, the same main process" all 'rc_is 0' '[ "$(cat "$pidfile" 2>/dev/null)" = "$second" ]' \
            'alive "$second"'
    fi
    rk $cmd --stop --verbose
    check "$cmd: stop, the main process gone" all 'rc_is 0' '! alive "$second"'
    rk $cmd --status
    # (Another PID namespace's daemon of the same name may answer the
    # process check: only the stopped process must not.)
    check "$cmd: status of the stopped service: not the stopped process" all 'rc_nonzero || ! out_has "$second"'
}

debian_daemon "rekindle_base nginx" nginx /run/nginx.pid yes
debian_daemon "rekindle_base memcached" memcached /var/run/memcached.pid no
debian_daemon rekindle_exim exim4 /run/exim4/exim.pid yes
debian_daemon rekindle_named named /run/named/named.pid yes
