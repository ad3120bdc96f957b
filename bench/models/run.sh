#!/usr/bin/env bash
# The model load benchmark: the largest model of the shared test corpus (or the file given) loaded
# LOADS times (default 20) by our readers (zv_bench_models) and by assimp (assimp_peer.cpp, in its
# own process), best load of each and the ratio.
#   bench/models/run.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/../.."
testdata=${ZORVANE_TESTDATA:-../shared/testdata}
file=${1:-}
if [ -z "$file" ]; then
  if [ ! -d "$testdata/models" ]; then
    echo "The shared test corpus is not at $testdata: name a model file." >&2
    exit 2
  fi
  file=$(find "$testdata/models" -type f \( -iname '*.x' -o -iname '*.3ds' \) -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
fi
loads=${LOADS:-20}

dpkg-query -W -f='${Status}' libassimp-dev 2>/dev/null | grep -q "install ok installed" || {
  echo "Installing libassimp-dev ..."
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends libassimp-dev >/dev/null
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flock /tmp/zorvane-build.lock tools/build.sh bench zv_bench_models >/dev/null
flock /tmp/zorvane-build.lock g++ -O2 -std=c++17 bench/models/assimp_peer.cpp -lassimp -o "$work/assimp_peer"

msOf() { sed -n 's/.* \([0-9.]*\) ms per load.*/\1/p' | head -1; }
ours=$(build-bench/bin/zv_bench_models "$file" "$loads" | msOf)
peer=$(timeout 300 "$work/assimp_peer" "$file" "$loads" | msOf || true)
echo "$(basename "$file"), $(stat -c %s "$file") bytes, best of $loads loads"
printf '%-10s %10s\n' "reader" "ms/load"
printf '%-10s %10s\n' "zorvane" "$ours"
printf '%-10s %10s\n' "assimp" "${peer:-failed}"
if [ -n "$peer" ]; then
  awk -v a="$ours" -v b="$peer" 'BEGIN { printf "zorvane takes %.2f of assimp'"'"'s time\n", a / b }'
fi
