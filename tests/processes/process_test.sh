# Sourced by the tests of several find-cheapest processes against one fake
# marketplace.
#
# process_test_start <test name> <fake-marketplace> <find-cheapest>: sets
# marketplace and find_cheapest to the two programs' full paths and work to
# a new temporary directory, which is removed, with the server stopped, when
# the test exits. fail <message> then ends the test with the message.
# serve_catalogue <catalogue file>: starts the fake marketplace on the
# catalogue and points find-cheapest at it (or fails).

# shellcheck source=../../tools/fake_marketplace/start_in_background.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/fake_marketplace/start_in_background.sh"

process_test_start() {
  test_name=$1
  marketplace=$(realpath "$2")
  find_cheapest=$(realpath "$3")
  work=$(mktemp -d)
  server_pid=
  trap process_test_cleanup EXIT
}

process_test_cleanup() {
  stop_fake_marketplace
  rm -rf "$work"
}

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

serve_catalogue() {
  start_fake_marketplace "$marketplace" "$1" "$work/server.log"
  [ -n "$port" ] || fail "the fake marketplace did not start: $(cat "$work/server.log")"
  export QUORVANTINE_MARKETPLACE_HOST=127.0.0.1
  export QUORVANTINE_MARKETPLACE_SERVICE=$port
}
