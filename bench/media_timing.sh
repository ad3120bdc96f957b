# Shared by bench/music/run.sh and bench/video/run.sh (sourced): timing whole processes from bash's
# own clock, so that no helper process is timed with them.

# timed COMMAND...: the wall seconds of one run of COMMAND, its output discarded.
timed() {
  local start=${EPOCHREALTIME//[!0-9]/}
  "$@" >/dev/null 2>&1
  local end=${EPOCHREALTIME//[!0-9]/}
  echo "($end - $start) / 1000000" | bc -l
}

# The smallest of the numbers on standard input: on a shared machine the best of several runs is the
# steadiest measure.
best() { sort -g | head -1; }
