#!/usr/bin/env bash
# The installation as its users see it. Installs the build into a fresh
# prefix, starts the installed fake-marketplace with the small catalogue
# beside this script and runs its wanted list through
#   - examples/c, built through find_package(Quorvantine),
#   - the same program built through pkg-config,
#   - examples/csharp, compiled against the installed QuorvantineBridge.dll
#     (when the managed layer is built) and run with the runtime library
#     libquorvantine.so.<major> alone, as a runtime package ships it; with
#     only a library of another major version it must not start,
# each in a directory of its own, and checks that they find the same cheapest
# combination. Nothing of the build tree is on any search path.
#
#   consume_installed.sh <cmake> <build dir> <source dir> <scratch dir> <bin dir>
#                        <lib dir> <version> [<mcs> <mono> <assembly dir>]
set -euo pipefail
cmake=$1 build=$2 source=$3 work=$4 bindir=$5 libdir=$6 version=$7
mcs=${8:-} mono=${9:-} clidir=${10:-}

fail() {
  echo "consume_installed: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
(cd "$prefix" && find . -type f -o -type l | sort)

for file in "$bindir/fake-marketplace" "$bindir/find-cheapest" \
    "$libdir/libquorvantine.so.$version" include/quorvantine/bridge.h \
    "$libdir/cmake/Quorvantine/QuorvantineConfig.cmake" \
    "$libdir/cmake/Quorvantine/QuorvantineConfigVersion.cmake" \
    "$libdir/pkgconfig/quorvantine.pc"; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
soname=$(objdump -p "$prefix/$libdir/libquorvantine.so.$version" | awk '$1 == "SONAME" { print $2 }')
[ "$soname" = "libquorvantine.so.${version%%.*}" ] || fail "SONAME is '$soname'"
"$prefix/$bindir/find-cheapest" --help >/dev/null || fail "the installed find-cheapest does not run"

"$cmake" -S "$source/examples/c" -B "$work/c" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
"$cmake" --build "$work/c" >/dev/null
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
[ "$(pkg-config --modversion quorvantine)" = "$version" ] || fail "pkg-config gives another version"
# shellcheck disable=SC2046 # the flags are separate words
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/cheapest-pkg-config" \
  "$source/examples/c/cheapest.c" $(pkg-config --cflags --libs quorvantine)

server_pid=
cleanup() {
  stop_fake_marketplace
}
trap cleanup EXIT
# shellcheck source=../../tools/fake_marketplace/start_in_background.sh
source "$source/tools/fake_marketplace/start_in_background.sh"
start_fake_marketplace "$prefix/$bindir/fake-marketplace" "$source/tests/install/catalogue.txt" \
  "$work/server.log"
[ -n "$port" ] || fail "the fake marketplace did not start: $(cat "$work/server.log")"
export QUORVANTINE_MARKETPLACE_HOST=127.0.0.1 QUORVANTINE_MARKETPLACE_SERVICE=$port

# run <name> <command...>: runs the command in $work/<name> on a copy of the
# wanted list; its output goes to $work/<name>.out.
run() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  cp "$source/tests/install/wanted-list.xml" "$work/$name/wanted.xml"
  (cd "$work/$name" && "$@" wanted.xml) >"$work/$name.out" 2>&1 ||
    fail "$name failed: $(cat "$work/$name.out")"
  cat "$work/$name.out"
}

# The C program, found through the package: its RUNPATH names the prefix.
run c "$work/c/cheapest"
run c-pkg-config env LD_LIBRARY_PATH="$prefix/$libdir" "$work/cheapest-pkg-config"
cheapest=$(sed -n 's/^Cheapest: //p' "$work/c.out")
[ -n "$cheapest" ] || fail "the C consumer found no combination"
[ "$(sed -n 's/^Cheapest: //p' "$work/c-pkg-config.out")" = "$cheapest" ] ||
  fail "the pkg-config build found another cheapest combination"

if [ -n "$mcs" ]; then
  [ -e "$prefix/$clidir/QuorvantineBridge.xml" ] || fail "the assembly's documentation is not installed"
  mkdir -p "$work/csharp"
  "$mcs" -nologo -warnaserror -r:"$prefix/$clidir/QuorvantineBridge.dll" \
    -out:"$work/csharp/FindCheapest.exe" "$source/examples/csharp/FindCheapest.cs"
  [ -e "$prefix/$clidir/QuorvantineBridge.dll.config" ] || fail "the assembly's library map is not installed"
  # runtime_library <dir> <file name>: a directory that holds the installed
  # library under that name and nothing else.
  runtime_library() {
    mkdir -p "$1"
    cp "$prefix/$libdir/libquorvantine.so.$version" "$1/$2"
  }
  major=${version%%.*}
  runtime_library "$work/runtime" "libquorvantine.so.$major"
  run csharp env MONO_PATH="$prefix/$clidir" LD_LIBRARY_PATH="$work/runtime" \
    "$mono" "$work/csharp/FindCheapest.exe"
  [ "$(sed -n 's/^Combination 1: //p' "$work/csharp.out")" = "$cheapest" ] ||
    fail "the C# example found another cheapest combination than the C consumer ($cheapest)"
  written=$(sed -n 's/^Wrote the wanted list for .* to \(store-[0-9]*\.xml\)\.$/\1/p' "$work/csharp.out")
  [ -n "$written" ] && grep -q "<ITEM>" "$work/csharp/$written" ||
    fail "the C# example wrote no store's wanted list"

  other=libquorvantine.so.$((major + 1))
  runtime_library "$work/other-major" "$other"
  ln -s "$other" "$work/other-major/libquorvantine.so"
  mkdir -p "$work/csharp-other-major"
  cp "$source/tests/install/wanted-list.xml" "$work/csharp-other-major/wanted.xml"
  if (cd "$work/csharp-other-major" && MONO_PATH="$prefix/$clidir" \
        LD_LIBRARY_PATH="$work/other-major" "$mono" "$work/csharp/FindCheapest.exe" wanted.xml) \
       >"$work/csharp-other-major.out" 2>&1; then
    fail "the C# example ran on a library of another major version ($other)"
  fi
  grep -q "DllNotFoundException" "$work/csharp-other-major.out" ||
    fail "another major version's library gave no DllNotFoundException: $(cat "$work/csharp-other-major.out")"
fi
echo "consume_installed: the installed library, package files, tools and examples work"
