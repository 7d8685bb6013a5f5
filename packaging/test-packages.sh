#!/usr/bin/env bash
# Checks the release files that tools/package.sh writes (it runs first, incrementally):
#  - the Linux package: control fields and contents, desktop-file-validate, appstreamcli validate,
#    lintian, and the executable unpacked from it answering ping;
#  - the Windows installer under Wine, in a throw-away prefix: silent install, shortcuts and the
#    Apps list entry, the installed host answering ping, refusal while Tillwright runs, a second
#    install, an upgrade from an older version and the silent uninstall, with the books in
#    Documents\Tillwright left byte for byte through all of it.
# Prints one line per check and ends with "N passed, N failed"; exits non-zero on any failure.
#   usage: packaging/test-packages.sh [--no-build]   (--no-build: use build/dist as it is)
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != --no-build ]; then
  tools/package.sh >/tmp/tw-package.$$.log 2>&1 || {
    cat /tmp/tw-package.$$.log; rm -f /tmp/tw-package.$$.log
    echo "packages: tools/package.sh failed"; exit 1
  }
  rm -f /tmp/tw-package.$$.log
fi
version=$(sed -n 's/.*kVersion = "\([0-9.]*\)".*/\1/p' app/main/version.hpp)
dist=$root/build/dist
setup=$dist/Tillwright-Setup-$version.exe
deb=$dist/tillwright_${version}_amd64.deb
for f in "$setup" "$deb" "$dist/SHA256SUMS"; do
  [ -f "$f" ] || { echo "packages: $f is missing"; exit 2; }
done

work=$(mktemp -d /tmp/tw-packages.XXXXXX)
pids=()
wineserver=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -n "$wineserver" ] && WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source app/tests/checks.sh
has() { grep -qF -- "$2" "$1"; }            # has FILE TEXT
lacks() { ! grep -qF -- "$2" "$1"; }        # lacks FILE TEXT
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {  # a first port with nine free ones after it: the host scans ten
  local p=$((20000 + RANDOM % 30000))
  until port_free "$p"; do p=$((p + 10)); done
  echo "$p"
}
key_of() { cat "$1/session.key" 2>/dev/null; }  # key_of DATA-DIR: the session key of the host on it
ping_ok() {  # ping_ok PORT DATA-DIR: the host there answers ping with this version
  curl -s --max-time 10 -H "Host: 127.0.0.1:$1" -H "X-TW: 1" -H "X-TW-Key: $(key_of "$2")" "http://127.0.0.1:$1/api/ping" |
    grep -qF "\"version\":\"$version\""
}
started_port() {  # started_port LOG PID: waits (up to 3 minutes) for the start line and the session key; prints the port
  local port=
  for _ in $(seq 1 360); do
    port=$(sed -n 's/.* started on port \([0-9]*\) .*/\1/p' "$1" 2>/dev/null | tail -1)
    [ -n "$port" ] && [ -s "$(dirname "$(dirname "$1")")/session.key" ] && break
    kill -0 "$2" 2>/dev/null || break
    sleep 0.5
  done
  echo "$port"
}
started_and_pings() { [ -n "$1" ] && ping_ok "$1" "$2"; }
stop() {  # stop PID: ends a host this script started and waits for it
  kill "$1" 2>/dev/null
  for _ in $(seq 1 40); do kill -0 "$1" 2>/dev/null || break; sleep 0.25; done
  wait "$1" 2>/dev/null
  return 0
}

sums_ok() { (cd "$dist" && [ "$(wc -l <SHA256SUMS)" = 2 ] && sha256sum --quiet -c SHA256SUMS); }
check "SHA256SUMS lists both files and matches them" sums_ok

# === Linux package ==============================================================================
echo "--- Linux package"
field() { dpkg-deb -f "$deb" "$1"; }
check "package is tillwright $version for amd64" \
  test "$(field Package) $(field Version) $(field Architecture)" = "tillwright $version amd64"
check "it depends on the C library" grep -qE '(^|, )libc6 \(>= [0-9.]+\)' <(field Depends)
check "it recommends a Chromium-family browser and zenity" \
  grep -qE '^chromium \| .*, zenity(,|$)' <(field Recommends)
check "it has a maintainer, section, priority and description" \
  test -n "$(field Maintainer)" -a -n "$(field Section)" -a -n "$(field Priority)" -a -n "$(field Description)"

dpkg-deb -c "$deb" | awk '{print $1, $2, $6}' >"$work/contents"
expected=(
  "-rwxr-xr-x root/root ./usr/bin/tillwright"
  "-rw-r--r-- root/root ./usr/share/applications/tillwright.desktop"
  "-rw-r--r-- root/root ./usr/share/metainfo/com.tillwright.Tillwright.metainfo.xml"
  "-rw-r--r-- root/root ./usr/share/man/man1/tillwright.1.gz"
  "-rw-r--r-- root/root ./usr/share/doc/tillwright/copyright"
  "-rw-r--r-- root/root ./usr/share/doc/tillwright/changelog.gz"
  "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/tillwright.svg"
)
for s in 16 22 24 32 48 64 128 256 512; do
  expected+=("-rw-r--r-- root/root ./usr/share/icons/hicolor/${s}x${s}/apps/tillwright.png")
done
missing=()
for e in "${expected[@]}"; do grep -qxF -- "$e" "$work/contents" || missing+=("$e"); done
check "it holds the program, desktop entry, metadata, manual page, icons and copyright (root-owned)" \
  test ${#missing[@]} -eq 0
[ ${#missing[@]} -eq 0 ] || printf '     missing: %s\n' "${missing[@]}"
check "it installs nothing outside /usr" test -z "$(grep -v ' \./$' "$work/contents" | grep -v ' \./usr/')"

unpacked=$work/deb
dpkg-deb -x "$deb" "$unpacked"
png_size() {  # png_size FILE: width x height from the PNG header
  od -An -tu1 -j16 -N8 "$1" | awk '{printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}'
}
bad_icons=()
for s in 16 22 24 32 48 64 128 256 512; do
  f=$unpacked/usr/share/icons/hicolor/${s}x${s}/apps/tillwright.png
  [ "$(png_size "$f")" = "${s}x${s}" ] || bad_icons+=("$s")
done
check "each hicolor icon is a PNG of its folder's size" test ${#bad_icons[@]} -eq 0
check "the scalable icon is the product mark" cmp -s web/assets/logo.svg "$unpacked/usr/share/icons/hicolor/scalable/apps/tillwright.svg"

desktop=$unpacked/usr/share/applications/tillwright.desktop
check "desktop-file-validate passes the desktop entry" desktop-file-validate "$desktop"
entry_ok() { grep -qx 'Exec=tillwright' "$desktop" && grep -qx 'Icon=tillwright' "$desktop" &&
              grep -qx 'Categories=Office;Finance;' "$desktop"; }
check "the desktop entry starts tillwright with its icon, in Office and Finance" entry_ok
metainfo=$unpacked/usr/share/metainfo/com.tillwright.Tillwright.metainfo.xml
validate_ok() { appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || { sed 's/^/     /' "$work/appstream"; false; }; }
check "appstreamcli validate passes the metadata" validate_ok
metainfo_ok() { has "$metainfo" '<launchable type="desktop-id">tillwright.desktop</launchable>' &&
                 has "$metainfo" "<release version=\"$version\""; }
check "the metadata names the desktop entry and this release" metainfo_ok
man_ok() {
  local out
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$unpacked/usr/share/man/man1/tillwright.1.gz" 2>&1 >/dev/null)
  [ -z "$out" ] || { echo "$out"; false; }
}
check "the manual page renders without warnings" man_ok

lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$work/lintian" 2>&1
lintian_rc=$?
check "lintian reports no errors or warnings" test "$lintian_rc" = 0
[ "$lintian_rc" = 0 ] || sed 's/^/     /' "$work/lintian"

# The program from the package, unpacked (not installed), started without a window.
port=$(free_port)
printf '{"port": %d}\n' "$port" >"$unpacked/usr/bin/config.json"
TW_NO_WINDOW=1 TW_DATA_DIR=$work/linux-data "$unpacked/usr/bin/tillwright" >"$work/linux.out" 2>&1 &
linux_pid=$!
pids+=("$linux_pid")
port=$(started_port "$work/linux-data/Tillwright/logs/tillwright.log" "$linux_pid")
check "the unpacked executable starts and answers ping" started_and_pings "$port" "$work/linux-data/Tillwright"
stop "$linux_pid"

# === Windows installer under Wine ===============================================================
echo "--- Windows installer under Wine"
wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine)
wineserver=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver64 ] && echo /usr/lib/wine/wineserver64; })
[ -n "$wine" ] || { echo "packages: Wine is not installed"; exit 2; }

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME  # silent runs only: nothing may wait on a dialog
# Wine links the prefix's Desktop and Documents folders to these when it makes the prefix.
export HOME=$work/home
mkdir -p "$HOME/Desktop" "$HOME/Documents"
w() { timeout 180 "$wine" "$@" </dev/null >>"$work/wine.out" 2>&1; }   # runs a Windows program
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tillwright'
reg_value() {  # reg_value NAME: a value of the Apps list entry, or nothing
  timeout 60 "$wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
no_key() { ! timeout 60 "$wine" reg query "$key" >/dev/null 2>&1; }

# The owner's books (and a day's copy) are there before Tillwright is ever installed.
books_dir=$HOME/Documents/Tillwright
mkdir -p "$books_dir/backups"
printf '{"company":{"name":"Corner Shop – café №1"},"setup":true,"invoices":[{"n":1,"total":12.5}]}' \
  >"$books_dir/books.json"
printf '{"company":{"name":"Corner Shop"}}' >"$books_dir/backups/books-2025-01-02.json"
cp "$books_dir/books.json" "$work/books.orig"
snapshot() { (cd "$books_dir" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
snapshot >"$work/data.before"
data_untouched() { snapshot | cmp -s - "$work/data.before"; }

echo "packages: preparing a Wine prefix (the first start can take a minute)"
w "$setup" /S
check "Setup /S installs and exits 0" test $? = 0

location=$(reg_value InstallLocation)
local_app_data=$(timeout 60 "$wine" cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
check "it installs into %LOCALAPPDATA%\\Programs\\Tillwright" \
  test -n "$local_app_data" -a "$location" = "$local_app_data\\Programs\\Tillwright"
inst=$(timeout 60 "$wine" winepath -u "$location" 2>/dev/null | tr -d '\r')
app=$inst/Tillwright.exe
program_is_new() { cmp -s build/windows/Tillwright.exe "$app" && [ ! -e "$app.new" ]; }
check "the program and its uninstaller are in place" eval 'program_is_new && [ -s "$inst/Uninstall.exe" ]'

startmenu=$(find "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/Tillwright.lnk' 2>/dev/null | head -1)
desktop_lnk=$HOME/Desktop/Tillwright.lnk
shortcut_ok() {  # shortcut_ok LNK: it starts the installed program and takes its icon from it
  [ -f "$1" ] && strings -a "$1" | grep -qxF "$location\\Tillwright.exe" &&
    strings -a -el "$1" | grep -qF "$location\\Tillwright.exe"
}
check "a Start-menu shortcut starts the installed program, with its icon" shortcut_ok "$startmenu"
check "a desktop shortcut starts the installed program, with its icon" shortcut_ok "$desktop_lnk"

check "the Apps list entry names Tillwright $version and its publisher" \
  test "$(reg_value DisplayName)|$(reg_value DisplayVersion)|$(reg_value Publisher)" = "Tillwright|$version|Tillwright"
size=$(reg_value EstimatedSize)
check "the Apps list entry has the program's icon and its size" \
  eval '[ "$(reg_value DisplayIcon)" = "$location\\Tillwright.exe,0" ] && [ $((${size:-0})) -gt 1000 ]'
check "the Apps list entry has the uninstall and quiet-uninstall commands" \
  test "$(reg_value UninstallString)|$(reg_value QuietUninstallString)" = "\"$location\\Uninstall.exe\"|\"$location\\Uninstall.exe\" /S"
check "the books folder is untouched by the install" data_untouched

# The installer's own icon (the product's) and version block.
icons() {  # icons ICO DIR: the images of an icon file, one PNG each
  mkdir -p "$2" && cp "$1" "$2/x.ico" && (cd "$2" && icotool -x x.ico && rm x.ico)
}
wrestool -x -t14 "$setup" >"$work/setup.ico" 2>/dev/null
icons "$work/setup.ico" "$work/icons-setup" 2>/dev/null
icons app/resources/tillwright.ico "$work/icons-app"
check "the installer carries the product icon" \
  eval '[ -n "$(ls "$work/icons-app")" ] && diff -r "$work/icons-setup" "$work/icons-app" >/dev/null'
wrestool -x --raw -t16 "$setup" 2>/dev/null | strings -el >"$work/setup.version"
check "the installer's version block names Tillwright $version Setup" \
  eval 'grep -qxF "Tillwright $version Setup" "$work/setup.version" && grep -qxF "$version" "$work/setup.version"'

# The installed program, started as its shortcut would start it (on a port of its own through
# config.json, so no other copy of Tillwright on this machine is in the way), serves the books
# already in Documents\Tillwright.
port=$(free_port)
printf '{"port": %d}\n' "$port" >"$inst/config.json"
TW_NO_WINDOW=1 "$wine" "$app" >"$work/app.out" 2>&1 &
app_pid=$!
pids+=("$app_pid")
port=$(started_port "$books_dir/logs/tillwright.log" "$app_pid")
check "the installed program started with TW_NO_WINDOW=1 answers ping" started_and_pings "$port" "$books_dir"
serves_books() {
  curl -s --max-time 10 -H "Host: 127.0.0.1:$port" -H "X-TW: 1" -H "X-TW-Key: $(key_of "$books_dir")" "http://127.0.0.1:$port/api/data" |
    cmp -s - "$work/books.orig"
}
check "it serves the books from Documents\\Tillwright" serves_books

# While it runs, silent runs refuse and change nothing (with a window, Setup asks the owner to
# close it).
w "$setup" /S
check "Setup /S while Tillwright runs stops with an error" test $? -ne 0
check "... leaving the program and the Apps list entry as they were" \
  eval 'program_is_new && [ "$(reg_value DisplayVersion)" = "$version" ]'
# Run in place (_?=), the uninstaller's exit code comes back; normally it goes on from a copy of
# itself in TEMP.
w "$inst/Uninstall.exe" /S "_?=$location"
check "a silent uninstall while Tillwright runs stops with an error" test $? -ne 0
check "... removing nothing" \
  eval '[ -f "$app" ] && [ -f "$startmenu" ] && [ -f "$desktop_lnk" ] && [ -n "$(reg_value DisplayName)" ]'
check "... and Tillwright still runs" ping_ok "$port" "$books_dir"
stop "$app_pid"
snapshot >"$work/data.before"   # now with the log the program wrote

w "$setup" /S
check "a second Setup /S over the first exits 0" test $? = 0
check "... the program is in place and the entry names $version" \
  eval 'program_is_new && [ "$(reg_value DisplayVersion)" = "$version" ]'
check "... config.json beside the program is kept" test -f "$inst/config.json"
check "... the books folder is untouched" data_untouched

# An upgrade: an older release installed first, with a program that differs from this one.
older=0.9.0
makensis -V1 -DVERSION=$older -DEXE="$root/build/windows/Tillwright.exe" \
  -DOUTFILE="$work/Tillwright-Setup-$older.exe" packaging/windows/tillwright.nsi >"$work/makensis.out" 2>&1
w "$work/Tillwright-Setup-$older.exe" /S
check "an older release ($older) installs" test "$(reg_value DisplayVersion)" = "$older"
printf 'MZ older program' >"$app"
w "$setup" /S
check "Setup /S upgrades it in place to $version" \
  eval 'program_is_new && [ "$(reg_value DisplayVersion)" = "$version" ] && [ "$(reg_value InstallLocation)" = "$location" ]'
check "... the books folder is untouched" data_untouched

# The silent uninstall, run as Windows' Apps list runs it. The uninstaller goes on from a copy of
# itself in TEMP, so its work is waited for.
uninstaller=$(reg_value QuietUninstallString | sed -n 's/^"\(.*\)" \/S$/\1/p')
w "$uninstaller" /S
for _ in $(seq 1 120); do
  [ ! -e "$inst" ] && no_key && break
  sleep 0.5
done
check "the silent uninstall removes the program folder" test ! -e "$inst"
check "... both shortcuts" test ! -e "$startmenu" -a ! -e "$desktop_lnk"
check "... and the Apps list entry" no_key
check "... and leaves the books byte for byte" cmp -s "$work/books.orig" "$books_dir/books.json"
check "... and everything else in Documents\\Tillwright" data_untouched

finish
