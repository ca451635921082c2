#!/usr/bin/env bash
# scripts/run's demo state: which paths it takes and empties, and which it
# refuses and leaves as they are. One line a case; prints each failing case.
set -uo pipefail
source "$(dirname "$0")/../../scripts/demo_state.sh"

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT
failures=0

# Every path below the case's folder, with its type and size.
snapshot() { find "$1" -printf '%P %y %s\n' | sort; }

# check WHAT SETUP EXPECTED: in a fresh folder $c, runs SETUP, which may make
# the state's path $c/state, then fresh_demo_state on it. EXPECTED is "taken":
# an empty demo state is there; or "refused": status 1, a message, and nothing
# of $c changed.
check() {
  local what="$1" setup="$2" expected="$3" c="$scratch/$RANDOM$RANDOM" status got before
  mkdir "$c" && (cd "$c" && eval "$setup")
  before=$(snapshot "$c")
  fresh_demo_state "$c/state" 2>"$scratch/err"
  status=$?
  if [ "$expected" = taken ]; then
    [ $status -eq 0 ] && [ "$(ls -A "$c/state")" = "$demo_state_mark" ] && got=taken
  else
    [ $status -eq 1 ] && [ -s "$scratch/err" ] && [ "$(snapshot "$c")" = "$before" ] && got=refused
  fi
  if [ "${got:-}" != "$expected" ]; then
    echo "FAIL $what: expected $expected; status $status: $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
}

check "a missing folder"                    ':'                                              taken
check "an empty folder"                     'mkdir state'                                    taken
check "a demo state made before"            'mkdir -p state/etc && : > state/etc/x && : > state/$demo_state_mark' taken
check "one with an overlay's work folder"   'mkdir -p state/.view/w/work && : > state/$demo_state_mark && chmod 0 state/.view/w/work' taken
check "a folder of someone's files"         'mkdir state && : > state/notes.txt'             refused
check "a folder with only hidden files"     'mkdir state && : > state/.profile'              refused
check "a file"                              ': > state'                                      refused
check "a link to a demo state"              'mkdir elsewhere && : > elsewhere/$demo_state_mark && ln -s elsewhere state' refused

[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures > 0))
