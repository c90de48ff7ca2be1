#!/usr/bin/env bash
# Several processes of find-cheapest share one database file: four started at
# once in one directory, and four started a fraction of a second apart in
# another, each group first on an empty directory (cold cache) and then again
# on the database it left (warm cache), all against one fake marketplace. Every
# process must succeed and print exactly what one process alone prints.
#
#   shared_database_test.sh FAKE_MARKETPLACE FIND_CHEAPEST
set -uo pipefail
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
  echo "shared_database_test: $*" >&2
  exit 1
}

# A catalogue large enough that the processes' downloads and cache writes
# overlap: 60 parts in three colours and 80 North American stores. Stores 101
# to 105 sell every part, the others a varying share. The prices, to four
# decimals, are scattered so that no two of the cheapest combinations cost the
# same: the order of equal costs would depend on the search threads.
write_catalogue() {
  echo "color 11 05131D Black"
  echo "color 5 C91A09 Red"
  echo "color 1 FFFFFF White"
  for store in $(seq 101 180); do
    if [ $((store % 2)) -eq 0 ]; then country=US; else country=CA; fi
    echo "store $store $country Store $store"
  done
  local colours=(11 5 1)
  for item in $(seq 1 60); do
    echo "item P $((3000 + item)) ${colours[$((item % 3))]}"
    for store in $(seq 101 180); do
      if [ "$store" -le 105 ] || [ $(((store + item) % 7)) -lt 3 ]; then
        local price=$((1 + (store * 7919 + item * 104729 + store * item * 31) % 9973))
        echo "new $store $((2 + (store * item) % 5)) 0.$(printf '%04d' "$price")"
      fi
    done
  done
}

write_wanted_list() {
  local colours=(11 5 1)
  echo "<INVENTORY>"
  for item in $(seq 1 60); do
    echo "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>$((3000 + item))</ITEMID><COLOR>${colours[$((item % 3))]}</COLOR><CONDITION>N</CONDITION><MINQTY>$((1 + item % 2))</MINQTY></ITEM>"
  done
  echo "</INVENTORY>"
}

write_catalogue >"$work/catalogue.txt"
write_wanted_list >"$work/wanted.xml"

# shellcheck source=../../tools/fake_marketplace/start_in_background.sh
source "$(dirname "$0")/../../tools/fake_marketplace/start_in_background.sh"
start_fake_marketplace "$marketplace" "$work/catalogue.txt" "$work/server.log"
[ -n "$port" ] || fail "the fake marketplace did not start: $(cat "$work/server.log")"
export QUORVANTINE_MARKETPLACE_HOST=127.0.0.1
export QUORVANTINE_MARKETPLACE_SERVICE=$port

# run_group <directory> <seconds between starts>: starts four processes in the
# directory and checks that each ends with status 0 and prints the reference.
run_group() {
  local directory=$1 pause=$2
  local pids=()
  mkdir -p "$directory"
  for n in 1 2 3 4; do
    (cd "$directory" && exec "$find_cheapest" "$work/wanted.xml" >"out.$n" 2>"err.$n") &
    pids+=($!)
    sleep "$pause"
  done
  local statuses=()
  for pid in "${pids[@]}"; do
    local status=0
    wait "$pid" || status=$?
    statuses+=("$status")
  done
  for n in 1 2 3 4; do
    local status=${statuses[$((n - 1))]}
    if [ "$status" -ne 0 ]; then
      fail "process $n in $directory ended with status $status: $(cat "$directory/err.$n")"
    fi
    if ! cmp -s "$work/reference/out" "$directory/out.$n"; then
      diff "$work/reference/out" "$directory/out.$n" >&2
      fail "process $n in $directory printed other results than a process alone"
    fi
  done
}

mkdir "$work/reference"
(cd "$work/reference" && exec "$find_cheapest" "$work/wanted.xml" >out 2>err) ||
  fail "a process alone failed: $(cat "$work/reference/err")"
[ -s "$work/reference/out" ] || fail "a process alone printed nothing"

run_group "$work/together" 0      # cold
run_group "$work/together" 0      # warm
run_group "$work/staggered" 0.25  # cold
run_group "$work/staggered" 0.25  # warm
echo "shared_database_test: 16 processes succeeded with equal results"
