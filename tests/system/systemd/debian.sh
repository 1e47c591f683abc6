# The systemd system tests of the panel's services as Debian packages them,
# sourced by inside.sh: apache2, mariadb, cron, ssh, rsyslog (with its
# socket) and dovecot through their Debian units, under the panel's names.
#
# Set-up, as a panel server has it: the web-server packaging flag, the
# panel's list of mail protocols, the snakeoil certificate dovecot needs;
# rsyslog's kernel-log input left out (the kernel log is the host's); no
# start limit for these units (the tests start them more often).

VAR_DIR=$(cache_value VELMOR_VAR_DIR)
ETC_DIR=$(cache_value VELMOR_ETC_DIR)
mkdir -p "$VAR_DIR" "$ETC_DIR/dovecot"
: >"$VAR_DIR/ws4_in_use"
echo "imap pop3 lmtp" >"$ETC_DIR/dovecot/protocols"
make-ssl-cert generate-default-snakeoil --force-overwrite >/dev/null 2>&1
ln -sf /etc/ssl/certs/ssl-cert-snakeoil.pem /etc/dovecot/private/dovecot.pem
ln -sf /etc/ssl/private/ssl-cert-snakeoil.key /etc/dovecot/private/dovecot.key
sed -i 's/^\(module(load="imklog"\)/#\1/' /etc/rsyslog.conf
for unit in apache2.service mariadb.service cron.service ssh.service rsyslog.service dovecot.service syslog.socket; do
    mkdir -p "/etc/systemd/system/$unit.d"
    printf '[Unit]\nStartLimitIntervalSec=0\n' >"/etc/systemd/system/$unit.d/rktest-no-start-limit.conf"
done
systemctl daemon-reload
# nginx holds port 80, which apache2 needs.
systemctl stop nginx.service

# journal_since <unit> <epoch>: the unit's journal lines since then.
journal_since() { journalctl --no-pager -o cat -u "$1" --since "@$2" 2>/dev/null; }
# log_shows <unit> <epoch> <pattern> [file]: the line reaches the journal
# (or the file, from its first <epoch> bytes on) within five seconds.
log_shows() {
    for _ in $(seq 50); do
        if [ -n "${4:-}" ]; then tail -c +$(($2 + 1)) "$4" | grep -qE "$3" && return 0
        else journal_since "$1" "$2" | grep -qE "$3" && return 0; fi
        sleep 0.1
    done
    return 1
}
gone() { for _ in $(seq 50); do [ ! -d "/proc/$1" ] && return 0; sleep 0.1; done; return 1; }

# sd_daemon <name> <unit> <program> <reload check> <start/stop names: yes|no>
# <reload check>: "journal <pattern>" or "file <path> <pattern>": the
# reload's line; "none": the service has no reload.
sd_daemon() {
    local name=$1 unit=$2 program=$3 reload=$4 startstop=$5 kind a b mark first second lock
    local start=(rekindle_$name) stop=(rekindle_$name --stop)
    if [ "$startstop" = yes ]; then start=(start$name); stop=(stop$name); fi
    lock=$name

    systemctl stop "$unit"
    [ "$unit" = rsyslog.service ] && systemctl stop syslog.socket
    rk rekindle_$name --status
    check "$name --status of the stopped $unit: exit 255" all 'rc_is 255' "inactive $unit" "lock_free $lock"
    rk rekindle_$name --check
    check "$name --check of the stopped $unit: exit 255, nothing printed" all 'rc_is 255' '[ -z "$OUT" ]'
    rk rekindle_$name --status --verbose
    check "$name --status --verbose of the stopped $unit: exit 255" all 'rc_is 255' '! out_has running'

    rk "${start[@]}"
    first=$(main_pid "$unit")
    check "${start[*]}: start of the stopped $unit at verbose level 0: exit 0, silent, no wait to the bound" \
        all 'rc_is 0' '[ -z "$OUT" ]' "active $unit" '[ "$first" != 0 ]' '[ "${TOOK%.*}" -lt 30 ]'
    rk rekindle_$name --status
    check "$name --status of the running $unit: exit 0, its main process" all 'rc_is 0' 'out_has "$first"'
    rk rekindle_$name --check
    check "$name --check of the running $unit: exit 0" all 'rc_is 0' 'out_has "passed its check"'
    rk rekindle_$name --check --verbose
    check "$name --check --verbose of the running $unit: exit 0, its main process" \
        all 'rc_is 0' 'out_has "passed its check"' 'out_has "$first"'

    rk rekindle_$name --verbose --no-graceful-restart
    second=$(main_pid "$unit")
    check "$name restart at verbose level 1: a new main process of $unit, reported, no wait to the bound" \
        all 'rc_is 0' "active $unit" '[ "$second" != "$first" ]' '[ "$second" != 0 ]' 'gone "$first"' \
        'out_has "restarted successfully"' '[ "${TOOK%.*}" -lt 30 ]' "lock_free $lock"
    rk rekindle_$name
    check "$name restart at verbose level 0: exit 0, silent, $unit active" all 'rc_is 0' '[ -z "$OUT" ]' "active $unit"
    second=$(main_pid "$unit")

    read -r kind a b <<<"$reload"
    mark=$(date +%s)
    [ "$kind" = file ] && mark=$(stat -c %s "$a" 2>/dev/null || echo 0)
    rk rekindle_$name --reload --verbose
    case $kind in
        journal) check "$name --reload at verbose level 1: $unit reloaded, its log says so, the same main process" \
                     all 'rc_is 0' 'out_has "reloaded successfully"' '! out_has "Startup Log"' \
                     '[ "$(main_pid "$unit")" = "$second" ]' 'log_shows "$unit" "$mark" "$a"' ;;
        file) check "$name --reload at verbose level 1: $unit reloaded, its log says so, the same main process" \
                  all 'rc_is 0' 'out_has "reloaded successfully"' '! out_has "Startup Log"' \
                  '[ "$(main_pid "$unit")" = "$second" ]' 'log_shows "$unit" "$mark" "$b" "$a"' ;;
        *) check "$name --reload at verbose level 1: the service has no reload, $unit untouched" \
               all 'rc_is 0' 'out_has "has no reload"' '! out_has "Startup Log"' '[ "$(main_pid "$unit")" = "$second" ]' ;;
    esac
    rk rekindle_$name --reload
    check "$name --reload at verbose level 0: exit 0, silent" all 'rc_is 0' '[ -z "$OUT" ]' "active $unit"

    rk "${stop[@]}" --verbose
    check "${stop[*]} at verbose level 1: $unit stopped, its main process gone, reported" \
        all 'rc_is 0' "inactive $unit" 'gone "$second"' 'out_has "stopped successfully"' "lock_free $lock"
    rk "${start[@]}" --verbose
    check "${start[*]} at verbose level 1: $unit started, reported" \
        all 'rc_is 0' "active $unit" 'out_has "started successfully"'
    first=$(main_pid "$unit")
    rk "${stop[@]}"
    check "${stop[*]} at verbose level 0: exit 0, silent, $unit stopped" \
        all 'rc_is 0' '[ -z "$OUT" ]' "inactive $unit" 'gone "$first"'
}

sd_daemon rsyslogd rsyslog.service rsyslogd none no
# The socket goes down with rsyslog, so that nothing starts it again; a
# start brings both back.
rk rekindle_syslogd
logger -t rktest "a message for the stopped system log" 2>/dev/null
rk rekindle_syslogd --stop
sleep 1.2
check "syslogd --stop: rsyslog and syslog.socket stay stopped, even when something logs" \
    all 'rc_is 0' 'inactive rsyslog.service' 'inactive syslog.socket'
rk rekindle_syslogd --verbose start
check "syslogd start: rsyslog and syslog.socket active again" \
    all 'rc_is 0' 'active rsyslog.service' 'active syslog.socket'
rk rekindle_rsyslogd --stop --verbose
check "rsyslogd --stop at verbose level 1: says that syslog.socket goes down with it" \
    all 'rc_is 0' 'out_has "(and syslog.socket, which would start it again)"' 'out_has "stopped successfully"' \
    'inactive rsyslog.service' 'inactive syslog.socket'
sd_daemon syslogd rsyslog.service rsyslogd none no
systemctl start rsyslog.service

sd_daemon crond cron.service cron none no
sd_daemon sshd ssh.service sshd "journal Received SIGHUP" no
sd_daemon mysql mariadb.service mariadbd none yes
for name in imap pop lmtp; do
    sd_daemon $name dovecot.service dovecot "journal SIGHUP received" no
done
# dovecot.socket (Debian installs it disabled), when the administrator uses
# it: a stop takes it down with dovecot, a start of the enabled socket
# brings it up with dovecot, a restart keeps it.
systemctl stop dovecot.service
systemctl start dovecot.socket dovecot.service
rk rekindle_imap --stop
check "imap --stop with dovecot.socket in use: dovecot and its socket stopped" \
    all 'rc_is 0' 'inactive dovecot.service' 'inactive dovecot.socket'
systemctl enable --quiet dovecot.socket
rk rekindle_imap
check "imap start with dovecot.socket enabled: dovecot and its socket started" \
    all 'rc_is 0' 'active dovecot.service' 'active dovecot.socket'
rk rekindle_pop --no-graceful-restart
check "pop restart with dovecot.socket in use: both active again" \
    all 'rc_is 0' 'active dovecot.service' 'active dovecot.socket'
systemctl disable --quiet --now dovecot.socket
systemctl stop dovecot.service
sd_daemon httpd apache2.service apache2 "file /var/log/apache2/error.log AH00493: SIGUSR1 received" yes

# apache2's graceful restart: the same main process restarts in place.
rk starthttpd
first=$(main_pid apache2.service)
mark=$(stat -c %s /var/log/apache2/error.log 2>/dev/null || echo 0)
rk rekindle_httpd --verbose
check "httpd restart at verbose level 1: graceful, the same main process, apache2's log says so" \
    all 'rc_is 0' 'out_has "gracefully"' 'out_has "restarted successfully"' '[ "$(main_pid apache2.service)" = "$first" ]' \
    'log_shows apache2.service "$mark" "AH00493: SIGUSR1 received" /var/log/apache2/error.log'
# The report of a restart shows this run's journal lines only, not those
# of the earlier starts.
rk rekindle_httpd --verbose --no-graceful-restart
check "httpd restart at verbose level 1: the start-up log of this start only" \
    all 'rc_is 0' '[ "$(sed -n "/--- Startup Log ---/,/^---$/p" <<<"$OUT" | grep -c AH00558)" = 1 ]' \
    '[ "$(journalctl --no-pager -u apache2.service | grep -c AH00558)" -gt 3 ]'
rk stophttpd
check "stophttpd after the graceful restart: apache2 stopped" all 'rc_is 0' 'inactive apache2.service'
systemctl start nginx.service

# systemd refuses a start (the unit's start limit, hit by the restarts
# before): the report at verbose level 1 shows the unit's state and
# systemd's reason, no process.
: >"$MONITOR_DIR/rktest_limit"
for _ in 1 2 3; do systemctl restart rktest_limit.service 2>/dev/null; done
rk rekindle_base rktest_limit --verbose
check "a start systemd refuses: exit 255, the unit's state and systemd's reason reported, no running process" \
    all 'rc_is 255' 'out_has "Service Status at Failure"' 'out_has "the unit is failed (failed)"' \
    'out_has "start-limit-hit"' '! out_has "is running"' 'inactive rktest_limit.service'
systemctl reset-failed rktest_limit.service
