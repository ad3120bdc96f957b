#!/usr/bin/env bash
# The terrain benchmark (bench/terrain3d/terrain.h): a 64 x 64-tile textured landscape with two
# lights and fog, the camera flying over it and the ground height read 1,000 times a frame, at
# 640 x 480, whole frames with readback, 600 timed frames, drawn by
#   zorvane  bench/terrain3d/terrain.qxa, run headless on the software rasteriser
#   peer     the same landscape as an Irrlicht 1.8 mesh scene node (irrlicht_peer.cpp), under Xvfb
# Each runs ROUNDS times (default 3), alternating; the best of each is kept.
#   bench/terrain3d/run.sh            ROUNDS=5 bench/terrain3d/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

source bench/common.sh
install libirrlicht-dev xvfb xauth libgl-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null
flock /tmp/zorvane-build.lock tools/build.sh release zorvane >/dev/null
# Irrlicht 1.8's headers predate C++20.
flock /tmp/zorvane-build.lock g++ -O2 -std=c++17 bench/terrain3d/irrlicht_peer.cpp -I/usr/include/irrlicht \
  -lIrrlicht -lGL -o "$work/irrlicht_peer"

fps() { awk -v ms="$1" 'BEGIN { printf "%.0f", 1000 / ms }'; }

zorvane="" peer=""
for _ in $(seq "${ROUNDS:-3}"); do
  t=$(build/bin/zorvane run bench/terrain3d/terrain.qxa --headless --realtime | msOf); zorvane=$(best "$zorvane" "$t")
  t=$(xvfb-run -a -s "-screen 0 640x480x24" "$work/irrlicht_peer" 2>/dev/null | msOf); peer=$(best "$peer" "$t")
done
printf '%-30s %9s %6s\n' "64 x 64 terrain, 640x480" "ms/frame" "fps"
printf '%-30s %9s %6s\n' "zorvane" "$zorvane" "$(fps "$zorvane")"
printf '%-30s %9s %6s\n' "Irrlicht 1.8 mesh node (peer)" "$peer" "$(fps "$peer")"
