#!/usr/bin/env bash
# Installs the build into a scratch prefix, builds every example with find_package and with pkg-config
# (as C11), and runs each build of each example on inputs made here, checking what it prints.
set -euo pipefail
BUILD="$1"; EXAMPLES="$2"
# As root, everything runs in a network namespace of its own with only loopback up: the examples'
# traffic stays there and does not depend on the state of the host's loopback.
if [ -z "${EXAMPLES_NETNS:-}" ] && [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  exec env EXAMPLES_NETNS=1 unshare --net bash -c 'ip link set lo up && exec bash "$0" "$@"' "$0" "$@"
fi
work="$(mktemp -d)"
pids=()  # background examples, ended by pid if the test stops early
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$BUILD" --prefix "$work/prefix" >/dev/null
cmake -S "$EXAMPLES" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null

# The same sources through pkg-config; the library comes from the example's own CMake line.
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
mkdir -p "$work/pc"
while read -r name library; do
  # shellcheck disable=SC2046
  gcc -std=c11 -Wall -Wextra -Werror "$EXAMPLES/$name.c" -o "$work/pc/$name" \
    $(pkg-config --cflags --libs "brivanteq-$library") -Wl,-rpath,"$work/prefix/lib"
done < <(sed -n 's/^brivanteq_example(\([a-z_]*\) \([a-z_]*\))$/\1 \2/p' "$EXAMPLES/CMakeLists.txt")

# Every installed public header compiles on its own as C11 (the JNI headers only where a JDK is).
inc="$work/prefix/include/brivanteq"
jni=()
for d in "${JAVA_HOME:-}" /usr/lib/jvm/*; do
  [ -n "$d" ] && [ -f "$d/include/jni.h" ] && { jni=(-I"$d/include" -I"$d/include/linux"); break; }
done
while read -r h; do
  if [ ${#jni[@]} = 0 ] && grep -q '<jni.h>' "$inc/$h"; then
    echo "skipped: $h needs jni.h"; continue
  fi
  printf '#include "%s"\n' "$h" | gcc -std=c11 -Wall -Wextra -Werror -fsyntax-only -I"$inc" "${jni[@]}" -x c - ||
    fail "$h does not compile as C11"
done < <(cd "$inc" && find . -name '*.h' -printf '%P\n' | sort)

# Inputs: a self-signed certificate and a two-part message (a plain text part and a Base64 part).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 30 \
  -subj "/CN=example.test/O=Example Org" 2>/dev/null
printf '%s\r\n' 'From: a@example.test' 'Content-Type: multipart/mixed;' ' boundary="XyZ42"' '' \
  'preamble' '--XyZ42' 'Content-Type: text/plain; charset=us-ascii' '' 'hello' \
  '--XyZ42' 'Content-Type: application/octet-stream' 'Content-Transfer-Encoding: base64' '' 'AAECAwQFBgc=' \
  '--XyZ42--' > "$work/message.eml"
printf 'Content-Type: text/plain\r\n\r\nno parts\r\n' > "$work/plain.eml"

# Every run is bounded: a hung example fails the test instead of holding it.
run() { timeout 60 "$@"; }
# Bounded poll (15 s) for a line a background example prints when it is ready.
wait_line() { for _ in $(seq 150); do grep -q "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done; return 1; }
expect_line() { grep -qxF -- "$2" <<<"$1" || fail "$3: no line '$2' in: $1"; }

for dir in "$work/cmake" "$work/pc"; do
  out="$(run "$dir/resolve" 192.0.2.1)" || fail "$dir/resolve exited $?"
  [ "$out" = $'192.0.2.1\nbest 192.0.2.1' ] || fail "$dir/resolve printed '$out'"
  out="$(run "$dir/resolve" 2001:db8::7)" || fail "$dir/resolve v6 exited $?"
  [ "$out" = $'2001:DB8::7\nbest 2001:DB8::7' ] || fail "$dir/resolve v6 printed '$out'"
  code=0; run "$dir/resolve" "a..b" >/dev/null 2>&1 || code=$?
  [ "$code" = 2 ] || fail "$dir/resolve of a bad name exited $code"

  # One second of watching: the first listing has loopback up with its address, then it ends.
  out="$(run "$dir/interfaces_watch" 1)" || fail "$dir/interfaces_watch exited $?"
  grep -qE '^\+ lo: up( [^ ]+)* 127\.0\.0\.1( |$)' <<<"$out" || fail "interfaces_watch printed '$out'"

  out="$(run "$dir/cert_info" "$work/cert.pem")" || fail "$dir/cert_info exited $?"
  grep -qE '^subject +.*CN=example\.test' <<<"$out" || fail "cert_info subject in '$out'"
  grep -qE '^issuer +.*O=Example Org' <<<"$out" || fail "cert_info issuer in '$out'"
  grep -qE '^notBefore +[0-9]{4}-' <<<"$out" || fail "cert_info notBefore in '$out'"
  grep -qE '^notAfter +[0-9]{4}-' <<<"$out" || fail "cert_info notAfter in '$out'"
  code=0; run "$dir/cert_info" "$work/message.eml" >/dev/null 2>&1 || code=$?
  [ "$code" = 1 ] || fail "cert_info on a non-certificate exited $code"

  out="$(run "$dir/mime_parts" "$work/message.eml")" || fail "$dir/mime_parts exited $?"
  expect_line "$out" "part 1: text/plain; charset=us-ascii, 5 bytes" mime_parts
  expect_line "$out" "part 2: application/octet-stream, 8 bytes" mime_parts
  code=0; run "$dir/mime_parts" "$work/plain.eml" >/dev/null 2>&1 || code=$?
  [ "$code" = 1 ] || fail "mime_parts on a single-part message exited $code"

  # TCP on loopback: two clients one after the other, the second with more than one read's worth.
  timeout 60 "$dir/tcp_echo_server" 0 2 30 > "$work/tcp.out" & pids+=($!)
  wait_line "$work/tcp.out" '^listening ' || fail "tcp_echo_server printed '$(cat "$work/tcp.out")'"
  read -r addr port <<<"$(sed -n 's/^listening //p' "$work/tcp.out")"
  out="$(run "$dir/tcp_echo_client" "$addr" "$port" "hello over tcp")" || fail "tcp_echo_client exited $?"
  [ "$out" = "echo: hello over tcp" ] || fail "tcp_echo_client printed '$out'"
  long="$(head -c 60000 /dev/zero | tr '\0' x)"
  out="$(run "$dir/tcp_echo_client" "$addr" "$port" "$long")" || fail "tcp_echo_client (long) exited $?"
  [ "$out" = "echo: $long" ] || fail "tcp_echo_client (long) printed ${#out} characters"
  wait "${pids[-1]}" || fail "tcp_echo_server exited $?: $(cat "$work/tcp.out")"
  [ "$(grep -cE "^served $addr [0-9]+: (14|60000) bytes echoed$" "$work/tcp.out")" = 2 ] ||
    fail "tcp_echo_server printed '$(cat "$work/tcp.out")'"

  # UDP on loopback: three datagrams from one sender to a receiver that ends after three.
  timeout 60 "$dir/udp_receive" 0 3 30 > "$work/udp.out" & pids+=($!)
  wait_line "$work/udp.out" '^receiving ' || fail "udp_receive printed '$(cat "$work/udp.out")'"
  read -r addr port <<<"$(sed -n 's/^receiving //p' "$work/udp.out")"
  out="$(run "$dir/udp_send" "$addr" "$port" "ping" 3)" || fail "udp_send exited $?"
  sender="$(sed -n "s/^sent 3 datagrams from $addr \([0-9]*\)$/\1/p" <<<"$out")"
  [ -n "$sender" ] || fail "udp_send printed '$out'"
  wait "${pids[-1]}" || fail "udp_receive exited $?: $(cat "$work/udp.out")"
  [ "$(grep -cxF "from $addr $sender: ping (4 bytes)" "$work/udp.out")" = 3 ] ||
    fail "udp_receive printed '$(cat "$work/udp.out")'"
done
# Changes as they happen, in a network namespace of the test's own (needs root): an interface (one
# end of a veth pair) comes, gets an address and goes; the watcher is ended by its pid afterwards.
watch_changes() {
  local out="$1" bin="$2"
  ip link set lo up
  "$bin" 30 > "$out" & local pid=$!
  # Bounded polls of the watcher's output, each up to 15 s.
  seen() { for _ in $(seq 150); do grep -qE "$1" "$out" && return 0; sleep 0.1; done; return 1; }
  local ok=0
  seen '^\+ lo: up' &&
    ip link add d0 type veth peer name d1 && ip addr add 192.0.2.9/24 dev d0 && ip link set d0 up &&
    seen '^[+~] d0: up( [^ ]+)* 192\.0\.2\.9( |$)' &&
    ip link del d0 && seen '^- d0$' || ok=1
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  return $ok
}
if [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; then
  export -f watch_changes
  for dir in "$work/cmake" "$work/pc"; do
    unshare --net bash -c 'watch_changes "$1" "$2"' _ "$work/watch.out" "$dir/interfaces_watch" ||
      fail "interfaces_watch in a namespace printed: $(cat "$work/watch.out")"
  done
else
  echo "skipped: interfaces_watch changes (needs root and network namespaces)"
fi
echo "examples ok"
