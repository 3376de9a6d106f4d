// Daemons, fuses and notifiers, and the end of a turn.
//
// The tables are fixed arrays in the vocabulary context, allocated at start
// with every slot free. Game code run from a slot may change the tables
// (a fuse sets itself again, a daemon removes another), so every walk reads
// each slot afresh and copies what it calls before calling it.
#include "schedule.h"

#include <algorithm>
#include <cstring>

#include "errors.h"
#include "interpreter.h"
#include "run_context.h"
#include "undo.h"
#include "values.h"

namespace {

// Payload of the kind-1 parser undo record: kind, slot reference, slot image.
constexpr std::size_t UNDO_SCHEDULE_PAYLOAD = 1 + 4 + sizeof(ScheduleSlot);

ScheduleSlot* slots_of(VocabularyContext* voc, ScheduleTable table) { return voc->schedules[table]; }
std::uint16_t slot_count(VocabularyContext* voc, ScheduleTable table) { return voc->schedule_slots[table]; }

// Keeps the slot's previous image for undo, once a turn has begun.
void record_slot(VocabularyContext* voc, ScheduleTable table, std::uint16_t index)
{
    if (!voc->undo || !undo_has_savepoint(voc->undo))
        return;
    std::uint8_t* p = undo_reserve(voc->undo, UNDO_CLIENT, UNDO_SCHEDULE_PAYLOAD);
    p[0] = VOC_UNDO_SCHEDULE;
    write_u32le(p + 1, sched_reference(table, index));
    std::memcpy(p + 5, &slots_of(voc, table)[index], sizeof(ScheduleSlot));
}

void free_slot(VocabularyContext* voc, ScheduleTable table, std::uint16_t index)
{
    record_slot(voc, table, index);
    ScheduleSlot& slot = slots_of(voc, table)[index];
    slot = ScheduleSlot{};
    slot.target = OBJ_NONE;
}

// The stored payload of an argument: numbers whole, object, function and
// property numbers in the low 16 bits, nothing for the others (nil, true).
std::uint32_t argument_payload(const StackEntry& value)
{
    switch (value.type) {
    case TYPE_NUMBER: return static_cast<std::uint32_t>(value.number);
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY: return value.id;
    default: return 0;
    }
}

bool same_argument(const ScheduleSlot& slot, const StackEntry& value)
{
    return slot.argument_type == value.type && slot.argument == argument_payload(value);
}

void push_argument(RunContext* run, std::uint8_t type, std::uint32_t payload)
{
    switch (type) {
    case TYPE_NUMBER: push_number(run, static_cast<std::int32_t>(payload)); break;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY: push_id(run, type, static_cast<std::uint16_t>(payload)); break;
    default: push_type(run, type); break;
    }
}

// Runs one scheduled call under its own frame: exit and exitobj end only
// this call. Whatever the call leaves on the stack is dropped.
template <class Call>
void run_scheduled(VocabularyContext* voc, Call&& call)
{
    RunContext* run = voc->run;
    StackEntry* top = run->stack_top;
    err_try(
        voc->errors, [&] { call(); },
        [&](ErrorFrame& frame) {
            if (frame.number != ERR_SIGNAL_EXIT && frame.number != ERR_SIGNAL_EXIT_OBJECT)
                err_rethrow(voc->errors, &frame);
        });
    run->stack_top = top;
}

void call_daemon(VocabularyContext* voc, std::uint16_t function, std::uint8_t type, std::uint32_t payload)
{
    run_scheduled(voc, [&] {
        push_argument(voc->run, type, payload);
        call_function(voc->run, function, 1);
    });
}

void call_notifier(VocabularyContext* voc, std::uint16_t object, std::uint16_t property)
{
    run_scheduled(voc, [&] { evaluate_property(voc->run, object, property, false, 0, object); });
}

// The fewest turns left of any fuse or timed notifier that still counts
// down; 0 when none does (further turns then change nothing).
std::uint32_t fewest_turns_left(VocabularyContext* voc)
{
    std::uint32_t fewest = 0;
    auto consider = [&](std::uint32_t turns) {
        if (fewest == 0 || turns < fewest)
            fewest = turns;
    };
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_FUSES); ++i) {
        const ScheduleSlot& s = slots_of(voc, SCHED_FUSES)[i];
        if (s.target != OBJ_NONE && s.turns != 0)
            consider(s.turns);
    }
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_NOTIFIERS); ++i) {
        const ScheduleSlot& s = slots_of(voc, SCHED_NOTIFIERS)[i];
        if (s.target != OBJ_NONE && s.turns != 0 && s.turns != SCHED_EVERY_TURN)
            consider(s.turns);
    }
    return fewest;
}

// Counts every fuse and timed notifier down by `turns` (each with one undo
// record); returns whether any reached 0.
bool count_down(VocabularyContext* voc, std::uint32_t turns)
{
    bool due = false;
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_NOTIFIERS); ++i) {
        ScheduleSlot& s = slots_of(voc, SCHED_NOTIFIERS)[i];
        if (s.target == OBJ_NONE || s.turns == 0 || s.turns == SCHED_EVERY_TURN)
            continue;
        record_slot(voc, SCHED_NOTIFIERS, i);
        s.turns -= turns;
        due = due || s.turns == 0;
    }
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_FUSES); ++i) {
        ScheduleSlot& s = slots_of(voc, SCHED_FUSES)[i];
        if (s.target == OBJ_NONE || s.turns == 0)
            continue;
        record_slot(voc, SCHED_FUSES, i);
        s.turns -= turns;
        due = due || s.turns == 0;
    }
    return due;
}

} // namespace

void sched_set(VocabularyContext* voc, ScheduleTable table, std::uint16_t target, std::uint16_t property,
               std::uint32_t turns, const StackEntry* argument, int error_number)
{
    ScheduleSlot* slots = slots_of(voc, table);
    for (std::uint16_t i = 0; i < slot_count(voc, table); ++i) {
        if (slots[i].target != OBJ_NONE)
            continue;
        record_slot(voc, table, i);
        ScheduleSlot slot{};
        slot.target = target;
        slot.property = property;
        slot.turns = turns;
        slot.argument_type = argument ? argument->type : TYPE_NIL;
        slot.argument = argument ? argument_payload(*argument) : 0;
        slots[i] = slot;
        return;
    }
    err_signal(voc->errors, ERR_FACILITY_TADS, error_number);
}

void sched_remove(VocabularyContext* voc, ScheduleTable table, std::uint16_t target, std::uint16_t property,
                  const StackEntry* argument)
{
    ScheduleSlot* slots = slots_of(voc, table);
    for (std::uint16_t i = 0; i < slot_count(voc, table); ++i) {
        const ScheduleSlot& s = slots[i];
        if (s.target == target && s.property == property && (!argument || same_argument(s, *argument))) {
            free_slot(voc, table, i);
            return;
        }
    }
}

void sched_advance(VocabularyContext* voc, std::int32_t turns, bool run)
{
    for (std::int32_t turn = 0; turn < turns; ++turn) {
        std::uint32_t fewest = fewest_turns_left(voc);
        if (fewest == 0)
            return;  // nothing counts down: the remaining turns change nothing
        // Turns in which nothing falls due pass in one step, so that a huge
        // count costs no more than a small one.
        std::uint32_t quiet = std::min<std::uint32_t>(fewest - 1, static_cast<std::uint32_t>(turns - turn - 1));
        if (quiet > 0) {
            count_down(voc, quiet);
            turn += static_cast<std::int32_t>(quiet);
        }
        bool due = count_down(voc, 1);
        // The end of the turn runs what falls due on the last one.
        if (due && !(run && turn == turns - 1))
            sched_run_fuses(voc, run);
    }
}

void sched_run_daemons(VocabularyContext* voc)
{
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_DAEMONS); ++i) {
        ScheduleSlot s = slots_of(voc, SCHED_DAEMONS)[i];
        if (s.target != OBJ_NONE)
            call_daemon(voc, s.target, s.argument_type, s.argument);
    }
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_NOTIFIERS); ++i) {
        ScheduleSlot s = slots_of(voc, SCHED_NOTIFIERS)[i];
        if (s.target != OBJ_NONE && s.turns == SCHED_EVERY_TURN)
            call_notifier(voc, s.target, s.property);
    }
}

bool sched_run_fuses(VocabularyContext* voc, bool run)
{
    bool any = false;
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_FUSES); ++i) {
        ScheduleSlot s = slots_of(voc, SCHED_FUSES)[i];
        if (s.target == OBJ_NONE || s.turns != 0)
            continue;
        any = true;
        free_slot(voc, SCHED_FUSES, i);
        if (run)
            call_daemon(voc, s.target, s.argument_type, s.argument);
    }
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_NOTIFIERS); ++i) {
        ScheduleSlot s = slots_of(voc, SCHED_NOTIFIERS)[i];
        if (s.target == OBJ_NONE || s.turns != 0)
            continue;
        any = true;
        free_slot(voc, SCHED_NOTIFIERS, i);
        if (run)
            call_notifier(voc, s.target, s.property);
    }
    return any;
}

void sched_clear(VocabularyContext* voc)
{
    for (std::size_t t = 0; t < SCHED_TABLE_COUNT; ++t)
        for (std::uint16_t i = 0; i < voc->schedule_slots[t]; ++i) {
            voc->schedules[t][i] = ScheduleSlot{};
            voc->schedules[t][i].target = OBJ_NONE;
        }
}

bool sched_fuse_turns(VocabularyContext* voc, std::uint16_t function, const StackEntry& argument,
                      std::uint32_t* turns)
{
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_FUSES); ++i) {
        const ScheduleSlot& s = slots_of(voc, SCHED_FUSES)[i];
        if (s.target == function && same_argument(s, argument)) {
            *turns = s.turns;
            return true;
        }
    }
    return false;
}

bool sched_notifier_turns(VocabularyContext* voc, std::uint16_t object, std::uint16_t property,
                          std::uint32_t* turns)
{
    for (std::uint16_t i = 0; i < slot_count(voc, SCHED_NOTIFIERS); ++i) {
        const ScheduleSlot& s = slots_of(voc, SCHED_NOTIFIERS)[i];
        if (s.target == object && s.property == property) {
            *turns = s.turns;
            return true;
        }
    }
    return false;
}

int voc_end_turn(VocabularyContext* voc, int status, bool run_daemons, std::uint16_t actor, std::uint16_t verb,
                 const std::uint16_t* direct_objects, std::size_t direct_count, std::uint16_t preposition,
                 std::uint16_t indirect_object)
{
    RunContext* run = voc->run;
    StackEntry* top = run->stack_top;
    if (run_daemons) {
        err_try(
            voc->errors,
            [&] {
                sched_run_daemons(voc);
                sched_run_fuses(voc, true);
            },
            [&](ErrorFrame& frame) {
                status = frame.number;
                if (frame.number != ERR_SIGNAL_ABORT)
                    err_rethrow(voc->errors, &frame);
                run->stack_top = top;
            });
    }
    std::uint16_t hook = voc->required[REQ_END_COMMAND_HOOK];
    if (hook != OBJ_NONE) {
        // Arguments go on in reverse: the first one ends up on top.
        push_number(run, status);
        push_object(run, indirect_object);
        push_object(run, preposition);
        voc_push_objects(voc, direct_objects, direct_count);
        push_object(run, verb);
        push_object(run, actor);
        call_function(run, hook, 6);
        run->stack_top = top;
    }
    return status;
}
