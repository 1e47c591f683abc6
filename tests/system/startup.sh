# System tests of the waiting start and its start-up log, sourced by
# tests.sh after initd.sh (its helpers and rkenvd's directories): an init
# script that hangs and a command killed meanwhile, a start whose PID file
# never appears or whose process ends, a stale PID file naming a stranger, a
# full file system under the start-up logs, links and others' files in the
# command's directories, a long start-up log shown at verbose level 1.

# The init script of rkenvd for these tests: start runs what $S/rkenvd.start
# holds (read at each start); stop ends this file's processes.
cat >/etc/init.d/rkenvd <<SCRIPT
#!/bin/bash
pidfile=$RUN_DIR/rkenvd.pid
case "\$1" in
    start) source "$S/rkenvd.start" ;;
    stop) pkill -KILL -f -- "_systemtest_startup" ; rm -f "\$pidfile"; exit 0 ;;
    *) exit 3 ;;
esac
SCRIPT
chmod 755 /etc/init.d/rkenvd
startup_pids() { pgrep -f -- "_systemtest_startup"; }
startup_cleanup() {
    local p
    for p in $(startup_pids); do kill -KILL "$p" 2>/dev/null; done
    for _ in $(seq 30); do [ -z "$(startup_pids)" ] && break; sleep 0.1; done
    rm -f "$RUN_DIR/rkenvd.pid"
}
# seconds <command...>: runs it through rk; SECONDS_TAKEN is its wall time.
seconds() {
    local t0
    t0=$(date +%s)
    rk "$@"
    SECONDS_TAKEN=$(($(date +%s) - t0))
}

# ---- a hung init script ------------------------------------------------------------

startup_cleanup
echo 'echo hanging; exec -a rkenvd_systemtest_startup_hang sleep 1000' >"$S/rkenvd.start"
rk timeout -s KILL 3 rekindle_base rkenvd --start
killed=$RC
seconds timeout -s KILL 30 rekindle_base rkenvd --status
check "a command killed while its init script hangs leaves no run lock: a later --status does not wait" \
    all '[ "$killed" = 137 ]' '[ "$RC" != 137 ]' '[ "$SECONDS_TAKEN" -lt 5 ]' 'lock_free rkenvd'
startup_cleanup

# ---- starts that fail --------------------------------------------------------------

echo 'echo "started nothing"; exit 0' >"$S/rkenvd.start"
seconds timeout -s KILL 100 rekindle_base rkenvd --start
check "a start whose PID file never appears fails after the PID-file wait, not the status wait" \
    all 'rc_nonzero' '[ "$RC" != 137 ]' '[ "$SECONDS_TAKEN" -ge 9 ]' '[ "$SECONDS_TAKEN" -lt 30 ]'

# The PID file names a process that has ended (a zombie its parent never
# reaps, or one already gone): the start fails within seconds.  The file is
# written only once that process has ended, so no status check can see it
# alive.
cat >"$S/rkenvd.start" <<START
bash -c 'sleep 0 & p=\$!; sleep 0.3; echo \$p >"$RUN_DIR/rkenvd.pid"; exec -a rkzomb_systemtest_startup_parent sleep 60' >/dev/null 2>&1 &
for _ in \$(seq 50); do [ -s "$RUN_DIR/rkenvd.pid" ] && break; sleep 0.1; done
exit 0
START
seconds timeout -s KILL 100 rekindle_base rkenvd --start
check "a start whose PID file's process has ended fails within seconds, not after the status wait" \
    all 'rc_nonzero' '[ "$RC" != 137 ]' '[ "$SECONDS_TAKEN" -lt 20 ]'
startup_cleanup

echo 'echo "refusing"; exit 1' >"$S/rkenvd.start"
seconds timeout -s KILL 100 rekindle_base rkenvd --start
check "a start whose init script fails is reported at once" \
    all 'rc_nonzero' '[ "$RC" != 137 ]' '[ "$SECONDS_TAKEN" -lt 5 ]'

# ---- a long start-up log -------------------------------------------------------------

cat >"$S/rkenvd.start" <<START
head -c 3000000 /dev/zero | tr '\\0' x; echo
echo "the last line"
(exec -a rkenvd_systemtest_startup_daemon sleep 600) >/dev/null 2>&1 &
echo \$! >"$RUN_DIR/rkenvd.pid"
exit 0
START
rk timeout -s KILL 60 rekindle_base rkenvd --start --verbose
check "a verbose start shows only the tail of a long start-up log" \
    all 'rc_is 0' 'out_has "the last line"' 'out_has "bytes of the start-up log are left out"' \
    '[ "${#OUT}" -lt 200000 ]'
startup_cleanup

# ---- the start-up log on a full file system ------------------------------------------

cat >"$S/rkenvd.start" <<START
set -e
echo "starting"
(exec -a rkenvd_systemtest_startup_daemon sleep 600) >/dev/null 2>&1 &
echo \$! >"$RUN_DIR/rkenvd.pid"
echo "started"
START
mkdir -p "$STARTUP_LOGS"
mount -t tmpfs -o size=64k,mode=700 tmpfs "$STARTUP_LOGS"
dd if=/dev/zero of="$STARTUP_LOGS/filler" bs=1k 2>/dev/null
rk timeout -s KILL 60 rekindle_base rkenvd --start --verbose
check "a full file system under the start-up logs: the start succeeds, and says the log could not be written" \
    all 'rc_is 0' 'alive "$(cat "$RUN_DIR/rkenvd.pid" 2>/dev/null)"' \
    'out_has "cannot be written: No space left on device"'
umount "$STARTUP_LOGS"
startup_cleanup

# ---- links and others' files in the command's directories ----------------------------

echo 'echo "the log"; (exec -a rkenvd_systemtest_startup_daemon sleep 600) >/dev/null 2>&1 & echo $! >"'"$RUN_DIR"'/rkenvd.pid"' \
    >"$S/rkenvd.start"
# The victim lies on the same file system as the directories (hard links).
victim=$VAR_DIR/victim
# one_planted <description> <plant command> <watched file>: a start and a
# stop with the plant in place; the watched file must keep its text.
one_planted() {
    local what=$1 plant=$2 watched=$3
    rm -rf "$STARTUP_LOGS" "$SUSPEND_DIR" "$VAR_DIR/elsewhere"
    mkdir -p -m 700 "$STARTUP_LOGS" "$SUSPEND_DIR" "$VAR_DIR/elsewhere"
    printf 'keep\n' >"$victim"
    if ! eval "$plant"; then
        RC= OUT= ERR="the plant failed"
        not_ok "$what"
        return
    fi
    rk timeout -s KILL 60 rekindle_base rkenvd --start
    local started=$RC
    rk timeout -s KILL 60 rekindle_base rkenvd --stop
    check "$what: not written, the start and the stop go on" \
        all '[ "$started" = 0 ]' 'rc_is 0' '[ "$(cat "$watched")" = keep ]'
    startup_cleanup
}
one_planted "a link at the start-up log" 'ln -s "$victim" "$STARTUP_LOGS/rkenvd.log"' "$victim"
one_planted "a linked start-up log directory" \
    'rmdir "$STARTUP_LOGS"; printf "keep\n" >"$VAR_DIR/elsewhere/rkenvd.log"; ln -s "$VAR_DIR/elsewhere" "$STARTUP_LOGS"' \
    "$VAR_DIR/elsewhere/rkenvd.log"
one_planted "a second hard link to the start-up log" 'ln "$victim" "$STARTUP_LOGS/rkenvd.log"' "$victim"
one_planted "another user's start-up log in a world-writable directory" \
    'chmod 1777 "$STARTUP_LOGS"; cp "$victim" "$STARTUP_LOGS/rkenvd.log"; chown "$TEST_USER" "$STARTUP_LOGS/rkenvd.log"' \
    "$STARTUP_LOGS/rkenvd.log"
one_planted "a link at the suspension file" 'ln -s "$victim" "$SUSPEND_DIR/rkenvd"' "$victim"
one_planted "a linked suspension directory" \
    'rmdir "$SUSPEND_DIR"; printf "keep\n" >"$VAR_DIR/elsewhere/rkenvd"; ln -s "$VAR_DIR/elsewhere" "$SUSPEND_DIR"' \
    "$VAR_DIR/elsewhere/rkenvd"
one_planted "a second hard link to the suspension file" 'ln "$victim" "$SUSPEND_DIR/rkenvd"' "$victim"
one_planted "another user's suspension file in a world-writable directory" \
    'chmod 1777 "$SUSPEND_DIR"; cp "$victim" "$SUSPEND_DIR/rkenvd"; chown "$TEST_USER" "$SUSPEND_DIR/rkenvd"' \
    "$SUSPEND_DIR/rkenvd"
rm -rf "$STARTUP_LOGS" "$SUSPEND_DIR" "$VAR_DIR/elsewhere"
mkdir -p -m 700 "$STARTUP_LOGS" "$SUSPEND_DIR"
rm -f /etc/init.d/rkenvd "$S/rkenvd.start" "$victim"

# ---- a stale PID file naming a stranger (the real memcached) -------------------------------

if [ -x /etc/init.d/memcached ]; then
    rk rekindle_base memcached --stop
    (exec -a rkstranger_systemtest_startup sleep 600) &
    stranger=$!
    STARTED_PIDS+=("$stranger")
    for _ in $(seq 200); do grep -qa rkstranger "/proc/$stranger/cmdline" 2>/dev/null && break; sleep 0.01; done
    echo "$stranger" >/var/run/memcached.pid
    seconds timeout -s KILL 100 rekindle_base memcached
    started=$(cat /var/run/memcached.pid 2>/dev/null)
    check "memcached: a PID file naming a stranger is removed before the start; memcached starts, the stranger lives" \
        all 'rc_is 0' '[ "$SECONDS_TAKEN" -lt 30 ]' 'alive "$stranger"' '[ "$started" != "$stranger" ]' \
        'alive "$started"'
    rk rekindle_base memcached --stop
    kill -TERM "$stranger" 2>/dev/null
    wait "$stranger" 2>/dev/null
else
    skip "memcached: /etc/init.d/memcached is not installed"
fi
