#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary root gives exactly
# the expected files (no test, benchmark, library or header), the desktop
# entry and metainfo validate, the manuals are well-formed, and the installed
# programs run: the demo tool finds the module program in its private folder
# and the query tool reads the demo server it made.
#
#   install_tree.sh <build folder> <version>
set -euo pipefail
build=$1 version=$2
id=io.keldan.Launcher

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; exit 1; }

expected=(
  usr/bin/keldan usr/bin/keldan-sql usr/bin/keldan-demo
  usr/libexec/keldan/keldan-module
  usr/share/applications/$id.desktop
  usr/share/metainfo/$id.metainfo.xml
  usr/share/icons/hicolor/scalable/apps/$id.svg
  usr/share/man/man1/keldan.1.gz usr/share/man/man1/keldan-sql.1.gz usr/share/man/man1/keldan-demo.1.gz
  usr/share/keldan/sqlserver.sql usr/share/keldan/check-database.sql
  usr/share/doc/keldan/odbc.md usr/share/doc/keldan/sqlserver.md usr/share/doc/keldan/site-defaults.md
  usr/share/doc/keldan/rollout.md usr/share/doc/keldan/windows-modules.md usr/share/doc/keldan/examples/KELDAN.ini.example
  usr/share/doc/keldan/copyright usr/share/doc/keldan/changelog.gz
)
# The Windows demo module, where mingw-w64 built one.
win_module=usr/libexec/keldan/keldan-module-win.exe
[ -e "$build/keldan-module-win.exe" ] && expected+=("$win_module")
for size in 16 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
(cd "$root" && find . -type f -o -type l | sed 's#^\./##' | sort) >"$work/installed"
if ! diff -u "$work/expected" "$work/installed" >"$work/diff"; then
  fail "installed files differ from the expected ones (- missing, + unexpected):"
  grep '^[-+][^-+]' "$work/diff" || true
fi

for program in usr/bin/keldan usr/bin/keldan-sql usr/bin/keldan-demo usr/libexec/keldan/keldan-module; do
  [ -x "$root/$program" ] || fail "$program is not executable"
done
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  if [ -e "$png" ] && ! file -b "$png" | grep -q "PNG image data, $size x $size"; then
    fail "$png is not a $size x $size PNG"
  fi
done

desktop=$root/usr/share/applications/$id.desktop
metainfo=$root/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net "$metainfo" || fail "metainfo does not validate"
# The three names of the application agree, and the entry starts an
# installed program with an installed icon.
grep -qx "Icon=$id" "$desktop" || fail "desktop entry's Icon is not $id"
grep -qx "Exec=keldan" "$desktop" || fail "desktop entry does not start keldan"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id is not $id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "metainfo launches no $id.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"

for page in keldan keldan-sql keldan-demo; do
  gz=$root/usr/share/man/man1/$page.1.gz
  [ -e "$gz" ] || continue
  if command -v groff >/dev/null; then
    warnings=$(zcat "$gz" | groff -man -Tutf8 -ww -z 2>&1) || true
    [ -z "$warnings" ] || fail "manual $page: $warnings"
  fi
  zcat "$gz" | grep -q "^\.SH NAME" || fail "manual $page has no NAME section"
done

# The installed programs, as installed.
export QT_QPA_PLATFORM=offscreen
export KELDAN_SERVERS=$work/servers XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
for program in keldan keldan-sql keldan-demo; do
  out=$("$root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $out"
  [[ $out == *"$version"* ]] || fail "$program --version tells no $version: $out"
done

if "$root/usr/bin/keldan-demo" >"$work/demo.out" 2>&1; then
  for code in ACCNT HRMGT MMGMT SALES; do
    program=$root/usr/libexec/keldan/keldan-module
    [ "$code" = MMGMT ] && [ -e "$root/$win_module" ] && program=$root/$win_module
    cmp -s "$program" "$KELDAN_SERVERS/127.0.0.1/exe/$code.exe" ||
      fail "the demo share has no copy of the installed $(basename "$program") as $code.exe"
  done
  rows=$("$root/usr/bin/keldan-sql" -S 127.0.0.1 -d OLJHJZN_HH -U sa -P tulip \
    "SELECT comp_nm FROM company WHERE comp_cd = '1'" 2>&1) || fail "keldan-sql on the demo server: $rows"
  [[ $rows == *"켈단전자(주)"* ]] || fail "keldan-sql read no demo company: $rows"
else
  fail "installed keldan-demo failed: $(cat "$work/demo.out")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "installed tree ok"
