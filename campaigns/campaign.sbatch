#!/bin/bash
# A campaign on a Slurm cluster: one shard per task of a job array, then one
# job that merges the shards into one results.csv and report page.
#
#   job=$(sbatch --parsable --array=1-20 campaigns/campaign.sbatch campaigns/standard.campaign /shared/standard)
#   sbatch --dependency=afterany:$job campaigns/campaign.sbatch --merge /shared/standard
#
# The array's indices must run 1..N without gaps: task K flies shard K of N.
# A task stopped at its time limit keeps every flight it flew (exit status
# 3): the same sbatch line again, or `scontrol requeue`, flies the rest; the
# merge refuses to join shards while cases are missing from them.
# DOVRANE_SIM names the program (default: the release build of the folder
# sbatch was started from); the results folder must be shared by the nodes.
#SBATCH --job-name=dovrane-campaign
#SBATCH --cpus-per-task=4
#SBATCH --time=01:00:00
#SBATCH --output=dovrane-campaign-%A_%a.log
set -eu
sim=${DOVRANE_SIM:-${SLURM_SUBMIT_DIR:-.}/build/release/sim/dovrane-sim}

if [ "${1:-}" = "--merge" ]; then
    out=$2
    # Exit 1 only says some flights failed: the merge itself went through.
    "$sim" --merge "$out"/shard-* --out "$out/all" || [ $? -eq 1 ]
    exit 0
fi

campaign=$1
out=$2
k=${SLURM_ARRAY_TASK_ID:?run as a job array: sbatch --array=1-N}
n=${SLURM_ARRAY_TASK_COUNT:?run as a job array: sbatch --array=1-N}
"$sim" --campaign "$campaign" --out "$out/shard-$k" --shard "$k/$n" --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --quiet --no-report || [ $? -eq 1 ]
