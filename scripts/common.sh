# What the scripts and the benchmarks share: installing what is missing, building,
# and starting servers on loopback. Sourced, not run.

top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

say() { printf '==> %s\n' "$*" >&2; }

# Installs the Debian packages of the given groups of scripts/debian-packages.txt
# that are missing.
install_packages() {
  local group package command missing=()
  while read -r group package command; do
    case "$group" in ''|'#'*) continue ;; esac
    [[ " $* " == *" $group "* ]] || continue
    [ -n "$command" ] && command -v "$command" >/dev/null && continue
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$package")
  done < "$top/scripts/debian-packages.txt"
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Installs the npm packages of every folder under tests/ that has a package-lock.json.
install_npm_packages() {
  local lock
  for lock in "$top"/tests/*/package-lock.json; do
    [ -e "$lock" ] || continue
    local dir; dir=$(dirname "$lock")
    [ -d "$dir/node_modules" ] && [ "$dir/node_modules" -nt "$lock" ] && continue
    say "npm ci in ${dir#$top/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  done
}

# Configures and builds one CMake preset: default, sanitize or release.
build_preset() {
  local preset="$1"
  say "building ($preset)"
  cmake --preset "$preset" -S "$top" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
}

# Release build of the source folder SRC into DIR, of the given targets (all when
# none), for the benchmarks: the benchmark programs on, the tests off, and
# VEXO_CMAKE_ARGS added. The log goes to "$work/build.log"; on failure its errors
# are printed and the script exits.
build_release() {
  local src="$1" dir="$2" targets=()
  shift 2
  [ $# -eq 0 ] || targets=(--target "$@")
  if ! { cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVEXO_BUILD_TESTS=OFF \
           -DVEXO_BUILD_BENCH=ON ${VEXO_CMAKE_ARGS:-} &&
         cmake --build "$dir" "${targets[@]}"; } >"$work/build.log" 2>&1; then
    grep -E 'error|FAILED' "$work/build.log" >&2 || tail -20 "$work/build.log" >&2
    exit 1
  fi
}

# A loopback port that nothing listens on now.
free_port() {
  local port
  for _ in $(seq 50); do
    # Below the ephemeral range: a port in it may be held by another program's
    # client socket, on which nothing listens.
    port=$(( 20000 + RANDOM % 12000 ))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  echo "no free port found" >&2
  return 1
}

# Waits (at most 10 s) until URL answers 200.
wait_for() {
  for _ in $(seq 100); do
    [ "$(curl -s -o /dev/null -w '%{http_code}' "$1")" = 200 ] && return 0
    sleep 0.1
  done
  echo "no answer from $1" >&2
  return 1
}
