#!/usr/bin/env bash
# The README's recipe for the fake marketplace, quietly: find-cheapest, run
# against a fake-marketplace started with --quiet, prints its results, and
# the server prints the line of where it serves and, when stopped, the line
# that says so, but none of the requests it answered.
#
#   quiet_marketplace_test.sh FAKE_MARKETPLACE FIND_CHEAPEST
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
marketplace=$(realpath "$1")
find_cheapest=$(realpath "$2")

work=$(mktemp -d)
server_pid=
cleanup() {
  stop_fake_marketplace
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "quiet_marketplace_test: $*" >&2
  exit 1
}

# shellcheck source=../../tools/fake_marketplace/start_in_background.sh
source "$root/tools/fake_marketplace/start_in_background.sh"
start_fake_marketplace "$marketplace" "$root/tests/install/catalogue.txt" "$work/server.log" --quiet
[ -n "$port" ] || fail "the fake marketplace did not start: $(cat "$work/server.log")"

(cd "$work" &&
  QUORVANTINE_MARKETPLACE_HOST=127.0.0.1 QUORVANTINE_MARKETPLACE_SERVICE=$port \
    "$find_cheapest" "$root/tests/install/wanted-list.xml" >result.txt 2>errors.txt) ||
  fail "find-cheapest failed: $(cat "$work/errors.txt")"
grep -q '^#1  ' "$work/result.txt" || fail "no result: $(cat "$work/result.txt")"

stop_fake_marketplace
mapfile -t lines <"$work/server.log"
[ "${#lines[@]}" -eq 2 ] &&
  [[ ${lines[0]} == "Serving $root/tests/install/catalogue.txt on http://127.0.0.1:$port/ ("* ]] &&
  [ "${lines[1]}" = "Stopped." ] ||
  fail "the quiet server printed more than where it serves and that it stopped:
$(cat "$work/server.log")"
echo "quiet_marketplace_test: passed"
