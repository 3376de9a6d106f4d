#!/usr/bin/python3
"""A speech-dispatcher output module for the tests: it writes what it is
given to a file instead of saying it, and never turns a message down.

The daemon starts it as `recording_voice.py CONFIG` and talks to it on
stdin/stdout: commands, numbered replies, and the 701 BEGIN / 702 END /
703 STOP events by which it sends the next message in its queue. Its
standard error goes to the module's log in the daemon's log folder.

CONFIG holds lines of `Name value`:
  RecordTo "/path/said.txt"   the file each utterance is appended to (required)
  SecondsPerUtterance 1       how long each one takes to "say" (default 0)
  RecordStartAndEnd 1         write "start TEXT" when an utterance begins and
                              "end TEXT" when it finishes (default 0: write
                              "TEXT" once); a stopped one gets no "end" line

The text written is what a listener would hear: the SSML markup the daemon
wraps messages in is removed and its character references replaced.
"""
import os
import re
import select
import sys
import time


class Config:
    def __init__(self):
        self.record_to = None
        self.seconds = 0.0
        self.start_and_end = False


def read_config(path):
    """The settings in PATH, or an error message for the daemon's log."""
    config = Config()
    try:
        lines = open(path, encoding="utf-8").read().splitlines()
    except OSError as error:
        return None, "cannot read the configuration %s: %s" % (path, error.strerror)
    for number, line in enumerate(lines, 1):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        name, _, value = line.partition(" ")
        value = value.strip()
        if len(value) >= 2 and value[0] == value[-1] == '"':
            value = value[1:-1]
        try:
            if name == "RecordTo":
                config.record_to = value
            elif name == "SecondsPerUtterance":
                config.seconds = float(value)
                if not config.seconds >= 0:
                    raise ValueError
            elif name == "RecordStartAndEnd":
                config.start_and_end = {"0": False, "1": True}[value]
            else:
                return None, "%s:%d: unknown setting %s" % (path, number, name)
        except (ValueError, KeyError):
            return None, "%s:%d: bad value for %s: %s" % (path, number, name, value)
    if not config.record_to:
        return None, "%s: no RecordTo file" % path
    return config, None


ENTITIES = {"lt": "<", "gt": ">", "amp": "&", "quot": '"', "apos": "'"}


def unescape(match):
    name = match.group(1)
    try:
        if name.startswith("#x") or name.startswith("#X"):
            return chr(int(name[2:], 16))
        if name.startswith("#"):
            return chr(int(name[1:]))
    except (ValueError, OverflowError):
        return match.group(0)
    return ENTITIES.get(name, match.group(0))


def plain_text(ssml):
    """What is said of an SSML message: its text without the markup."""
    text = re.sub(r"<[^>]*>", "", ssml)
    return re.sub(r"&(#?\w+);", unescape, text).strip("\n")


class Module:
    def __init__(self, config_path):
        self.config_path = config_path
        self.config = None
        self.log_level = 0
        self.pending = b""
        self.speaking = None       # the text being "said"
        self.finish_at = None      # when it ends by itself

    # --- the pipes

    def send(self, *lines):
        sys.stdout.buffer.write("".join(line + "\n" for line in lines).encode("utf-8"))
        sys.stdout.buffer.flush()

    def log(self, level, message):
        if level <= self.log_level or level <= 1:
            sys.stderr.write("recording_voice: %s\n" % message)
            sys.stderr.flush()

    def read_line(self, timeout=None):
        """The next line from the daemon, None at the end of its input, or
        "" after TIMEOUT seconds without a whole line (an empty line is
        never a command, so it cannot be mistaken for one)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while b"\n" not in self.pending:
            wait = None if deadline is None else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([0], [], [], wait)
            if not ready:
                return ""
            chunk = os.read(0, 65536)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8", errors="replace")

    def read_block(self):
        """The lines up to the single-dot line that ends a block; a line of
        the block that begins with a dot came with one more."""
        lines = []
        while True:
            line = self.read_line()
            if line is None:
                return None
            if line == ".":
                return lines
            lines.append(line[1:] if line.startswith(".") else line)

    # --- the file

    def record(self, text):
        # Opened for each line: a check may remove the file between its parts.
        with open(self.config.record_to, "a", encoding="utf-8") as file:
            file.write(text + "\n")

    # --- an utterance

    def begin(self, text):
        self.log(3, "saying %r" % text)
        self.record("start " + text if self.config.start_and_end else text)
        self.send("701 BEGIN")
        self.speaking = text
        self.finish_at = time.monotonic() + self.config.seconds
        if self.config.seconds == 0:
            self.finish()

    def finish(self):
        if self.config.start_and_end:
            self.record("end " + self.speaking)
        self.speaking = None
        self.send("702 END")

    def cut(self, event):
        if self.speaking is None:
            return
        self.log(3, "stopped %r" % self.speaking)
        self.speaking = None
        self.send(event)

    # --- the commands

    def settings(self, first_reply, last_reply):
        self.send(first_reply)
        lines = self.read_block()
        if lines is None:
            return None
        self.send(last_reply)
        return lines

    def speak(self, command):
        if self.config is None or self.speaking is not None:
            # Messages come one at a time, each after the last one's event.
            self.log(1, "%s while %s" % (command, "not set up" if self.config is None else "speaking"))
            self.send("301 ERROR CANT SPEAK")
            return True
        self.send("202 OK RECEIVING MESSAGE")
        lines = self.read_block()
        if lines is None:
            return False
        text = "\n".join(lines)
        if command == "SPEAK":
            text = plain_text(text)
        self.send("200 OK SPEAKING")
        try:
            self.begin(text)
        except OSError as error:
            self.log(1, "cannot write %s: %s" % (self.config.record_to, error.strerror))
            self.speaking = None
            self.send("701 BEGIN", "703 STOP")
        return True

    def command(self, line):
        """Answers one command; False when the module is to end."""
        if line == "INIT":
            self.config, error = read_config(self.config_path)
            if error:
                self.log(1, error)
                self.send("399-" + error, "399 ERROR CANT INIT MODULE")
            else:
                self.send("299-recording to " + self.config.record_to, "299 OK LOADED SUCCESSFULLY")
        elif line == "AUDIO":
            self.send("207 OK RECEIVING AUDIO SETTINGS")
            lines = self.read_block()
            if lines is None:
                return False
            # Nothing is played. Audio through the daemon is turned down, so
            # that the daemon falls back to the module's own output, which
            # needs nothing here.
            if "audio_output_method=server" in lines:
                self.send("300-this voice plays no audio through the server", "300 MODULE ERROR")
            else:
                self.send("203 OK AUDIO INITIALIZED")
        elif line == "LOGLEVEL":
            lines = self.settings("207 OK RECEIVING LOGLEVEL SETTINGS", "203 OK LOGLEVEL SET")
            if lines is None:
                return False
            for setting in lines:
                if setting.startswith("log_level="):
                    try:
                        self.log_level = int(setting.split("=", 1)[1])
                    except ValueError:
                        pass
        elif line == "SET":
            if self.settings("203 OK RECEIVING SETTINGS", "203 OK SETTINGS RECEIVED") is None:
                return False
        elif line == "LIST VOICES":
            self.send("200-recorder\tru\tnone", "200 OK VOICE LIST SENT")
        elif line in ("SPEAK", "CHAR", "KEY", "SOUND_ICON"):
            return self.speak(line)
        elif line == "STOP":
            self.cut("703 STOP")
        elif line == "PAUSE":
            # Stopped where it is; the daemon says the rest again from its
            # last mark when it resumes.
            self.cut("704 PAUSE")
        elif line == "QUIT":
            self.send("210 OK QUIT")
            return False
        elif line:
            self.log(1, "unknown command %r" % line)
            self.send("300 ERROR UNKNOWN COMMAND")
        return True

    def run(self):
        while True:
            timeout = None
            if self.speaking is not None:
                timeout = max(0.0, self.finish_at - time.monotonic())
            line = self.read_line(timeout)
            if line is None:
                return
            if line == "" and self.speaking is not None and time.monotonic() >= self.finish_at:
                self.finish()
                continue
            if not self.command(line):
                return


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: recording_voice.py CONFIG\n")
        return 2
    try:
        Module(sys.argv[1]).run()
    except BrokenPipeError:
        pass  # the daemon has gone
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
