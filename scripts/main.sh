#!/usr/bin/env bash
# Set-up, build, and the main job: run the embedded default configuration (one IN stack) for 5 s,
# printing each status change as a JSON line.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bash "$ROOT/scripts/deps.sh"
bash "$ROOT/scripts/build.sh" -DBRIVANTEQ_TESTS=OFF
"${BUILD_DIR:-$ROOT/build}/bin/brivanteq" run --for 5
