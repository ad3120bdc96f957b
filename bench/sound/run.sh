#!/usr/bin/env bash
# The sound mixing benchmark (bench/sound/sound_bench.cpp): 256 positioned looping sounds mixed for
# 60 s of audio through OpenAL Soft's loopback device, by the sound engine and by a plain OpenAL
# Soft program, alternately, ROUNDS times (default 3); prints the best of each and their ratio.
#   bench/sound/run.sh            bench/sound/run.sh 5
set -euo pipefail
cd "$(dirname "$0")/../.."
flock /tmp/zorvane-build.lock tools/build.sh bench zv_bench_sound >/dev/null
build-bench/bin/zv_bench_sound "${1:-3}"
