# System tests of the enabled state and the roles, sourced by tests.sh: a
# service disabled by its disable file or by its configuration key is
# refused and nothing is started; a service whose roles are all disabled
# is stopped when running and refused; enabled again, it restarts for real.
# Uses the init scripts and helpers of service.sh.

write_initd rkstate --port=18471
: >"$MONITOR_DIR/rkstate"
stop_service rkstate
: >"$ETC_DIR/rkstatedisable"
rk rekindle_base rkstate --verbose
check "a service with a disable file: refused as disabled, nothing started" \
    all 'rc_nonzero' 'err_has "is disabled"' '! service_up rkstate' 'lock_free rkstate'
rm -f "$ETC_DIR/rkstatedisable"
rk rekindle_base rkstate
check_started "the same service without its disable file: started" all 'rc_is 0' 'service_up rkstate'
stop_service rkstate

# mailman is decided by a key of the main configuration.
write_initd mailman --port=18473
printf 'skipmailman=1\n' >"$ETC_DIR/velmor.config"
rk rekindle_base mailman --verbose
check "a service disabled by its configuration key: refused as disabled" all 'rc_nonzero' 'err_has "is disabled"'
rm -f "$ETC_DIR/velmor.config" "$ETC_DIR/velmor.config.cache"

# proftpd belongs to the FTP role only.
write_initd proftpd --port=18472
: >"$MONITOR_DIR/proftpd"
stop_service proftpd
rk rekindle_base proftpd
check_started "a service of an enabled role: started" all 'rc_is 0' 'service_up proftpd'
running=$(pid_of proftpd)
mkdir -p "$VAR_DIR/roles"
: >"$VAR_DIR/roles/ftp.disabled"
rk rekindle_base proftpd --verbose
check_started "a service whose role is disabled: stopped and refused" \
    all 'rc_nonzero' '! alive "$running"' '! service_up proftpd' 'lock_free proftpd'
rm -f "$VAR_DIR/roles/ftp.disabled"
rk rekindle_base proftpd --verbose
check_started "the role enabled again: the service restarts for real" all 'rc_is 0' 'service_up proftpd'
stop_service proftpd
