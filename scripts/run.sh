#!/usr/bin/env bash
# Installs what is missing, builds, starts the reference server with its demo
# company on loopback (its data folder is kept for the next run) and the client.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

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
sleep 1
echo "Demo log-ins: see server/README.md (管理员 / admin123, 张三 / 123456)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" "$CLIENT"
else
  "$CLIENT"
fi
