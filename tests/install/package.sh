#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` gives keldan_<version>_<arch>.deb with
# the installed files under /usr, stripped programs, dependencies computed
# from the programs plus the fonts, Qt's translations and display plugins,
# and FreeTDS as a recommendation.
#
#   package.sh <build folder> <version>
set -euo pipefail
build=$1 version=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }

deb=$work/keldan_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  echo "FAIL: no $(basename "$deb"); cpack made:"
  ls "$work"
  exit 1
fi

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = keldan ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -gt 1 ] || fail "Description has no long part"

# Depends is a comma-separated list of "name (>= version)" or alternatives.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for package in fonts-nanum qt6-translations-l10n qt6-qpa-plugins libqt6widgets6 libqt6core6 libsqlite3-0 libodbc2 libc6; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
[[ $(field Recommends) == *tdsodbc* ]] || fail "Recommends lacks tdsodbc: $(field Recommends)"
recommends=$(field Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
grep -qx wine <<<"$recommends" || fail "Recommends lacks wine: $(field Recommends)"
depends_all=$(field Depends)
[[ $depends_all != *wine* ]] || fail "Depends names wine, which is only recommended: $depends_all"

dpkg-deb -c "$deb" >"$work/contents"
for path in usr/bin/keldan usr/bin/keldan-sql usr/bin/keldan-demo usr/libexec/keldan/keldan-module \
  usr/share/applications/io.keldan.Launcher.desktop usr/share/metainfo/io.keldan.Launcher.metainfo.xml \
  usr/share/icons/hicolor/256x256/apps/io.keldan.Launcher.png usr/share/man/man1/keldan.1.gz \
  usr/share/keldan/sqlserver.sql; do
  grep -q " \./$path\$" "$work/contents" || fail "package lacks /$path"
done
if grep -v ' \./usr/' "$work/contents" | grep -v ' \./$'; then
  fail "package has files outside /usr"
fi
if grep -v ' root/root ' "$work/contents"; then
  fail "package has files not owned by root"
fi

dpkg-deb -x "$deb" "$work/tree"
for program in usr/bin/keldan usr/bin/keldan-sql usr/bin/keldan-demo usr/libexec/keldan/keldan-module; do
  file -b "$work/tree/$program" | grep -q ', stripped' || fail "/$program is not stripped"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package $(basename "$deb") ok"
