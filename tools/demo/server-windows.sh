#!/usr/bin/env bash
# tools/demo/server-windows.sh FOLDER: the network server's windows, as a
# user meets them, pictured into FOLDER.
#
# Sets up a machine root in FOLDER/root and starts tvserver there with its
# dialogs waiting for a user (TAVISK_UI=driven; no display is needed). With
# no password set, the server opens its notice; OK opens the password
# dialog, where a password is typed and confirmed, and the server restarts
# by it. Two clients log in, then the about box (command 16) and the
# password dialog (command 32771) are opened through the main window's
# commands, and the window is minimised. Each step writes NAME.png and
# NAME.txt (what the window holds) into FOLDER:
#   password-notice, password-dialog-empty, main-window, about-box,
#   password-dialog-set, main-window-minimised
# and the server's standard output and error into tvserver-output.txt.
# main-window-minimised.png is what is left of the minimised window: its
# caption bar with the icon, as much of the title as fits, and the restore
# and close buttons; its description shows the WS_MINIMIZE style and the
# parked rectangle.
#
# Every wait is bounded and the whole run ends within two minutes; every
# process it started (the restarted server included) is stopped at the end,
# whatever happened. The programs come from TAVISK_BIN (default: the
# repository's build/bin).
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
# The whole run is bounded: past its time the script is stopped, and its
# exit trap stops what it started.
if [[ -z ${SERVER_WINDOWS_BOUNDED:-} ]]; then
  export SERVER_WINDOWS_BOUNDED=1
  exec timeout -k 30 120 bash "$0" "$@"
fi
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${TAVISK_BIN:-$HERE/../../build/bin}
BIN=$(cd "$BIN" && pwd)
mkdir -p "$1"
OUT=$(cd "$1" && pwd)
for program in tavisk-setup tavisk-shot tavisk-serverpeer tvserver; do
  [[ -x $BIN/$program ]] || { echo "server-windows: $BIN/$program is not built" >&2; exit 1; }
done

PASSWORD=demo-pass
ROOT=$OUT/root
PROG=$ROOT/prog/tvserver
rm -rf "$ROOT"
mkdir -p "$ROOT/prog"
export TAVISK_ROOT=$ROOT
# The program runs from the machine root, so its log file lands there; it
# finds the build's libraries and its resource library through the path.
export LD_LIBRARY_PATH=$BIN${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export TAVISK_UI=driven

peer() { "$BIN/tavisk-serverpeer" "$@"; }
step() { echo "server-windows: $*"; }

SERVER_PID="" CLIENTS_PID="" RESTARTED_PID=""
alive() { [[ -n $1 ]] && kill -0 "$1" 2>/dev/null; }
# Waits up to $2 seconds for process $1 to end.
await_end() {
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    alive "$1" || return 0
    sleep 0.1
  done
  return 1
}
stop_all() {
  local status=$?
  trap - EXIT INT TERM
  alive "$CLIENTS_PID" && kill "$CLIENTS_PID" 2>/dev/null
  # "-exit" ends whichever instance serves in this root, without a question.
  if [[ -n $(peer server 0 2>/dev/null) ]]; then
    timeout 20 "$PROG" -exit || true
  fi
  for pid in "$SERVER_PID" "$RESTARTED_PID"; do
    if alive "$pid" && ! await_end "$pid" 10; then
      kill -KILL "$pid" 2>/dev/null || true
    fi
  done
  wait 2>/dev/null || true
  exit "$status"
}
trap stop_all EXIT
trap 'exit 1' INT TERM

# Pictures window $1 (hexadecimal handle) as $2.png and describes it in $2.txt.
shot() {
  "$BIN/tavisk-shot" --handle "0x$1" --png "$OUT/$2.png" --describe >"$OUT/$2.txt"
  step "wrote $2.png and $2.txt"
}

step "setting up the machine root in $ROOT"
"$BIN/tavisk-setup" >/dev/null
# The server runs only on a machine whose area was set up.
peer set-suite ChannelDB 'C:\Tavisk\CHANNEL.SDB'
cp "$BIN/tvserver" "$PROG"
TAVISK_SERVER_PORT=$(peer free-port)
export TAVISK_SERVER_PORT

step "starting tvserver on port $TAVISK_SERVER_PORT"
"$PROG" >"$OUT/tvserver-output.txt" 2>&1 &
SERVER_PID=$!

# No password yet: the notice comes first, and its OK opens the dialog.
NOTICE=$(peer find "No Password Set")
shot "$NOTICE" password-notice
peer click "$NOTICE" 1
DIALOG=$(peer find "Set Password")
shot "$DIALOG" password-dialog-empty
peer type "$DIALOG" 1002 "$PASSWORD"
peer click "$DIALOG" 1

# The new password restarts the server: the first instance ends once the
# next one serves.
await_end "$SERVER_PID" 40 || { echo "server-windows: the server did not restart" >&2; exit 1; }
WINDOW=$(peer server)
RESTARTED_PID=$(peer process "$WINDOW")
step "the server restarted with the password (process $RESTARTED_PID)"

# Started itself, not through a function, so its process id is its own.
"$BIN/tavisk-serverpeer" clients "$TAVISK_SERVER_PORT" "$PASSWORD" 2 100 >"$OUT/clients.txt" &
CLIENTS_PID=$!
for ((i = 0; i < 200; ++i)); do
  grep -q "logged in" "$OUT/clients.txt" && break
  alive "$CLIENTS_PID" || { echo "server-windows: the clients could not log in" >&2; exit 1; }
  sleep 0.1
done
grep -q "logged in" "$OUT/clients.txt" || { echo "server-windows: the clients took too long" >&2; exit 1; }
rm -f "$OUT/clients.txt"
step "two clients logged in"
# The window shows the users and log lines once their notices were handled.
sleep 1
shot "$WINDOW" main-window

peer command "$WINDOW" 16
ABOUT=$(peer find "About Vidmora Server")
shot "$ABOUT" about-box
peer click "$ABOUT" 1
peer gone "$ABOUT"

peer command "$WINDOW" 32771
DIALOG=$(peer find "Set Password")
shot "$DIALOG" password-dialog-set
peer click "$DIALOG" 2
peer gone "$DIALOG"

peer minimise "$WINDOW"
sleep 0.5
shot "$WINDOW" main-window-minimised

step "done: pictures and descriptions in $OUT"
