#!/bin/bash
# Restart and status of one real daemon (memcached, through its init script,
# without systemd), side by side in one run:
#   restart: the command | the init script's restart | start-stop-daemon stop + start
#   status:  the command | the init script's status  | pgrep
# Each figure is the median wall time of RUNS runs.  The command's own
# overhead is its time minus the time of the init-script runs it makes
# (measured by a wrapper around the script); what remains also holds the
# waits the command prescribes (the status polls after the start).
#
# Usage (as root): bench/initd/restart_bench.sh <builddir> [RUNS]
# Everything happens in private mount and network namespaces on throw-away
# overlays of /usr/local, /etc, /var and /run: nothing reaches the host.
set -euo pipefail
build=$(realpath "${1:?usage: restart_bench.sh <builddir> [RUNS]}")
runs=${2:-15}
[ "$(id -u)" = 0 ] || { echo "must run as root" >&2; exit 2; }
[ -x /etc/init.d/memcached ] || { echo "memcached is not installed (bash .ci/setup)" >&2; exit 2; }
scratch=$(mktemp -d /tmp/rekindle-bench.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

SCRATCH=$scratch BUILD=$build RUNS=$runs ROOT=$(cd "$(dirname "$0")/../.." && pwd) unshare --mount --net --propagation private bash -s <<'INSIDE'
set -euo pipefail
S=$SCRATCH
for dir in /usr/local /etc /var /run; do
    n=$(echo "$dir" | tr / _)
    mkdir -p "$S/o/$n/u" "$S/o/$n/w"
    mount -t overlay overlay -o "lowerdir=$dir,upperdir=$S/o/$n/u,workdir=$S/o/$n/w" "$dir"
done
ip link set lo up
# Whatever is left in this private network namespace at the end was started here.
source "$ROOT/tests/system/netns.sh"
trap sweep_netns EXIT
cmake --install "$BUILD" >/dev/null
# A service counts as installed when the service monitor has a file for it.
monitor_dir=$(sed -n 's/^VELMOR_ETC_DIR:[A-Z]*=//p' "$BUILD/CMakeCache.txt")/vigild/services
mkdir -p "$monitor_dir"
: >"$monitor_dir/memcached"
export PATH=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")/bin:$PATH

# The command runs the init script through this wrapper, which notes how
# long each run of the real script took.
mv /etc/init.d/memcached /etc/init.d/memcached.real
cat >/etc/init.d/memcached <<WRAP
#!/bin/bash
t0=\${EPOCHREALTIME/./}
/etc/init.d/memcached.real "\$@"
rc=\$?
t1=\${EPOCHREALTIME/./}
echo \$(( \${t1#0} - \${t0#0} )) >>"$S/script.us"
exit \$rc
WRAP
chmod 755 /etc/init.d/memcached

pidfile=/var/run/memcached.pid
# ref_runs, us, median and ms (microseconds to ms) are the shared ones.
source "$ROOT/bench/services/measure.sh"
ssd_restart() {
    start-stop-daemon --stop --quiet --oknodo --retry 5 --pidfile "$pidfile" --exec /usr/bin/memcached
    rm -f "$pidfile"
    start-stop-daemon --start --quiet --exec /usr/share/memcached/scripts/start-memcached -- /etc/memcached.conf "$pidfile"
}
# The command's runs, with the script time taken out run by run.
command_runs() {
    local label=$1 i t0 total inner
    shift
    : >"$S/$label"
    : >"$S/$label.own"
    "$@" >/dev/null 2>&1 </dev/null || true
    for i in $(seq "$RUNS"); do
        : >"$S/script.us"
        t0=$(us)
        "$@" >/dev/null 2>&1 </dev/null || true
        total=$(( $(us) - t0 ))
        inner=$(awk '{s += $1} END {print s + 0}' "$S/script.us")
        echo "$total" >>"$S/$label"
        echo $(( total - inner )) >>"$S/$label.own"
    done
}

/etc/init.d/memcached.real start >/dev/null
command_runs cmd_restart rekindle_base memcached
ref_runs script_restart /etc/init.d/memcached.real restart
ref_runs ssd_restart ssd_restart
command_runs cmd_status rekindle_base memcached --status
ref_runs script_status /etc/init.d/memcached.real status
ref_runs pgrep pgrep -x memcached
/etc/init.d/memcached.real stop >/dev/null 2>&1 || true

line() { printf '%-44s %10s ms\n' "$1" "$(ms "$(median <"$S/$2")")"; }
echo "memcached, $RUNS runs each, median wall time"
line "restart: rekindle_base memcached" cmd_restart
line "  of which the command's own (no script)" cmd_restart.own
line "restart: /etc/init.d/memcached restart" script_restart
line "restart: start-stop-daemon stop + start" ssd_restart
line "status: rekindle_base memcached --status" cmd_status
line "  of which the command's own" cmd_status.own
line "status: /etc/init.d/memcached status" script_status
line "status: pgrep -x memcached" pgrep
cmd=$(median <"$S/cmd_restart"); script=$(median <"$S/script_restart")
echo "ratio restart command / init script: $(echo "scale=2; $cmd / $script" | bc)"
INSIDE
