#!/bin/sh
# Mutable globals of the core: the data and bss symbols of libzorven_core.a
# (file statics and function statics included; guard variables, type
# information and vtables left out), per object file, then the total and how
# many of them other files can see; and how many of the total are constant
# tables that only look like data because they hold pointers (a position-
# independent build puts them in .data.rel.ro, written once by the loader),
# and so how many can change while the program runs.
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
readonly=$(nm -A -C -f sysv --defined-only "$lib" 2>/dev/null |
  awk -F'|' '$3 ~ /^ *[bBdD] *$/ && $7 ~ /\.data\.rel\.ro/' |
  grep -v -e 'guard variable' -e 'typeinfo' -e 'vtable' | grep -c . || true)
printf 'of them constant tables holding pointers (.data.rel.ro) %s, mutable %s\n' "$readonly" \
  "$(( $(printf '%s\n' "$symbols" | grep -c .) - readonly ))"
