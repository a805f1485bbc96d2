#!/usr/bin/env bash
# Soak run, not part of the test suite: 10 000 TCP channels and a UDP flood through one stack for
# SOAK_SECONDS (default 60), with a second veth flapping and DNS answers failing meanwhile, in network
# and mount namespaces of its own. Prints the figures (descriptors and VmRSS before and after, channel
# ends by reason) and exits 0 when nothing leaked and every channel ended. Needs root.
#   SOAK_SECONDS=60 SOAK_CHANNELS=10000 BUILD_DIR=build bash scripts/soak.sh
# The channels' stack side runs in one process, the peer side in another (each has up to 20 000
# descriptors here); BRIVANTEQ_TRACE_MEMORY is 2M unless set, so that the retained trace history
# does not stand for the memory figure.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
SOAK_SECONDS="${SOAK_SECONDS:-60}"
SOAK_CHANNELS="${SOAK_CHANNELS:-10000}"
# A warm-up of the same load (SOAK_WARM_CHANNELS channels for SOAK_WARM_SECONDS) comes first, so that
# what the runtime keeps once used is in the "before" level.
SOAK_WARM_CHANNELS="${SOAK_WARM_CHANNELS:-$SOAK_CHANNELS}"
SOAK_WARM_SECONDS="${SOAK_WARM_SECONDS:-5}"
export BRIVANTEQ_TRACE_MEMORY="${BRIVANTEQ_TRACE_MEMORY:-2M}"

if [ "$(id -u)" != 0 ]; then
  echo "soak: needs root (network namespaces)" >&2
  exit 2
fi
if [ "${SOAK_INSIDE:-}" != 1 ]; then
  if [ "${SOAK_NO_BUILD:-}" != 1 ]; then
    JOBS="${JOBS:-4}" TARGETS="brivanteq_soak" BUILD_DIR="$BUILD_DIR" bash "$ROOT/scripts/build.sh"
  fi
  # Everything below runs in fresh namespaces: nothing here touches the host's links or resolver.
  exec unshare --net --mount --propagation private -- env SOAK_INSIDE=1 BUILD_DIR="$BUILD_DIR" \
    SOAK_SECONDS="$SOAK_SECONDS" SOAK_CHANNELS="$SOAK_CHANNELS" SOAK_WARM_CHANNELS="$SOAK_WARM_CHANNELS" \
    SOAK_WARM_SECONDS="$SOAK_WARM_SECONDS" bash "$0"
fi

WORK="$(mktemp -d /tmp/brivanteq-soak-XXXXXX)"
FAULT_PID=""
FLAP_PID=""
cleanup() {
  [ -n "$FLAP_PID" ] && kill "$FLAP_PID" 2>/dev/null && wait "$FLAP_PID" 2>/dev/null || true
  [ -n "$FAULT_PID" ] && kill "$FAULT_PID" 2>/dev/null && wait "$FAULT_PID" 2>/dev/null || true
  umount /etc/resolv.conf 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

ip link set lo up
mount -t tmpfs tmpfs /run
mount -t sysfs sysfs /sys 2>/dev/null || true
ip netns add peer
ip -n peer link set lo up
ip link add soak0 type veth peer name soak1 netns peer
ip addr add 198.51.100.1/24 dev soak0
ip link set soak0 up
ip -n peer addr add 198.51.100.2/24 dev soak1
ip -n peer link set soak1 up
ip link add flap0 type veth peer name flap1 netns peer
ip addr add 203.0.113.1/24 dev flap0
ip link set flap0 up
ip -n peer link set flap1 up

# DNS: only the fault server, on this namespace's loopback; its names fail in several ways.
printf 'nameserver 127.0.0.1\noptions timeout:1 attempts:1\n' > "$WORK/resolv.conf"
mount --bind "$WORK/resolv.conf" /etc/resolv.conf
python3 "$ROOT/tests/support/dns_fault_server.py" 127.0.0.1 53 > "$WORK/fault.out" 2> "$WORK/fault.err" &
FAULT_PID=$!
for _ in $(seq 100); do grep -q ready "$WORK/fault.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$WORK/fault.out" || { echo "soak: the DNS fault server did not start" >&2; cat "$WORK/fault.err" >&2; exit 1; }

# The second veth goes down and up every 2 s for the whole run (bounded by count).
(
  for i in $(seq $(( (SOAK_SECONDS + 120) / 2 ))); do
    ip link set flap0 down; sleep 1; ip link set flap0 up; sleep 1
    echo "$i" > "$WORK/flaps"
  done
) &
FLAP_PID=$!

status=0
"$BUILD_DIR/bin/brivanteq_soak" stack --seconds "$SOAK_SECONDS" --channels "$SOAK_CHANNELS" \
  --warm-up-channels "$SOAK_WARM_CHANNELS" --warm-up-seconds "$SOAK_WARM_SECONDS" \
  --interface soak0 --network 198.51.100.0/24 --peer-ns peer --peer-out "$WORK/peer.txt" || status=$?
echo "soak: flap0 went down and up $(cat "$WORK/flaps" 2>/dev/null || echo 0) times"
exit "$status"
