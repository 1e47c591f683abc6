#!/bin/bash
# The set-up inside the private mount namespace of tests/system/run, then
# the tests of tests/system/tests.sh.  SCRATCH and BUILD come from run.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
S=$SCRATCH

die() { echo "system tests: set-up failed: $*" >&2; exit 2; }

ip link set lo up || die "loopback interface"

# Throw-away overlays: nothing written below these reaches the host.
for dir in /usr/local /etc /var /run; do
    name=$(echo "$dir" | tr / _)
    mkdir -p "$S/overlay/$name/upper" "$S/overlay/$name/work"
    mount -t overlay overlay -o "lowerdir=$dir,upperdir=$S/overlay/$name/upper,workdir=$S/overlay/$name/work" \
        "$dir" || die "overlay on $dir"
done

# The installed command under its real names, in its real prefix.
cmake --install "$BUILD" >"$S/install.log" 2>&1 || { cat "$S/install.log" >&2; die "cmake --install"; }
PREFIX=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt"; }
LOG_DIR=$(cache_value VELMOR_LOG_DIR)
RUN_DIR=$(cache_value VELMOR_RUN_DIR)
VAR_DIR=$(cache_value VELMOR_VAR_DIR)
ETC_DIR=$(cache_value VELMOR_ETC_DIR)
CUSTOM_MODULE_DIR=$(cache_value VELMOR_CUSTOM_MODULE_DIR)
BIN=$PREFIX/bin
[ -x "$BIN/rekindle_base" ] || die "no $BIN/rekindle_base after the install"

# Scratch directories over the panel's directories.
mount_scratch() {  # mount_scratch <name> <dir> [mode]
    mkdir -p "$S/$1" "$2" || die "mkdir $2"
    chmod "${3:-755}" "$S/$1"
    mount --bind "$S/$1" "$2" || die "bind $2"
}
mount_scratch logs "$LOG_DIR"
mount_scratch run "$RUN_DIR"
mount_scratch var "$VAR_DIR"
mount_scratch custom "$CUSTOM_MODULE_DIR"
mount_scratch etc "$ETC_DIR"
# The init scripts of the Debian daemons the init-script tests drive.
mkdir -p "$S/initd"
for script in nginx memcached exim4 named apache2 mariadb cron ssh dovecot; do
    [ -x "/etc/init.d/$script" ] && cp -p "/etc/init.d/$script" "$S/initd/"
done
for script in postgresql spamd proftpd nscd clamav-daemon php8.2-fpm; do
    [ -x "/etc/init.d/$script" ] && cp -p "/etc/init.d/$script" "$S/initd/"
done
mount_scratch initd /etc/init.d
# A service counts as installed when the service monitor has a file for it
# (or a probe of its own says so): every service a test drives gets one.
MONITOR_DIR=$ETC_DIR/vigild/services
mkdir -p "$MONITOR_DIR" || die "monitor directory"
for service in rkdemo rkport rkhot rkdeaf rkbroken rkenvd rklate rknopid rkdeafterm nginx memcached named bind9 exim exim4 dovecot apache2; do
    : >"$MONITOR_DIR/$service"
done
for service in dns postgresql spamd ftpd nscd clamd pdns p0f apache_php_fpm; do
    : >"$MONITOR_DIR/$service"
done
source "$here/debian-setup.sh"
AUDIT_LOG=$LOG_DIR/rekindle_audit_log
LOCK_DIR=$RUN_DIR

# The unprivileged user: nobody exists on every Debian system.
TEST_USER=nobody
id "$TEST_USER" >/dev/null 2>&1 || die "no user $TEST_USER"

export PATH="$BIN:$PATH"
cd /
# Whatever happens, the processes the tests started end with them.
source "$here/netns.sh"
trap 'for p in $(jobs -p); do kill -TERM $p 2>/dev/null; done; sweep_netns' EXIT
source "$here/tests.sh"
