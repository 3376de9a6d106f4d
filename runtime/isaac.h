// ISAAC, Bob Jenkins' cryptographic random generator (the published algorithm,
// 256-word state, 32-bit words). Used for names of temporary files, where the
// values must not be guessable from outside.
#pragma once

#include <cstdint>

constexpr int ISAAC_SIZE_LOG = 8;
constexpr int ISAAC_SIZE = 1 << ISAAC_SIZE_LOG;

struct IsaacContext {
    std::uint32_t count;                // results not yet handed out
    std::uint32_t results[ISAAC_SIZE];  // also the seed before isaac_init
    std::uint32_t memory[ISAAC_SIZE];
    std::uint32_t a, b, c;
};

// Sets up the state. With use_seed, `results` holds the seed words;
// without, the state is derived from constants alone.
void isaac_init(IsaacContext* ctx, bool use_seed);
// Produces the next 256 results into `results`.
void isaac_generate(IsaacContext* ctx);
// Hands out the results one by one, refilling when all are used.
std::uint32_t isaac_next(IsaacContext* ctx);

// A process-wide generator seeded once from the kernel's entropy source and
// the clocks; safe to call from any thread.
std::uint32_t isaac_process_random();
