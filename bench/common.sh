# Shared by the benchmark scripts (sourced, not run).

# Installs the Debian packages named that are missing, quietly.
install() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing ${missing[*]} ..."
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Milliseconds per frame printed by a program: the number before "ms per frame".
msOf() { sed -n 's/.* \([0-9.]*\) ms per frame.*/\1/p' | head -1; }
# The smaller of a best-so-far (empty at first) and a new figure.
best() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || b < a) print b; else print a }'; }
