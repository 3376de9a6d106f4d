// Contents lists on demand (see contents.h).
//
// The list is built in the setup context's work buffer in its stored form: a
// u16 length counting itself, then per object the TYPE_OBJECT byte and the
// u16 object number.
#include "contents.h"

#include <cstring>

#include "errors.h"
#include "mem_alloc.h"
#include "objects.h"
#include "values.h"

namespace {

constexpr std::size_t ELEMENT_SIZE = 1 + NUMBER16_PAYLOAD_SIZE;
// A stored list counts its length in 16 bits.
constexpr std::size_t LIST_LIMIT = 0xFFFF;

// Makes room for one more element after `used` bytes.
void make_room(SetupContext* setup, std::size_t used)
{
    if (setup->work_size - used >= ELEMENT_SIZE)
        return;
    std::size_t size = used + SUPCONT_CHUNK;
    if (size > LIST_LIMIT)
        size = LIST_LIMIT;
    // A list that long cannot be stored at all.
    if (size - used < ELEMENT_SIZE)
        err_signal(setup->errors, ERR_FACILITY_TADS, ERR_HEAP_OVERFLOW);
    auto* bigger = static_cast<std::uint8_t*>(mem_alloc(setup->errors, size, "supcont"));
    std::memcpy(bigger, setup->work, used);
    mem_free(setup->work);
    setup->work = bigger;
    setup->work_size = static_cast<std::uint16_t>(size);
}

} // namespace

void supcont(void* setup_context, std::uint16_t object, std::uint16_t property)
{
    auto* setup = static_cast<SetupContext*>(setup_context);
    RunContext* run = setup->run;
    if (!setup->work) {
        setup->work = static_cast<std::uint8_t*>(mem_alloc(setup->errors, SUPCONT_CHUNK, "supcont"));
        setup->work_size = SUPCONT_CHUNK;
    }
    std::size_t used = LENGTH_PREFIX_SIZE;

    const ParserObjectOps& ops = run->parser_objects;
    InheritanceView view;
    for (std::uint32_t from = 0; ops.next && from < OBJ_NONE; ++from) {
        std::uint16_t candidate = ops.next(setup->vocabulary, from, &view);
        if (candidate == OBJ_NONE || candidate < from)
            break;
        from = candidate;
        if (view.flags & INHFLAG_CLASS)
            continue;
        // A location of its own, or one inherited from a class unless the
        // object says it has none.
        bool own = view.location != OBJ_NONE || (view.flags & INHFLAG_LOCATION_NIL);
        std::uint16_t location = own ? view.location : view.inherited_location;
        if (location != object)
            continue;
        make_room(setup, used);
        setup->work[used] = TYPE_OBJECT;
        write_u16le(setup->work + used + 1, candidate);
        used += ELEMENT_SIZE;
    }
    write_u16le(setup->work, static_cast<std::uint16_t>(used));
    set_property(setup->cache, object, property, TYPE_LIST, setup->work, run->undo);
}

void supcont_free(SetupContext* setup)
{
    mem_free(setup->work);
    setup->work = nullptr;
    setup->work_size = 0;
}
