// Contents lists on demand: a game file may mark an object's `contents`
// property as computed on demand. The first evaluation calls supcont, which
// lists every object located in the object and stores the list as the
// property's value (recorded for undo); later evaluations find that list,
// which the game keeps up to date itself.
//
// Which objects lie where comes from the parser's inheritance table, reached
// through the run context's ParserObjectOps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "run_context.h"

// The demand loader's context, built by the runtime entry.
struct SetupContext {
    ErrorContext* errors = nullptr;
    CacheContext* cache = nullptr;
    VocabularyContext* vocabulary = nullptr;
    RunContext* run = nullptr;
    // Kept from call to call; it only grows.
    std::uint8_t* work = nullptr;
    std::uint16_t work_size = 0;
};

// The work buffer starts at this size and grows by it.
constexpr std::size_t SUPCONT_CHUNK = 512;

// The demand loader (a DemandLoader; its context is a SetupContext):
// computes the list of objects located in `object` and stores it as
// `property`.
void supcont(void* setup_context, std::uint16_t object, std::uint16_t property);
// Frees the work buffer.
void supcont_free(SetupContext* setup);
