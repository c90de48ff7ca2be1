#!/usr/bin/env bash
# Compares the functions that a shared library exports with those that its
# header declares with QV_EXPORT, and prints both lists when they differ.
#
#   exported_symbols.sh <library> <header>
set -euo pipefail
library=$1 header=$2

exported=$(nm -D --defined-only "$library" | awk '$2 == "T" { print $3 }' | sort)
# A declaration starts a line with QV_EXPORT and names its function before
# the first "(" of that line.
declared=$(grep '^QV_EXPORT ' "$header" | sed 's/(.*//; s/.*[ *]//' | sort)
if [ "$exported" != "$declared" ]; then
  echo "exported by $library:"
  echo "$exported"
  echo "declared in $header:"
  echo "$declared"
  exit 1
fi
[ -n "$exported" ] || { echo "no function found"; exit 1; }
