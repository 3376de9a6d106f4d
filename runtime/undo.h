// The undo log: one bounded circular buffer of change records, cut into turns
// by savepoints. Property changes are written by set_property (objects.cpp),
// the parser writes records of its own ("client" records) whose layout and
// size only it knows; undo_to_savepoint rolls the newest turn back.
//
// Record layout in the buffer: kind byte, u16 link (offset of the record that
// was newest before this one), payload. Offsets are 16-bit, so the log is
// capped at UNDO_MAX_SIZE bytes. The oldest records are discarded as new ones
// need room, so the history reaches back at most the log's size.
#pragma once

#include <cstddef>
#include <cstdint>

struct ErrorContext;
struct CacheContext;

// Record kinds: internal to the log (never stored in files).
constexpr std::uint8_t UNDO_ADDED = 1;      // object, property: the property was absent
constexpr std::uint8_t UNDO_CHANGED = 2;    // object, property, the old property record whole
constexpr std::uint8_t UNDO_SAVEPOINT = 3;  // a turn begins
constexpr std::uint8_t UNDO_OVERRIDDEN = 4; // object, property: an initial value was set
constexpr std::uint8_t UNDO_CLIENT = 5;     // the parser's record; its first byte is its sub-kind

constexpr std::size_t UNDO_HEADER_SIZE = 3;
constexpr std::size_t UNDO_MAX_SIZE = 65245;

// Applies one client record (the payload after the 3-byte header).
using UndoClientApply = void (*)(void* client_context, std::uint8_t* record);
// Payload size of one client record.
using UndoClientSize = std::size_t (*)(void* client_context, const std::uint8_t* record);

struct UndoContext {
    CacheContext* cache;
    ErrorContext* errors;
    std::uint16_t size;    // of the buffer
    std::uint16_t head;    // where the next record goes
    std::uint16_t tail;    // oldest record
    std::uint16_t latest;  // newest record; the log is empty when head == latest
    std::uint16_t wrap;    // last record written before the writer went back to 0
    UndoClientApply client_apply;
    UndoClientSize client_size;
    void* client_context;
    std::uint8_t* buffer;
    // Savepoints in the log, so that "is there one?" costs nothing on
    // every property change.
    std::uint32_t savepoints;
};

// Creates the log (size capped at UNDO_MAX_SIZE; 0 means no undo: the caller
// then keeps no context at all).
UndoContext* undo_init(CacheContext* cache, ErrorContext* ec, std::size_t size, UndoClientApply client_apply,
                       UndoClientSize client_size, void* client_context);
void undo_free(UndoContext* undo);
// Empties the log (after restart and restore).
void undo_discard_all(UndoContext* undo);
// Starts a turn.
void undo_savepoint(UndoContext* undo);
// Makes room for a record of `kind` with `payload_size` bytes, discarding the
// oldest records as needed (200 when it could never fit), and returns its
// payload area. The head already lies past the payload: the writer only fills
// it, and must do so before anything else writes to the log.
std::uint8_t* undo_reserve(UndoContext* undo, std::uint8_t kind, std::size_t payload_size);
// Whether the log holds a savepoint: whether a change must be recorded.
inline bool undo_has_savepoint(const UndoContext* undo)
{
    return undo->savepoints > 0 && undo->head != undo->latest;
}
// Undoes the newest record (201 on an empty log).
void undo_one(UndoContext* undo);
// Undoes everything back to and including the newest savepoint: 201 on an
// empty log, 202 (and nothing undone) when no savepoint remains.
void undo_to_savepoint(UndoContext* undo);
