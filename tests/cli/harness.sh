# Shared by the command-line tests: the pass and fail count, the test news server and the
# cleanup. The caller sets $work (a fresh directory) and $server_program before using it.
# shellcheck shell=bash

passed=0
failed=0
server=
address=

check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $1"; fi
}

# wait_for_line FILE: until a program started in the background has written its address there.
# A loaded machine may take many seconds to make thousands of test articles.
wait_for_line() {
  for _ in $(seq 1200); do [ -s "$1" ] && return 0; sleep 0.05; done
  return 1
}

stop_server() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=
}

# start_server ARGS...: the test news server on loopback; sets $server and $address.
start_server() {
  stop_server
  : > "$work/address.txt"
  "$server_program" "$@" > "$work/address.txt" &
  server=$!
  wait_for_line "$work/address.txt"
  address=$(head -n 1 "$work/address.txt")
}

# report TITLE: the counts, and the script's exit status.
report() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
