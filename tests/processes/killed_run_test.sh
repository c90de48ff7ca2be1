#!/usr/bin/env bash
# A run of find-cheapest killed (SIGKILL) while it downloads price guides or
# store pages leaves a database that the next run opens and uses: that run,
# on what the killed one left, prints exactly what a run on an empty
# directory prints. The catalogue is large enough that the killed runs have
# already stored some batches of pages and not yet others.
#
#   killed_run_test.sh FAKE_MARKETPLACE FIND_CHEAPEST
set -uo pipefail
# shellcheck source=process_test.sh
source "$(dirname "$0")/process_test.sh"
process_test_start killed_run_test "$1" "$2"

# 120 parts and 130 North American stores; stores 101 to 103 sell every
# part, the others a varying share, at scattered prices.
items=120
write_catalogue() {
  echo "color 11 05131D Black"
  for store in $(seq 101 230); do
    echo "store $store US Store $store"
  done
  for item in $(seq 1 $items); do
    echo "item P $((3000 + item)) 11"
    for store in $(seq 101 230); do
      if [ "$store" -le 103 ] || [ $(((store + item) % 5)) -lt 2 ]; then
        local price=$((1 + (store * 7919 + item * 104729 + store * item * 31) % 9973))
        echo "new $store $((1 + (store * item) % 4)) 0.$(printf '%04d' "$price")"
      fi
    done
  done
}

write_wanted_list() {
  echo "<INVENTORY>"
  for item in $(seq 1 $items); do
    echo "<ITEM><ITEMTYPE>P</ITEMTYPE><ITEMID>$((3000 + item))</ITEMID><COLOR>11</COLOR><CONDITION>N</CONDITION><MINQTY>$((1 + item % 3))</MINQTY></ITEM>"
  done
  echo "</INVENTORY>"
}

write_catalogue >"$work/catalogue.txt"
write_wanted_list >"$work/wanted.xml"

serve_catalogue "$work/catalogue.txt"

# run <directory>: a run in the directory, in place of the calling (sub)shell.
run() {
  cd "$1" && exec "$find_cheapest" --stores 3 "$work/wanted.xml" >out 2>err
}

# kill_after <directory> <pattern> <count>: starts a run in the directory
# and kills it once it has written <count> progress lines matching the
# pattern to its standard error.
kill_after() {
  local directory=$1 pattern=$2 count=$3
  mkdir -p "$directory"
  rm -f "$directory/err"
  (run "$directory") &
  local pid=$!
  for _ in $(seq 1 3000); do
    [ "$(grep -c "$pattern" "$directory/err" 2>/dev/null)" -ge "$count" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  kill -9 "$pid" 2>/dev/null
  local status=0
  wait "$pid" 2>/dev/null || status=$?
  [ "$status" -eq 137 ] ||
    fail "the run in $directory ended with status $status before it was killed: $(cat "$directory/err")"
}

mkdir "$work/reference"
(run "$work/reference") || fail "a run alone failed: $(cat "$work/reference/err")"
[ -s "$work/reference/out" ] || fail "a run alone printed nothing"

# expect_reference <directory>: a run there succeeds with the reference.
expect_reference() {
  (run "$1") || fail "the run after the killed one in $1 failed: $(cat "$1/err")"
  if ! cmp -s "$work/reference/out" "$1/out"; then
    diff "$work/reference/out" "$1/out" >&2
    fail "the run after the killed one in $1 printed other results than a run alone"
  fi
}

# Killed while it downloads price guides (a progress line every twelfth
# item): before the first batch is stored, and after it; then while it
# downloads store pages (a line every thirteenth store), once near the start
# and once well into them.
guides="Requesting data for"
stores="^\[5/10\] store"
kill_after "$work/guides-early" "$guides" 3
expect_reference "$work/guides-early"
kill_after "$work/guides-late" "$guides" 7
expect_reference "$work/guides-late"
kill_after "$work/stores" "$stores" 2
expect_reference "$work/stores"
kill_after "$work/twice" "$guides" 6
kill_after "$work/twice" "$stores" 6
expect_reference "$work/twice"
echo "killed_run_test: 5 killed runs left databases that gave the results of a run alone"
