# Shared by scripts/check-core-layers and scripts/check-app-layers: every include from one folder of a
# layer into another must be an allowed edge or a named exception. Each folder of the layer is an include
# root, so an include names no folder; headers are found by their file name.
#   check_layers DIR NAME ALLOWED EXCEPTIONS
# ALLOWED: lines "folder -> folder folder …  # reason"; EXCEPTIONS: lines "file -> header/path  # reason",
# both relative to DIR. Files directly in DIR may include any folder.
check_layers() {
  local dir=$1 name=$2 allowed=$3 exceptions=$4
  (
    cd "$dir"
    declare -A headerPath allowedTo isException
    while IFS= read -r h; do headerPath[$(basename "$h")]=${h#./}; done < <(find . -name '*.h')
    while IFS= read -r line; do
      line=${line%%#*}
      local from
      from=$(awk '{print $1}' <<<"$line")
      [ -n "$from" ] && allowedTo[$from]=" ${line#*->} "
    done <<<"$allowed"
    while IFS= read -r line; do
      line=${line%%#*}
      [ -n "${line// }" ] && isException["$(awk '{print $1" "$3}' <<<"$line")"]=1
    done <<<"$exceptions"

    local failures=() file inc from target to
    while IFS=: read -r file inc; do
      file=${file#./}
      from=${file%%/*}
      [ "$from" = "$file" ] && continue
      inc=${inc#*\"}; inc=${inc%\"*}
      target=${headerPath[${inc##*/}]:-}
      [ -z "$target" ] && continue
      to=${target%%/*}
      [ "$to" = "$target" ] && to=.
      [ "$to" = "$from" ] && continue
      if [[ "${allowedTo[$from]:-}" == *" $to "* ]] || [ -n "${isException["$file $target"]:-}" ]; then continue; fi
      failures+=("$file -> $target")
    done < <(grep -rHoE '^\s*#\s*include\s+"[^"]+"' --include='*.cpp' --include='*.h' . | sort)

    if [ ${#failures[@]} -gt 0 ]; then
      echo "Includes between the folders of $dir that scripts/$name does not allow:" >&2
      printf '  %s\n' "${failures[@]}" >&2
      echo "Allow the edge (with its reason) or name the file as an exception, if it is meant." >&2
      exit 1
    fi

    # Every exception still names an include that exists, so the list cannot go stale.
    local entry
    while IFS= read -r entry; do
      entry=${entry%%#*}
      file=$(awk '{print $1}' <<<"$entry")
      target=$(awk '{print $3}' <<<"$entry")
      [ -z "$file" ] && continue
      if ! grep -qE "#\s*include\s+\"$(basename "$target")\"" "$file" 2>/dev/null; then
        echo "scripts/$name: the exception \"$file -> $target\" no longer occurs; remove it." >&2
        exit 1
      fi
    done <<<"$exceptions"
  )
}
