#!/usr/bin/env bash
# The collision benchmark:
#   collision_bench.cpp  500 moving boxes and spheres against each other and a 5,000-triangle
#                        static world, the engine's collision layer and Bullet's collision world in
#                        the same run, best of ROUNDS (default 3) rounds of 300 frames
#   objects.qxa          the whole frame in the dialect: 500 cubes moved, asking what they hit and
#                        pushed out of 5,000 static triangles, drawn headless (300 timed frames)
#   bench/collision/run.sh            ROUNDS=5 bench/collision/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null
flock /tmp/zorvane-build.lock tools/build.sh bench zv_bench_collision >/dev/null
flock /tmp/zorvane-build.lock tools/build.sh release zorvane >/dev/null
build-bench/bin/zv_bench_collision
echo
build/bin/zorvane run bench/collision/objects.qxa --headless --realtime
