#!/usr/bin/env bash
# Music: a whole tracker module (the corpus's "Dans la rue", 2 min 42 s) rendered by a headless run
# into its capture file (--audio-out, through the audio engine's mixer), against openmpt123 --render
# writing the same module to a WAV file, in the same run.
#   bench/music/run.sh            ROUNDS=5 MODULE=path/to/module.xm bench/music/run.sh
# Needs build/bin/zorvane (tools/build.sh release zorvane) and openmpt123 (Debian package "openmpt123").
set -euo pipefail
cd "$(dirname "$0")/../.."
module=${MODULE:-${ZORVANE_TESTDATA:-../shared/testdata}/audio/modules/xyce-dans_la_rue.xm}
rounds=${ROUNDS:-3}
zorvane=$PWD/build/bin/zorvane
[ -x "$zorvane" ] || { echo "build/bin/zorvane is missing: tools/build.sh release zorvane" >&2; exit 2; }
[ -f "$module" ] || { echo "the module $module is missing" >&2; exit 2; }
command -v openmpt123 >/dev/null || { echo "openmpt123 is not installed (apt-get install openmpt123)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
extension=${module##*.}
cp "$module" "$work/tune.$extension"
length=$(openmpt123 --info "$module" 2>/dev/null | sed -n 's/^Duration\.*: //p')
seconds=$(echo "$length" | awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
frames=$(echo "($seconds + 0.5) * 40 / 1" | bc)

# 25 ms frames on the run's clock until the piece has been heard to its end.
cat > "$work/music.qxa" <<PROGRAM
manual refresh
load music "tune.$extension", 1
play music 1
for i = 1 to $frames
  refresh
next i
PROGRAM

source bench/media_timing.sh

ours=() theirs=()
for ((r = 0; r < rounds; ++r)); do
  ours+=("$(cd "$work" && timed "$zorvane" run music.qxa --headless --audio-out "$work/ours.wav")")
  rm -f "$work/tune.$extension.wav"
  theirs+=("$(cd "$work" && timed openmpt123 --quiet --render "tune.$extension")")
done
o=$(printf '%s\n' "${ours[@]}" | best)
t=$(printf '%s\n' "${theirs[@]}" | best)
printf 'module: %s, %s s\n' "$(basename "$module")" "$seconds"
printf '%-52s %7.3f s %6.0fx real time\n' "zorvane --audio-out (module player and mixer)" "$o" "$(echo "$seconds / $o" | bc -l)"
printf '%-52s %7.3f s %6.0fx real time\n' "openmpt123 --render" "$t" "$(echo "$seconds / $t" | bc -l)"
printf 'ratio zorvane / openmpt123: %.2f\n' "$(echo "$o / $t" | bc -l)"
