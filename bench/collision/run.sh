#!/usr/bin/env bash
# The collision benchmark (bench/collision/collision_bench.cpp): 500 moving boxes and spheres
# against each other and a 5,000-triangle static world, the engine's collision layer and Bullet's
# collision world in the same run, best of ROUNDS (default 3) rounds of 300 frames.
#   bench/collision/run.sh            ROUNDS=5 bench/collision/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
flock /tmp/zorvane-build.lock tools/build.sh bench zv_bench_collision >/dev/null
build-bench/bin/zv_bench_collision
