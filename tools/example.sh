#!/usr/bin/env bash
# Installs what is missing, builds zorvane in Release and runs a bundled example program:
# in a window when a display exists, otherwise headless with its frames and console written to files.
#   tools/example.sh [program.qxa]     run one (default: the bouncing sprites)
#   tools/example.sh --list            list the examples and what each shows
set -euo pipefail
cd "$(dirname "$0")/.."

# The header of an example: its first remark lines, without the "rem".
describe() {
  sed -n '/^rem /!q; s/^rem //p' "$1" | grep -v '^input:'
}

if [ "${1:-}" = "--list" ] || [ "${1:-}" = "-l" ]; then
  for file in examples/*.qxa; do
    echo "$file"
    describe "$file" | sed 's/^/    /'
    echo
  done
  exit 0
fi
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  sed -n '2,5s/^# //p' "$0"
  exit 0
fi
example=${1:-examples/bouncing_sprites.qxa}
if [ ! -f "$example" ]; then
  echo "example.sh: $example not found (tools/example.sh --list shows the examples)" >&2
  exit 2
fi

echo "== Checking the packages Zorvane needs"
tools/install-packages.sh
echo "== Building zorvane (Release; the first build takes a few minutes, later ones seconds)"
tools/build.sh release zorvane
echo

echo "== $example"
describe "$example"
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Running it in a window: Escape ends it; when it ends by itself, a key closes the window."
  exec build/bin/zorvane run "$example"
fi
out=build/example-output
rm -rf "$out"; mkdir -p "$out/frames"
echo "No display found: running it headless (1000 frames at most)."
status=0
build/bin/zorvane run "$example" --headless --frames 1000 --dump-frames "$out/frames" --console "$out/console.txt" \
  || status=$?
if [ -s "$out/console.txt" ]; then
  echo "--- what it printed ---"
  cat "$out/console.txt"
  echo "-----------------------"
fi
echo "Console transcript: $out/console.txt"
echo "Frames ($(ls "$out/frames" | wc -l) PNG files): $out/frames"
exit $status
