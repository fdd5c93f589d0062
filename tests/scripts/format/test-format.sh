#!/usr/bin/env bash
# scripts/check-format holds changed lines to .clang-format and leaves untouched old lines alone.
set -uo pipefail
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/repo/scripts" "$work/repo/src"
cp "$source/scripts/check-format" "$work/repo/scripts/"
cp "$source/.clang-format" "$work/repo/"
cd "$work/repo"
git init -q . && git config user.email t@t && git config user.name t
printf 'int  old( ){return 0;}\n' >src/a.cpp
git add -A && git commit -qm base
passes=0
failures=0
check() {  # check ok|fails NAME
  if bash scripts/check-format >out 2>&1; then got=ok; else got=fails; fi
  if [ "$got" = "$1" ]; then echo "PASS: $2"; passes=$((passes + 1)); else echo "FAIL: $2 ($got)"; cat out; failures=$((failures + 1)); fi
}
check ok "no change"
printf 'int  old( ){return 0;}\nint added() { return 1; }\n' >src/a.cpp
check ok "a new line in the look beside an old one that is not"
printf 'int  old( ){return 0;}\nint  added( ){return 1;}\n' >src/a.cpp
check fails "a new line out of the look"
git add -A && git commit -qm more
check ok "committed: nothing changed since HEAD"
EMBLORA_FORMAT_BASE=HEAD~1 check fails "since a base revision"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
