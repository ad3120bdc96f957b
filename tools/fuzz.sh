#!/usr/bin/env bash
# Runs the libFuzzer harnesses of fuzz/ (docs/fuzzing.md), built into build-fuzz/bin by
# `tools/build.sh fuzz fuzzers`:
#   tools/fuzz.sh NAME MINUTES   fuzzes one harness for that long (NAME 30s: for seconds); the inputs
#                                it finds gather in build-fuzz/corpus/NAME, crashing ones in
#                                build-fuzz/crashes/NAME
#   tools/fuzz.sh --regression   runs every harness once over each of its seeds (the test command
#                                does this; seconds)
# FUZZ_SEED fixes the order of the mutations, FUZZ_RUNS stops after that many inputs and FUZZ_WORK
# names another working corpus: the test command sets all three, so that a run tries the same inputs
# on every machine and a failure found anywhere can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build-fuzz/bin
testdata=${ZORVANE_TESTDATA:-../shared/testdata}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Generous for one input under the sanitizers; anything slower is a finding.
options=(-timeout=20 -rss_limit_mb=4096)

# The seeds of a harness: its own corpus and what fuzz/seed_folders.txt adds for it.
seeds() {
  local name=$1 harness place
  if [ -d "fuzz/corpus/$name" ]; then echo "fuzz/corpus/$name"; fi
  while read -r harness place; do
    [ "$harness" = "$name" ] || continue
    place=${place//\$TESTDATA/$testdata}
    if [ -e "$place" ]; then echo "$place"; fi
  done < <(grep -v '^#' fuzz/seed_folders.txt)
}

# The harnesses are the sources fuzz/*_fuzz.cpp: a program left in $bin by a harness since removed
# is not one.
harnesses=()
for source in fuzz/*_fuzz.cpp; do
  harnesses+=("$bin/$(basename "$source" .cpp)")
done
for harness in "${harnesses[@]}"; do
  if [ ! -x "$harness" ]; then
    echo "$harness is not built: build the harnesses with tools/build.sh fuzz fuzzers" >&2
    exit 2
  fi
done

if [ "${1:-}" = "--regression" ]; then
  if [ ! -d "$testdata" ]; then
    echo "The shared test corpus is not at $testdata: the harnesses run over their own seeds only."
  fi
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  failed=0
  for harness in "${harnesses[@]}"; do
    name=$(basename "$harness" _fuzz)
    mapfile -t places < <(seeds "$name")
    count=0
    if [ ${#places[@]} -gt 0 ]; then count=$(find "${places[@]}" -type f | wc -l); fi
    if [ "$count" -eq 0 ]; then
      echo "fuzz $name: no seeds (add some to fuzz/corpus/$name)"
      failed=1
      continue
    fi
    # Given files rather than folders, libFuzzer runs each once and writes nothing anywhere (given
    # nothing at all it would fuzz for ever: -r).
    if find "${places[@]}" -type f -print0 | xargs -0 -r "$harness" "${options[@]}" >"$log" 2>&1; then
      echo "fuzz $name: $count inputs, no finding"
    else
      echo "fuzz $name: FAILED on one of $count inputs:"
      grep -E "Running:|ERROR|SUMMARY|==[0-9]+==" "$log" | tail -20
      failed=1
    fi
  done
  exit $failed
fi

if [ $# -ne 2 ] || ! [[ $2 =~ ^[0-9]+s?$ ]]; then
  echo "usage: tools/fuzz.sh NAME MINUTES | tools/fuzz.sh NAME SECONDSs | tools/fuzz.sh --regression" >&2
  echo "harnesses: $(for h in "${harnesses[@]}"; do basename "$h" _fuzz; done | tr '\n' ' ')" >&2
  exit 2
fi
name=$1
harness=$bin/${name}_fuzz
[ -x "$harness" ] || { echo "no harness named $name in $bin" >&2; exit 2; }
work=${FUZZ_WORK:-build-fuzz/corpus/$name} crashes=build-fuzz/crashes/$name/
mkdir -p "$work" "$crashes"
mapfile -t places < <(seeds "$name")
# The working corpus comes first: libFuzzer adds what it finds there, never to the seed folders.
if [[ $2 == *s ]]; then seconds=${2%s}; else seconds=$(($2 * 60)); fi
runs=()
if [ -n "${FUZZ_RUNS:-}" ]; then runs=(-runs="$FUZZ_RUNS" -reload=0); fi
exec "$harness" "${options[@]}" -seed="${FUZZ_SEED:-0}" "${runs[@]}" -max_total_time="$seconds" -dict="$bin/zorvane.dict" -max_len=262144 \
  -artifact_prefix="$crashes" -print_final_stats=1 "$work" "${places[@]}"
