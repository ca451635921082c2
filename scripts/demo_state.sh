# The demo state of scripts/run: made afresh on each run, and only ever removed
# when scripts/run made it. Sourced, not run.

# The file that marks a folder as a demo state made by scripts/run.
demo_state_mark=".vexo-demo-state"

# Makes DIR an empty demo state: a missing or empty folder is taken, one that
# scripts/run made before is emptied; any other path is refused (status 1,
# saying why on standard error) and left as it is.
fresh_demo_state() {
  local state="$1"
  if [ -e "$state" ] || [ -L "$state" ]; then
    if [ ! -d "$state" ] || [ -L "$state" ]; then
      printf '%s is not a folder: it is left as it is; set VEXO_STATE to another path\n' \
        "$state" >&2
      return 1
    fi
    if [ -n "$(ls -A "$state")" ] && [ ! -f "$state/$demo_state_mark" ]; then
      printf '%s is not a demo state that scripts/run made: it is left as it is; set VEXO_STATE to a new or empty folder\n' \
        "$state" >&2
      return 1
    fi
    # An overlay leaves its work folders at mode 0; open them up so that rm can remove them.
    chmod -R u+rwx "$state" 2>/dev/null || true
    rm -rf "$state"
  fi
  mkdir -p "$state" && : > "$state/$demo_state_mark"
}
