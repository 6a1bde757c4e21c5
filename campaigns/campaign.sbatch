#!/bin/bash
# A campaign on a Slurm cluster: one shard per task of a job array, then one
# job that merges the shards into one results.csv and report page. Submit
# from the repository root (the program, the campaign and its scenarios are
# found from there):
#
#   cd ~/dovrane
#   job=$(sbatch --parsable --array=1-4 -c 8 campaigns/campaign.sbatch campaigns/standard.campaign /shared/standard)
#   sbatch --dependency=afterany:$job campaigns/campaign.sbatch --merge /shared/standard
#
# -c N gives each task N CPUs and the task flies N flights at once; without
# it a task gets one CPU. N must not exceed the CPUs of a node (`sinfo -o
# "%n %c"`), or the array stays pending for ever. With --exclusive in place
# of -c a task takes a whole node and flies with every CPU of it.
# A shard should fly for minutes: a task costs the scheduler seconds to
# start, which a 60-flight shard of the standard campaign does not repay.
# One shard per node (or per -c CPUs of it) is the size to aim for.
#
# The array's indices must run 1..N without gaps: task K flies shard K of N.
# A task stopped at its time limit keeps every flight it flew (exit status
# 3): the same sbatch line again, with the same build and files, or
# `scontrol requeue`, flies the rest (another build or changed inputs are
# refused: give a fresh folder); the merge refuses to join shards while
# cases are missing from them.
# DOVRANE_SIM names the program (default: the release build of the folder
# sbatch was started from); the results folder must be shared by the nodes.
# Each task writes its log to OUT/logs/dovrane-campaign-JOB_TASK.log, the
# merge to OUT/logs/dovrane-campaign-merge-JOB.log; Slurm's own output file
# is not kept (a task that could not even start its log shows in
# `sacct -j JOB`).
#SBATCH --job-name=dovrane-campaign
#SBATCH --time=01:00:00
#SBATCH --output=/dev/null
set -eu
root=${SLURM_SUBMIT_DIR:-.}
sim=${DOVRANE_SIM:-$root/build/release/sim/dovrane-sim}

# log NAME: the rest of the job's output into the results folder's logs.
log() {
    mkdir -p "$out/logs"
    exec >>"$out/logs/$1.log" 2>&1
}

if [ "${1:-}" = "--merge" ]; then
    out=${2:?usage: campaign.sbatch --merge OUT}
    log "dovrane-campaign-merge-${SLURM_JOB_ID:-0}"
    # Exit 1 only says some flights failed: the merge itself went through.
    "$sim" --merge "$out"/shard-* --out "$out/all" || [ $? -eq 1 ]
    exit 0
fi

campaign=${1:?usage: campaign.sbatch CAMPAIGN OUT}
out=${2:?usage: campaign.sbatch CAMPAIGN OUT}
log "dovrane-campaign-${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-0}}_${SLURM_ARRAY_TASK_ID:-0}"
if [ ! -x "$sim" ]; then
    echo "campaign.sbatch: no program $sim: submit from the repository root, or set DOVRANE_SIM" >&2
    exit 2
fi
k=${SLURM_ARRAY_TASK_ID:?run as a job array: sbatch --array=1-N}
n=${SLURM_ARRAY_TASK_COUNT:?run as a job array: sbatch --array=1-N}
# As many flights at once as the task has CPUs: -c N, or the node's with --exclusive.
jobs=${SLURM_CPUS_PER_TASK:-${SLURM_CPUS_ON_NODE:-1}}
"$sim" --campaign "$campaign" --out "$out/shard-$k" --shard "$k/$n" --jobs "$jobs" \
    --quiet --no-report || [ $? -eq 1 ]
