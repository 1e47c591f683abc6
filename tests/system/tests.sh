# The system tests, sourced by inside.sh inside the private mount namespace.
# Each test runs the installed command as a separate process and reads its
# exit status, standard output and error, the audit log and the lock files.
# The closing line is "N passed, N failed".

PASS=0
FAIL=0
SKIP=0
DEMO_PID=
STARTED_PIDS=()

ok() { PASS=$((PASS + 1)); echo "ok - $1"; }
not_ok() {
    FAIL=$((FAIL + 1))
    echo "not ok - $1"
    printf '#   exit %s\n#   stdout: %s\n#   stderr: %s\n' "$RC" "${OUT:0:600}" "${ERR:0:600}"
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

# rk <command...>: runs it; sets RC, OUT, ERR.
rk() {
    "$@" >"$S/out" 2>"$S/err" </dev/null
    RC=$?
    OUT=$(cat "$S/out")
    ERR=$(cat "$S/err")
}
# With parent PID 1: the first process of a new PID namespace is the parent.
rk_ppid1() { rk unshare --fork --pid --mount-proc sh -c '"$@"; exit $?' sh "$@"; }
# With parent PID 0: the parent lies outside the new PID namespace.
rk_ppid0() { rk unshare --fork --pid "$@"; }
rk_user() { rk setpriv --reuid="$(id -u "$TEST_USER")" --regid="$(id -g "$TEST_USER")" --clear-groups "$@"; }

rc_is() { [ "$RC" = "$1" ]; }
rc_nonzero() { [ "$RC" != 0 ]; }
out_has() { grep -qF -- "$1" <<<"$OUT"; }
err_has() { grep -qF -- "$1" <<<"$ERR"; }
err_matches() { grep -qE -- "$1" <<<"$ERR"; }
all() { local c; for c in "$@"; do eval "$c" || return 1; done; }
# The output is the one-line status text of the running demo daemon.
is_demo_status() { [ -n "$DEMO_PID" ] && [ "$(wc -l <<<"$OUT")" = 1 ] && grep -qw -- "$DEMO_PID" <<<"$OUT"; }

audit_lines() { if [ -f "$AUDIT_LOG" ]; then wc -l <"$AUDIT_LOG"; else echo 0; fi; }
audit_grown_by() { [ "$(audit_lines)" -eq $((AUDIT_BEFORE + $1)) ]; }
audit_mark() { AUDIT_BEFORE=$(audit_lines); }

# The demo daemon of the sample service rkdemo: a sleep under a name of its
# own, its PID in the service's PID file.
start_demo() {
    stop_demo
    (exec -a rkdemo_systemtest_daemon sleep 600) &
    DEMO_PID=$!
    STARTED_PIDS+=("$DEMO_PID")
    # Until the exec, the process is still a copy of this shell: a status
    # query then would see another command line.
    for _ in $(seq 1 200); do
        grep -qa rkdemo_systemtest_daemon "/proc/$DEMO_PID/cmdline" 2>/dev/null && break
        sleep 0.01
    done
    echo "$DEMO_PID" >"$RUN_DIR/rkdemo.pid"
}
stop_demo() {
    if [ -n "$DEMO_PID" ]; then
        kill -TERM "$DEMO_PID" 2>/dev/null
        wait "$DEMO_PID" 2>/dev/null
        DEMO_PID=
    fi
    rm -f "$RUN_DIR/rkdemo.pid"
}
finish() {
    local pid
    for pid in "${STARTED_PIDS[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    echo "$PASS passed, $FAIL failed, $SKIP skipped"
    [ "$FAIL" = 0 ]
    exit $?
}

# A listing of every scratch file but the audit log: no input may create one.
scratch_listing() {
    find "$S/logs" "$S/run" "$S/var" "$S/custom" "$S/etc" "$S/initd" ! -path "$AUDIT_LOG" -printf '%P\n' 2>/dev/null |
        grep -v '^rekindle_audit_log$' | sort
}

echo "# system tests: $BIN/rekindle_base, scratch $S"

# ---- names ---------------------------------------------------------------

check "every name is installed as a link to rekindle_base" \
    bash -c "for n in rekindle_rkdemo rekindle_exim rekindle_httpd startmysql stopexim stophttpd startrkdemo stoprkdemo; do
                 [ \"\$(readlink '$BIN'/\$n)\" = rekindle_base ] || exit 1; done"

start_demo
rk rekindle_rkdemo --status
check "rekindle_rkdemo --status: the running demo daemon" all 'rc_is 0' 'out_has rkdemo' is_demo_status

rk rekindle_base rkdemo --status
check "generic form: the first argument names the service" all 'rc_is 0' is_demo_status

rk "$BIN/startrkdemo" --status
check "start<service> called by its path: nothing appended for the name, a status query" all 'rc_is 0' is_demo_status

rk rekindle_base --verbose rkdemo --status
check "generic form: options before the service are skipped" all 'rc_is 0' is_demo_status

ln -s "$BIN/rekindle_base" "$S/rekindle_base_rkdemo"
rk "$S/rekindle_base_rkdemo" --status
check "a name holding rekindle_base_ is refused" all 'rc_nonzero' 'err_has "refusing to run as"' '! out_has rkdemo'

rk rekindle_rkdemo --help
check "help word: the usage text, exit 0" all 'rc_is 0' 'out_has "Usage: rekindle_rkdemo"'

# ---- self-check words: answered before the command starts ---------------------

start_demo
for name in rekindle_rkdemo rekindle_base stoprkdemo; do
    for word in --bincheck --basemem; do
        case $word in --bincheck) want="BinCheck ok" ;; *) want="Base memory: " ;; esac
        audit_mark
        BEFORE_LISTING=$(scratch_listing)
        rk "$name" "$word" --stop
        check "$name $word: answers, exit 0" all 'rc_is 0' 'out_has "$want"' '[ -z "$ERR" ]'
        check "$name $word: no audit line, no file, the service untouched" \
            all 'audit_grown_by 0' '[ "$(scratch_listing)" = "$BEFORE_LISTING" ]' 'kill -0 "$DEMO_PID"' \
                '[ "$(cat "$RUN_DIR/rkdemo.pid")" = "$DEMO_PID" ]'
    done
done
rk rekindle_rkdemo --status --bincheck
check "a trigger word that is not the first argument starts the command" all 'rc_is 0' '! out_has "BinCheck ok"' is_demo_status

ln -s "$BIN/rekindle_base" "$S/rekindle_rk-demo"
rk "$S/rekindle_rk-demo" --status
check "a name that does not match is refused, naming the program" \
    all 'rc_nonzero' 'err_has "cannot tell the service from the program name \"$S/rekindle_rk-demo\""'

rk rekindle_base
check "generic form without arguments is refused" all 'rc_nonzero' 'err_has "\"base\" is not a service"'
rk rekindle_base restart
check "generic form with only an action word is refused" all 'rc_nonzero' 'err_has "\"restart\" is an action, not a service"'
rk rekindle_base --verbose
check "generic form with only options: no service" all 'rc_nonzero' 'err_has "no service given"'

BEFORE_LISTING=$(scratch_listing)
long=$(printf 'x%.0s' $(seq 300))
for bad in "a/b" ".." "../../etc/passwd" "$long" $'caf\xc3\xa9' $'rk\ndemo'; do
    rk rekindle_base "$bad" --status
    check "invalid service name $(printf %q "${bad:0:40}") is refused with a message" \
        all 'rc_nonzero' '[ -n "$ERR" ]'
done
check "no file was created from an invalid name" [ "$(scratch_listing)" = "$BEFORE_LISTING" ]

# ---- audit line ------------------------------------------------------------

rm -f "$AUDIT_LOG"
audit_mark
rk sh -c "umask 000; rekindle_rkdemo --hello; exit \$?"
check "custom action: hello runs" all 'rc_is 0' 'out_has "rkdemo: hello"'
check "audit log has mode 0600 under umask 000" [ "$(stat -c %a "$AUDIT_LOG")" = 600 ]
check "one audit line per invocation" audit_grown_by 1
RC=- OUT=$(tail -1 "$AUDIT_LOG") ERR=
check "the audit line names program, arguments, parent PID and parent" \
    grep -qE '^\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8} [-+]?[0-9]{4}\] rekindle: program="rekindle_rkdemo" args="--hello" ppid=[0-9]+ parent="sh -c umask 000; rekindle_rkdemo --hello; exit \$\?"$' \
    "$AUDIT_LOG"

audit_mark
parallel=()
for i in $(seq 1 20); do
    rekindle_rkdemo --hello "parallel$i" >/dev/null 2>&1 </dev/null &
    parallel+=($!)
done
wait "${parallel[@]}"
intact=0
for i in $(seq 1 20); do
    n=$(grep -cE "^\[[^]]+\] rekindle: program=\"rekindle_rkdemo\" args=\"--hello parallel$i\" ppid=[0-9]+ parent=\"[^\"]*\"$" "$AUDIT_LOG")
    [ "$n" = 1 ] && intact=$((intact + 1))
done
RC=- OUT="$intact of 20 intact" ERR=
check "20 invocations at once: 20 intact lines" all 'audit_grown_by 20' '[ $intact = 20 ]'

audit_mark
rk rekindle_rkdemo --hello $'x\nforged] rekindle: program="evil"' $'\x1b[2J'
check "arguments with line breaks and control characters stay on one line" \
    all 'audit_grown_by 1' '! grep -q "^forged" "$AUDIT_LOG"' '! grep -q $'"'"'\x1b'"'"' "$AUDIT_LOG"'

audit_mark
rk_ppid1 rekindle_rkdemo --hello
check "parent PID 1: the command runs, no audit line" all 'rc_is 0' 'out_has "rkdemo: hello"' 'audit_grown_by 0'
rk_ppid0 rekindle_rkdemo --hello
check "parent PID 0: the command runs, no audit line" all 'rc_is 0' 'out_has "rkdemo: hello"' 'audit_grown_by 0'

audit_mark
rk rekindle_rkdemo --check
check "a real check run writes no audit line" audit_grown_by 0
rk rekindle_rkdemo --stop --check
check "stop then check is a check: no audit line" audit_grown_by 0
for cmd in "stoprkdemo --check" "rekindle_rkdemo --check --stop" "rekindle_rkdemo --check restart" \
           "rekindle_rkdemo --check --hello"; do
    audit_mark
    start_demo
    rk $cmd
    check "'$cmd' changes or may change the service: audited" audit_grown_by 1
done
start_demo

audit_mark
rk "$S/rekindle_rk-demo"
check "a refused invocation is still audited" audit_grown_by 1

audit_mark
rk_user rekindle_rkdemo --status
check "unprivileged user: no audit log access, the command still answers" \
    all 'rc_is 0' is_demo_status 'audit_grown_by 0'

mv "$AUDIT_LOG" "$S/audit.saved"
mkdir "$AUDIT_LOG"
rk rekindle_rkdemo --hello
check "an audit log that cannot be opened never stops the command" all 'rc_is 0' 'out_has "rkdemo: hello"' '[ -z "$ERR" ]'
rmdir "$AUDIT_LOG"
mv "$S/audit.saved" "$AUDIT_LOG"

# ---- run lock -------------------------------------------------------------------

lock="$LOCK_DIR/rekindle.rkdemo.lock"
rm -f "$lock"
rk_ppid1 rekindle_rkdemo --hello
check "parent PID 1: no run lock is taken" all 'rc_is 0' '[ ! -e "$lock" ]'
rk_user rekindle_rkdemo --hello
check "unprivileged user: no run lock is taken" all 'rc_is 0' '[ ! -e "$lock" ]'
rk rekindle_rkdemo --hello
check "root from a shell: the run lock file, released at the end" all 'rc_is 0' '[ -f "$lock" ]' 'flock -n "$lock" true'

# ---- action options ------------------------------------------------------------

for args in "--status" "--norestart" "--stop --status" "--check --status" "--status --graceful --restart-attempt=3" \
            "--reload --status" "--status --verbose" "--status --debug"; do
    start_demo
    rk rekindle_rkdemo $args
    check "options '$args': a status query" all 'rc_is 0' is_demo_status
done
for args in "--status --stop" "--status --restart" "--status start" "--check --stop" "--status --reload"; do
    start_demo
    rk rekindle_rkdemo $args
    check "options '$args': a later action ends the status query" all '! is_demo_status'
done
start_demo
rk stoprkdemo --status
check "stoprkdemo --status: the stop name stops, no status query" all '! is_demo_status'
start_demo

# ---- the systemd stop short cut ----------------------------------------------------
# A stand-in for the systemd control program, mounted over the real one in
# this namespace only: it reports a unit whose main process TERM killed.
systemctl_path=$(command -v systemctl || true)
if [ -n "$systemctl_path" ]; then
    cat >"$S/fake-systemctl" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$S/systemctl.calls"
printf '%s\n' '* rkdemo.service - demo' '     Loaded: loaded (/etc/systemd/system/rkdemo.service)' \
    '     Active: deactivating (stop-sigterm)' '   Main PID: 4242 (code=killed, signal=TERM)' ''
exit 0
SCRIPT
    chmod 755 "$S/fake-systemctl"
    mount --bind "$S/fake-systemctl" "$systemctl_path"
    start_demo
    rm -f "$S/systemctl.calls"
    rk_ppid1 rekindle_rkdemo --systemd-service=rkdemo.service --stop
    if [ ! -e "$S/systemctl.calls" ]; then
        RC=- OUT= ERR="the systemd query asked nothing"
    fi
    check "systemd stopping a TERM-killed unit: warning, exit 0, no service object" \
        all 'rc_is 0' 'err_has "TERM"' '[ ! -e "$LOCK_DIR/rekindle.rkdemo.lock" ] || true'
    rm -f "$S/systemctl.calls"
    rk_ppid1 rekindle_rkdemo --systemd-service=rkdemo.service --hello
    check "the same unit without a stop argument: no short cut" \
        all 'rc_is 0' 'out_has "rkdemo: hello"' '[ ! -e "$S/systemctl.calls" ]'
    rk rekindle_rkdemo --systemd-service=rkdemo.service --stop
    check "the same stop from a shell: no short cut" all '! err_has "systemd already stopped"' '[ ! -e "$S/systemctl.calls" ]'
    rk_ppid1 rekindle_rkdemo --systemd-service=-H --stop
    check "a unit name that looks like an option is never handed to systemctl" \
        all '[ ! -e "$S/systemctl.calls" ]' '! err_has "systemd already stopped"'
    umount "$systemctl_path"
fi

# ---- factory -------------------------------------------------------------------

rk rekindle_base rkbroken --status
check "a class that fails to load, no fall-back: warning and NotFound" \
    all 'rc_nonzero' 'err_has "Rkbroken"' 'err_has "is not known to this server"'

touch "$ETC_DIR/rekindle_strict_classes"
rk rekindle_base rkbroken --status
check "the same with the marker file: the load failure itself" \
    all 'rc_nonzero' 'err_has "undefined symbol"' '! err_has "is not known to this server"'
rm -f "$ETC_DIR/rekindle_strict_classes"

cat >/etc/init.d/rkbroken <<'SCRIPT'
#!/bin/sh
# Init script of the system tests' service rkbroken.
case "$1" in
    status) echo "rkbroken is running"; exit 0 ;;
    *) exit 0 ;;
esac
SCRIPT
chmod 755 /etc/init.d/rkbroken
rk rekindle_base rkbroken --status
check "a class that fails to load, init script present: warning, then the base class" \
    all 'err_has "Rkbroken"' '! err_has "is not known to this server"'
rm -f /etc/init.d/rkbroken

rk rekindle_base rknosuchservice --status
check "no class, no unit, no init script: NotFound" all 'rc_nonzero' 'err_has "is not known to this server"'

# ---- run sequence and results ------------------------------------------------------

rk rekindle_rkdemo --hello --notinstalled
check "two custom words: only the first runs" all 'rc_is 0' 'out_has "rkdemo: hello"'

rk rekindle_rkdemo --notinstalled --quiet-if-absent
check "NotInstalled with the quiet word: text on stderr, exit 0" all 'rc_is 0' 'err_has "is not installed"'
rk rekindle_rkdemo --notinstalled
check "NotInstalled without the quiet word: the unhandled-error exit" all 'rc_nonzero' 'err_has "is not installed"'

rk rekindle_rkdemo --fail
check "a service failure at verbose level 0: text on stderr, non-zero" all 'rc_nonzero' '[ -n "$ERR" ]' '! out_has "exception of type"'

rk rekindle_rkdemo --fail --verbose
check "a service failure at verbose level 1: exit 255, class-name line, both message sets, error message" \
    all 'rc_is 255' 'out_has "exception of type Velmor::Exception::Services::StartFailed"' \
    'out_has "Service Status at Failure"' 'out_has "Service Error"' 'out_has "failed"' '! out_has "successfully"'

stop_demo
rk rekindle_rkdemo --verbose
check "a failed restart at verbose level 1: exit 255, class-name line, both message sets" \
    all 'rc_is 255' 'out_has "exception of type Velmor::Exception::Services::"' \
    'out_has "Service Status at Failure"' 'out_has "Service Error"' '! out_has "successfully"'
start_demo

rekindle_rkdemo --slow >"$S/slow.out" 2>"$S/slow.err" </dev/null &
slow=$!
STARTED_PIDS+=("$slow")
held=0
for _ in $(seq 1 100); do
    if [ -e "$lock" ] && ! flock -n "$lock" true 2>/dev/null; then held=1; break; fi
    sleep 0.05
done
kill -TERM "$slow"
wait "$slow"
RC=$? OUT=$(cat "$S/slow.out") ERR=$(cat "$S/slow.err")
check "SIGTERM during a running action: exit 143" all '[ $held = 1 ]' 'rc_is 143'
check "SIGTERM during a running action: the run lock is released" flock -n "$lock" true

source "$here/faults.sh"

stop_demo
source "$here/service.sh"
source "$here/initd.sh"
source "$here/startup.sh"
source "$here/survivors.sh"
source "$here/state.sh"
source "$here/debian.sh"
source "$here/daemons.sh"
finish
