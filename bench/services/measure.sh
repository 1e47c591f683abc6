# Sourced by restart_status on both sides: the timed runs and their medians.
# RUNS, S (a scratch directory), METER (the sleep meter) and INNER (the log
# that the stand-in or wrapper of the init system's program appends to, one
# line per run, wall microseconds first) come from the caller.

us() { local t=${EPOCHREALTIME/./}; echo "${t#0}"; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] + 0 }'; }
# ref_runs <label> <command...>: RUNS wall times of a direct run.
ref_runs() {
    local label=$1 t0 _
    shift
    : >"$S/$label"
    "$@" >/dev/null 2>&1 </dev/null || true  # warm-up
    for _ in $(seq "$RUNS"); do
        t0=$(us)
        "$@" >/dev/null 2>&1 </dev/null || true
        echo $(( $(us) - t0 )) >>"$S/$label"
    done
}
# cmd_runs <label> <command...>: RUNS runs of the command, each as
# "whole inner waits": the whole wall time, the time of the init system's
# program runs inside it, and the pauses between its polls.
cmd_runs() {
    local label=$1 t0 whole inner waits _
    shift
    : >"$S/$label"
    "$@" >/dev/null 2>&1 </dev/null || true
    for _ in $(seq "$RUNS"); do
        : >"$INNER"
        : >"$S/sleeps"
        t0=$(us)
        SLEEP_METER_LOG=$S/sleeps LD_PRELOAD=$METER "$@" >/dev/null 2>&1 </dev/null || true
        whole=$(( $(us) - t0 ))
        inner=$(awk '{ s += $1 } END { print s + 0 }' "$INNER")
        waits=$(awk '{ s += $1 } END { print s + 0 }' "$S/sleeps")
        echo "$whole $inner $waits" >>"$S/$label"
    done
}
col() { awk -v c="$2" '{ print $c }' "$S/$1" | median; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1000 }'; }
# row <service> <action> <reference label> <command label>: one table row,
# medians in ms: reference, command, its init-system runs, its waits, and
# command / reference.
row() {
    local ref cmd inner waits
    ref=$(median <"$S/$3")
    cmd=$(col "$4" 1); inner=$(col "$4" 2); waits=$(col "$4" 3)
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$SETUP" "$1" "$2" "$(ms "$ref")" "$(ms "$cmd")" \
        "$(ms "$inner")" "$(ms "$waits")" "$(awk -v c="$cmd" -v r="$ref" 'BEGIN { printf "%.2f", c / r }')"
}
