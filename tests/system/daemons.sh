# System tests of the panel's other Debian daemons without systemd, sourced
# by tests.sh: each driven by the installed command through its panel name
# (its init script, or its program where Debian ships no script), with the
# helpers of service.sh.  Each daemon's own log shows that a reload reached
# it.

# The main PID of a daemon: from its PID file, or (p0f, which writes none)
# its one process.
pidfile_pid() { local p; p=$(head -1 "$1" 2>/dev/null); alive "$p" && echo "$p"; }
p0f_pid() { local p; for p in $(pgrep -x p0f); do alive "$p" && { echo "$p"; return; }; done; }
# Polls (5 s at most) until the daemon's log has grown by a line matching
# the pattern.
log_grew() {  # log_grew <file> <lines before> <pattern>
    local _
    for _ in $(seq 50); do
        tail -n +$(($2 + 1)) "$1" 2>/dev/null | grep -qE -- "$3" && return 0
        sleep 0.1
    done
    return 1
}
log_lines() { wc -l <"$1" 2>/dev/null || echo 0; }

# debian_service <program> <command> <main PID command> <log file> <reload pattern, or - for none> [fresh]
# (skipped when the daemon's program is not installed)
debian_service() {
    local program=$1
    shift
    local cmd=$1 pid_of=$2 log=$3 reload=$4 fresh=${5:-} first second third mark
    if [ ! -x "$program" ]; then
        skip "$cmd: $program is not installed"
        return
    fi
    rk $cmd --stop
    rk $cmd --status
    check "$cmd --status of the stopped daemon: down, exit 255, nothing on standard output" \
        all 'rc_is 255' '[ -z "$OUT" ]' 'err_has "is down"'
    rk $cmd
    first=$($pid_of)
    check "$cmd: start of the stopped daemon at verbose level 0: up, exit 0, nothing on standard output" \
        all 'rc_is 0' '[ -n "$first" ]' '[ -z "$OUT" ]'
    rk $cmd --status
    check "$cmd --status of the running daemon: exit 0, its main PID" all 'rc_is 0' 'out_has "$first"'
    rk $cmd --check
    check "$cmd --check of the running daemon: exit 0" all 'rc_is 0' '[ -n "$OUT" ]'
    rk $cmd --verbose
    second=$($pid_of)
    check "$cmd: restart at verbose level 1: a new main process, the old one gone, exit 0" \
        all 'rc_is 0' '[ -n "$second" ]' '[ "$second" != "$first" ]' '! alive "$first"' '[ -n "$OUT" ]'
    rk $cmd
    third=$($pid_of)
    check "$cmd: restart at verbose level 0: a new main process, nothing on standard output" \
        all 'rc_is 0' '[ -n "$third" ]' '[ "$third" != "$second" ]' '[ -z "$OUT" ]'
    if [ "$reload" != - ]; then
        mark=$(log_lines "$log")
        rk $cmd --reload
        check "$cmd --reload at verbose level 0: exit 0, the daemon's log shows the reload" \
            all 'rc_is 0' '[ -z "$OUT" ]' 'log_grew "$log" "$mark" "$reload"'
        # A daemon that re-executes itself on a reload (spamd, php-fpm) takes a
        # second one only once it is back: a fresh one is started instead.
        [ "$fresh" = fresh ] && rk $cmd
        mark=$(log_lines "$log")
        rk $cmd --reload --verbose
        check "$cmd --reload at verbose level 1: exit 0, the daemon's log shows the reload" \
            all 'rc_is 0' 'log_grew "$log" "$mark" "$reload"'
        [ "$fresh" = fresh ] && rk $cmd
    else
        rk $cmd --reload
        check "$cmd --reload at verbose level 0 of a daemon without reload: exit 0, silent, still running" \
            all 'rc_is 0' '[ -z "$OUT" ]' 'alive "$third"'
        rk $cmd --reload --verbose
        check "$cmd --reload at verbose level 1: says the service has no reload, exit 0" \
            all 'rc_is 0' 'out_has "has no reload"' 'alive "$third"'
    fi
    third=$($pid_of)
    rk $cmd --stop --verbose
    check "$cmd --stop at verbose level 1: the daemon gone, exit 0" \
        all 'rc_is 0' '! alive "$third"' '[ -z "$($pid_of)" ]' '[ -n "$OUT" ]'
    rk $cmd --status --verbose
    check "$cmd --status --verbose of the stopped daemon: down, exit 255" all 'rc_is 255' 'err_has "is down"'
    rk $cmd --verbose
    check "$cmd: start of the stopped daemon at verbose level 1: up, exit 0" all 'rc_is 0' '[ -n "$($pid_of)" ]'
    first=$($pid_of)
    rk $cmd --stop
    check "$cmd --stop at verbose level 0: the daemon gone, exit 0, nothing on standard output" \
        all 'rc_is 0' '! alive "$first"' '[ -z "$OUT" ]'
}

# bind9's named under the panel's second name for it.
debian_service /usr/sbin/named rekindle_dns "pidfile_pid /run/named/named.pid" /var/log/named/rktest.log "reloading (configuration|zones) succeeded"
# PostgreSQL's first cluster of its newest version.
pg_pidfile=$(ls /etc/postgresql/*/main/postgresql.conf 2>/dev/null | sort -V | tail -1 | sed 's|/etc/postgresql/\([^/]*\)/main/.*|/run/postgresql/\1-main.pid|')
pg_log=$(ls /var/log/postgresql/postgresql-*-main.log 2>/dev/null | sort -V | tail -1)
debian_service /usr/bin/pg_ctlcluster rekindle_postgresql "pidfile_pid $pg_pidfile" "$pg_log" "received SIGHUP, reloading configuration files"
debian_service /usr/sbin/spamd rekindle_spamd "pidfile_pid /run/spamd.pid" /var/log/spamd.log "server hit by SIGHUP, restarting" fresh
debian_service /usr/sbin/proftpd rekindle_ftpd "pidfile_pid /run/proftpd.pid" /var/log/proftpd/proftpd.log "received SIGHUP"
debian_service /usr/sbin/nscd rekindle_nscd "pidfile_pid /run/nscd/nscd.pid" /dev/null -
debian_service /usr/sbin/php-fpm8.2 rekindle_apache_php_fpm "pidfile_pid /run/php/php8.2-fpm.pid" /var/log/php8.2-fpm.log "Reloading in progress" fresh
debian_service /usr/sbin/pdns_server rekindle_pdns "pidfile_pid /run/pdns/pdns.pid" /dev/null -
debian_service /usr/sbin/p0f rekindle_p0f p0f_pid /dev/null -

# clamd cannot start here: the machine has no virus database (the network
# reaches no signature mirror).  Its start fails, and says why.
if [ -x /etc/init.d/clamav-daemon ] && ! ls /var/lib/clamav/*.c[lv]d >/dev/null 2>&1; then
    rk rekindle_clamd --status
    check "rekindle_clamd --status without a virus database: down, exit 255" all 'rc_is 255' 'err_has "is down"'
    rk rekindle_clamd --verbose
    check "rekindle_clamd: the failed start at verbose level 1: exit 255, StartFailed, the start-up log says why" \
        all 'rc_is 255' 'out_has "Velmor::Exception::Services::StartFailed"' '! out_has "successfully"' \
        'out_has "signatures not found"'
    rk rekindle_clamd
    check "rekindle_clamd: the failed start at verbose level 0: exit 255, nothing on standard output" \
        all 'rc_is 255' '[ -z "$OUT" ]' 'err_has "failed to start"'
    rk rekindle_clamd --stop
    check "rekindle_clamd --stop of the daemon that never started: exit 0" all 'rc_is 0' '[ -z "$(pgrep -x clamd)" ]'
fi

# The panel's own daemons have no Debian counterpart: not known here.
for name in exim_altport ipaliases jobpumpd logtrackd velmor_php_fpm velmorlogd vigild vlanalyticsd vlbulwarkd \
    vldavd vlgreylistd vlsrvd zonekeeper; do
    rk rekindle_$name --status
    check "rekindle_$name: a panel daemon without a Debian counterpart is not known to this server" \
        all 'rc_nonzero' 'err_has "is not known to this server"'
done
