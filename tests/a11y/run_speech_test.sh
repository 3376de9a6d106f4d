#!/usr/bin/env bash
# Runs speech_check against a private speech-dispatcher whose one voice
# (recording_voice.py) takes a second per utterance and writes "start TEXT"
# and "end TEXT" to a log, so that queueing, stopping and reconnecting can
# be seen.
#   run_speech_test.sh SPEECH_CHECK
# Exits 77 (skipped) only when speech-dispatcher or Python is not installed.
set -euo pipefail
check=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v speech-dispatcher >/dev/null 2>&1 || [ ! -x /usr/bin/python3 ]; then
  echo "SKIPPED: speech test needs speech-dispatcher and python3 (tools/deps test installs them)"
  exit 77
fi

work=$(mktemp -d)
stop_daemon() {
  if [ -f "$work/speech.pid" ]; then
    kill "$(cat "$work/speech.pid")" 2>/dev/null || true
    for _ in $(seq 50); do [ -f "$work/speech.pid" ] || break; sleep 0.1; done
    rm -f "$work/speech.pid"
  fi
}
trap 'stop_daemon; rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/speech/modules" "$work/speech/log"
chmod 700 "$work/run"

cat > "$work/speech/speechd.conf" <<CONF
LogLevel 3
LogDir "$work/speech/log"
AudioOutputMethod "alsa"
AudioALSADevice "null"
SymbolsPreproc "none"
AddModule "voice" "$here/recording_voice.py" "voice.conf"
DefaultModule voice
DefaultLanguage "ru"
CONF
cat > "$work/speech/modules/voice.conf" <<CONF
RecordTo "$work/said.txt"
SecondsPerUtterance 1
RecordStartAndEnd 1
CONF

cat > "$work/start.sh" <<START
#!/usr/bin/env bash
rm -f "$work/speech.sock"
speech-dispatcher -d -C "$work/speech" -S "$work/speech.sock" -t 0 -P "$work/speech.pid" >/dev/null 2>&1
for _ in \$(seq 100); do [ -S "$work/speech.sock" ] && exit 0; sleep 0.1; done
exit 1
START
cat > "$work/restart.sh" <<RESTART
#!/usr/bin/env bash
kill "\$(cat "$work/speech.pid")"
for _ in \$(seq 50); do [ -f "$work/speech.pid" ] || break; sleep 0.1; done
exec "$work/start.sh"
RESTART
chmod +x "$work/start.sh" "$work/restart.sh"

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export SPEECHD_ADDRESS="unix_socket:$work/speech.sock"
"$work/start.sh"
"$check" "$work/said.txt" "$work/restart.sh"
