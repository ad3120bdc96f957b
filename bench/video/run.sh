#!/usr/bin/env bash
# Video: the corpus's MPEG-1 clip decoded and presented stretched to 640 x 480 by a headless run,
# against ffmpeg decoding the same clip the same number of times (-f null): decoding only, and
# decoding and scaling to 640 x 480 in the back buffer's 16-bit pixels; in the same run.
#   bench/video/run.sh            PASSES=400 ROUNDS=5 bench/video/run.sh
# Needs build/bin/zorvane (tools/build.sh release zorvane) and ffmpeg (Debian package "ffmpeg").
set -euo pipefail
cd "$(dirname "$0")/../.."
clip=${ZORVANE_TESTDATA:-../shared/testdata}/video/clip_mpeg1.mpg
passes=${PASSES:-200}
rounds=${ROUNDS:-3}
zorvane=$PWD/build/bin/zorvane
[ -x "$zorvane" ] || { echo "build/bin/zorvane is missing: tools/build.sh release zorvane" >&2; exit 2; }
[ -f "$clip" ] || { echo "the clip $clip is missing" >&2; exit 2; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed (apt-get install ffmpeg)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$clip" "$work/clip.mpg"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$clip")

# One host frame per video frame (25 a second on the run's clock); every pass opens the clip again.
cat > "$work/video.qxa" <<PROGRAM
manual refresh
set frame rate 25
load animation "clip.mpg", 1
for pass = 1 to $passes
  play animation 1, 0, 0, 640, 480
  while animation playing(1) = 1
    refresh
  endwhile
next pass
PROGRAM

source bench/media_timing.sh

ffmpeg=(ffmpeg -hide_banner -threads 1 -stream_loop $((passes - 1)) -i "$work/clip.mpg" -an)
ours=() decoding=() scaling=()
for ((r = 0; r < rounds; ++r)); do
  ours+=("$(cd "$work" && timed "$zorvane" run video.qxa --headless)")
  decoding+=("$(timed "${ffmpeg[@]}" -f null -)")
  scaling+=("$(timed "${ffmpeg[@]}" -vf scale=640:480:flags=neighbor -pix_fmt rgb565le -f null -)")
done
total=$((frames * passes))
o=$(printf '%s\n' "${ours[@]}" | best)
d=$(printf '%s\n' "${decoding[@]}" | best)
sc=$(printf '%s\n' "${scaling[@]}" | best)
line() { printf '%-58s %7.3f s %7.0f frames/s\n' "$1" "$2" "$(echo "$total / $2" | bc -l)"; }
printf 'frames: %d (%d passes of %d)\n' "$total" "$passes" "$frames"
line "zorvane: decoded, presented at 640x480 (with its sound)" "$o"
line "ffmpeg -threads 1 -an -f null: decoded" "$d"
line "ffmpeg -threads 1 -an -f null: decoded, scaled to 640x480" "$sc"
printf 'ratio zorvane / ffmpeg decoding and scaling: %.2f; / ffmpeg decoding: %.2f\n' \
  "$(echo "$o / $sc" | bc -l)" "$(echo "$o / $d" | bc -l)"
