// Daemons, fuses and notifiers: the three schedule tables of the vocabulary
// context, what the scheduling built-ins do to them, and the end of a turn
// (daemons, fuses, then the game's endCommandHook).
//
// Slots run in table order. Every change of a slot first writes a kind-1
// parser undo record with the slot's previous image, so that undo restores
// the tables with everything else. A slot is freed before its fuse runs, so a
// fuse may set itself again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vocabulary.h"

struct StackEntry;

// Notifiers with this many turns run every turn.
inline constexpr std::uint32_t SCHED_EVERY_TURN = 0xFFFF;

// Takes the first free slot of `table`; `argument` none for notifiers. A full
// table signals `error_number` (1029, 1030, 1031) and changes nothing. The
// argument must not be a string or list (the built-ins check).
void sched_set(VocabularyContext* voc, ScheduleTable table, std::uint16_t target, std::uint16_t property,
               std::uint32_t turns, const StackEntry* argument, int error_number);
// Frees the first slot with this target and property and, when `argument` is
// given, an equal argument. Nothing happens when none matches.
void sched_remove(VocabularyContext* voc, ScheduleTable table, std::uint16_t target, std::uint16_t property,
                  const StackEntry* argument);
// Lets `turns` turns pass for fuses and timed notifiers. With `run` (incturn)
// entries that fall due are run as they expire, except after the last turn,
// which the end of turn runs; without it (skipturn) they are removed unrun.
void sched_advance(VocabularyContext* voc, std::int32_t turns, bool run);
// Calls every daemon with its argument, then every every-turn notifier.
void sched_run_daemons(VocabularyContext* voc);
// Frees every due fuse, then every due notifier, calling each when `run` is
// set. Returns whether any was due.
bool sched_run_fuses(VocabularyContext* voc, bool run);
// Frees every slot of the three tables (restart), without undo records.
void sched_clear(VocabularyContext* voc);

// Turns left of the first fuse with this function and an equal argument;
// false when there is none.
bool sched_fuse_turns(VocabularyContext* voc, std::uint16_t function, const StackEntry& argument,
                      std::uint32_t* turns);
// Turns left of the first notifier with this object and property.
bool sched_notifier_turns(VocabularyContext* voc, std::uint16_t object, std::uint16_t property,
                          std::uint32_t* turns);

// The end of a turn. With `run_daemons`, daemons then fuses run under one
// error frame: an error there becomes the status, and any error other than
// abort (1014) passes on after that. Then the game's endCommandHook, if it
// has one, is called with (actor, verb, direct objects as a list, preposition,
// indirect object, status); OBJ_NONE is passed as nil, also inside the list.
// Returns the status.
int voc_end_turn(VocabularyContext* voc, int status, bool run_daemons, std::uint16_t actor, std::uint16_t verb,
                 const std::uint16_t* direct_objects, std::size_t direct_count, std::uint16_t preposition,
                 std::uint16_t indirect_object);
