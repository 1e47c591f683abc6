# System tests of the unlucky and the hostile cases: closed standard
# streams, FIFOs and links in the panel's paths, a full file system, output
# that cannot be written, hostile names.  Sourced by tests.sh (it uses its
# helpers and the demo daemon).

# rk_full <command...>: like rk, with standard output on /dev/full.
rk_full() {
    "$@" >/dev/full 2>"$S/err" </dev/null
    RC=$?
    OUT=
    ERR=$(cat "$S/err")
}
# Runs of the command that would hang are cut short: 124 is a hang.
LIMIT="timeout -s KILL 20"
lock="$LOCK_DIR/rekindle.rkdemo.lock"
audit_ends_whole() { [ ! -s "$AUDIT_LOG" ] || [ "$(tail -c 1 "$AUDIT_LOG" | od -An -c | tr -d ' ')" = '\n' ]; }

# ---- standard streams ----------------------------------------------------------

start_demo
for closed in "<&-" ">&-" "2>&-" "<&- >&- 2>&-"; do
    : >"$lock"
    audit_mark
    RC=0 OUT= ERR=
    eval "rekindle_rkdemo --hello >\"$S/out\" 2>\"$S/err\" </dev/null $closed"
    RC=$?
    check "standard streams closed ($closed): the run goes on, its message lands in no file" \
        all 'rc_is 0' '[ ! -s "$lock" ]' 'audit_grown_by 1' '! grep -q "rkdemo: hello" "$AUDIT_LOG"'
    : >"$lock"
    eval "rekindle_rkdemo --notinstalled >\"$S/out\" 2>\"$S/err\" </dev/null $closed"
    RC=$?
    check "standard streams closed ($closed): an error message lands in no file" \
        all 'rc_nonzero' '[ ! -s "$lock" ]' '! grep -q "not installed" "$AUDIT_LOG"'
done

# ---- output that cannot be written ---------------------------------------------------

for args in "--status" "--hello" "--help"; do
    rk_full rekindle_rkdemo $args
    check "standard output on /dev/full ($args): non-zero, the loss named on standard error" \
        all 'rc_nonzero' 'err_has "output was lost"'
done
rk rekindle_rkdemo --status
check "the same with writable output: success" all 'rc_is 0' is_demo_status '[ -z "$ERR" ]'

# ---- the audit log: FIFO, links, owner, mode -----------------------------------------

mv "$AUDIT_LOG" "$S/audit.saved"
mkfifo -m 600 "$AUDIT_LOG"
rk $LIMIT rekindle_rkdemo --hello
check "a FIFO at the audit log's path: no hang, no line, the command runs" all 'rc_is 0' 'out_has "rkdemo: hello"'
rm -f "$AUDIT_LOG"

printf 'untouched\n' >"$S/victim"
ln -s "$S/victim" "$AUDIT_LOG"
rk rekindle_rkdemo --hello
check "a link at the audit log's path: its target is not written" \
    all 'rc_is 0' 'out_has "rkdemo: hello"' '[ "$(cat "$S/victim")" = untouched ]'
rm -f "$AUDIT_LOG"
ln -s "$S/created-by-audit" "$AUDIT_LOG"
rk rekindle_rkdemo --hello
check "a dangling link at the audit log's path: its target is not created" \
    all 'rc_is 0' '[ ! -e "$S/created-by-audit" ]'
rm -f "$AUDIT_LOG"

for how in "chown $TEST_USER" "chmod 622" "chmod 660"; do
    printf 'old line\n' >"$AUDIT_LOG"
    chmod 600 "$AUDIT_LOG"
    $how "$AUDIT_LOG"
    rk rekindle_rkdemo --hello
    check "an audit log after '$how' is not written" \
        all 'rc_is 0' 'out_has "rkdemo: hello"' '[ "$(cat "$AUDIT_LOG")" = "old line" ]'
    rm -f "$AUDIT_LOG"
done
mv "$S/audit.saved" "$AUDIT_LOG"

# ---- the audit log on a full file system ----------------------------------------------
# A small tmpfs over the log directory, filled up to the audit log's last
# page: the next line can only be written in part.

mount -t tmpfs -o size=64k,mode=755 tmpfs "$LOG_DIR"
for i in $(seq 1 40); do printf '%099d\n' "$i"; done >"$AUDIT_LOG"
chmod 600 "$AUDIT_LOG"
dd if=/dev/zero of="$LOG_DIR/filler" bs=1k 2>/dev/null
size_full=$(stat -c %s "$AUDIT_LOG")
rk rekindle_rkdemo --hello
rk rekindle_rkdemo --hello second
check "a full file system: no half line is left in the audit log, the command runs" \
    all 'rc_is 0' 'out_has "rkdemo: hello"' '[ "$(stat -c %s "$AUDIT_LOG")" = "$size_full" ]' audit_ends_whole
rm -f "$LOG_DIR/filler"
rk rekindle_rkdemo --hello third
check "space again: the next line is whole and starts its own line" \
    all 'rc_is 0' audit_ends_whole '[ "$(wc -l <"$AUDIT_LOG")" = 41 ]' \
    'tail -1 "$AUDIT_LOG" | grep -qE "^\[[^]]+\] rekindle: program=\"rekindle_rkdemo\" args=\"--hello third\""'
umount "$LOG_DIR"

# ---- names shown in messages -------------------------------------------------------------

# The message is the first line (a back-trace may follow).
for bad in $'rk\x1b[2Jdemo' $'rk\ndemo' $'a/\x1b[2J' ; do
    rk rekindle_base "$bad" --status
    check "name $(printf %q "$bad") is shown escaped, on the message's line" \
        all 'rc_nonzero' 'head -1 <<<"$ERR" | grep -qF "\x"' '! grep -q "^demo" <<<"$ERR"' \
        '! grep -q $'"'"'\x1b'"'"' <<<"$ERR"'
done

for empty in "" "0"; do
    rk rekindle_base "$empty" --status
    check "service name '$empty': the missing-service message, no back-trace" \
        all 'rc_nonzero' 'err_has "no service given"' '[ "$(printf %s "$ERR" | wc -l)" = 0 ]'
done

# ---- SIGTERM while a clean-up step runs --------------------------------------------------

rekindle_rkdemo --slowcleanup >"$S/cleanup.out" 2>"$S/cleanup.err" </dev/null &
slow=$!
STARTED_PIDS+=("$slow")
seen=0
for _ in $(seq 1 100); do
    if grep -q "rkdemo: cleaning up" "$S/cleanup.out"; then seen=1; break; fi
    sleep 0.05
done
kill -TERM "$slow"
wait "$slow"
RC=$? OUT=$(cat "$S/cleanup.out") ERR=$(cat "$S/cleanup.err")
check "SIGTERM in a clean-up step: exit 143, no abort, the run lock released" \
    all '[ $seen = 1 ]' 'rc_is 143' '! err_has "terminate"' 'flock -n "$lock" true'

# ---- a FIFO as a service's PID file ---------------------------------------------------------

stop_demo
mkfifo -m 644 "$RUN_DIR/rkdemo.pid"
rk $LIMIT rekindle_rkdemo --status
check "a FIFO as the PID file: no hang, the service is down" all 'rc_nonzero' '[ "$RC" != 137 ]' '! is_demo_status'
# A writer that holds the FIFO open and never writes.
(exec -a rkdemo_systemtest_fifo_writer sleep 600) >"$RUN_DIR/rkdemo.pid" &
writer=$!
STARTED_PIDS+=("$writer")
rk $LIMIT rekindle_rkdemo --status
check "a FIFO with a silent writer as the PID file: no hang, the service is down" \
    all 'rc_nonzero' '[ "$RC" != 137 ]' '! is_demo_status'
kill -TERM "$writer" 2>/dev/null
wait "$writer" 2>/dev/null
rm -f "$RUN_DIR/rkdemo.pid"

# ---- numbers out of range -------------------------------------------------------------------

start_demo
rk rekindle_rkdemo --restart-attempt=99999999999999999999
check "--restart-attempt out of range: a clear error naming the option, nothing done" \
    all 'rc_nonzero' 'err_has "--restart-attempt"' '! err_has "stol"' 'kill -0 "$DEMO_PID"'
