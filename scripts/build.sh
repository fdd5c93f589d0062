#!/usr/bin/env bash
# Configures (once) and builds into build/. Programs land in build/bin/.
# EMBLORA_JOBS limits parallel compiles (several checkouts building at once share the machine).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${EMBLORA_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${EMBLORA_BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
# EMBLORA_BUILD_TARGETS (space-separated) builds only those targets.
targets=()
for t in ${EMBLORA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "${EMBLORA_JOBS:-$(nproc)}" "${targets[@]}"
