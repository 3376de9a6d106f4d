#!/usr/bin/env python3
"""Writes start.t and start.walkthrough: the start benchmark game.

A library's start as Russian games have it: a preinit that, for every object,
builds the six case forms of its name from its nominative with reSearch,
reGetGroup and substr over a fixed table of endings, and adds every word with
addword (through the library's own vocabulary code), then a walk through
ordinary turns. Run it again after changing the word lists below; the files
it writes are kept in the repository so that the build needs no Python.
"""
import os

here = os.path.dirname(os.path.abspath(__file__))

# (nominative, gender) -- the nouns the items are made of.
nouns = [
    ('лампа', 'f'), ('книга', 'f'), ('ваза', 'f'), ('кружка', 'f'), ('шкатулка', 'f'),
    ('коробка', 'f'), ('карта', 'f'), ('монета', 'f'), ('ложка', 'f'), ('бутылка', 'f'),
    ('шапка', 'f'), ('свеча', 'f'), ('доска', 'f'), ('веревка', 'f'), ('буря', 'f'),
    ('тетрадь', 'f'), ('скатерть', 'f'), ('кисть', 'f'),
    ('стол', 'm'), ('стул', 'm'), ('ключ', 'm'), ('нож', 'm'), ('молоток', 'm'),
    ('кувшин', 'm'), ('сундук', 'm'), ('мешок', 'm'), ('ящик', 'm'), ('портрет', 'm'),
    ('журнал', 'm'), ('компас', 'm'), ('фонарь', 'm'), ('бинокль', 'm'), ('чайник', 'm'),
    ('кошелек', 'm'), ('платок', 'm'), ('трамвай', 'm'),
    ('ведро', 'n'), ('зеркало', 'n'), ('кресло', 'n'), ('весло', 'n'), ('блюдо', 'n'),
    ('седло', 'n'), ('полотенце', 'n'), ('одеяло', 'n'),
]
# Adjectives in the masculine; the game agrees them itself.
adjectives = ['красный', 'синий', 'большой', 'старый', 'новый', 'медный', 'железный',
              'деревянный', 'тяжелый', 'легкий', 'маленький', 'пыльный', 'блестящий',
              'круглый', 'горячий', 'дорогой', 'широкий', 'тонкий', 'зеленый', 'белый']

def agree(adj, gender):
    """The adjective's nominative in the noun's gender."""
    stem, end = adj[:-2], adj[-2:]
    if gender == 'm':
        return adj
    soft = end == 'ий' and stem[-1] not in 'гкхжшчщ'
    hush = end == 'ий' and stem[-1] in 'жшчщ'
    if gender == 'f':
        return stem + ('яя' if soft else 'ая')
    return stem + ('ее' if soft or hush else 'ое')

room_names = [('длинный коридор', 'm'), ('старая кухня', 'f'), ('пыльный чердак', 'm'),
              ('темный подвал', 'm'), ('светлая гостиная', 'f'), ('маленькая кладовая', 'f'),
              ('широкий зал', 'm'), ('холодная веранда', 'f'), ('тихая библиотека', 'f'),
              ('узкий проход', 'm'), ('круглая башня', 'f'), ('зимний сад', 'm'),
              ('каменный погреб', 'm'), ('новая мастерская', 'f'), ('большая столовая', 'f'),
              ('пустой чулан', 'm'), ('высокая галерея', 'f'), ('уютный кабинет', 'm'),
              ('сырая прачечная', 'f'), ('дальний флигель', 'm'), ('теплая спальня', 'f'),
              ('старый амбар', 'm'), ('синяя детская', 'f'), ('летний павильон', 'm'),
              ('тесная каморка', 'f'), ('парадный холл', 'm'), ('верхняя площадка', 'f'),
              ('нижний ярус', 'm'), ('светлый эркер', 'm'), ('последняя комната', 'f')]

ITEMS_PER_ROOM = 10
out = []
w = out.append
w('/* The start benchmark: ' + str(len(room_names)) + ' rooms, '
  + str(len(room_names) * ITEMS_PER_ROOM) + ' things, every name declined at start.')
w(' * Written by make_start_game.py; edit that and run it again. */')
w('')
w('#include <stdlib.t>')
w('')
w('#include "start_forms.t"')
w('')
item_refs = []
k = 0
for r, (rname, rgender) in enumerate(room_names):
    rid = 'room%02d' % r
    w('%s: benchRoom' % rid)
    w("    nominative = '%s'" % rname)
    w("    title = '%s'" % (rname[0].upper() + rname[1:]))
    if r > 0:
        w('    west = room%02d' % (r - 1))
    if r + 1 < len(room_names):
        w('    east = room%02d' % (r + 1))
    w(';')
    used = set()
    for i in range(ITEMS_PER_ROOM):
        noun, gender = nouns[(k * 7 + r) % len(nouns)]
        while noun in used:
            k += 1
            noun, gender = nouns[(k * 7 + r) % len(nouns)]
        used.add(noun)
        adj = adjectives[(k * 3 + i) % len(adjectives)]
        k += 1
        iid = 'thing%03d' % (r * ITEMS_PER_ROOM + i)
        w('%s: benchItem' % iid)
        w('    location = %s' % rid)
        w("    nominative = '%s %s'" % (agree(adj, gender), noun))
        w(';')
        item_refs.append((r, agree(adj, gender), noun, gender))
w('')
w('init: function')
w('{')
w('    "\\bСТАРЫЙ ДОМ\\nИспытание скорости: тридцать комнат, триста вещей.\\b";')
w('    Me.moveInto(room00);')
w('    startGame();')
w('}')
open(os.path.join(here, 'start.t'), 'w', encoding='utf-8').write('\n'.join(out) + '\n')

# The walkthrough: look around, examine and take things in the accusative,
# walk east through every room and back, list what is carried.
acc = {'f': lambda a, n: None}
def accusative(adj, noun, gender):
    if gender == 'f':
        if adj.endswith('яя'):
            a = adj[:-2] + 'юю'
        else:
            a = adj[:-2] + 'ую'
        if noun.endswith('а'):
            n = noun[:-1] + 'у'
        elif noun.endswith('я'):
            n = noun[:-1] + 'ю'
        else:
            n = noun
        return a + ' ' + n
    return adj + ' ' + noun  # inanimate masculine and neuter: as the nominative

cmds = ['осмотреться', 'инвентарь']
for r in range(len(room_names)):
    here_items = [t for t in item_refs if t[0] == r]
    a, n, g = here_items[r % ITEMS_PER_ROOM][1:]
    cmds.append('осмотреть ' + accusative(a, n, g))
    if r % 3 == 0:
        a, n, g = here_items[(r + 1) % ITEMS_PER_ROOM][1:]
        cmds.append('взять ' + accusative(a, n, g))
    if r + 1 < len(room_names):
        cmds.append('восток')
cmds.append('инвентарь')
for r in range(len(room_names) - 1):
    cmds.append('запад')
cmds.append('осмотреться')
with open(os.path.join(here, 'start.walkthrough'), 'w', encoding='utf-8') as f:
    f.write('# The start benchmark\'s walk: every line that starts with ">" is a command.\n')
    for c in cmds:
        f.write('>' + c + '\n')
