# The systemd system tests of the panel's other Debian daemons, sourced by
# inside.sh after debian.sh (whose sd_daemon drives each through its unit
# under its panel name): named as dns, the newest PostgreSQL cluster, spamd,
# proftpd as ftpd, nscd, php-fpm as apache_php_fpm and pdns; clamd, which
# cannot start here, and p0f, which Debian gives no unit.

for service in dns postgresql spamd ftpd nscd clamd pdns p0f apache_php_fpm; do
    : >"$MONITOR_DIR/$service"
done
source "$here/../debian-setup.sh"
pg_version=$(ls /etc/postgresql 2>/dev/null | sort -V | tail -1)
php_unit=$(basename "$(ls /lib/systemd/system/php*-fpm.service 2>/dev/null | sort -V | tail -1)")
for unit in named.service "postgresql@$pg_version-main.service" spamd.service proftpd.service nscd.service \
    "$php_unit" pdns.service clamav-daemon.service; do
    mkdir -p "/etc/systemd/system/$unit.d"
    printf '[Unit]\nStartLimitIntervalSec=0\n' >"/etc/systemd/system/$unit.d/rktest-no-start-limit.conf"
done
systemctl daemon-reload

sd_daemon dns named.service named "file /var/log/named/rktest.log reloading (configuration|zones) succeeded" no
systemctl start named.service
sd_daemon postgresql "postgresql@$pg_version-main.service" postgres \
    "file /var/log/postgresql/postgresql-$pg_version-main.log received SIGHUP, reloading" no
# spamd re-executes itself on SIGHUP, and a second SIGHUP before it is back
# ends it: the reload's line is the one of its return.
sd_daemon spamd spamd.service spamd "file /var/log/spamd.log server started on" no
sd_daemon ftpd proftpd.service proftpd "file /var/log/proftpd/proftpd.log received SIGHUP" no
sd_daemon nscd nscd.service nscd none no
sd_daemon apache_php_fpm "$php_unit" php-fpm "file /var/log/${php_unit%.service}.log Reloading in progress" no
sd_daemon pdns pdns.service pdns_server none no

# clamd cannot start here: the machine has no virus database (the network
# reaches no signature mirror).  Its start fails, and says why.
if [ -x /usr/sbin/clamd ] && ! ls /var/lib/clamav/*.c[lv]d >/dev/null 2>&1; then
    systemctl stop clamav-daemon.socket clamav-daemon.service 2>/dev/null
    rk rekindle_clamd --status
    check "clamd --status without a virus database: down, exit 255" all 'rc_is 255' 'inactive clamav-daemon.service'
    rk rekindle_clamd --verbose
    check "clamd: the failed start at verbose level 1: exit 255, StartFailed, systemd's unmet condition, no wait" \
        all 'rc_is 255' 'out_has "Velmor::Exception::Services::StartFailed"' '! out_has "successfully"' \
        'out_has "a condition of the unit is not met"' 'inactive clamav-daemon.service' '[ "${TOOK%.*}" -lt 5 ]'
    rk rekindle_clamd
    check "clamd: the failed start at verbose level 0: exit 255, nothing on standard output" \
        all 'rc_is 255' '[ -z "$OUT" ]' '[ "${TOOK%.*}" -lt 5 ]'
    rk rekindle_clamd --stop
    check "clamd --stop of the daemon that never started: exit 0, its socket stopped too" \
        all 'rc_is 0' 'inactive clamav-daemon.service' 'inactive clamav-daemon.socket'
else
    skip "clamd: the failed start without a virus database (clamav-daemon missing, or a database present)"
fi

# p0f has no unit: it is run as a program of its own, under systemd too.
p0f_pid() { pgrep -x p0f | head -1; }
rk rekindle_p0f --stop
rk rekindle_p0f --status
check "p0f --status of the stopped daemon: exit 255" all 'rc_is 255' '[ -z "$(p0f_pid)" ]'
rk rekindle_p0f
first=$(p0f_pid)
check "p0f: start at verbose level 0: the program runs, exit 0, silent" all 'rc_is 0' '[ -n "$first" ]' '[ -z "$OUT" ]'
rk rekindle_p0f --status
check "p0f --status of the running daemon: exit 0, its PID" all 'rc_is 0' 'out_has "$first"'
rk rekindle_p0f --check
check "p0f --check of the running daemon: exit 0" all 'rc_is 0'
rk rekindle_p0f --verbose
second=$(p0f_pid)
check "p0f: restart at verbose level 1: a new process, the old one gone, exit 0" \
    all 'rc_is 0' '[ -n "$second" ]' '[ "$second" != "$first" ]' 'gone "$first"' 'out_has "restarted successfully"'
rk rekindle_p0f --reload --verbose
check "p0f --reload at verbose level 1: the service has no reload, exit 0" \
    all 'rc_is 0' 'out_has "has no reload"' '[ "$(p0f_pid)" = "$second" ]'
rk rekindle_p0f --reload
check "p0f --reload at verbose level 0: exit 0, silent" all 'rc_is 0' '[ -z "$OUT" ]'
rk rekindle_p0f --stop --verbose
check "p0f --stop at verbose level 1: the program gone, exit 0" \
    all 'rc_is 0' 'gone "$second"' '[ -z "$(p0f_pid)" ]' 'out_has "stopped successfully"'
rk rekindle_p0f --verbose
first=$(p0f_pid)
check "p0f: start at verbose level 1: exit 0" all 'rc_is 0' '[ -n "$first" ]' 'out_has "started successfully"'
rk rekindle_p0f --stop
check "p0f --stop at verbose level 0: gone, exit 0, silent" all 'rc_is 0' 'gone "$first"' '[ -z "$OUT" ]'
