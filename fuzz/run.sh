#!/bin/sh
# Runs every fuzz harness for SECONDS each: new inputs go to the build's
# working corpus (the seeds in fuzz/corpus/ are read, never written), a
# finding to build/fuzz/artifacts/ and the exit status. One line a harness:
# executions, coverage, corpus size.
# usage: fuzz/run.sh BUILD_DIR SECONDS [HARNESS...]
set -eu
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
harnesses=${*:-"scenario_fuzz vessel_file_fuzz campaign_fuzz results_files_fuzz floors_fuzz host_files_fuzz panel_fields_fuzz"}
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
build=$(cd "$build" && pwd) # the harnesses' scratch folders are given as absolute paths
status=0
for h in $harnesses; do
    # The largest shipped seed (the vessel file, 9 kB) fits whole.
    case $h in
        vessel_file_fuzz) max_len=16384 ;;
        results_files_fuzz) max_len=16384 ;; # a shard of the shipped quick campaign's 34 rows
        campaign_fuzz) max_len=8192 ;;
        host_files_fuzz) max_len=8192 ;;
        *) max_len=4096 ;;
    esac
    mkdir -p "$build/corpus/$h"
    log="$build/logs/$h.log"
    started=$(date +%s)
    scratch="$build/scratch/$h"
    mkdir -p "$scratch"
    if DOVRANE_FUZZ_SCRATCH="$scratch" "$build/fuzz/$h" -max_total_time="$seconds" -max_len=$max_len -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$h-" -rss_limit_mb=2048 -timeout=10 \
        "$build/corpus/$h" "$here/corpus/$h" >"$log" 2>&1; then
        result=ok
    else
        result=FINDING
        status=1
    fi
    elapsed=$(($(date +%s) - started))
    rm -rf "$scratch"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    corpus=$(ls "$build/corpus/$h" | wc -l)
    echo "$h: $result, ${execs:-0} executions in ${elapsed} s, coverage ${cov:-?} edges (${ft:-?} features), corpus $corpus (log $log)"
    if [ $result = FINDING ]; then
        grep -E "ERROR|property does not hold|SUMMARY|Test unit written" "$log" | head -5
    fi
done
exit $status
