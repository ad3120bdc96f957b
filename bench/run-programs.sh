#!/usr/bin/env bash
# Measures start-up (a program printing one line, cold and warm) under `zorvane run --headless` and
# lua5.4; runs every benchmark program of bench/programs under both in the same run, printing both
# times, their ratio and both checksums; then measures how compile time grows with program length and
# compares it with luac5.4 -p.
#   bench/run-programs.sh [program ...]      (default: all; ROUNDS=n runs of each, best kept, default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v lua5.4 >/dev/null || ! command -v luac5.4 >/dev/null; then
  echo "Installing lua5.4 ..."
  if [ "$(id -u)" = 0 ]; then apt-get install -y lua5.4 >/dev/null; else sudo apt-get install -y lua5.4 >/dev/null; fi
fi
if [ ! -x build/bin/zorvane ]; then
  flock /tmp/zorvane-build.lock tools/build.sh release zorvane >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The script keeps a cache folder of its own: "warm" then means warmed by this script, whatever the
# user's own cache holds, and the user's cache is left alone.
export XDG_CACHE_HOME="$work/cache"

# Microseconds since the epoch, read from bash itself: forking `date` would add its own start-up to
# every timing, which matters when a whole run takes a few milliseconds.
now() { echo "${EPOCHREALTIME//[!0-9]/}"; }
# Runs a command, keeps its output in $work/out, prints the microseconds it took.
timed() {
  local start end
  start=$(now)
  "$@" >"$work/out" 2>"$work/err" || { echo "failed: $*" >&2; cat "$work/err" >&2; return 1; }
  end=$(now)
  echo $((end - start))
}
lower() { if [ -z "$1" ] || (($2 < $1)); then echo "$2"; else echo "$1"; fi; }
seconds() { awk -v u="$1" 'BEGIN { printf "%.4f s", u / 1e6 }'; }
milliseconds() { awk -v u="$1" 'BEGIN { printf "%.2f ms", u / 1e3 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
checksum() { tr '\n' ' ' <"$1" | sed 's/ *$//'; }
# The least time of `count` runs of a command, in microseconds: on a machine shared with other work,
# the best of several runs is the steadiest measure of what the command itself costs.
bestOf() {
  local count=$1 best="" t
  shift
  for _ in $(seq "$count"); do
    t=$(timed "$@")
    best=$(lower "$best" "$t")
  done
  echo "$best"
}

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(intloop fib sieve mandelbrot nbody strings array2d)
fi
rounds=${ROUNDS:-5}

# Start-up: a program that prints one line. Cold is a run whose cache folder is new and empty, as on
# the first run after the cache was deleted; warm repeats runs over one cache folder the first run
# filled. Lua keeps no cache, so its two lines differ only by the noise of the machine.
printf 'print "hi"\n' >"$work/hi.qxa"
hiZorvane=(build/bin/zorvane run "$work/hi.qxa" --headless --console "$work/console")
hiLua=(lua5.4 -e 'print("hi")')
startupRounds=$((rounds * 4))
withEmptyCache() { XDG_CACHE_HOME=$(mktemp -d -p "$work" cold.XXXXXX) timed "$@"; }
coldZorvane="" coldLua=""
for _ in $(seq "$startupRounds"); do
  t=$(withEmptyCache "${hiZorvane[@]}")
  coldZorvane=$(lower "$coldZorvane" "$t")
  t=$(withEmptyCache "${hiLua[@]}")
  coldLua=$(lower "$coldLua" "$t")
done
timed "${hiZorvane[@]}" >/dev/null
warmZorvane=$(bestOf "$startupRounds" "${hiZorvane[@]}")
warmLua=$(bestOf "$startupRounds" "${hiLua[@]}")
printf '%-28s %10s %10s %8s\n' "start-up (print one line)" zorvane lua5.4 ratio
printf '%-28s %10s %10s %8s\n' "cold (empty cache folder)" "$(milliseconds "$coldZorvane")" \
  "$(milliseconds "$coldLua")" "$(ratio "$coldZorvane" "$coldLua")"
printf '%-28s %10s %10s %8s\n' "warm" "$(milliseconds "$warmZorvane")" \
  "$(milliseconds "$warmLua")" "$(ratio "$warmZorvane" "$warmLua")"

# Each program runs ROUNDS times under each interpreter, alternating so that both meet the same
# load, and the best time of each is compared.
echo
printf '%-11s %10s %10s %8s   %-22s %-22s\n' program zorvane lua5.4 ratio "zorvane checksum" "lua checksum"
for name in "${programs[@]}"; do
  ours="" theirs=""
  for _ in $(seq "$rounds"); do
    t=$(timed build/bin/zorvane run "bench/programs/$name.qxa" --headless --console "$work/console")
    ours=$(lower "$ours" "$t")
    ourSum=$(checksum "$work/console")
    t=$(timed lua5.4 "bench/programs/$name.lua")
    theirs=$(lower "$theirs" "$t")
    theirSum=$(checksum "$work/out")
  done
  printf '%-11s %10s %10s %8s   %-22s %-22s\n' "$name" "$(seconds "$ours")" "$(seconds "$theirs")" \
    "$(ratio "$ours" "$theirs")" "$ourSum" "$theirSum"
done

# Compile time: a generated program of N lines in the dialect and N statements of Lua.
generate() {
  local lines=$1 qxa=$2 lua=$3
  awk -v n="$lines" 'BEGIN {
    for (i = 0; i < n; i++) {
      v = "v" (i % 1500)
      if (i % 4 == 0) printf "%s=%s+%d*2-1\n", v, v, i % 1000
      else if (i % 4 == 1) printf "if %s>%d then %s=0\n", v, i % 1000, v
      else if (i % 40 == 2) printf "s$=\"t%d\"+str$(%s)\n", i % 1000, v
      else if (i % 4 == 2) printf "s$=s$+str$(%s)\n", v
      else printf "print %s\n", v
    }
  }' >"$qxa"
  awk -v n="$lines" 'BEGIN {
    print "local v = {}"
    for (i = 0; i < n; i++) {
      v = "v[" (i % 1500) "]"
      if (i % 4 == 0) printf "%s=(%s or 0)+%d*2-1\n", v, v, i % 1000
      else if (i % 4 == 1) printf "if (%s or 0)>%d then %s=0 end\n", v, i % 1000, v
      else if (i % 40 == 2) printf "s=\"t%d\"..tostring(%s)\n", i % 1000, v
      else if (i % 4 == 2) printf "s=s..tostring(%s)\n", v
      else printf "print(%s)\n", v
    }
  }' >"$lua"
}
echo
printf '%-14s %12s %12s %8s\n' "compile" "zorvane" "luac5.4 -p" "ratio"
declare -A compileTime
for lines in 1000 10000; do
  generate "$lines" "$work/p$lines.qxa" "$work/p$lines.lua"
  compileTime[$lines]=$(bestOf "$rounds" build/bin/zorvane compile "$work/p$lines.qxa" -o "$work/p$lines.img")
  luac=$(bestOf "$rounds" luac5.4 -p "$work/p$lines.lua")
  printf '%-14s %12s %12s %8s\n' "$lines lines" "$(seconds "${compileTime[$lines]}")" "$(seconds "$luac")" \
    "$(ratio "${compileTime[$lines]}" "$luac")"
done
awk -v a="${compileTime[1000]}" -v b="${compileTime[10000]}" \
  'BEGIN { r = (a > 0) ? b / a : 0; printf "10,000 lines take %.1f times as long as 1,000 (limit 12)\n", r; exit !(r <= 12) }'
