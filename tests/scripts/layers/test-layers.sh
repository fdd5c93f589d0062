#!/usr/bin/env bash
# scripts/check-app-layers and scripts/check-core-layers accept the tree as it is and refuse a copy with an
# upward include, an include of the platform layer in src/helpers/cross, or an exception that no longer occurs.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
expect() {  # expect ok|fails NAME COMMAND…
  local want=$1 name=$2
  shift 2
  if "$@" >"$work/out" 2>&1; then got=ok; else got=fails; fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: expected the check to be $want, it $got" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "PASS: $name"
    passes=$((passes + 1))
  fi
}
fresh() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree"
  cp -r "$source/scripts" "$source/src" "$work/tree/"
}

fresh
expect ok "the tree as it is (app)" env EMBLORA_LAYERS_ROOT="$work/tree" bash "$work/tree/scripts/check-app-layers"
expect ok "the tree as it is (core)" bash "$work/tree/scripts/check-core-layers"

fresh
echo '#include "MainWindow.h"' >>"$work/tree/src/app/toolkit/$(cd "$work/tree/src/app/toolkit" && find . -name '*.cpp' | head -1)"
expect fails "toolkit includes the shell" env EMBLORA_LAYERS_ROOT="$work/tree" bash "$work/tree/scripts/check-app-layers"

fresh
grep -l '#include "MainWindow.h"' "$work/tree/src/app/canvas/CanvasView.cpp" >/dev/null
sed -i '/#include "MainWindow.h"/d' "$work/tree/src/app/canvas/CanvasView.cpp"
expect fails "an exception that no longer occurs" env EMBLORA_LAYERS_ROOT="$work/tree" bash "$work/tree/scripts/check-app-layers"

fresh
echo '#include "SheetPresenter.h"' >>"$work/tree/src/helpers/cross/$(cd "$work/tree/src/helpers/cross" && ls -- *.cpp | head -1)"
expect fails "the helpers' cross part includes the platform layer" env EMBLORA_LAYERS_ROOT="$work/tree" bash "$work/tree/scripts/check-app-layers"

fresh
echo '#include "ECCompositor.h"' >>"$work/tree/src/core/foundation/$(cd "$work/tree/src/core/foundation" && ls -- *.cpp | head -1)"
expect fails "the engine's foundation includes render" bash "$work/tree/scripts/check-core-layers"

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
