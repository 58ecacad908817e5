#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference server with its demo
# company on loopback (its data folder is kept for the next run) and the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Only what running needs: the client with its program folder, and the server;
# the tests and benchmarks are left for scripts/test.sh.
RECEIPT_TARGETS="receipt-client receipt-server" bash scripts/build.sh

SERVER=build/server/receipt-server
CLIENT=build/app/receipt-client
DATA_DIR=${RECEIPT_DEMO_DIR:-$HOME/.local/share/receipt-demo}

if [ ! -x "$SERVER" ] || [ ! -x "$CLIENT" ]; then
  echo "Built:"; find build -maxdepth 3 -type f -perm -u+x -name 'receipt-*' -o -maxdepth 3 -type f -name '*.a' | sort
  exit 0
fi

mkdir -p "$DATA_DIR"
"$SERVER" --data "$DATA_DIR" --demo &
SERVER_PID=$!
trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
# Wait until the server accepts connections (at most 30 s).
for _ in $(seq 1 150); do
  if (exec 3<>/dev/tcp/127.0.0.1/6082) 2>/dev/null; then break; fi
  if ! kill -0 $SERVER_PID 2>/dev/null; then echo "receipt-server did not start" >&2; exit 1; fi
  sleep 0.2
done
echo "Server: http://127.0.0.1:6082, data folder $DATA_DIR"
echo "Demo log-ins (account set 演示账套): 管理员 / admin123 (administrator), 张三 / 123456"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" "$CLIENT"
else
  "$CLIENT"
fi
