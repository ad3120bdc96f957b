#!/usr/bin/env bash
# The 3D benchmark (bench/scene3d/scene.h): 1,000 textured, lit, turning cubes at 640 x 480, whole
# frames with readback, 600 timed frames, drawn by
#   zorvane  bench/scene3d/cubes.qxa, run headless on the software rasteriser
#   floor    a plain OpenGL program of ours (gl_floor.cpp) on the same rasteriser
#   peer     the same scene in Irrlicht 1.8 (irrlicht_peer.cpp), which needs an X server: Xvfb
# Each runs ROUNDS times (default 3), alternating; the best of each is kept and the ratios printed.
#   bench/scene3d/run.sh            ROUNDS=5 bench/scene3d/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."

source bench/common.sh
install libirrlicht-dev xvfb xauth libgl-dev libsdl2-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null
flock /tmp/zorvane-build.lock tools/build.sh release zorvane >/dev/null
flock /tmp/zorvane-build.lock g++ -O2 -std=c++17 bench/scene3d/gl_floor.cpp $(pkg-config --cflags --libs sdl2) -lGL \
  -o "$work/gl_floor"
# Irrlicht 1.8's headers predate C++20.
flock /tmp/zorvane-build.lock g++ -O2 -std=c++17 bench/scene3d/irrlicht_peer.cpp -I/usr/include/irrlicht -lIrrlicht \
  -lGL -o "$work/irrlicht_peer"

zorvane="" floor="" peer=""
for _ in $(seq "${ROUNDS:-3}"); do
  t=$(build/bin/zorvane run bench/scene3d/cubes.qxa --headless --realtime | msOf); zorvane=$(best "$zorvane" "$t")
  t=$("$work/gl_floor" | msOf); floor=$(best "$floor" "$t")
  t=$(xvfb-run -a -s "-screen 0 640x480x24" "$work/irrlicht_peer" 2>/dev/null | msOf); peer=$(best "$peer" "$t")
done
printf '%-26s %9s %8s\n' "1,000 cubes, 640x480" "ms/frame" "ratio"
printf '%-26s %9s %8s\n' "plain OpenGL (floor)" "$floor" "1.00"
printf '%-26s %9s %8s\n' "zorvane" "$zorvane" "$(awk -v a="$zorvane" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
printf '%-26s %9s %8s\n' "Irrlicht 1.8 (peer)" "$peer" "$(awk -v a="$peer" -v b="$floor" 'BEGIN { printf "%.2f", a / b }')"
