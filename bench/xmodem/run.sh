#!/usr/bin/env bash
# XMODEM throughput and CPU, no window:
#   bash bench/xmodem/run.sh [KB]
# A random file of KB kilobytes (default 256) each way through the real link
# rooms, against lrzsz (sx, rx) at the far end of
#   1. a socat pseudo-terminal pair paced to 115200 baud (10 bits a byte) by
#      the tests' relay, in 1K and 128-byte blocks;
#   2. a loopback TCP port (socat), unpaced, 1K blocks;
# and, side by side on the same paced line, lrzsz sending to lrzsz. Line
# rate at 115200 baud is 11520 bytes/s.
set -euo pipefail
cd "$(dirname "$0")/../.."
kb=${1:-256}
cmake -S bench/xmodem -B build-xmodem-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-xmodem-bench -j 4 --target vantrel-xmodem-bench >/dev/null
bench=$PWD/build-xmodem-bench/vantrel-xmodem-bench
relay=$PWD/tests/services/xmodem_relay.py
dir=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
cd "$dir"
head -c $((kb * 1024)) /dev/urandom >file

# $1 send|receive, $2 serial|tcp, $3 1k or "", $4 the peer command.
run() {
  local how=$1 via=$2 k=$3 peer=$4 out
  rm -f got
  if [ "$via" = serial ]; then
    socat pty,raw,echo=0,link="$dir/tty" "SYSTEM:python3 $relay --rate 115200 $([ "$how" = receive ] && echo --peer-sends) -- $peer" 2>/dev/null &
    pids+=($!)
    for _ in $(seq 100); do [ -e "$dir/tty" ] && break; sleep 0.05; done
    out=$("$bench" "$how" serial "$dir/tty" 115200 "$([ "$how" = send ] && echo file || echo got)" $k 2>&1 | grep -v QStandardPaths)
  else
    socat -d -d TCP-LISTEN:0,bind=127.0.0.1 "SYSTEM:$peer" 2>"$dir/socat.log" &
    pids+=($!)
    for _ in $(seq 100); do grep -q "listening on" "$dir/socat.log" 2>/dev/null && break; sleep 0.05; done
    local port
    port=$(sed -nE 's/.*listening on .*:([0-9]+)$/\1/p' "$dir/socat.log" | head -n 1)
    out=$("$bench" "$how" tcp "$port" - "$([ "$how" = send ] && echo file || echo got)" $k 2>&1 | grep -v QStandardPaths)
  fi
  wait "${pids[-1]}" 2>/dev/null || true
  printf '%-8s %-7s %-5s %s\n' "$how" "$via" "${k:-128}" "$out"
}

echo "== $kb KB, Vantrel against lrzsz"
run send serial 1k "rx --xmodem -c got"
run receive serial 1k "sx --xmodem -k file"
run send serial "" "rx --xmodem -c got"
run receive serial "" "sx --xmodem file"
run send tcp 1k "rx --xmodem -c got"
run receive tcp 1k "sx --xmodem -k file"

echo "== lrzsz to lrzsz on the same paced line"
for k in -k ""; do
  start=$(date +%s.%N)
  socat "SYSTEM:sx --xmodem $k file 2>/dev/null" "SYSTEM:python3 $relay --rate 115200 --peer-sends -- rx --xmodem -c ref 2>/dev/null"
  end=$(date +%s.%N)
  python3 -c "import sys; s=float(sys.argv[2])-float(sys.argv[1]); n=$kb*1024; print('sx %-3s %d B in %.2f s: %.0f B/s' % (sys.argv[3] or '128', n, s, n/s))" "$start" "$end" "${k:+1k}"
  rm -f ref
done
