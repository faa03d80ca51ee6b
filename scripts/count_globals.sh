#!/bin/sh
# Mutable globals of the core: the data and bss symbols of libzorven_core.a
# (file statics and function statics included; guard variables, type
# information and vtables left out), per object file, then the total and how
# many of them other files can see.
#
#     scripts/count_globals.sh [BUILD_DIR]     (default: build)
set -eu
lib="${1:-build}/core/libzorven_core.a"
[ -f "$lib" ] || { echo "count_globals: no $lib (build the core first)" >&2; exit 2; }
symbols=$(nm -A -C --defined-only "$lib" 2>/dev/null | grep -E ' [bBdD] ' |
  grep -v -e 'guard variable' -e 'typeinfo' -e 'vtable')
printf '%s\n' "$symbols" | awk -F: '{print $2}' | sort | uniq -c | sort -rn
printf 'total %s, visible to other files %s\n' \
  "$(printf '%s\n' "$symbols" | grep -c .)" \
  "$(printf '%s\n' "$symbols" | grep -c -E ' [BD] ')"
