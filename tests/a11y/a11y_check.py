"""What a screen reader finds in Quillon's main window, checked over AT-SPI.

Starts the program (with a scripted game), then: the output and input fields
are there with their names and roles; the game's first text is readable in
the output field and was handed to speech; a command typed with synthesised
keys reaches the game and its answer replaces the text; Up recalls the
command; Ctrl+H lists the history. Before that, the game library (Ctrl+L)
and the settings dialog (Ctrl+T) open with named lists. Then the real
program, whose run-time thread reports an unreadable game as text in the
output field. Last the real program plays the bundled demo game: its first
text stands in the output field and is spoken, a command put into the input
field through AT-SPI and sent with Enter gets the game's answer, and the
window, fields and the close question carry their names, and the save
dialog is reached and answered from the keyboard.

usage: a11y_check.py FIXTURE WORKDIR QUILLON
"""
import os
import shutil
import subprocess
import sys
import time

import pyatspi

WELCOME = "Добро пожаловать в пещеру."


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


# Generous: the machine running the suite may be busy with other builds; a
# wait only takes long when something is wrong.
def wait_for(what, probe, timeout=60.0):
    started = time.time()
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            value = probe()
        except Exception:  # the tree changes under us while the app starts
            value = None
        if value:
            if os.environ.get("A11Y_TRACE"):
                print("%.1fs %s" % (time.time() - started, what))
            return value
        time.sleep(0.1)
    if said_log and os.path.exists(said_log):
        # What the voice was given, to tell "never spoken" from "spoken otherwise".
        print("the voice was given:\n" + "".join(open(said_log, encoding="utf-8").readlines()[-40:]))
    fail("timed out waiting for " + what)


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def find_app(pid=None):
    """The application named Quillon (of process `pid` when given: an
    earlier one may linger on the bus for a moment after it ended)."""
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quillon" and (pid is None or app.get_process_id() == pid):
            return app
    return None


def find_named(app, name):
    for node in walk(app):
        if node.name == name:
            return node
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def labels_of(node):
    """Names of the labels a node is labelled by."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            names.append(relation.getTarget(i).name)
    return names


def find_window(app, title):
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == title and window.getState().contains(pyatspi.STATE_SHOWING):
            return window
    return None


def check_dialogs(app, command):
    """The library's list and the settings' colour lists say what they are."""
    xdotool("key", "ctrl+l")
    library = wait_for("the game library", lambda: find_window(app, "Выберите файл игры"))
    games = wait_for("the list of games", lambda: find_named(library, "Список игр"))
    if games.getRole() not in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX):
        fail("list of games has role %s" % games.getRoleName())
    wait_for("zz.gam in the list", lambda: any(
        games.getChildAtIndex(i).name == "zz.gam" for i in range(games.childCount)))
    # Keys go to the dialog only once the window manager has activated it.
    wait_for("the list to have the focus", lambda: games.getState().contains(pyatspi.STATE_FOCUSED))
    xdotool("key", "Escape")
    wait_for("the library to close", lambda: find_window(app, "Выберите файл игры") is None)

    xdotool("key", "ctrl+t")
    settings = wait_for("the settings dialog", lambda: find_window(app, "Настройки"))
    wanted = ["Цвет фона окна вывода:", "Цвет фона окна ввода:", "Цвет шрифта вывода:",
              "Цвет шрифта ввода:", "Размер шрифта:"]
    combos = wait_for("the settings' lists", lambda: [
        node for node in walk(settings) if node.getRole() == pyatspi.ROLE_COMBO_BOX] or None)
    found = []
    for combo in combos:
        found += [name.replace("&", "").replace("_", "") for name in labels_of(combo)]
        found.append(combo.name)
    if os.environ.get("A11Y_TRACE"):
        print("settings' lists: %r" % found)
    for label in wanted:
        if label not in found and label.rstrip(":") not in found:
            fail("no list is named or labelled %r (found %r)" % (label, found))
    wait_for("the settings dialog to be active", lambda: settings.getState().contains(pyatspi.STATE_ACTIVE))
    xdotool("key", "Escape")
    wait_for("the settings dialog to close", lambda: find_window(app, "Настройки") is None)
    wait_for("the input field to have the focus again",
             lambda: command.getState().contains(pyatspi.STATE_FOCUSED))


said_log = None


def spoken(said, part):
    global said_log
    said_log = said
    return os.path.exists(said) and part in open(said, encoding="utf-8").read()


def check_real_game(quillon, home, said):
    """The demo game played through the accessibility interfaces."""
    shutil.copy(os.path.join(os.path.dirname(quillon), "games", "siyanie.gam"), os.path.join(home, "games"))
    program = subprocess.Popen([quillon, "--home", home, "games/siyanie.gam"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the game on the accessibility bus", lambda: find_app(program.pid))
        wait_for("the window named after the game", lambda: find_window(app, "siyanie.gam - Quillon"))
        output = wait_for("its output field", lambda: find_named(app, "Текст игры"))
        command = wait_for("its input field", lambda: find_named(app, "Команда"))
        wait_for("the game's first text", lambda: "На столике: посадочный талон." in text_of(output))
        if "СЕВЕРНОЕ СИЯНИЕ\nНочная история в тумане." not in text_of(output):
            fail("the first text's lines are not as the game wrote them: %r" % text_of(output)[:200])
        wait_for("the game's first text spoken", lambda: spoken(said, "Каюта 312"))

        window = wait_for("the game's window", lambda: subprocess.run(
            ["xdotool", "search", "--name", "siyanie.gam - Quillon"], capture_output=True, text=True,
            timeout=5).stdout.split())[0]
        xdotool("windowactivate", window)
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        command.queryEditableText().setTextContents("осмотреть тумбочку")
        wait_for("the command in the input field", lambda: text_of(command) == "осмотреть тумбочку")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: text_of(output).strip() == "Казённая тумбочка с дверцей. Дверца закрыта.")
        wait_for("the answer spoken", lambda: spoken(said, "Дверца закрыта."))
        if text_of(command):
            fail("input field not emptied after the command")

        # Saving: the file dialog opens on the name field, in Russian; a name
        # typed without extension and Enter save the game, and the focus
        # comes back to the input field.
        xdotool("key", "ctrl+s")
        dialog = wait_for("the save dialog", lambda: find_window(app, "Сохранить как"))
        name = wait_for("its name field", lambda: [
            node for node in walk(dialog) if node.name == "Имя файла:" and node.getRole() == pyatspi.ROLE_TEXT][0])
        wait_for("the name field to have the focus", lambda: name.getState().contains(pyatspi.STATE_FOCUSED))
        name.queryEditableText().setTextContents("Ночь на лайнере")
        wait_for("the name in its field", lambda: text_of(name) == "Ночь на лайнере")
        xdotool("key", "Return")
        wait_for("the game's word on saving", lambda: "Игра сохранена." in text_of(output))
        if not os.path.exists(os.path.join(home, "saves", "Ночь на лайнере.sav")):
            fail("no saved game in saves/: %r" % os.listdir(os.path.join(home, "saves")))
        wait_for("the input field to have the focus after saving",
                 lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        command.queryEditableText().setTextContents("открыть тумбочку")
        wait_for("the command in the input field", lambda: text_of(command) == "открыть тумбочку")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: "Внутри: фонарик." in text_of(output))

        # Closing the unsaved game asks, in a box whose question can be read.
        xdotool("key", "alt+F4")
        question = wait_for("the close question", lambda: find_window(app, "Файл не сохранен"))
        wait_for("its text", lambda: find_named(question, "Вы уверены что хотите выйти без сохранения игры?"))
        wait_for("its buttons", lambda: all(find_named(question, name) for name in ("Да", "Нет", "Отмена")))
        xdotool("key", "Escape")
        wait_for("the question to close", lambda: find_window(app, "Файл не сохранен") is None)
        wait_for("the input field to have the focus again",
                 lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()


def check_real_program(quillon, home):
    """An empty game file: the run-time's bracketed error line arrives."""
    program = subprocess.Popen([quillon, "--home", home, "games/zz.gam"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the real program on the accessibility bus", lambda: find_app(program.pid))
        output = wait_for("its output field", lambda: find_named(app, "Текст игры"))
        wait_for("the run-time's report", lambda: "[TADS-" in text_of(output))
    finally:
        program.terminate()
        program.wait(timeout=10)


def main():
    fixture, work, quillon = sys.argv[1], sys.argv[2], sys.argv[3]
    home = os.path.join(work, "quillon")
    said = os.path.join(work, "said.txt")
    program = subprocess.Popen([fixture, "--home", home, "games/zz.gam"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the application on the accessibility bus", lambda: find_app(program.pid))
        output = wait_for("the output field", lambda: find_named(app, "Текст игры"))
        command = wait_for("the input field", lambda: find_named(app, "Команда"))

        editable = pyatspi.STATE_EDITABLE
        if output.getState().contains(editable):
            fail("output field is editable")
        if not command.getState().contains(editable):
            fail("input field is not editable")
        text_roles = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PARAGRAPH)
        for node in (output, command):
            if node.getRole() not in text_roles:
                fail("%s has role %s" % (node.name, node.getRoleName()))

        wait_for("the first game text in the output field", lambda: WELCOME in text_of(output))
        wait_for("the first game text spoken",
                 lambda: os.path.exists(said) and WELCOME in open(said, encoding="utf-8").read())

        window = wait_for("the main window", lambda: subprocess.run(
            ["xdotool", "search", "--sync", "--name", "Quillon"], capture_output=True, text=True,
            timeout=5).stdout.split())[0]
        # Without --sync: openbox has usually activated it already, and the
        # synchronous form then waits for an event that never comes.
        xdotool("windowactivate", window)
        wait_for("the input field to have the focus",
                 lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        check_dialogs(app, command)
        xdotool("type", "--delay", "30", "look around")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: text_of(output).strip() == "Ответ: look around")

        xdotool("key", "Up")
        wait_for("the recalled command", lambda: text_of(command) == "look around")
        xdotool("key", "ctrl+h")
        wait_for("the history", lambda: text_of(output).startswith("История"))
        if "look around" not in text_of(output):
            fail("history lacks the command")
    finally:
        program.terminate()
        try:
            program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            program.kill()
    check_real_program(quillon, home)
    check_real_game(quillon, home, said)
    print("PASS: fields named and readable, text spoken, command reached the game, dialogs' lists named,"
          " run-time reports, the demo game plays")


if __name__ == "__main__":
    main()
