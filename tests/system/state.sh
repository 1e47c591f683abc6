# System tests of the enabled state and the roles, sourced by tests.sh: a
# service disabled by its disable file or by its configuration key is
# refused and nothing is started; a service whose role is disabled is
# stopped when running and refused; enabled again, it restarts for real.
# Uses the helpers of service.sh and the real named of initd.sh.

stop_service rkport
: >"$ETC_DIR/rkportdisable"
rk rekindle_rkport --verbose
check "a service with a disable file: refused as disabled, nothing started" \
    all 'rc_nonzero' 'err_has "is disabled"' '! service_up rkport' 'lock_free rkport'
rm -f "$ETC_DIR/rkportdisable"

# mailman is decided by a key of the main configuration.
write_initd mailman --port=18473
printf 'skipmailman=1\n' >"$ETC_DIR/velmor.config"
rk rekindle_base mailman --verbose
check "a service disabled by its configuration key: refused as disabled" \
    all 'rc_nonzero' 'err_has "is disabled"' '! service_up mailman'
rm -f "$ETC_DIR/velmor.config" "$ETC_DIR/velmor.config.cache" /etc/init.d/mailman

# named belongs to the DNS role.
named_pid() { cat /run/named/named.pid 2>/dev/null; }
if [ -x /etc/init.d/named ]; then
    rk rekindle_named
    running=$(named_pid)
    check "a service of an enabled role: running" all 'rc_is 0' 'alive "$running"'
    mkdir -p "$VAR_DIR/roles"
    : >"$VAR_DIR/roles/dns.disabled"
    rk rekindle_named --verbose
    check "a service whose role is disabled: stopped and refused" \
        all 'rc_nonzero' '! alive "$running"' 'lock_free named'
    rm -f "$VAR_DIR/roles/dns.disabled"
    rk rekindle_named --verbose
    check "the role enabled again: the service restarts for real" all 'rc_is 0' 'alive "$(named_pid)"'
    rk rekindle_named --stop
else
    skip "the role tests: /etc/init.d/named is not installed"
fi
