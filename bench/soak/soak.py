#!/usr/bin/env python3
"""Soak test: thousands of random commands against each bundled game.

Plays COUNT commands (default 10000) drawn from each game's own dictionary
(read with quillon-dump) through quillon-console, with saves, restores, undos
and restarts, transcripts on and off and a quit taken back mixed in, and
checks that:
  - the console never dies by a signal and never ends with a run-time error;
  - no bracketed run-time error line ("[TADS-NNNN: ...]") appears that the
    interpreter raised on its own (the list is printed; the game's own
    complaints are game text and do not count);
  - resident memory does not grow after warm-up: the peak over the last tenth
    of the run stays within 5 % of the peak between 20 % and 30 %.

  bench/soak/soak.py [--build DIR] [--count N] [--seed S] [GAME.gam ...]

Without games it plays every .gam in DIR/bin/games. A game that ends (won,
lost or quit) is started again and the commands go on. Exit status 1 when a
check fails.
"""
import argparse
import collections
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time

# System verbs by their first word in each language; the random pool leaves
# them out and they come in on purpose, with the line their question needs.
SYSTEM = {
    "save": ["сохранить", "save"],
    "restore": ["восстановить", "restore"],
    "undo": ["отменить", "undo"],
    "restart": ["заново", "restart"],
    "script": ["отчет", "script"],
    "unscript": ["остотчет", "unscript"],
    "quit": ["конец", "quit"],
}
# Never drawn at random: they end the game or ask for a file of their own.
EXCLUDED = {
    "конец", "сдаться", "сдаюсь", "quit", "q", "сохранить", "сохрани", "запомнить", "save",
    "загрузить", "загрузи", "восстановить", "восстанови", "restore", "load", "заново", "рестарт",
    "перезапуск", "restart", "отчет", "остотчет", "script", "transcript", "unscript",
}
WORD = re.compile(r"\b(verb|noun|adjective|preposition|article|plural) '((?:[^'\\]|\\.)*)'")
ERROR_LINE = re.compile(r"\[TADS-(\d+): [^\]]*\]")
# Errors a game's own code provokes (and that a player may meet in any game):
# the rest come from the interpreter itself.
GAME_ERRORS = set()


def vocabulary(dump, game):
    out = subprocess.run([dump, "--no-code", game], capture_output=True, check=True).stdout.decode("utf-8", "replace")
    words = collections.defaultdict(set)
    for part, text in WORD.findall(out):
        words[part].add(text.replace("\\'", "'"))
    return words


def make_commands(words, count, rng, folder):
    verbs = sorted(w for w in words["verb"] if w.split()[0] not in EXCLUDED)
    nouns = sorted(words["noun"] | words["plural"])
    adjectives = sorted(words["adjective"])
    preps = sorted(words["preposition"])
    known = words["verb"]
    system = {k: next((w for w in v if w in known), v[-1]) for k, v in SYSTEM.items()}
    saves = [os.path.join(folder, "soak%d.sav" % i) for i in range(3)]
    made = []
    lines = []
    for _ in range(count):
        r = rng.random()
        if r < 0.03:
            path = rng.choice(saves)
            made.append(path)
            lines += [system["save"], path]
        elif r < 0.05 and made:
            lines += [system["restore"], rng.choice(made)]
        elif r < 0.09:
            lines.append(system["undo"])
        elif r < 0.095:
            lines += [system["restart"], "да" if system["restart"] == "заново" else "yes"]
        elif r < 0.097:
            lines += [system["script"], os.path.join(folder, "soak%d.txt" % rng.randrange(2))]
        elif r < 0.099:
            lines.append(system["unscript"])
        elif r < 0.10:
            # Answered "no": the game goes on.
            lines += [system["quit"], "нет" if system["quit"] == "конец" else "no"]
        elif r < 0.105:
            lines.append(" ".join(rng.choice(nouns + ["xyzzy", "все", "all", "it", "его"]) for _ in range(3)))
        else:
            phrase = [rng.choice(verbs)] if verbs else []
            for _ in range(rng.choice([0, 1, 1, 1, 2])):
                if adjectives and rng.random() < 0.3:
                    phrase.append(rng.choice(adjectives))
                if nouns:
                    phrase.append(rng.choice(nouns))
                if preps and rng.random() < 0.5:
                    phrase.append(rng.choice(preps))
            lines.append(" ".join(phrase))
    return lines


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def play(console, game, lines, log):
    """Plays the lines in as many runs as the game needs; returns the runs'
    (exit status, rss samples, lines taken) and all output."""
    runs = []
    output = []
    start = 0
    while start < len(lines) and len(runs) < 200:
        proc = subprocess.Popen([console, game], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT)
        chunks = []
        reader = threading.Thread(target=lambda: chunks.append(proc.stdout.read()))
        reader.start()
        taken = [0]

        def feed():
            try:
                for i in range(start, len(lines)):
                    proc.stdin.write((lines[i] + "\n").encode("utf-8"))
                    taken[0] = i + 1 - start
                    if i % 50 == 0:
                        proc.stdin.flush()
                proc.stdin.close()
            except (BrokenPipeError, OSError):
                pass

        writer = threading.Thread(target=feed)
        writer.start()
        samples = []
        while proc.poll() is None:
            kb = rss_kb(proc.pid)
            if kb:
                samples.append((time.monotonic(), taken[0], kb))
            time.sleep(0.01)
        writer.join()
        reader.join()
        text = b"".join(chunks).decode("utf-8", "replace")
        output.append(text)
        log.write(text)
        runs.append((proc.returncode, samples, taken[0]))
        # A game that ended early took lines it never read: go on a little
        # before the point the writer had reached.
        if proc.returncode != 0 or taken[0] == 0:
            break
        start += max(1, taken[0] - 200) if start + taken[0] < len(lines) else taken[0]
    return runs, "".join(output)


def memory_growth(samples):
    """Growth of the late peak over the warm peak, or None for short runs."""
    if len(samples) < 40:
        return None
    n = len(samples)
    warm = max(kb for _, _, kb in samples[n * 2 // 10:n * 3 // 10])
    late = max(kb for _, _, kb in samples[n * 9 // 10:])
    return warm, late, (late - warm) / warm


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.dirname(os.path.dirname(here))
    p = argparse.ArgumentParser()
    p.add_argument("--build", default=os.path.join(top, "build"))
    p.add_argument("--count", type=int, default=10000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("games", nargs="*")
    a = p.parse_args()
    bindir = os.path.join(os.path.abspath(a.build), "bin")
    console = os.path.join(bindir, "quillon-console")
    dump = os.path.join(bindir, "quillon-dump")
    games = [os.path.abspath(g) for g in a.games] or sorted(
        os.path.join(bindir, "games", g) for g in os.listdir(os.path.join(bindir, "games")) if g.endswith(".gam"))
    failed = False
    for game in games:
        rng = random.Random(a.seed)
        with tempfile.TemporaryDirectory(prefix="quillon-soak-") as folder:
            lines = make_commands(vocabulary(dump, game), a.count, rng, folder)
            log_path = os.path.join(tempfile.gettempdir(), "soak-%s.log" % os.path.basename(game))
            began = time.monotonic()
            with open(log_path, "w") as log:
                # The console reads and writes in the program home (catalogue,
                # saves by relative name): run it from the build's bin folder.
                os.chdir(bindir)
                runs, text = play(console, game, lines, log)
            took = time.monotonic() - began
        errors = collections.Counter(int(n) for n in ERROR_LINE.findall(text))
        print("%s: %d lines in %d run(s), %.0f s; log %s" % (os.path.basename(game), len(lines), len(runs), took,
                                                           log_path))
        for status, samples, taken in runs:
            if status != 0:
                failed = True
                print("  FAILED: the console ended with status %d after %d lines" % (status, taken))
        longest = max(runs, key=lambda r: len(r[1]))
        growth = memory_growth(longest[1])
        if growth:
            warm, late, g = growth
            print("  resident memory: %d kB after warm-up, %d kB at the end (%+.1f %%)" % (warm, late, g * 100))
            if g > 0.05:
                failed = True
                print("  FAILED: memory grows")
        else:
            print("  resident memory: run too short to judge")
        for number, count in sorted(errors.items()):
            mark = "" if number in GAME_ERRORS else "  FAILED:"
            print("  %s run-time error %d shown %d times" % (mark, number, count))
            if number not in GAME_ERRORS:
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
