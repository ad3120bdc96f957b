#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Release build first, then the
# unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzzing harness
# over its seeds (docs/fuzzing.md).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
tools/install-packages.sh
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy SDL_NO_SIGNAL_HANDLERS=1 ALSOFT_DRIVERS=null
tools/build.sh release
(cd build && ctest -j2 --output-on-failure --timeout 300)
if [ "${ZORVANE_SKIP_ASAN:-0}" != 1 ]; then
  tools/build.sh asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tools/lsan.supp:print_suppressions=0 ctest -j2 --output-on-failure --timeout 600 -L unit)
fi
if [ "${ZORVANE_SKIP_FUZZ:-0}" != 1 ]; then
  if command -v clang++ >/dev/null; then
    tools/build.sh fuzz fuzzers
    tools/fuzz.sh --regression
    # The model file readers take files from anywhere: each gets a short bounded run as well. A fixed
    # seed, a fixed number of inputs and a fresh working corpus at a fixed place make the run the
    # same on every machine, so what it finds is found before a change lands, not by chance
    # afterwards; the time limit only guards against a very slow machine. Compares of addresses
    # steer the mutations too, so address randomisation is switched off where the machine allows it.
    fixed=()
    if setarch -R true 2>/dev/null; then fixed=(setarch -R); fi
    for name in x_file three_ds; do
      work=build-fuzz/bounded-corpus/$name
      rm -rf "$work"
      "${fixed[@]}" env FUZZ_SEED=1 FUZZ_RUNS=50000 FUZZ_WORK="$work" tools/fuzz.sh "$name" 300s >"build-fuzz/$name-run.log" 2>&1 \
        || { echo "fuzz $name: FAILED (build-fuzz/$name-run.log)"; tail -30 "build-fuzz/$name-run.log"; exit 1; }
      echo "fuzz $name: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "build-fuzz/$name-run.log"), no finding"
    done
  else
    echo "clang++ is not installed: the fuzzing harnesses are neither built nor run."
  fi
fi
