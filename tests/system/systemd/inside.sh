#!/bin/bash
# The systemd system tests, run by tests/system/systemd/run inside the
# container, where systemd is PID 1 and every write lands in a throw-away
# overlay.  Usage: inside.sh <builddir>.  The closing line is
# "N passed, N failed, N skipped"; the exit status is 0 when none failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$1
S=$(mktemp -d /tmp/rekindle-systemd.XXXXXX)

PASS=0 FAIL=0 SKIP=0
TOOK=0
ok() { PASS=$((PASS + 1)); echo "ok - $1 (${TOOK}s)"; }
not_ok() {
    FAIL=$((FAIL + 1))
    echo "not ok - $1"
    printf '#   exit %s\n#   stdout: %s\n#   stderr: %s\n' "$RC" "${OUT:0:800}" "${ERR:0:800}"
}
skip() { SKIP=$((SKIP + 1)); echo "skip - $1"; }
# check <description> <test command...>
check() {
    local what=$1
    shift
    if "$@"; then
        ok "$what"
    else
        not_ok "$what"
    fi
}
rk() {
    local start=$EPOCHREALTIME
    "$@" >"$S/out" 2>"$S/err" </dev/null
    RC=$?
    TOOK=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    OUT=$(cat "$S/out")
    ERR=$(cat "$S/err")
}
rc_is() { [ "$RC" = "$1" ]; }
out_has() { grep -qF -- "$1" <<<"$OUT"; }
all() { local c; for c in "$@"; do eval "$c" || return 1; done; }
active() { [ "$(systemctl is-active -- "$1" 2>/dev/null)" = active ]; }
inactive() { ! active "$1"; }
main_pid() { systemctl show --value --property MainPID -- "$1"; }
lock_free() { [ ! -e "$LOCK_DIR/rekindle.$1.lock" ] || flock -n "$LOCK_DIR/rekindle.$1.lock" true; }

# ---- set-up: the installed command, the test units, the daemons ------------

cmake --install "$BUILD" >"$S/install.log" 2>&1 || { cat "$S/install.log"; echo "1 failed: cmake --install"; exit 1; }
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
BIN=$(cache_value CMAKE_INSTALL_PREFIX)/bin
LOCK_DIR=$(cache_value VELMOR_RUN_DIR)
LOG_FILE=$(cache_value VELMOR_LOG_DIR)/error_log
export PATH="$BIN:$PATH"
# A service counts as installed when the service monitor has a file for it:
# every service these tests drive gets one.
MONITOR_DIR=$(cache_value VELMOR_ETC_DIR)/vigild/services
mkdir -p "$MONITOR_DIR"
for service in nginx memcached named bind9 exim exim4 rktest_fail rktest_fork rktest_short rktest_stopcmd; do
    : >"$MONITOR_DIR/$service"
done
for unit in "$here"/units/*.service; do
    sed "s|@BIN@|$BIN|g" "$unit" >"/etc/systemd/system/$(basename "$unit")"
done
# The tests start these daemons more often than systemd's default start limit
# (five starts in ten seconds) allows: lift it for them.
for unit in nginx memcached exim4 named; do
    mkdir -p "/etc/systemd/system/$unit.service.d"
    printf '[Unit]\nStartLimitIntervalSec=0\n' >"/etc/systemd/system/$unit.service.d/rktest-no-start-limit.conf"
done
systemctl daemon-reload
systemctl start nginx.service memcached.service exim4.service named.service
echo "# systemd tests: $BIN/rekindle_base under $(systemctl --version | head -1)"

# ---- the query parsers against this systemd -----------------------------------

RC=- OUT= ERR=
OUT=$("$BUILD/unit_tests" --gtest_filter='SystemdLive.*' --gtest_brief=1 2>&1)
RC=$?
check "the query parsers read this systemd's own output" rc_is 0

# A process under a daemon's name outside its unit: nothing may touch it.
(exec -a "nginx: master process /usr/sbin/nginx (rekindle canary)" sleep 600) &
CANARY=$!
(exec -a "/usr/sbin/exim4 -bd -q30m (rekindle canary)" sleep 600) &
CANARY2=$!

# ---- the actions on real Debian daemons, under the panel's names ---------------
# <panel name as the command is called> <unit> <lock name>
daemons=("rekindle_exim exim4.service exim"
         "rekindle_base nginx nginx.service nginx"
         "rekindle_base memcached memcached.service memcached"
         "rekindle_named named.service named")
for entry in "${daemons[@]}"; do
    read -r -a words <<<"$entry"
    lock=${words[-1]}
    unit=${words[-2]}
    cmd=("${words[@]:0:${#words[@]}-2}")
    what="${cmd[*]}"

    rk "${cmd[@]}" --status
    check "$what --status of the running $unit: exit 0 and its status text" \
        all 'rc_is 0' '[ -n "$OUT" ]' "lock_free $lock"
    rk "${cmd[@]}" --check
    check "$what --check of the running $unit: exit 0" all 'rc_is 0' "lock_free $lock"

    before=$(main_pid "$unit")
    rk "${cmd[@]}"
    check "$what (restart) at verbose level 0: $unit restarted, nothing on standard output" \
        all 'rc_is 0' "active $unit" '[ -z "$OUT" ]' "lock_free $lock"
    if [ "$before" != 0 ]; then
        check "$what (restart): a new main process" all "[ \"\$(main_pid $unit)\" != $before ]"
    fi

    rk "${cmd[@]}" --stop
    check "$what --stop: $unit stopped, exit 0" all 'rc_is 0' "inactive $unit" "lock_free $lock"
    rk "${cmd[@]}" --status
    check "$what --status of the stopped $unit: not reported as running" \
        all '! rc_is 0 || [ -z "$OUT" ]' "lock_free $lock"

    rk "${cmd[@]}" --verbose start
    check "$what --verbose start of the stopped $unit: started, the result reported" \
        all 'rc_is 0' "active $unit" '[ -n "$OUT" ]' "lock_free $lock"

    log_mark=$(wc -l <"$LOG_FILE" 2>/dev/null || echo 0)
    rk "${cmd[@]}" --debug --status
    check "$what --debug --status: debug lines with elapsed seconds in the log" \
        all 'rc_is 0' 'tail -n +$((log_mark + 1)) "$LOG_FILE" | grep -qE "\[\+[0-9]+\.[0-9]{3}s\]"'

    rk "${cmd[@]}" --reload
    case $unit in
        memcached.service) check "$what --reload: memcached has no reload; the service is still up" active "$unit" ;;
        *) check "$what --reload: exit 0, still running" all 'rc_is 0' "active $unit" "lock_free $lock" ;;
    esac
done
RC=- OUT= ERR=
check "no process outside the units was signalled" kill -0 "$CANARY" "$CANARY2"
kill -TERM "$CANARY" "$CANARY2"
wait "$CANARY" "$CANARY2" 2>/dev/null

# ---- the project's own test units -------------------------------------------------

systemctl start rktest_fork.service
before=$(main_pid rktest_fork.service)
rk rekindle_base rktest_fork
check "a forking test unit is restarted through systemd" \
    all 'rc_is 0' 'active rktest_fork.service' "[ \"\$(main_pid rktest_fork.service)\" != $before ]"
sleep 0.3
rk rekindle_base rktest_fork --reload
check "its reload: exit 0, still running" all 'rc_is 0' 'active rktest_fork.service'
rk rekindle_base rktest_fork --stop
check "its stop" all 'rc_is 0' 'inactive rktest_fork.service' 'lock_free rktest_fork'

rk rekindle_base rktest_fail --verbose
check "a unit whose start fails, at verbose level 1: exit 255 and the service failure reported" \
    all 'rc_is 255' 'out_has "exception of type Velmor::Exception::Services::"' '! out_has "successfully"' \
    'lock_free rktest_fail'
rk rekindle_base rktest_fail
check "the same at verbose level 0: a failure, not reported as success" all '! rc_is 0' '[ -z "$OUT" ]'

rk rekindle_base rktest_no_such_unit --status
check "a unit that does not exist: refused as an unknown service" all '! rc_is 0' 'grep -q "not known" <<<"$ERR"'

# ---- the stop short cut: systemd stops a unit whose main process TERM killed ----

systemctl start rktest_short.service
sleep 0.2
RC=- OUT= ERR=
kill -TERM "$(main_pid rktest_short.service)"
for _ in $(seq 1 100); do
    case $(systemctl is-active -- rktest_short.service) in inactive | failed) break ;; esac
    sleep 0.05
done
ERR=$(cat /run/rktest_short.err 2>/dev/null)
stop_status=$(systemctl show --property ExecStop -- rktest_short.service)
OUT=$stop_status
check "systemd's own stop after SIGTERM: the command says so and exits 0" \
    all 'grep -q "systemd already stopped rktest_short.service with SIGTERM" <<<"$ERR"' \
    'grep -q "status=0/0" <<<"$stop_status"' 'inactive rktest_short.service'

# ---- systemd runs the command as a unit's stop command ------------------------
# The stop is the command's own, clean-up included: the process of the
# service's PID file ends (the command is not replaced by a program).
mkdir -p "$LOCK_DIR"
(exec -a rkdemo_systemd_test_daemon sleep 600) &
DEMO=$!
echo "$DEMO" >"$LOCK_DIR/rkdemo.pid"
systemctl start rktest_stopcmd.service
RC=- OUT= ERR=
systemctl stop rktest_stopcmd.service
for _ in $(seq 1 50); do kill -0 "$DEMO" 2>/dev/null || break; sleep 0.1; done
ERR=$(cat /run/rktest_stopcmd.err 2>/dev/null)
OUT=$(systemctl show --property ExecStop -- rktest_stopcmd.service)
check "systemd running the command as a unit's stop command: its clean-up ran" \
    all '! kill -0 "$DEMO" 2>/dev/null' 'grep -q "status=0/0" <<<"$OUT"'
kill -TERM "$DEMO" 2>/dev/null
wait "$DEMO" 2>/dev/null

# ---- the run lock: SIGTERM in the middle, and a second invocation ----------------

# A unit whose start takes seconds: the signal reaches the command while it
# holds the lock and waits for systemd, however fast the machine is.
: >"$MONITOR_DIR/rktest_slow"
rekindle_base rktest_slow >"$S/term.out" 2>&1 </dev/null &
term=$!
for _ in $(seq 1 100); do ! flock -n "$LOCK_DIR/rekindle.rktest_slow.lock" true 2>/dev/null && break; sleep 0.05; done
sleep 0.5
kill -TERM "$term"
wait "$term"
RC=$? OUT=$(cat "$S/term.out") ERR=
check "SIGTERM in the middle of a restart: exit 143, the lock released" all 'rc_is 143' 'lock_free rktest_slow'
systemctl stop rktest_slow.service

# The first takes the lock before the second asks for it.
rekindle_exim >"$S/first.out" 2>&1 </dev/null &
first=$!
sleep 0.2
rk rekindle_exim
wait "$first"
first_rc=$?
check "two restarts of the same service at once: the second waits for the first, both succeed" \
    all 'rc_is 0' '[ $first_rc = 0 ]' 'active exim4.service' 'lock_free exim'

source "$here/survivors.sh"
source "$here/debian.sh"
source "$here/daemons.sh"

echo "$PASS passed, $FAIL failed, $SKIP skipped"
rm -rf "$S"
[ "$FAIL" = 0 ]
