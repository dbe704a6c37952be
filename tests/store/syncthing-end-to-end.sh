#!/usr/bin/env bash
# Two computers' note stores kept in step by two Syncthing instances on this machine, as a
# user would set it up: each instance has its own home, listens on loopback only, with global
# and local discovery, relays and NAT traversal off, and shares one folder with the other. A
# note saved by one store shows in the other.
# Usage: syncthing-end-to-end.sh <store_sync_peer program>
set -euo pipefail

peer=$1
command -v syncthing >/dev/null || { echo "syncthing is not installed"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 - <<'PY' 2>/dev/null || echo $((30000 + RANDOM % 30000))
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
}

for n in 1 2; do
  mkdir -p "$work/st$n" "$work/sync$n/.stfolder" "$work/data$n" "$work/home$n"
  syncthing generate --home="$work/st$n" --no-default-folder --skip-port-probing >/dev/null 2>&1
done
id1=$(syncthing serve --home="$work/st1" --device-id)
id2=$(syncthing serve --home="$work/st2" --device-id)
port1=$(free_port)
port2=$(free_port)

write_config() { # <n> <own port> <other id> <other port> <own id>
  cat >"$work/st$1/config.xml" <<XML
<configuration version="36">
  <folder id="jotmark-notes" label="Jotmark Notes" path="$work/sync$1" type="sendreceive"
          rescanIntervalS="3600" fsWatcherEnabled="true" fsWatcherDelayS="1">
    <device id="$5"></device>
    <device id="$3"></device>
  </folder>
  <device id="$5" name="own" compression="metadata"><address>dynamic</address></device>
  <device id="$3" name="other" compression="metadata"><address>tcp://127.0.0.1:$4</address></device>
  <gui enabled="false"><address>127.0.0.1:0</address></gui>
  <options>
    <listenAddress>tcp://127.0.0.1:$2</listenAddress>
    <globalAnnounceEnabled>false</globalAnnounceEnabled>
    <localAnnounceEnabled>false</localAnnounceEnabled>
    <relaysEnabled>false</relaysEnabled>
    <natEnabled>false</natEnabled>
    <startBrowser>false</startBrowser>
    <urAccepted>-1</urAccepted>
    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>
    <crashReportingEnabled>false</crashReportingEnabled>
    <reconnectionIntervalS>1</reconnectionIntervalS>
  </options>
</configuration>
XML
}
write_config 1 "$port1" "$id2" "$port2" "$id1"
write_config 2 "$port2" "$id1" "$port1" "$id2"

for n in 1 2; do
  STNORESTART=1 syncthing serve --home="$work/st$n" --no-browser --no-restart \
    --logfile="$work/st$n.log" >/dev/null 2>&1 &
  pids+=($!)
done

# Each store with its own settings and data folders, as on two computers.
run_peer() { # <n> <arguments...>
  local n=$1; shift
  HOME="$work/home$n" XDG_CONFIG_HOME="$work/home$n/config" XDG_DATA_HOME="$work/home$n/data" \
    "$peer" "$work/data$n" "$work/sync$n" "$@"
}

run_peer 1 add "Typed on the first computer"
if ! run_peer 2 wait "Typed on the first computer" 60; then
  echo "--- first instance"; tail -20 "$work/st1.log" || true
  echo "--- second instance"; tail -20 "$work/st2.log" || true
  exit 1
fi
# And back, while the second store is open and waiting.
run_peer 1 wait "Typed on the second computer" 60 &
waiter=$!
run_peer 2 add "Typed on the second computer"
wait "$waiter"
