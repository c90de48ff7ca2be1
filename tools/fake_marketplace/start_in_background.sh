# Sourced by the scripts that serve a catalogue with fake-marketplace while
# they run (scripts/demo, tests/install, tests/processes).
#
# start_fake_marketplace <fake-marketplace> <catalogue> <log> [options...]:
# starts the server on a free loopback port in the background, with the
# options given, and sets server_pid, and port once it listens (it prints
# "Serving ... on http://127.0.0.1:<port>/ ..." then). port stays empty when
# the server did not start; <log> says why.
start_fake_marketplace() {
  "$1" --port 0 "${@:4}" "$2" >"$3" 2>&1 &
  server_pid=$!
  port=
  for _ in $(seq 1 100); do
    port=$(sed -n 's|^Serving .* on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$3")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
}

# stop_fake_marketplace: stops the server that start_fake_marketplace started,
# if there is one, and waits for it to end; server_pid is empty afterwards.
stop_fake_marketplace() {
  if [ -n "${server_pid:-}" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
