#!/usr/bin/env bash
# Builds the release files of Tillwright into build/dist/:
#   Tillwright-Setup-VERSION.exe   the Windows installer (NSIS, from packaging/windows/)
#   tillwright_VERSION_amd64.deb   the Linux package (dpkg-deb, from packaging/linux/)
#   SHA256SUMS                     their SHA-256 sums (check with: cd build/dist && sha256sum -c SHA256SUMS)
# Installs what is missing, builds both executables (incrementally) and writes build/dist anew.
# VERSION is the host's own (app/main/version.hpp), the one its ping reply and log line carry.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/install-deps.sh
say() { echo "package: $*"; }

# --- the version -------------------------------------------------------------------------------
version=$(sed -n 's/.*kVersion = "\([0-9]*\.[0-9]*\.[0-9]*\)".*/\1/p' app/main/version.hpp)
[ -n "$version" ] || { echo "package: no version found in app/main/version.hpp" >&2; exit 1; }
# The build takes the executables' version block and manifest from the same file; the page states
# its own for the screens it draws, and a release whose page disagrees is not made.
if ! grep -q "version: '$version'" web/src/core/books.js; then
  echo "package: version $version (app/main/version.hpp) is not APP.version in web/src/core/books.js" >&2
  exit 1
fi
say "Tillwright $version"

# Dates inside the packages (release date, manual page, changelog) and their files' times are those
# of the last commit, so building the same commit twice gives the same packages.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH=$epoch
day=$(date -u -d "@$epoch" +%F)

# --- the executables ---------------------------------------------------------------------------
tools/build.sh --windows

dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"

# --- Windows installer -------------------------------------------------------------------------
setup=Tillwright-Setup-$version.exe
say "building $setup"
makensis -V2 -DVERSION="$version" -DEXE="$root/build/windows/Tillwright.exe" \
  -DOUTFILE="$root/$dist/$setup" packaging/windows/tillwright.nsi

# --- Linux package -----------------------------------------------------------------------------
deb=tillwright_${version}_amd64.deb
say "building $deb"
stage=build/deb/tillwright
rm -rf build/deb
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/usr/share/applications" "$stage/usr/share/metainfo" \
  "$stage/usr/share/man/man1" "$stage/usr/share/doc/tillwright" "$stage/usr/share/icons/hicolor/scalable/apps"

# Stripped as Debian strips its own programs: no symbols, no comment or note sections.
strip --remove-section=.comment --remove-section=.note -o "$stage/usr/bin/tillwright" build/native/tillwright
chmod 0755 "$stage/usr/bin/tillwright"

install -m 0644 packaging/linux/tillwright.desktop "$stage/usr/share/applications/"
metainfo=com.tillwright.Tillwright.metainfo.xml
sed "s/@VERSION@/$version/; s/@DATE@/$day/" "packaging/linux/$metainfo" >"$stage/usr/share/metainfo/$metainfo"

for size in 16 22 24 32 48 64 128 256 512; do
  dir=$stage/usr/share/icons/hicolor/${size}x${size}/apps
  mkdir -p "$dir"
  rsvg-convert --width "$size" --height "$size" --format png web/assets/logo.svg -o "$dir/tillwright.png"
done
install -m 0644 web/assets/logo.svg "$stage/usr/share/icons/hicolor/scalable/apps/tillwright.svg"

sed "s/@VERSION@/$version/; s/@DATE@/$day/" packaging/linux/tillwright.1 | gzip -9n >"$stage/usr/share/man/man1/tillwright.1.gz"

# The fonts built into the page come with their licence; its text is the one committed beside them.
{
  cat packaging/linux/copyright.in
  tail -n +3 web/assets/fonts/Inter-OFL.txt | sed 's/[[:space:]]*$//; s/^$/./; s/^/ /'
} >"$stage/usr/share/doc/tillwright/copyright"

maintainer=$(sed -n 's/^Maintainer: //p' packaging/linux/control)
printf 'tillwright (%s) stable; urgency=medium\n\n  * Tillwright %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$(date -u -R -d "@$epoch")" | gzip -9n >"$stage/usr/share/doc/tillwright/changelog.gz"

# Depends: the shared libraries the executable links against, as dpkg-shlibdeps finds them (the C
# library and the C++ runtime).
shlibs=$(mktemp -d)
mkdir "$shlibs/debian"
printf 'Source: tillwright\n\nPackage: tillwright\nArchitecture: amd64\n' >"$shlibs/debian/control"
depends=$(cd "$shlibs" && dpkg-shlibdeps -O --warnings=0 "$root/$stage/usr/bin/tillwright" | sed -n 's/^shlibs:Depends=//p')
rm -rf "$shlibs"
[ -n "$depends" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

find "$stage/usr" -type d -exec chmod 0755 {} +
find "$stage/usr" -type f ! -path '*/usr/bin/*' -exec chmod 0644 {} +
size=$(du -s -k --apparent-size "$stage/usr" | cut -f1)
sed "s/@VERSION@/$version/; s/@INSTALLED_SIZE@/$size/; s/@DEPENDS@/$depends/" packaging/linux/control >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$epoch" {} +
dpkg-deb --root-owner-group -Zxz --build "$stage" "$dist/$deb" >/dev/null

# --- sums --------------------------------------------------------------------------------------
(cd "$dist" && sha256sum "$setup" "$deb" >SHA256SUMS)
say "wrote $dist:"
(cd "$dist" && ls -l "$setup" "$deb" SHA256SUMS | awk '{print "  " $5 "\t" $NF}')
