#!/usr/bin/env bash
# Checks that the client's layers run one way:
#
#   platform -> QVCore -> core -> network -> tracking -> ui -> ui/windows -> app
#
# Each folder of source/ may include only its own layer's headers and those of
# the layers below (files directly under source/, main.cpp, count as app);
# the stand-in (standin/platform, beside source/) is the lowest layer and
# includes only itself; outside it the stand-in is reached only through its
# public headers, never platform/driver.h or platform/detail/. An include in
# angle brackets whose name starts with a layer's folder (<core/config.h>)
# counts as the quoted one; other bracketed names are system or library
# headers. The libraries
# of source/CMakeLists.txt may link only downward too.
#
#   tools/check_layers.sh [source folder]   (default: the tree's source/;
#                                            the stand-in is its sibling standin/)
#
# Prints each offence and exits 1 when there is one.
set -euo pipefail

src=${1:-"$(cd "$(dirname "$0")/.." && pwd)/source"}
if [ ! -d "$src" ]; then
  echo "check_layers: no folder $src" >&2
  exit 2
fi

standin="$(dirname "$src")/standin"
if [ ! -d "$standin/platform" ]; then
  echo "check_layers: no folder $standin/platform" >&2
  exit 2
fi

names=(platform QVCore core network tracking ui ui/windows app)

# Sets `rank` to the layer of a path under source/ (a file or an include), -1
# when it is in no layer. `file` decides what a name without a folder is: a
# file directly under source/ is start-up, an include of one is in no layer.
rank_of() {
  case "$1" in
    platform/*) rank=0 ;;
    QVCore/*) rank=1 ;;
    core/*) rank=2 ;;
    network/*) rank=3 ;;
    tracking/*) rank=4 ;;
    ui/windows/*) rank=6 ;;
    ui/*) rank=5 ;;
    app/*) rank=7 ;;
    */*) rank=-1 ;;
    *) if [ "$2" = file ]; then rank=7; else rank=-1; fi ;;
  esac
}

offences=0
offend() {
  echo "$1"
  offences=$((offences + 1))
}

# Includes.
while IFS= read -r hit; do
  path=${hit%%:*}
  rest=${hit#*:}
  line_number=${rest%%:*}
  line=${rest#*:}
  if [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    included=${BASH_REMATCH[1]}
    shown="\"$included\""
  elif [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\<]([^\>]+)[\>] ]]; then
    included=${BASH_REMATCH[1]}
    shown="<$included>"
    # Brackets name a system or library header unless the name starts with
    # a folder of a layer (the include roots make both forms find the file).
    case "$included" in platform/* | QVCore/* | core/* | network/* | tracking/* | ui/* | app/*) ;; *) continue ;; esac
  else
    continue
  fi
  case "$path" in
    "$standin"/*) file=${path#"$standin"/} && where="standin/$file:$line_number" ;;
    *) file=${path#"$src"/} && where="source/$file:$line_number" ;;
  esac
  rank_of "$file" file
  own=$rank
  rank_of "$included" include
  theirs=$rank
  if [ "$theirs" -lt 0 ]; then
    offend "$where: includes $shown, which is in no layer of source/"
  elif [ "$theirs" -gt "$own" ]; then
    offend "$where: ${names[$own]} includes $shown of the higher layer ${names[$theirs]}"
  elif [ "$own" -gt 0 ] && [[ $included == platform/driver.h || $included == platform/driver/* || $included == platform/detail/* ]]; then
    offend "$where: includes $shown; outside the stand-in only its public headers are included"
  fi
done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.h.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$src" "$standin/platform" | sort)

# Links between the libraries: qv_library(<target> <folder> ... LINKS ...) and
# target_link_libraries(<target> ...), comments dropped.
cmake_file="$src/CMakeLists.txt"
if [ -f "$cmake_file" ]; then
  text=$(sed 's/#.*//' "$cmake_file" | tr '\n' ' ')
  declare -A target_rank=()
  while read -r call; do
    read -r -a words <<<"${call#*(}"
    rank_of "${words[1]}/" include
    target_rank[${words[0]}]=$rank
  done < <(grep -o 'qv_library([^)]*)' <<<"$text" | tr -d ')')
  while read -r call; do
    read -r -a words <<<"${call#*(}"
    target=${words[0]}
    [ -n "${target_rank[$target]+set}" ] || continue
    for linked in "${words[@]:1}"; do
      [ -n "${target_rank[$linked]+set}" ] || continue
      if [ "${target_rank[$linked]}" -gt "${target_rank[$target]}" ]; then
        offend "source/CMakeLists.txt: $target (${names[${target_rank[$target]}]}) links $linked of the higher layer ${names[${target_rank[$linked]}]}"
      fi
    done
  done < <(grep -oE '(qv_library|target_link_libraries)\([^)]*\)' <<<"$text" | tr -d ')')
fi

if [ "$offences" -gt 0 ]; then
  echo "check_layers: $offences include(s) or link(s) against the layers' order" >&2
  exit 1
fi
echo "check_layers: the layers run one way"
