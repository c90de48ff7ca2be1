#!/usr/bin/env bash
# The installed quorvantine.pc as pkg-config reads it: for an installation to
# /usr staged with DESTDIR it names /usr's own directories, which pkg-config
# then leaves out of the flags; a prefix given with ".." comes out normalised;
# and a .pc reached through a symbolic link names the directories of the
# installation it belongs to.
#
#   pkg_config_paths.sh <cmake> <build dir> <scratch dir> <lib dir>
set -euo pipefail
cmake=$1 build=$2 work=$3 libdir=$4

fail() {
  echo "pkg_config_paths: $*" >&2
  exit 1
}

# expect <what> <actual> <expected>
expect() {
  [ "$2" = "$3" ] || fail "$1 is '$2', not '$3'"
}

# query <pkg-config directory> <pkg-config arguments...>
query() {
  local dir=$1
  shift
  PKG_CONFIG_PATH=$dir PKG_CONFIG_LIBDIR=$dir pkg-config "$@" quorvantine | sed 's/ *$//'
}

rm -rf "$work"
mkdir -p "$work"

DESTDIR=$work/stage "$cmake" --install "$build" --prefix /usr >/dev/null
staged=$work/stage/usr/$libdir/pkgconfig
[ -e "$staged/quorvantine.pc" ] || fail "no quorvantine.pc in $staged"
expect "the staged includedir" "$(query "$staged" --variable=includedir)" /usr/include
expect "the staged libdir" "$(query "$staged" --variable=libdir)" "/usr/$libdir"
expect "the staged cflags" "$(query "$staged" --cflags)" ""

"$cmake" --install "$build" --prefix "$work/elsewhere/../opt" >/dev/null
installed=$work/opt/$libdir/pkgconfig
expect "the cflags" "$(query "$installed" --cflags)" "-I$work/opt/include"
expect "the libs" "$(query "$installed" --libs)" "-L$work/opt/$libdir -lquorvantine"

mkdir -p "$work/linked"
ln -s "$installed/quorvantine.pc" "$work/linked/quorvantine.pc"
expect "the cflags through a link" "$(query "$work/linked" --cflags)" "-I$work/opt/include"
echo "pkg_config_paths: the installed .pc names normalised directories"
