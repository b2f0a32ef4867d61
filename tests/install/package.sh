#!/usr/bin/env bash
# The Debian package: `cpack -G DEB` gives keldan_<version>_<arch>.deb with
# the installed files under /usr, stripped programs, dependencies computed
# from the programs plus the fonts, Qt's translations and display plugins,
# and FreeTDS as a recommendation. Lintian finds no error and no warning,
# the programs carry Debian's hardening, and the maintainer scripts register
# the "SQL Server" ODBC driver and take away only what they registered.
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
for package in fonts-nanum qt6-translations-l10n qt6-qpa-plugins libqt6widgets6 libqt6core6 libsqlite3-0 libsodium23 libodbc2 libc6; do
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

# Debian's own checks of a binary package. An override would need a line
# of its own with the reason above it; there is none.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'running with root privileges' "$work/lintian.log")"

# Hardening as Debian builds its packages: position-independent, read-only
# relocations bound at start, the stack protector, and fortified libc
# calls. Fortification shows only where it applies: a call to printf,
# fprintf, vprintf or vfprintf always becomes its checked __*_chk form,
# while memcpy and the like do only where the compiler knows the buffer's
# size, so a program may rightly have none; at least one must have some.
fortified=0
for program in usr/bin/keldan usr/bin/keldan-sql usr/bin/keldan-demo usr/libexec/keldan/keldan-module; do
  binary=$work/tree/$program
  readelf -hW "$binary" | grep -q 'Type: *DYN' || fail "/$program is not position-independent"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "/$program has no RELRO segment"
  readelf -dW "$binary" | grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*NOW' || fail "/$program is not bound at start (bindnow)"
  readelf --dyn-syms -W "$binary" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' | sort -u >"$work/imports"
  grep -qx '__stack_chk_fail' "$work/imports" || fail "/$program has no stack protector"
  if grep -Eqx '(printf|fprintf|vprintf|vfprintf)' "$work/imports"; then
    fail "/$program calls $(grep -Ex '(printf|fprintf|vprintf|vfprintf)' "$work/imports" | tr '\n' ' ')unfortified"
  fi
  if grep -v '^__stack_chk_fail$' "$work/imports" | grep -Eqx '__[a-z0-9_]+_chk'; then
    fortified=$((fortified + 1))
  fi
done
[ "$fortified" -gt 0 ] || fail "no program calls a fortified libc function (_FORTIFY_SOURCE)"

# The maintainer scripts on a private odbcinst.ini and state folder: the
# entry is made once when FreeTDS is there, an entry of the administrator's
# is never touched, and removal takes away only what was made.
dpkg-deb -e "$deb" "$work/control"
for script in postinst postrm triggers; do
  [ -f "$work/control/$script" ] || fail "package has no $script"
done
driver=$(sed -n 's/^driver=//p' "$work/control/postinst")
if [ ! -e "$driver" ]; then
  fail "the FreeTDS driver $driver the postinst registers is not installed here (tdsodbc)"
else
  grep -q "^interest-noawait ${driver%/*}\$" "$work/control/triggers" || fail "no trigger on ${driver%/*}"
  export ODBCSYSINI=$work/odbc DPKG_ROOT=$work/dpkgroot
  mkdir -p "$ODBCSYSINI" "$DPKG_ROOT"
  : >"$ODBCSYSINI/odbcinst.ini"
  sh "$work/control/postinst" configure && sh "$work/control/postinst" triggered "${driver%/*}" ||
    fail "postinst failed"
  odbcinst -q -d -n "SQL Server" | grep -qx "Driver=$driver" || fail "postinst did not register $driver"
  grep -qx 'UsageCount=1' "$ODBCSYSINI/odbcinst.ini" || fail "registered more than once: $(cat "$ODBCSYSINI/odbcinst.ini")"
  sh "$work/control/postrm" remove || fail "postrm failed"
  if odbcinst -q -d -n "SQL Server" >/dev/null 2>&1; then fail "postrm left the entry it made"; fi
  [ ! -e "$DPKG_ROOT/var/lib/keldan" ] || fail "postrm left /var/lib/keldan"
  printf '[SQL Server]\nDriver=/opt/vendor/libmsodbcsql.so\n' >"$ODBCSYSINI/odbcinst.ini"
  cp "$ODBCSYSINI/odbcinst.ini" "$work/admins.ini"
  sh "$work/control/postinst" configure && sh "$work/control/postrm" purge || fail "maintainer scripts failed"
  cmp -s "$ODBCSYSINI/odbcinst.ini" "$work/admins.ini" || fail "the administrator's entry was changed"
  unset ODBCSYSINI DPKG_ROOT
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package $(basename "$deb") ok"
