#!/usr/bin/env bash
# Smoke test of the Windows host under Wine: starts a copy of Tillwright.exe (built beforehand,
# nothing is built here) in a throw-away Wine prefix and data folder, talks HTTP to it and checks
# that it stores the books and its log where a Windows user's copy would.
#   usage: app/tests/wine_smoke.sh [path/to/Tillwright.exe]   (default build/windows/Tillwright.exe)
# Prints one line per check and ends with "N passed, N failed"; exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/../.."

exe=${1:-build/windows/Tillwright.exe}
[ -f "$exe" ] || { echo "wine smoke: $exe not found (build it with tools/build.sh --windows)"; exit 2; }

wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine)
wineserver=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver64 ] && echo /usr/lib/wine/wineserver64; })
[ -n "$wine" ] || { echo "wine smoke: Wine is not installed (apt-get install wine64)"; exit 2; }
for tool in curl node; do
  command -v "$tool" >/dev/null || { echo "wine smoke: $tool is not installed"; exit 2; }
done

work=$(mktemp -d /tmp/tw-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winebrowser.exe,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY  # no desktop: a fatal error must not wait on a message box
# Wine links the prefix's Documents to $HOME/Documents: keep the real one out of reach.
export HOME=$work/home
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null
  [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source app/tests/checks.sh

# A port nobody listens on now; if it is taken before the host starts, the host moves on to the
# next one, so the port actually used is read from the log.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
first_port=$((20000 + RANDOM % 30000))
until port_free "$first_port"; do first_port=$((first_port + 10)); done

mkdir -p "$work/bin" "$work/data"
cp "$exe" "$work/bin/Tillwright.exe"
printf '{"port": %d}\n' "$first_port" >"$work/bin/config.json"

echo "wine smoke: preparing a Wine prefix (the first start can take a minute)"
data_win=$("$(dirname "$wine")/winepath" -w "$work/data" 2>/dev/null || winepath -w "$work/data" 2>/dev/null)
[ -n "$data_win" ] || data_win="Z:${work//\//\\}\\data"
data=$work/data/Tillwright
log=$data/logs/tillwright.log

# An oversized log from an earlier run, and an older rotated one that the rotation must replace
# (renaming over an existing file is where Windows differs).
mkdir -p "$data/logs"
head -c 524289 /dev/zero | tr '\0' 'x' >"$log"
echo "older log" >"$data/logs/tillwright.old.log"
# An unfinished line, as a run that ended inside an append leaves one in the history: cut at start.
printf '{"n":1,"prev":"","user":"' >"$data/history.jsonl"

TW_NO_WINDOW=1 TW_DATA_DIR=$data_win "$wine" "$work/bin/Tillwright.exe" \
  >"$work/stdout" 2>"$work/stderr" &
host_pid=$!

# The session key every /api/ request must carry: the host keeps it in the data folder.
port= key=
for _ in $(seq 1 360); do  # up to 3 minutes: a cold Wine prefix boots first
  port=$(sed -n 's/.*Tillwright 1\.2\.0 started on port \([0-9]*\) .*/\1/p' "$log" 2>/dev/null | tail -1)
  key=$(cat "$data/session.key" 2>/dev/null)
  [ -n "$port" ] && [ -n "$key" ] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.5
done
check "host starts and logs its start line" test -n "$port"
if [ -z "$port" ]; then
  echo "--- host stderr:"; cat "$work/stderr"
  finish
fi

base=http://127.0.0.1:$port
# http METHOD PATH [BODY-FILE] [extra curl args]: body to $work/body, headers to $work/head,
# prints the status code
http() {
  local method=$1 path=$2 body=${3:-}; shift $(($# < 3 ? $# : 3))
  curl -s --max-time 20 -X "$method" -H "Host: 127.0.0.1:$port" -H "X-TW: 1" -H "X-TW-Key: $key" \
    ${body:+--data-binary "@$body"} -o "$work/body" -D "$work/head" -w '%{http_code}' \
    "$@" "$base$path"
}
json() {  # json EXPRESSION: evaluates a JavaScript expression over the last reply body as `r`
  node -e 'const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           process.exit(eval(process.argv[2]) ? 0 : 1)' "$work/body" "$1"
}
header() { grep -qi "^$1: $2" "$work/head"; }  # header NAME VALUE-PREFIX

check "ping answers 200" test "$(http GET /api/ping)" = 200
check "ping reply is ok with version 1.2.0" json 'r.ok === true && r.version === "1.2.0"'
check "ping carries X-TW-Server 1.2.0" header X-TW-Server 1.2.0

check "a request without X-TW is refused with 403" \
  test "$(curl -s -o /dev/null -w '%{http_code}' -H "Host: 127.0.0.1:$port" -H "X-TW-Key: $key" "$base/api/ping")" = 403
check "a request without the session key is refused with 403" \
  test "$(curl -s -o /dev/null -w '%{http_code}' -H "Host: 127.0.0.1:$port" -H "X-TW: 1" "$base/api/data")" = 403
check "the session key is 64 hex digits" grep -qxE '[0-9a-f]{64}' "$data/session.key"

check "the page is served at /" test "$(http GET /)" = 200
check "the page is served as HTML" header Content-Type text/html
check "the page may not be framed" header X-Frame-Options DENY
check "the page carries its script policy" grep -qi "^Content-Security-Policy: .*frame-ancestors 'none'" "$work/head"

# A no-cors post from any page, claiming a 200 MiB body it never sends: answered from its header.
nocors=$(curl -s --max-time 20 -o /dev/null -w '%{http_code}' -H "Host: 127.0.0.1:$port" -H "Content-Type: text/plain" \
  -H "Content-Length: 209715200" --data-binary x "$base/api/save")
check "a refused save is answered before its body" test "$nocors" = 403

check "data answers 200 before any save" test "$(http GET /api/data)" = 200
check "data before any save is null" test "$(cat "$work/body")" = null

printf '{"company":{"name":"Wine Test Shop – café"},"v":1,"n":[1,2.5,"x"]}' >"$work/doc"
check "save of a JSON object answers 200" test "$(http POST /api/save "$work/doc")" = 200
check "save reply is ok" json 'r.ok === true'
check "books.json holds the saved bytes" cmp -s "$work/doc" "$data/books.json"

printf '[1,2]' >"$work/array"
check "save of a non-object is refused with 400" test "$(http POST /api/save "$work/array")" = 400
check "the refused save left books.json alone" cmp -s "$work/doc" "$data/books.json"

printf '{"company":{"name":"Wine Test Shop"},"v":2}' >"$work/doc2"
check "a second save answers 200" test "$(http POST /api/save "$work/doc2")" = 200
check "books.json was replaced by the second save" cmp -s "$work/doc2" "$data/books.json"
check "the day's copy holds the books from before" cmp -s "$work/doc" "$data/backups/books-$(date +%F).json"
cp "$work/doc2" "$work/doc"

check "data answers 200" test "$(http GET /api/data)" = 200
check "data returns the saved bytes" cmp -s "$work/doc" "$work/body"

# What is kept beside books.json is handed out only while it is the same file: one put in its
# place by hand, of the same size and with its time copied, is noticed.
books_seq=$(tr -d '\r' <"$work/head" | sed -n 's/^x-tw-books: *//Ip')
printf '{"cash":1}' >"$work/screen"
check "a first screen is kept for the books" \
  test "$(http POST /api/first-screen "$work/screen" -H "X-TW-Books: $books_seq")" = 200
check "the first screen is handed back" test "$(http GET /api/first-screen)" = 200
check "the first screen holds its bytes" cmp -s "$work/screen" "$work/body"
sed 's/"v":2/"v":3/' "$work/doc" >"$work/doc3"
touch -r "$data/books.json" "$work/doc3"
cp -p "$work/doc3" "$data/books.json.new"
mv "$data/books.json.new" "$data/books.json"
check "books.json renamed over by hand (same size and time): no first screen" test "$(http GET /api/first-screen)" = 404
check "books.json renamed over by hand: data answers 200" test "$(http GET /api/data)" = 200
check "books.json renamed over by hand: data returns the new books" cmp -s "$work/doc3" "$work/body"
cp "$work/doc3" "$work/doc"

check "state answers 200" test "$(http GET /api/state)" = 200
check "state reports a Windows system" json 'typeof r.os === "string" && r.os.startsWith("Windows")'
check "state reports the size of the books" json "r.data_size === $(stat -c %s "$work/doc")"
check "state reports a save time" json '!String(r.last_save_at).startsWith("0001")'
check "state reports the data folder" json 'String(r.data_dir).endsWith("\\Tillwright")'
check "state names the Windows user" json 'typeof r.user === "string" && r.user.length > 0'
user=$(node -e 'process.stdout.write(JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).user)' "$work/body")

# A save that brings its events: they become chained lines of history.jsonl, handed out whole or
# from a byte offset.
check "the unfinished line left in the history was cut at start" test "$(stat -c %s "$data/history.jsonl")" = 0
check "the log says the unfinished line was cut" grep -q "history of changes: cut off an unfinished last line" "$log"
printf '{"id":"wine-1","what":"invoice – café"}\n{"id":"wine-2"}\n' >"$work/events"
cat "$work/events" "$work/doc" >"$work/evsave"
check "a save with events answers 200" \
  test "$(http POST /api/save "$work/evsave" -H "X-TW-History: $(stat -c %s "$work/events")")" = 200
check "books.json holds the books after the events" cmp -s "$work/doc" "$data/books.json"
check "history answers 200" test "$(http GET /api/history)" = 200
check "history is newline-delimited JSON" header Content-Type application/x-ndjson
check "history tells its size" \
  test "$(tr -d '\r' <"$work/head" | sed -n 's/^x-tw-history-size: *//Ip')" = "$(stat -c %s "$data/history.jsonl")"
check "history hands out history.jsonl" cmp -s "$work/body" "$data/history.jsonl"
check "history holds the events chained, by the Windows user" node -e '
  const crypto = require("crypto"), [file, user] = process.argv.slice(1);
  const lines = require("fs").readFileSync(file, "utf8").split("\n");
  let prev = "";
  const ok = lines.pop() === "" && lines.length === 2 && lines.every((line, i) => {
    const at = line.lastIndexOf(",\"hash\":\""), j = JSON.parse(line);
    const sealed = crypto.createHash("sha256").update(line.slice(0, at)).digest("hex") === j.hash;
    const good = sealed && j.n === i + 1 && j.prev === prev && j.user === user && j.id === `wine-${i + 1}`;
    prev = j.hash;
    return good;
  });
  process.exit(ok ? 0 : 1)' "$work/body" "$user"
first_line=$(head -1 "$data/history.jsonl" | wc -c)
check "history from a byte offset answers 200" test "$(http GET "/api/history?from=$first_line")" = 200
check "history from a byte offset hands out the rest" cmp -s "$work/body" <(tail -n +2 "$data/history.jsonl")

check "the log is in the data folder" test -s "$log"
check "the oversized log was rotated at start" test "$(stat -c %s "$data/logs/tillwright.old.log")" = 524289
check "the new log begins with the start line" grep -q "^[0-9/]* [0-9:]* Tillwright 1.2.0 started" <(head -1 "$log")
check "the log's start line names Windows" grep -q "started on port $port (Windows" "$log"
printf '{"message":"one\\r2001/01/01 00:00:00 forged\\u2028\\u001b[2Jend"}' >"$work/logmsg"
check "a log message answers 200" test "$(http POST /api/log "$work/logmsg")" = 200
check "a log message is written as one line without its control characters" \
  grep -q " app error: one 2001/01/01 00:00:00 forged  \\[2Jend" "$log"

# Folder backups with Windows paths: a folder typed as Z:\..., the first backup, "Back up now", and
# the data folder refused however its letters are cased.
jbody() { node -e 'process.stdout.write(JSON.stringify({[process.argv[1]]: process.argv[2]}))' "$1" "$2" >"$work/req"; }
usb=$work/usb
mkdir -p "$usb"
usb_win="Z:${usb//\//\\}"
jbody path "$usb_win\\"
check "a backup folder typed as Z:\\... is taken" test "$(http POST /api/backup/folder "$work/req")" = 200
check "the folder is stored cleaned, in Windows form" \
  json "r.backup.folder === $(node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$usb_win")"
check "its first backup holds the books" cmp -s "$work/doc" "$usb/Tillwright Backups/Tillwright-$(date +%F).json"
check "the history of changes is backed up beside them" \
  cmp -s "$data/history.jsonl" "$usb/Tillwright Backups/Tillwright-$(date +%F).history.jsonl"
data_upper=$(printf '%s' "$data_win" | tr '[:lower:]' '[:upper:]')
jbody path "$data_upper\\TILLWRIGHT\\Copies"
check "a folder inside the data folder is refused, whatever the case" test "$(http POST /api/backup/folder "$work/req")" = 400
check "the refusal says why" json 'r.error.startsWith("Choose a folder outside the Tillwright data folder")'

# Saves while backups read the same file: on Windows an open reader blocks the rename of a save,
# so every save must still land and every backup succeed. (Books this large make the two meet:
# with the backups reading outside the save lock, some of these saves fail under Wine.)
head -c 8000000 /dev/zero | tr '\0' 'x' >"$work/pad"
backups() {
  for _ in $(seq 1 40); do
    curl -s -o /dev/null -w '%{http_code}\n' --max-time 30 -X POST -H "Host: 127.0.0.1:$port" -H "X-TW: 1" -H "X-TW-Key: $key" \
      --data-binary '{}' "$base/api/backup/now"
  done >"$work/backup-codes"
}
backups &
backups_pid=$!
save_codes=
for i in $(seq 1 30); do
  { printf '{"n":%d,"pad":"' "$i"; cat "$work/pad"; printf '"}'; } >"$work/big"
  save_codes+="$(http POST /api/save "$work/big")"$'\n'
done
wait "$backups_pid"
check "30 saves of 8 MB during 40 backups: every save stored" test "$(printf '%s' "$save_codes" | sort -u)" = 200
check "every backup during the saves succeeded" test "$(sort -u "$work/backup-codes")" = 200
check "the last save is in books.json" cmp -s "$work/big" "$data/books.json"
check "back up now copies it to the folder" test "$(http POST /api/backup/now)" = 200
check "the folder's file holds the last save" cmp -s "$work/big" "$usb/Tillwright Backups/Tillwright-$(date +%F).json"

# A second start over the same data folder finds this host on its port, has it prove that it holds
# the key kept there, hands the window over to it and ends at once.
handover() { TW_DATA_DIR=$data_win timeout 60 "$wine" "$work/bin/Tillwright.exe" >/dev/null 2>&1; }
check "a second start hands over and exits 0" handover
check "the first host still answers after the hand-over" test "$(http GET /api/ping)" = 200

# Started without TW_DATA_DIR, a start settles its data folder in the Windows Documents folder. No
# key is kept there that this host could prove, so it hands nothing over and serves on the next port.
TW_NO_WINDOW=1 "$wine" "$work/bin/Tillwright.exe" >/dev/null 2>&1 &
third_pid=$!
documents_log=
for _ in $(seq 1 120); do
  documents_log=$(find -L "$WINEPREFIX/drive_c/users" -path '*/Documents/Tillwright/logs/tillwright.log' 2>/dev/null | head -1)
  [ -n "$documents_log" ] && grep -q "started on port" "$documents_log" && break
  sleep 0.5
done
check "without TW_DATA_DIR the data folder is Documents\\Tillwright" test -n "$documents_log"
check "a start over another data folder serves on the next port" \
  grep -q "started on port $((port + 1)) " "$documents_log"
kill "$third_pid" 2>/dev/null
wait "$third_pid" 2>/dev/null

# Thousands of requests, eight connections at once among them: the host must serve them all and
# live on. Its figures (threads, descriptors, memory of the Wine process) are printed.
wine_pid=$(pgrep -of "$work/bin/Tillwright.exe" || echo "$host_pid")
check "soak: 2,000 mixed requests all answered, every log line kept, the host still running" \
  timeout 600 node app/tests/soak.mjs --url "$base/#k=$key" --log "$log" --books "$data/books.json" --pid "$wine_pid"

check "the session key never reaches the log" bash -c '! grep -qF "$1" "$2"' _ "$key" "$log"
printf '%s' "$key" >"$work/key"  # the beacon carries the key as its body
check "bye answers 204" test "$(http POST /api/bye "$work/key")" = 204
kill "$host_pid" 2>/dev/null
wait "$host_pid" 2>/dev/null
host_pid=
finish
