# Sourced: sweep_netns ends every process left in this private network
# namespace, all of them started here (daemons started through init scripts
# are no jobs of the caller's shell).  Source it inside the namespace.
NETNS=$(readlink /proc/self/ns/net)
sweep_netns() {
    local p
    for p in /proc/[0-9]*; do
        p=${p#/proc/}
        [ "$p" = $$ ] && continue
        [ "$(readlink "/proc/$p/ns/net" 2>/dev/null)" = "$NETNS" ] && kill -KILL "$p" 2>/dev/null
    done
    return 0
}
