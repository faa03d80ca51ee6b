#!/usr/bin/env bash
# Fails when a line a change touches differs from .clang-format; the rest of
# a file is left as it is. Prints the formatting the touched lines need.
#
# The change is everything between a base commit and the working tree:
#   - ZORVEN_FORMAT_BASE, when set (a commit, e.g. HEAD~3);
#   - on a branch: its merge base with main (origin/main, else main);
#   - on main itself, as in CI's fresh clone: when HEAD is the merge commit
#     of a landed branch, its first parent, so the landing's lines are
#     checked; any other HEAD on main has nothing to compare with and passes
#     (a commit made straight onto main cannot be told apart from the ones
#     before it).
# Renamed files and files split off a changed one count only their changed
# lines (git diff -M -C30%), so moving code does not make all of it "touched".
set -euo pipefail
cd "$(dirname "$0")/.."

format_diff=$(command -v clang-format-diff-14 || command -v clang-format-diff || true)
if [ -z "$format_diff" ]; then
  echo "format check: clang-format-diff is missing (Debian package clang-format)" >&2
  exit 2
fi

head=$(git rev-parse HEAD)
base=${ZORVEN_FORMAT_BASE:-}
if [ -z "$base" ]; then
  main=
  for ref in origin/main main; do
    if git rev-parse -q --verify "$ref^{commit}" >/dev/null; then main=$ref; break; fi
  done
  [ -n "$main" ] && base=$(git merge-base HEAD "$main" || true)
  if [ -z "$base" ] || [ "$base" = "$head" ]; then
    base=$head
    if git rev-parse -q --verify HEAD^2 >/dev/null && git rev-parse -q --verify HEAD^1 >/dev/null; then
      base=$(git rev-parse HEAD^1)
    fi
  fi
fi
base=$(git rev-parse --verify "$base^{commit}")

if [ "$base" = "$head" ] && git diff --quiet HEAD --; then
  echo "format check: nothing to compare (HEAD is the base $(git rev-parse --short "$base"))"
  exit 0
fi

diff=$(git diff -U0 -M -C30% --no-color "$base" -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | "$format_diff" -p1 -style=file)
if [ -n "$diff" ]; then
  printf '%s\n' "$diff"
  echo "format check: the lines above, changed since $(git rev-parse --short "$base"), differ from .clang-format" \
    "(git diff -U0 -M -C30% $(git rev-parse --short "$base") | $(basename "$format_diff") -p1 -i formats them)" >&2
  exit 1
fi
echo "format check: the lines changed since $(git rev-parse --short "$base") follow .clang-format"
