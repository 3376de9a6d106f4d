// The undo log (see undo.h for the record layout).
//
// The buffer is used as a ring: records are written at the head; when a new
// record does not fit before the buffer's end, the writer notes the newest
// record as the wrap mark and goes back to offset 0; the oldest records are
// discarded until the new one fits in front of the tail.
#include "undo.h"

#include <cstring>

#include "errors.h"
#include "mem_alloc.h"
#include "objects.h"
#include "tads_encodings.h"

namespace {

void reset(UndoContext* undo)
{
    undo->head = undo->tail = undo->latest = undo->wrap = 0;
    undo->savepoints = 0;
}

bool is_empty(const UndoContext* undo)
{
    return undo->head == undo->latest;
}

std::uint16_t link_of(const UndoContext* undo, std::size_t record)
{
    return read_u16le(undo->buffer + record + 1);
}

// Whole length of the record at `record`, header included.
std::size_t record_length(const UndoContext* undo, std::size_t record)
{
    const std::uint8_t* payload = undo->buffer + record + UNDO_HEADER_SIZE;
    switch (undo->buffer[record]) {
    case UNDO_ADDED:
    case UNDO_OVERRIDDEN:
        return UNDO_HEADER_SIZE + 4;
    case UNDO_CHANGED:
        return UNDO_HEADER_SIZE + 4 + PROP_HEADER_SIZE + read_u16le(payload + 4 + PROP_SIZE_OFFSET);
    case UNDO_CLIENT:
        return UNDO_HEADER_SIZE + (undo->client_size ? undo->client_size(undo->client_context, payload) : 0);
    default:
        return UNDO_HEADER_SIZE;
    }
}

void discard_oldest(UndoContext* undo)
{
    if (undo->tail == undo->latest) {
        reset(undo);
        return;
    }
    if (undo->buffer[undo->tail] == UNDO_SAVEPOINT)
        --undo->savepoints;
    if (undo->tail == undo->wrap)
        undo->tail = 0;
    else
        undo->tail = static_cast<std::uint16_t>(undo->tail + record_length(undo, undo->tail));
}

} // namespace

UndoContext* undo_init(CacheContext* cache, ErrorContext* ec, std::size_t size, UndoClientApply client_apply,
                       UndoClientSize client_size, void* client_context)
{
    if (size > UNDO_MAX_SIZE)
        size = UNDO_MAX_SIZE;
    auto* undo = static_cast<UndoContext*>(mem_alloc(ec, sizeof(UndoContext), "undo context"));
    std::memset(undo, 0, sizeof *undo);
    undo->cache = cache;
    undo->errors = ec;
    undo->size = static_cast<std::uint16_t>(size);
    undo->client_apply = client_apply;
    undo->client_size = client_size;
    undo->client_context = client_context;
    err_try(
        ec, [&] { undo->buffer = static_cast<std::uint8_t*>(mem_alloc(ec, size ? size : 1, "undo log")); },
        [&](ErrorFrame& frame) {
            mem_free(undo);
            err_rethrow(ec, &frame);
        });
    return undo;
}

void undo_free(UndoContext* undo)
{
    if (!undo)
        return;
    mem_free(undo->buffer);
    mem_free(undo);
}

void undo_discard_all(UndoContext* undo)
{
    // Restart and restore empty the log after replacing objects wholesale.
    objects_changed();
    reset(undo);
}

void undo_savepoint(UndoContext* undo)
{
    undo_reserve(undo, UNDO_SAVEPOINT, 0);
}

std::uint8_t* undo_reserve(UndoContext* undo, std::uint8_t kind, std::size_t payload_size)
{
    std::size_t need = payload_size + UNDO_HEADER_SIZE;
    if (need > undo->size)
        err_signal(undo->errors, ERR_FACILITY_TADS, ERR_UNDO_RECORD_TOO_BIG);
    if (is_empty(undo)) {
        reset(undo);
    } else {
        for (;;) {
            if (undo->head > undo->tail) {
                // Free space runs from the head to the buffer's end.
                if (static_cast<std::size_t>(undo->size - undo->head) >= need)
                    break;
                undo->wrap = undo->latest;
                undo->head = 0;
            }
            // Wrapped: free space runs from the head up to the tail.
            if (static_cast<std::size_t>(undo->tail - undo->head) >= need)
                break;
            discard_oldest(undo);
            if (is_empty(undo)) {
                reset(undo);
                break;
            }
        }
    }
    std::uint8_t* record = undo->buffer + undo->head;
    record[0] = kind;
    write_u16le(record + 1, undo->latest);
    undo->latest = undo->head;
    undo->head = static_cast<std::uint16_t>(undo->head + need);
    if (undo->wrap < undo->latest)
        undo->wrap = undo->latest;
    if (kind == UNDO_SAVEPOINT)
        ++undo->savepoints;
    return record + UNDO_HEADER_SIZE;
}

void undo_one(UndoContext* undo)
{
    if (is_empty(undo))
        err_signal(undo->errors, ERR_FACILITY_TADS, ERR_UNDO_EMPTY);
    std::size_t record = undo->latest;
    std::uint8_t kind = undo->buffer[record];
    if (record == undo->tail) {
        reset(undo);
    } else {
        undo->head = static_cast<std::uint16_t>(record);
        undo->latest = link_of(undo, record);
        if (kind == UNDO_SAVEPOINT)
            --undo->savepoints;
    }
    McmReserveOpen reserve(undo->cache->global);
    // The payload stays in the buffer until the next record is written.
    std::uint8_t* payload = undo->buffer + record + UNDO_HEADER_SIZE;
    bool names_property = kind == UNDO_ADDED || kind == UNDO_CHANGED || kind == UNDO_OVERRIDDEN;
    std::uint16_t object = names_property ? read_u16le(payload) : OBJ_NONE;
    std::uint16_t property = names_property ? read_u16le(payload + 2) : 0;
    switch (kind) {
    case UNDO_ADDED:
        remove_property(undo->cache, object, property);
        break;
    case UNDO_CHANGED: {
        const std::uint8_t* old = payload + 4;
        set_property(undo->cache, object, property, old[PROP_TYPE_OFFSET], old + PROP_HEADER_SIZE, nullptr);
        break;
    }
    case UNDO_OVERRIDDEN:
        restore_initial_property(undo->cache, object, property);
        break;
    case UNDO_CLIENT:
        if (undo->client_apply)
            undo->client_apply(undo->client_context, payload);
        break;
    default:
        break;
    }
}

void undo_to_savepoint(UndoContext* undo)
{
    if (is_empty(undo))
        err_signal(undo->errors, ERR_FACILITY_TADS, ERR_UNDO_EMPTY);
    std::size_t savepoint = undo->latest;
    while (undo->buffer[savepoint] != UNDO_SAVEPOINT) {
        if (savepoint == undo->tail)
            err_signal(undo->errors, ERR_FACILITY_TADS, ERR_UNDO_NO_SAVEPOINT);
        savepoint = link_of(undo, savepoint);
    }
    for (;;) {
        std::size_t record = undo->latest;
        undo_one(undo);
        if (record == savepoint)
            break;
    }
}
