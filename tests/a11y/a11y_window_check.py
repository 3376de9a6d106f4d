"""The window with real games, checked over AT-SPI and a recording voice.

Our small test game (tests/shell/games/window.t): the main window is active
again with the input field focused after each of many game-file dialogs
(Ctrl+N, Escape); the status line stands in the status bar, not in the game
text, and F9 speaks it; a dash and quotation marks are characters; a turn of
four hundred lines arrives and is spoken whole; "@" asks for the command
script. Then the demo game: after a save, each restore dialog (Ctrl+O,
Escape) gives the window back to the player, and the last one opens with
the saved game chosen, so that Enter alone restores it. Before that, a save
into a folder that does not exist: the game's word on it is shown and
spoken, and the window still asks before the game is replaced.

usage: a11y_window_check.py FIXTURE WORKDIR QUILLON
(the test game's path comes in QUILLON_WINDOW_GAME)
"""
import os
import shutil
import subprocess

import pyatspi
from gi.repository import GLib

from a11y_check import fail, find_app, find_named, find_window, spoken, text_of, wait_for, walk, xdotool

# Dialogs opened and closed in a row: the fault showed in 9 of 14.
DIALOG_ROUNDS = 10


class Events:
    """The window and focus events a screen reader would get: it follows
    the events, not the states, so a window that is active again without
    saying so leaves it on the closed dialog."""

    def __init__(self):
        self.seen = []
        pyatspi.Registry.registerEventListener(self.record, "window:activate", "object:state-changed:focused")

    def record(self, event):
        try:
            self.seen.append((event.type, event.source.name, event.detail1))
        except Exception:  # the source may be gone already
            pass

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def came_back(self, title):
        """The main window said it is active and the input field that it has
        the focus."""
        self.pump()
        if os.environ.get("A11Y_TRACE"):
            print("events: %r" % self.seen)
        activated = any(kind == "window:activate" and name == title for kind, name, _ in self.seen)
        focused = any(kind.startswith("object:state-changed:focused") and name == "Команда" and on == 1
                      for kind, name, on in self.seen)
        return activated and focused


def window_is_back(frame, command):
    """The main window active again with the input field focused, as a
    screen reader must see it after a dialog has closed."""
    return frame.getState().contains(pyatspi.STATE_ACTIVE) and command.getState().contains(pyatspi.STATE_FOCUSED)


def dialog_rounds(app, events, frame, command, keys, title, answer):
    """Opens a dialog with `keys` and closes it with Escape, again and again;
    after each the window must be back, and say so. `answer` waits for the
    game's word on the closed dialog, when it has one."""
    for attempt in range(1, DIALOG_ROUNDS + 1):
        xdotool("key", keys)
        dialog = wait_for("the %s dialog (%d)" % (title, attempt), lambda: find_window(app, title))
        # Keys go to the dialog only once the window manager has activated it.
        wait_for("the %s dialog to be active (%d)" % (title, attempt),
                 lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
        events.pump()
        events.seen.clear()
        xdotool("key", "Escape")
        wait_for("the %s dialog to close (%d)" % (title, attempt), lambda: find_window(app, title) is None)
        if answer:
            answer()
        wait_for("the main window active with the input field focused after dialog %d" % attempt,
                 lambda: window_is_back(frame, command), timeout=15)
        wait_for("the events of the window and the input field after dialog %d" % attempt,
                 lambda: events.came_back(frame.name), timeout=15)


def status_bar_text(app):
    for node in walk(app):
        if node.getRole() == pyatspi.ROLE_STATUS_BAR:
            return " ".join(node.getChildAtIndex(i).name for i in range(node.childCount)
                            if node.getChildAtIndex(i) is not None and node.getChildAtIndex(i).name)
    return None


def start(quillon, home, game, title):
    program = subprocess.Popen([quillon, "--home", home, "games/" + game],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = wait_for("%s on the accessibility bus" % game, lambda: find_app(program.pid))
    frame = wait_for("its window", lambda: find_window(app, title))
    output = wait_for("its output field", lambda: find_named(app, "Текст игры"))
    command = wait_for("its input field", lambda: find_named(app, "Команда"))
    window = wait_for("the window for xdotool", lambda: subprocess.run(
        ["xdotool", "search", "--name", title], capture_output=True, text=True, timeout=5).stdout.split())[0]
    xdotool("windowactivate", window)
    wait_for("the input field to have the focus", lambda: window_is_back(frame, command))
    return program, app, frame, output, command


def stop(program):
    program.terminate()
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.kill()


def send(command, text):
    command.queryEditableText().setTextContents(text)
    wait_for("%r in the input field" % text, lambda: text_of(command) == text)
    xdotool("key", "Return")


def check_window_game(quillon, home, said):
    shutil.copy(os.environ["QUILLON_WINDOW_GAME"], os.path.join(home, "games"))
    program, app, frame, output, command = start(quillon, home, "window.gam", "window.gam - Quillon")
    try:
        wait_for("the game's first text", lambda: "Вы в каюте." in text_of(output))
        dialog_rounds(app, Events(), frame, command, "ctrl+n", "Открыть", None)

        wait_for("the status line in the status bar", lambda: status_bar_text(app) == "Каюта 312 Каюта 312")
        if "Каюта" in text_of(output):
            fail("the status line leaked into the game text: %r" % text_of(output))
        xdotool("key", "F9")
        wait_for("the status line spoken", lambda: spoken(said, "Каюта 312 Каюта 312"))

        send(command, "тире")
        wait_for("the dash and the quotation marks", lambda: "Он сказал — “Привет”, и ушёл…" in text_of(output))
        if any(ord(c) < 32 and c not in "\n\t" for c in text_of(output)):
            fail("control characters in the output field: %r" % text_of(output))
        # The voice gets the characters (a voice may say punctuation its own
        # way, but never hears the control bytes that used to come first).
        wait_for("the dash spoken", lambda: spoken(said, "Он сказал") and spoken(said, "Привет"))
        heard = open(said, encoding="utf-8").read()
        if any(ord(c) < 32 and c not in "\n\t" for c in heard):
            fail("control characters handed to speech: %r" % heard[-300:])
        if os.environ.get("A11Y_TRACE"):
            print("spoken: %r" % heard[-200:])
        if "Каюта" in text_of(output):
            fail("the status line leaked into the game text: %r" % text_of(output))

        send(command, "длинно")
        wait_for("the whole long turn", lambda: "Конец рассказа." in text_of(output))
        if text_of(output).count("длинного рассказа.") != 400:
            fail("the long turn is not whole: %d lines" % text_of(output).count("длинного рассказа."))
        wait_for("the long turn spoken from its first line to its last", lambda: spoken(
            said, "Строка 1 из четырёхсот длинного рассказа.") and spoken(said, "Конец рассказа."))

        send(command, "@")
        dialog = wait_for("the dialog for the command script", lambda: find_window(app, "Открыть"))
        wait_for("the script dialog to be active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
        xdotool("key", "Escape")
        wait_for("the script dialog to close", lambda: find_window(app, "Открыть") is None)
        wait_for("the window back after the script dialog", lambda: window_is_back(frame, command), timeout=15)
    finally:
        stop(program)


def save_as(app, name_text):
    xdotool("key", "ctrl+s")
    dialog = wait_for("the save dialog", lambda: find_window(app, "Сохранить как"))
    name = wait_for("its name field", lambda: [
        node for node in walk(dialog) if node.name == "Имя файла:" and node.getRole() == pyatspi.ROLE_TEXT][0])
    name.queryEditableText().setTextContents(name_text)
    wait_for("the name in its field", lambda: text_of(name) == name_text)
    wait_for("the save dialog to be active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
    xdotool("key", "Return")


def check_restore_dialogs(quillon, home, said):
    shutil.copy(os.path.join(os.path.dirname(quillon), "games", "siyanie.gam"), os.path.join(home, "games"))
    program, app, frame, output, command = start(quillon, home, "siyanie.gam", "siyanie.gam - Quillon")
    try:
        wait_for("the game's first text", lambda: "На столике: посадочный талон." in text_of(output))
        send(command, "открыть тумбочку")
        wait_for("the game's answer", lambda: "Внутри: фонарик." in text_of(output))
        # Root may write into a read-only folder: a missing one fails for all.
        save_as(app, "пропала/ночь")
        wait_for("the game's word on the failed save", lambda: "Не удалось сохранить игру." in text_of(output))
        wait_for("that word spoken", lambda: spoken(said, "Не удалось сохранить игру."))
        wait_for("the window back after the failed save", lambda: window_is_back(frame, command), timeout=5)
        xdotool("key", "ctrl+r")
        question = wait_for("the question before a restart", lambda: find_window(app, "Файл не сохранен"))
        wait_for("the question to be active", lambda: question.getState().contains(pyatspi.STATE_ACTIVE))
        xdotool("key", "Escape")
        wait_for("the question to close", lambda: find_window(app, "Файл не сохранен") is None)
        wait_for("the window back after the question", lambda: window_is_back(frame, command), timeout=5)

        save_as(app, "Ночь на лайнере")
        wait_for("the game's word on saving", lambda: "Игра сохранена." in text_of(output))
        wait_for("the window back after saving", lambda: window_is_back(frame, command), timeout=15)

        def refused():
            wait_for("the game's word on the cancelled restore", lambda: "Отменено." in text_of(output))
        dialog_rounds(app, Events(), frame, command, "ctrl+o", "Открыть", refused)

        send(command, "осмотреть тумбочку")
        wait_for("the game's answer", lambda: "Дверца открыта." in text_of(output))
        xdotool("key", "ctrl+o")
        dialog = wait_for("the restore dialog", lambda: find_window(app, "Открыть"))
        name = wait_for("its name field holding the saved game", lambda: [
            node for node in walk(dialog) if node.name == "Имя файла:" and node.getRole() == pyatspi.ROLE_TEXT
            and "Ночь на лайнере.sav" in text_of(node)][0])
        wait_for("the restore dialog to be active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
        xdotool("key", "Return")
        wait_for("the game restored by Enter alone", lambda: "Игра загружена." in text_of(output))
        wait_for("the window back after restoring", lambda: window_is_back(frame, command), timeout=15)
    finally:
        stop(program)


def main():
    import sys
    work, quillon = sys.argv[2], sys.argv[3]
    home = os.path.join(work, "quillon")
    said = os.path.join(work, "said.txt")
    check_window_game(quillon, home, said)
    check_restore_dialogs(quillon, home, said)
    print("PASS: status line apart and spoken, whole turns, dashes, '@' asks, the window comes back after"
          " every dialog, a failed save is heard and leaves the game unsaved, Enter restores the chosen saved game")


if __name__ == "__main__":
    main()
