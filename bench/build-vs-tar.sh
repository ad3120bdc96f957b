#!/usr/bin/env bash
# Times `zorvane build` of a game with 200 MB of generated media against `tar -cf` of the same media
# folder, alternately in the same run, and prints the best time of each and their ratio. The build is
# checked: it must report every generated file and byte.
#   bench/build-vs-tar.sh            (ROUNDS=n rounds of each, best kept, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

if [ ! -x build/bin/zorvane ]; then
  flock /tmp/zorvane-build.lock tools/build.sh release zorvane >/dev/null
fi
zorvane=$PWD/build/bin/zorvane
rounds=${ROUNDS:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The media of a middling game, 200 MB of bytes that do not compress, in three sizes of file:
# 8 videos of 10 MB, 200 pictures of 500 KB in 4 folders, 2000 sounds of 10 KB in 10 folders.
generate() { # folder count size ending
  mkdir -p "media/$1"
  head -c $(($2 * $3)) /dev/urandom | (cd "media/$1" && split -b "$3" -d -a 4 --additional-suffix=".$4" - item)
}
generate video 8 10000000 avi
for k in 1 2 3 4; do generate "gfx/set$k" 50 500000 bmp; done
for k in $(seq 10); do generate "sfx/bank$k" 200 10000 wav; done
files=$(find media -type f | wc -l)
bytes=$(find media -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
printf 'print "game"\r\n' >game.qxa
echo "media: $files files, $bytes bytes"

now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
# Runs a command with its output kept in out.txt, prints the microseconds it took.
timed() {
  local start end
  start=$(now)
  "$@" >out.txt 2>err.txt || { echo "failed: $*" >&2; cat err.txt >&2; return 1; }
  end=$(now)
  echo $((end - start))
}
build() { "$zorvane" build game.qxa --media media -o mygame; }
archive() { tar -cf media.tar media; }

# One run of each first, so both read the media from the page cache.
timed build >/dev/null
grep -q "the program and $files media files ($bytes bytes of media)" out.txt ||
  { echo "the build did not pack every file:" >&2; tail -1 out.txt >&2; exit 1; }
timed archive >/dev/null

best_build="" best_tar=""
for _ in $(seq "$rounds"); do
  rm -f mygame media.tar
  t=$(timed build)
  if [ -z "$best_build" ] || ((t < best_build)); then best_build=$t; fi
  rm -f mygame media.tar
  t=$(timed archive)
  if [ -z "$best_tar" ] || ((t < best_tar)); then best_tar=$t; fi
done

awk -v b="$best_build" -v t="$best_tar" -v n="$rounds" 'BEGIN {
  printf "zorvane build: %.3f s (best of %d)\n", b / 1e6, n
  printf "tar -cf:       %.3f s (best of %d)\n", t / 1e6, n
  printf "ratio build / tar: %.2f\n", b / t
}'
