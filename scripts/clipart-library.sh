#!/usr/bin/env bash
# Builds the clip-art library: fetches the pinned icon sets of SETS.json with npm into DOWNLOAD_DIR (never into
# the source tree), checks their integrity and licence, and runs the builder on them into OUTPUT_DIR.
# Without npm or the registry the build goes on: the library stays as it was (empty on a first build), the
# reason is written to OUTPUT_DIR/UNAVAILABLE, and the clip-art tests skip with it.
#   clipart-library.sh BUILDER SETS.json DOWNLOAD_DIR OUTPUT_DIR STAMP
set -euo pipefail
[ $# -eq 5 ] || { echo "usage: clipart-library.sh BUILDER SETS.json DOWNLOAD_DIR OUTPUT_DIR STAMP" >&2; exit 2; }
builder=$(realpath -m "$1") sets=$(realpath -m "$2") download=$(realpath -m "$3") output=$(realpath -m "$4") stamp=$(realpath -m "$5")
mkdir -p "$download" "$output"

unavailable() {
  echo "emblora: the clip-art library was not built: $1" >&2
  echo "emblora: the clip-art library stays empty until a build can reach the npm registry; its tests skip." >&2
  printf '%s\n' "$1" > "$output/UNAVAILABLE"
  exit 0
}

command -v npm >/dev/null && command -v node >/dev/null || unavailable "npm is not installed (scripts/deps.sh installs it)."

node -e '
  for (const s of require(process.argv[1]).sets)
    console.log([s.id, s.package, s.version, s.integrity, s.license].join("\t"));
' "$sets" > "$download/sets.tsv"

while IFS=$'\t' read -r id package version integrity license; do
  tarball="$download/$id-$version.tgz"
  if [ ! -f "$tarball" ]; then
    json="$download/$id.pack.json"
    if ! (cd "$download" && npm pack "$package@$version" --json --ignore-scripts --fetch-timeout=30000 --fetch-retries=1 \
          --loglevel=error > "$json" 2> "$download/$id.pack.log"); then
      reason=$(grep -m 1 -E 'FetchError|ERR!|error' "$download/$id.pack.log" 2>/dev/null | sed -E 's/^npm (ERR!|error) //')
      unavailable "npm could not fetch $package@$version (${reason:-no reason given})."
    fi
    got_integrity=$(node -e 'console.log(require(process.argv[1])[0].integrity)' "$json")
    got_file=$(node -e 'console.log(require(process.argv[1])[0].filename)' "$json")
    if [ "$got_integrity" != "$integrity" ]; then
      rm -f "$download/$got_file"
      echo "emblora: $package@$version does not match its pinned integrity ($got_integrity)" >&2
      exit 1
    fi
    mv "$download/$got_file" "$tarball"
  fi
  rm -rf "$download/$id"
  mkdir -p "$download/$id"
  tar -xzf "$tarball" -C "$download/$id" --no-same-owner --no-same-permissions
  got_license=$(node -e 'console.log(require(process.argv[1]).license || "")' "$download/$id/package/package.json")
  case "$got_license" in
    MIT|ISC|Apache-2.0) ;;
    *) echo "emblora: $package@$version has the licence \"$got_license\"; only MIT, ISC and Apache-2.0 may be shipped" >&2; exit 1 ;;
  esac
  [ "$got_license" = "$license" ] || { echo "emblora: $package@$version has the licence $got_license, not $license" >&2; exit 1; }
done < "$download/sets.tsv"

"$builder" --sets "$sets" --sources "$download" --output "$output" > "$download/builder.log"
grep -v '^clipart:   left out' "$download/builder.log" || true
rm -f "$output/UNAVAILABLE"
touch "$stamp"
