#!/bin/sh
# Fails when a source file includes a header of a layer above its own (or of
# another module on its own level). The order, bottom to top, is the one of
# the design notes; a folder missing from it fails too, so a new layer is
# placed in the order when it is added.
#
#   scripts/check_layers.sh [SRC_DIR]     check the tree (default: src)
#   scripts/check_layers.sh --self-test   show that an upward include fails
set -eu

rank() {
  case "$1" in
    platform/sys) echo 0 ;;
    platform/console | platform/xbase | platform/zip | platform/comm) echo 1 ;;
    core) echo 2 ;;
    ui) echo 3 ;;
    store) echo 4 ;;
    settings) echo 5 ;;
    rights) echo 6 ;;
    registers) echo 7 ;;
    trade) echo 8 ;;
    print) echo 9 ;;
    devices) echo 10 ;;
    tax) echo 11 ;;
    money | settlements) echo 12 ;;
    documents) echo 13 ;;
    reports) echo 14 ;;
    service) echo 15 ;;
    menus) echo 16 ;;
    startup) echo 17 ;;
    main) echo 18 ;;
    *) echo "" ;;
  esac
}

# The module of a path below the source root: "platform/x" or the first folder.
module() {
  case "$1" in
    platform/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "$1" | cut -d/ -f1 ;;
  esac
}

check() {
  root=$1
  bad=0
  for file in $(cd "$root" && find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort); do
    own=$(module "$file")
    own_rank=$(rank "$own")
    if [ -z "$own_rank" ]; then
      echo "$file: folder '$own' has no place in the layer order" >&2
      bad=1
      continue
    fi
    for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$root/$file"); do
      case "$inc" in */*) ;; *) continue ;; esac
      other=$(module "$inc")
      [ "$other" = "$own" ] && continue
      other_rank=$(rank "$other")
      [ -z "$other_rank" ] && continue  # not a layer of ours (a system or library header)
      if [ "$other_rank" -ge "$own_rank" ]; then
        echo "$file: includes $inc ($other is not below $own)" >&2
        bad=1
      fi
    done
  done
  return $bad
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/store" "$tmp/menus" "$tmp/core"
  printf '#include "core/a.h"\n' >"$tmp/store/ok.cpp"
  printf '#pragma once\n' >"$tmp/core/a.h"
  printf '#pragma once\n' >"$tmp/menus/m.h"
  check "$tmp" 2>/dev/null || { echo "self-test: a clean tree was refused" >&2; exit 1; }
  for case in 'store/up.cpp:#include "menus/m.h"' 'settings/peer.cpp:#include "settings/x.h"
#include "rights/r.h"' 'newlayer/x.cpp:#include "core/a.h"'; do
    rm -rf "$tmp/settings" "$tmp/newlayer" "$tmp/store/up.cpp"
    path=${case%%:*}
    mkdir -p "$tmp/$(dirname "$path")"
    printf '%s\n' "${case#*:}" >"$tmp/$path"
    if check "$tmp" 2>/dev/null; then
      echo "self-test: not refused: $path" >&2
      exit 1
    fi
  done
  echo "layer check self-test passed"
  exit 0
fi

check "${1:-src}"
