"""What the player is told and can find in Quillon, checked over AT-SPI.

First the program with a scripted game: every menu item is named by its
caption alone and carries its shortcut as the shortcut; the input field is
not multi-line; no control that takes the focus lacks a name (main window, find,
settings and library); a search that finds nothing says so in a box that can
be read; Enter in the close question keeps the program.

Then the real program on a new home folder: it is seeded with the bundled
games, the library lists the Russian game first and Enter starts it; its
long paragraphs are not broken at 80 columns; "Да" to the save question
before a restart saves and restarts, a cancelled save stays in the game and
says so; after the game has ended the next Enter is answered once with the
keys for another game; the font size of the settings reaches the menus.

usage: a11y_feedback_check.py FIXTURE WORKDIR QUILLON
"""
import os
import subprocess
import sys

import pyatspi

from a11y_check import fail, find_app, find_named, find_window, spoken, text_of, wait_for, walk, xdotool


def focusable_without_name(root):
    """Nodes of `root` a player can tab to that do not say what they are."""
    found = []
    for node in walk(root):
        states = node.getState()
        if (states.contains(pyatspi.STATE_FOCUSABLE) and states.contains(pyatspi.STATE_SHOWING)
                and not node.name):
            found.append(node.getRoleName())
    return found


def check_named(root, where):
    unnamed = focusable_without_name(root)
    if unnamed:
        fail("%s: focusable controls without a name: %r" % (where, unnamed))


def activate(title):
    window = wait_for("the window " + title, lambda: subprocess.run(
        ["xdotool", "search", "--name", title], capture_output=True, text=True, timeout=5).stdout.split())[0]
    xdotool("windowactivate", window)


def check_menus(app):
    items = [node for node in walk(app) if node.getRole() == pyatspi.ROLE_MENU_ITEM]
    if len(items) < 20:
        fail("only %d menu items found" % len(items))
    for item in items:
        if "\t" in item.name or "Ctrl" in item.name or "CTRL" in item.name:
            fail("menu item name carries its key: %r" % item.name)
    new_game = [item for item in items if item.name == "Новая игра, выбрать файл"]
    if not new_game:
        fail("no menu item named 'Новая игра, выбрать файл'")
    action = new_game[0].queryAction()
    keys = " ".join(action.getKeyBinding(i) for i in range(action.nActions))
    if "N" not in keys.upper():
        fail("the new-game item does not report Ctrl+N as its shortcut: %r" % keys)


def check_scripted(fixture, home):
    program = subprocess.Popen([fixture, "--home", home, "games/zz.gam"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the application on the accessibility bus", lambda: find_app(program.pid))
        output = wait_for("the output field", lambda: find_named(app, "Текст игры"))
        command = wait_for("the input field", lambda: find_named(app, "Команда"))
        wait_for("the first game text", lambda: "Добро пожаловать" in text_of(output))
        # Qt 6.4's bridge has no single-line state to give; it must at least
        # not call the one-line field multi-line.
        if command.getState().contains(pyatspi.STATE_MULTI_LINE):
            fail("the input field reports itself as multi-line")
        check_menus(app)
        check_named(find_window(app, "zz.gam - Quillon"), "main window")

        activate("zz.gam - Quillon")
        main = find_window(app, "zz.gam - Quillon")
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        wait_for("the main window to be active", lambda: main.getState().contains(pyatspi.STATE_ACTIVE))
        for keys, title in (("ctrl+t", "Настройки"), ("ctrl+l", "Выберите файл игры")):
            xdotool("key", keys)
            dialog = wait_for("the dialog " + title, lambda: find_window(app, title))
            wait_for(title + " to be active", lambda: dialog.getState().contains(pyatspi.STATE_ACTIVE))
            check_named(dialog, title)
            xdotool("key", "Escape")
            wait_for(title + " to close", lambda: find_window(app, title) is None)
            wait_for("the input field to have the focus again",
                     lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
            # Keys go where the window manager has put the keyboard: the next
            # one is typed once the main window is active again.
            wait_for("the main window to be active again", lambda: main.getState().contains(pyatspi.STATE_ACTIVE))

        # A search that finds nothing says so where a screen reader reads it.
        xdotool("key", "ctrl+f")
        finder = wait_for("the find dialog", lambda: find_window(app, "Найти"))
        check_named(finder, "find dialog")
        field = wait_for("its text field", lambda: [
            node for node in walk(finder) if node.getRole() == pyatspi.ROLE_TEXT][0])
        wait_for("the find field to have the focus", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("type", "--delay", "30", "zebra")
        xdotool("key", "Return")
        box = wait_for("the box saying nothing was found", lambda: find_window(app, "Поиск"))
        wait_for("its words", lambda: find_named(box, "Текст «zebra» не найден."))
        xdotool("key", "Return")
        wait_for("the box to close", lambda: find_window(app, "Поиск") is None)
        wait_for("the find field to have the focus again",
                 lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("key", "Escape")
        wait_for("the find dialog to close", lambda: find_window(app, "Найти") is None)

        # Enter by habit in the close question of an unsaved game keeps it.
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("type", "--delay", "30", "look")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: text_of(output).strip() == "Ответ: look")
        xdotool("key", "alt+F4")
        question = wait_for("the close question", lambda: find_window(app, "Файл не сохранен"))
        no = wait_for("its No button", lambda: find_named(question, "Нет"))
        if not no.getState().contains(pyatspi.STATE_IS_DEFAULT):
            fail("No is not the default button of the close question")
        xdotool("key", "Return")
        wait_for("the question to close", lambda: find_window(app, "Файл не сохранен") is None)
        if program.poll() is not None:
            fail("Enter in the close question ended the program")
        wait_for("the window to stay", lambda: find_window(app, "zz.gam - Quillon"))
    finally:
        program.terminate()
        try:
            program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            program.kill()


def save_as(app, name):
    dialog = wait_for("the save dialog", lambda: find_window(app, "Сохранить как"))
    field = wait_for("its name field", lambda: [
        node for node in walk(dialog) if node.name == "Имя файла:" and node.getRole() == pyatspi.ROLE_TEXT][0])
    wait_for("the name field to have the focus", lambda: field.getState().contains(pyatspi.STATE_FOCUSED))
    if name is None:
        xdotool("key", "Escape")
    else:
        field.queryEditableText().setTextContents(name)
        wait_for("the name in its field", lambda: text_of(field) == name)
        xdotool("key", "Return")
    wait_for("the save dialog to close", lambda: find_window(app, "Сохранить как") is None)


def check_new_home(quillon, work, said):
    home = os.path.join(work, "new home")
    os.makedirs(home)
    # Settings may come first; the folder still has no games of its own.
    with open(os.path.join(home, "settings.ini"), "wb") as settings:
        settings.write(b"[main]\r\nfontHeight=35\r\n")
    program = subprocess.Popen([quillon, "--home", home], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        app = wait_for("the program on the accessibility bus", lambda: find_app(program.pid))
        library = wait_for("the game library", lambda: find_window(app, "Выберите файл игры"))
        games = wait_for("the list of games", lambda: find_named(library, "Список игр"))
        names = wait_for("the bundled games in the list", lambda: [
            games.getChildAtIndex(i).name for i in range(games.childCount)] if games.childCount >= 3 else None)
        if names[0] != "Северное сияние" or "Старые часы" not in names or not names[-1].startswith("The Last Lamp"):
            fail("the library does not list the Russian game first: %r" % names)
        wait_for("the list to have the focus", lambda: games.getState().contains(pyatspi.STATE_FOCUSED))
        xdotool("key", "Return")
        title = "Северное сияние - Quillon"
        window = wait_for("the game's window", lambda: find_window(app, title))
        output = wait_for("its output field", lambda: find_named(app, "Текст игры"))
        command = wait_for("its input field", lambda: find_named(app, "Команда"))
        wait_for("the game's first text", lambda: "На столике: посадочный талон." in text_of(output))

        # The window wraps the text itself: the first room's description is
        # one line, far longer than 80 columns.
        lines = text_of(output).split("\n")
        if not any(line.startswith("Тесная одноместная каюта") and line.endswith("Дверь ведёт на север, в коридор.")
                   for line in lines):
            fail("the game's paragraph is broken into lines: %r" % lines[:12])

        # The size of the settings reaches the menus.
        bar = wait_for("the menu bar", lambda: [node for node in walk(window)
                                                if node.getRole() == pyatspi.ROLE_MENU_BAR][0])
        height = bar.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height
        if height < 35:
            fail("the menu bar is %d pixels high with a font of 35" % height)

        activate(title)
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))

        # "Да" to the save question of a restart: saved, then restarted.
        command.queryEditableText().setTextContents("открыть тумбочку")
        wait_for("the command in the input field", lambda: text_of(command) == "открыть тумбочку")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: "Внутри: фонарик." in text_of(output))
        xdotool("key", "ctrl+r")
        question = wait_for("the save question", lambda: find_window(app, "Файл не сохранен"))
        wait_for("its text", lambda: find_named(question, "Сохранить текущую игру?"))
        xdotool("key", "Return")
        save_as(app, "перед рестартом")
        wait_for("the game restarted after the save", lambda: "На столике: посадочный талон." in text_of(output))
        wait_for("the save spoken before the restart", lambda: spoken(said, "Игра сохранена."))
        if not os.path.exists(os.path.join(home, "saves", "перед рестартом.sav")):
            fail("no saved game in saves/: %r" % os.listdir(os.path.join(home, "saves")))

        # A cancelled save keeps the player in the game and says so.
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        command.queryEditableText().setTextContents("открыть тумбочку")
        wait_for("the command in the input field", lambda: text_of(command) == "открыть тумбочку")
        xdotool("key", "Return")
        wait_for("the game's answer", lambda: "Внутри: фонарик." in text_of(output))
        xdotool("key", "ctrl+l")
        wait_for("the save question", lambda: find_window(app, "Файл не сохранен"))
        xdotool("key", "Return")
        save_as(app, None)
        wait_for("the word that the game was not saved",
                 lambda: "Игра не сохранена. Текущая игра продолжается." in text_of(output))
        wait_for("it spoken", lambda: spoken(said, "Игра не сохранена."))
        if find_window(app, "Выберите файл игры"):
            fail("the library opened although the game was not saved")

        # The game's end, then one Enter: the player hears that it is over.
        wait_for("the input field to have the focus", lambda: command.getState().contains(pyatspi.STATE_FOCUSED))
        for line, answer in (("конец", "Вы действительно хотите выйти?"), ("да", "Спасибо за игру!")):
            command.queryEditableText().setTextContents(line)
            wait_for("the command in the input field", lambda: text_of(command) == line)
            xdotool("key", "Return")
            wait_for("the game's answer " + answer, lambda: answer in text_of(output))
        xdotool("key", "Return")
        wait_for("the word that the game is over", lambda: text_of(output).startswith("Игра окончена."))
        wait_for("it spoken", lambda: spoken(said, "Игра окончена."))
        if "CTRL+L" not in text_of(output):
            fail("the word on the game's end does not name the keys: %r" % text_of(output))
    finally:
        program.terminate()
        try:
            program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            program.kill()


def main():
    fixture, work, quillon = sys.argv[1], sys.argv[2], sys.argv[3]
    check_scripted(fixture, os.path.join(work, "quillon"))
    check_new_home(quillon, work, os.path.join(work, "said.txt"))
    print("PASS: names and roles, find's word, No by default, seeded home with the Russian game first,"
          " unbroken paragraphs, save before restart, the game's end said")


if __name__ == "__main__":
    main()
