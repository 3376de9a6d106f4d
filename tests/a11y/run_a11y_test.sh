#!/usr/bin/env bash
# Runs the accessibility check in a private desktop: Xvfb, a D-Bus session
# (which starts the AT-SPI bus on demand), openbox, and a speech-dispatcher
# whose voice (recording_voice.py) appends each utterance to a file.
#   run_a11y_test.sh FIXTURE CHECK_SCRIPT QUILLON
# Exits 77 (skipped) only when a needed tool is not installed.
set -euo pipefail
fixture=$1
check=$2
quillon=$3
here=$(cd "$(dirname "$0")" && pwd)

missing=""
for tool in xvfb-run dbus-run-session openbox xdotool speech-dispatcher /usr/bin/python3; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -z "$missing" ] && ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  missing="$missing python3-pyatspi"
fi
if [ -n "$missing" ]; then
  echo "SKIPPED: accessibility test needs:$missing (tools/deps test installs them)"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/speech/modules" "$work/speech/log" "$work/quillon/games"
chmod 700 "$work/run"
: > "$work/quillon/games/zz.gam"

cat > "$work/speech/speechd.conf" <<CONF
LogLevel 3
LogDir "$work/speech/log"
AudioOutputMethod "alsa"
AudioALSADevice "null"
SymbolsPreproc "none"
AddModule "recorder" "$here/recording_voice.py" "recorder.conf"
DefaultModule recorder
DefaultLanguage "ru"
CONF
cat > "$work/speech/modules/recorder.conf" <<CONF
RecordTo "$work/said.txt"
CONF

inner="$work/inner.sh"
cat > "$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
work=$1; fixture=$2; check=$3; quillon=$4
openbox >/dev/null 2>&1 &
wm=$!
speech-dispatcher -d -C "$work/speech" -S "$work/speech.sock" -t 0 -P "$work/speech.pid" >/dev/null 2>&1
for _ in $(seq 50); do [ -S "$work/speech.sock" ] && break; sleep 0.1; done
status=0
/usr/bin/python3 "$check" "$fixture" "$work" "$quillon" || status=$?
if [ "$status" -ne 0 ]; then
  # The daemon's and the voice's own account, for a failure about speech.
  for log in "$work"/speech/log/*.log; do
    [ -f "$log" ] && { echo "--- $(basename "$log")"; tail -n 30 "$log"; }
  done
fi
[ -f "$work/speech.pid" ] && kill "$(cat "$work/speech.pid")" 2>/dev/null || true
kill "$wm" 2>/dev/null || true
exit $status
INNER
chmod +x "$inner"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export SPEECHD_ADDRESS="unix_socket:$work/speech.sock"
export QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 GTK_MODULES=
xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$inner" "$work" "$fixture" "$check" "$quillon"
