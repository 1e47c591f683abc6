# System tests of the panel's services as Debian packages them, sourced by
# tests.sh: apache2, mariadb, cron, ssh, rsyslog and dovecot driven without
# systemd, under the panel's names (rekindle_httpd, starthttpd, rekindle_imap
# ...), through their init scripts (rsyslog, which Debian gives none, from
# its program), in the private namespaces of tests/system/run.
#
# Set-up, as a panel server has it: the web-server packaging flag, the
# panel's list of mail protocols, the snakeoil certificate dovecot needs.
# For the tests: a /dev of this namespace's own, where rsyslog makes its
# /dev/log; rsyslog's kernel-log input left out (the kernel log is the
# host's).  rsyslog keeps running from its own tests on, so that the other
# daemons' syslog lines reach /var/log (of the /var overlay).

mkdir -p "$S/hostdev"
mount --bind /dev "$S/hostdev" || die "the host's /dev"
mount -t tmpfs -o mode=755,nosuid tmpfs /dev || die "a /dev of its own"
for node in null zero full random urandom tty; do
    : >"/dev/$node"
    mount --bind "$S/hostdev/$node" "/dev/$node" || die "/dev/$node"
done
umount "$S/hostdev"
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
mkdir /dev/shm /dev/pts
mount -t tmpfs -o mode=1777 tmpfs /dev/shm

: >"$VAR_DIR/ws4_in_use"
mkdir -p "$ETC_DIR/dovecot"
echo "imap pop3 lmtp" >"$ETC_DIR/dovecot/protocols"
make-ssl-cert generate-default-snakeoil --force-overwrite >/dev/null 2>&1 || die "the snakeoil certificate"
ln -sf /etc/ssl/certs/ssl-cert-snakeoil.pem /etc/dovecot/private/dovecot.pem
ln -sf /etc/ssl/private/ssl-cert-snakeoil.key /etc/dovecot/private/dovecot.key
sed -i 's/^\(module(load="imklog"\)/#\1/' /etc/rsyslog.conf

# lines_since <file> <mark>: the lines of the file after its first <mark> bytes.
size_of() { stat -c %s "$1" 2>/dev/null || echo 0; }
lines_since() { tail -c +$(($2 + 1)) "$1" 2>/dev/null; }
# The daemon's processes of this namespace running its program.
running_exe() { local p; for p in $(pgrep -x "$1"); do alive "$p" && echo "$p"; done; }
# wait_gone <pid>: a stopped daemon's process may take a moment to be reaped.
wait_gone() { for _ in $(seq 50); do alive "$1" || return 0; sleep 0.1; done; return 1; }

# panel_daemon <name> <init script or -> <PID file> <program> <reload check>
# <reload check>: "log <file> <extended pattern>": the reload leaves the
# pattern in that log; "none": the service has no reload.
# <start/stop names: yes|no>.  Every action at verbose levels 0 and 1 with
# its exit status: status and check up and down, start of the stopped
# daemon, restart (a new main process), reload, stop (the daemon gone).
panel_daemon() {
    local name=$1 script=$2 pidfile=$3 program=$4 reload=$5 startstop=$6 logfile pattern mark first second t0
    local start=(rekindle_$name) stop=(rekindle_$name --stop)
    if [ "$startstop" = yes ]; then start=(start$name); stop=(stop$name); fi
    if [ "$script" != - ] && [ ! -x "/etc/init.d/$script" ]; then
        skip "$name: /etc/init.d/$script is not installed"
        return
    fi

    rk "${stop[@]}" --verbose
    check "$name: stop of the stopped service at verbose level 1: exit 0, not running" \
        all 'rc_is 0' 'out_has "is not running"' '[ -z "$(running_exe "$program")" ]'
    rk rekindle_$name --status
    check "$name --status of the stopped service: exit 255, down" all 'rc_is 255' '! out_has running'
    rk rekindle_$name --check
    check "$name --check of the stopped service: exit 255, nothing printed" all 'rc_is 255' '[ -z "$OUT" ]'
    rk rekindle_$name --status --verbose
    check "$name --status --verbose of the stopped service: exit 255" all 'rc_is 255' '! out_has running'

    t0=$SECONDS
    rk "${start[@]}"
    first=$(cat "$pidfile" 2>/dev/null)
    check "${start[*]}: start of the stopped service at verbose level 0, exit 0, silent, no wait to the bound" \
        all 'rc_is 0' '[ -z "$OUT" ]' 'alive "$first"' '[ $((SECONDS - t0)) -lt 30 ]'
    rk rekindle_$name --status
    check "$name --status of the running service: exit 0, its main process" all 'rc_is 0' 'out_has "$first"'
    rk rekindle_$name --check
    check "$name --check of the running service: exit 0, one line" \
        all 'rc_is 0' 'out_has "passed its check"' '[ "$(wc -l <<<"$OUT")" = 1 ]'
    rk rekindle_$name --check --verbose
    check "$name --check --verbose of the running service: exit 0, its main process" \
        all 'rc_is 0' 'out_has "passed its check"' 'out_has "$first"'

    t0=$SECONDS
    rk rekindle_$name --verbose --no-graceful-restart
    second=$(cat "$pidfile" 2>/dev/null)
    check "$name restart at verbose level 1: a new main process, the old one gone, reported, no wait to the bound" \
        all 'rc_is 0' 'alive "$second"' '[ "$second" != "$first" ]' 'wait_gone "$first"' \
        'out_has "restarted successfully"' '[ $((SECONDS - t0)) -lt 30 ]'
    rk rekindle_$name
    first=$second
    second=$(cat "$pidfile" 2>/dev/null)
    check "$name restart at verbose level 0: exit 0, silent, the service up" \
        all 'rc_is 0' '[ -z "$OUT" ]' 'alive "$second"'
    [ "$second" = "$first" ] || wait_gone "$first"

    read -r kind logfile pattern <<<"$reload"
    if [ "$kind" = log ]; then
        mark=$(size_of "$logfile")
        rk rekindle_$name --reload --verbose
        # A daemon that runs itself again on SIGHUP (sshd) writes its PID
        # file anew: the same PID, once the file is rewritten.
        check "$name --reload at verbose level 1: reloaded, the daemon's log says so, the same main process, no start-up log" \
            all 'rc_is 0' 'out_has "reloaded successfully"' '! out_has "Startup Log"' \
            'for _ in $(seq 50); do [ "$(cat "$pidfile" 2>/dev/null)" = "$second" ] && break; sleep 0.1; done; [ "$(cat "$pidfile" 2>/dev/null)" = "$second" ]' \
            'alive "$second"' \
            'for _ in $(seq 50); do lines_since "$logfile" "$mark" | grep -qE "$pattern" && break; sleep 0.1; done; lines_since "$logfile" "$mark" | grep -qE "$pattern"'
        rk rekindle_$name --reload
        check "$name --reload at verbose level 0: exit 0, silent" all 'rc_is 0' '[ -z "$OUT" ]' 'alive "$second"'
    else
        rk rekindle_$name --reload --verbose
        check "$name --reload at verbose level 1: the service has no reload, exit 0, untouched" \
            all 'rc_is 0' 'out_has "has no reload"' '! out_has "reloaded successfully"' '! out_has "Startup Log"' \
            '[ "$(cat "$pidfile" 2>/dev/null)" = "$second" ]'
        rk rekindle_$name --reload
        check "$name --reload at verbose level 0: exit 0, silent" all 'rc_is 0' '[ -z "$OUT" ]'
    fi

    rk "${stop[@]}" --verbose
    check "${stop[*]} at verbose level 1: the daemon gone, reported" \
        all 'rc_is 0' 'wait_gone "$second"' '[ -z "$(running_exe "$program")" ]' 'out_has "stopped successfully"'
    rk "${start[@]}" --verbose
    first=$(cat "$pidfile" 2>/dev/null)
    check "${start[*]} at verbose level 1: started, reported" \
        all 'rc_is 0' 'alive "$first"' 'out_has "started successfully"'
    rk "${stop[@]}"
    check "${stop[*]} at verbose level 0: exit 0, silent, the daemon gone" \
        all 'rc_is 0' '[ -z "$OUT" ]' 'wait_gone "$first"' '[ -z "$(running_exe "$program")" ]'
}

# rsyslog first: the others log through it.
panel_daemon rsyslogd - /run/rsyslogd.pid rsyslogd none no
panel_daemon syslogd - /run/rsyslogd.pid rsyslogd none no
rk rekindle_rsyslogd
check "rsyslogd: started again for the other daemons' logs" all 'rc_is 0' '[ -n "$(running_exe rsyslogd)" ]'

panel_daemon crond cron /run/crond.pid cron none no
panel_daemon sshd ssh /run/sshd.pid sshd "log /var/log/auth.log Received SIGHUP" no
panel_daemon mysql mariadb /run/mysqld/mysqld.pid mariadbd none yes
for name in imap pop lmtp; do
    panel_daemon $name dovecot /run/dovecot/master.pid dovecot "log /var/log/mail.log SIGHUP received" no
done
panel_daemon httpd apache2 /run/apache2/apache2.pid apache2 \
    "log /var/log/apache2/error.log AH00493: SIGUSR1 received" yes

# apache2's graceful restart: the same main process takes the restart in
# place (SIGUSR1) and rewrites its PID file.
rk starthttpd
first=$(cat /run/apache2/apache2.pid 2>/dev/null)
mark=$(size_of /var/log/apache2/error.log)
rk rekindle_httpd --verbose
check "httpd restart at verbose level 1: graceful, the same main process, apache2's log says so" \
    all 'rc_is 0' 'out_has "gracefully"' 'out_has "restarted successfully"' \
    '[ "$(cat /run/apache2/apache2.pid 2>/dev/null)" = "$first" ]' 'alive "$first"' \
    'lines_since /var/log/apache2/error.log "$mark" | grep -q "AH00493: SIGUSR1 received"'
rk stophttpd
check "stophttpd after the graceful restart: apache2 gone" all 'rc_is 0' 'wait_gone "$first"' '[ -z "$(running_exe apache2)" ]'

# The report of a restart shows this run's log lines only: apache2 logs its
# command line once per start, and its log holds many starts by now.
rk starthttpd
rk rekindle_httpd --verbose --no-graceful-restart
check "httpd restart at verbose level 1: the log messages of this start only, not of every earlier one" \
    all 'rc_is 0' 'out_has "Log Messages"' '[ "$(grep -c "AH00094: Command line" <<<"$OUT")" = 1 ]' \
    '[ "$(grep -c "AH00094: Command line" /var/log/apache2/error.log)" -gt 3 ]'
rk stophttpd
