# SPDX-License-Identifier: Zlib
# Sourced by the game's script tests once BUILD is set: a private working
# folder $work with a copy of the built media in $work/data, removed at exit
# together with the game started as $pid. A test with more to end at exit
# puts a command in $on_exit.
work=$(mktemp -d)
# What runs the built game: nothing, or a cross build's emulator.
read -r -a runner <<<"${SKY_RUNNER:-}"
pid=
on_exit=:
end_session() {
  eval "$on_exit" || true
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap end_session EXIT
mkdir -p "$work/data"
cp "$BUILD"/data/* "$work/data/"

# A high-score table in the data folder that every score beats, so the name
# entry comes whatever is hit.
seed_beatable_scores() {
  local file="$work/data/Skydroppers Scores.dat" i
  : >"$file"
  for i in $(seq 1 12); do printf -- '-1\r\nNobody %d\r\n' "$i" >>"$file"; done
}

# Waits up to $1 seconds for the game $pid to end and leaves its exit code in
# $rc; returns 1 if it still runs.
await_game_exit() {
  local i
  for i in $(seq 1 $(($1 * 20))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && return 1
  set +e
  wait "$pid"
  rc=$?
  set -e
  pid=
}
