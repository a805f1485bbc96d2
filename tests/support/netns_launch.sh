#!/bin/sh
# Runs a test binary in fresh network and mount namespaces, entered before the binary starts any
# thread (a namespace belongs to a thread). Inside: loopback up, /run on a tmpfs (so `ip netns add`
# writes nothing on the host) and /sys showing this namespace's links. Without root the binary runs
# as it is and its network tests skip.
if [ "$(id -u)" != 0 ] || ! command -v unshare >/dev/null 2>&1; then
  exec "$@"
fi
exec unshare --net --mount --propagation private -- /bin/sh -c '
  ip link set lo up || exit 1
  mount -t tmpfs tmpfs /run || exit 1
  mount -t sysfs sysfs /sys 2>/dev/null
  exec "$@"' netns-launch "$@"
