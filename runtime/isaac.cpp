// ISAAC as Bob Jenkins published it (rand.c, 32-bit words, 256-word state),
// plus one process-wide generator for temporary names.
#include "isaac.h"

#include <ctime>
#include <mutex>

#include <sys/random.h>

namespace {

// Implements the ISAAC generator over a 256-word state. isaac_init mixes seed words, or constants
// alone, into `memory`, and isaac_generate turns that state into a batch of ISAAC_SIZE words in
// `results`. isaac_next hands those words out from the end backwards and generates a new batch
// when `count` reaches zero. Because `results` also serves as the seed buffer, init must run
// before next, and it overwrites the seed with the first batch. isaac_process_random keeps one
// static context behind a mutex and seeds it on the first call from getrandom, the clocks and two
// addresses.
inline std::uint32_t indirect(const std::uint32_t* memory, std::uint32_t x)
{
    return memory[(x >> 2) & (ISAAC_SIZE - 1)];
}

inline void mix(std::uint32_t& a, std::uint32_t& b, std::uint32_t& c, std::uint32_t& d,
                std::uint32_t& e, std::uint32_t& f, std::uint32_t& g, std::uint32_t& h)
{
    a ^= b << 11; d += a; b += c;
    b ^= c >> 2;  e += b; c += d;
    c ^= d << 8;  f += c; d += e;
    d ^= e >> 16; g += d; e += f;
    e ^= f << 10; h += e; f += g;
    f ^= g >> 4;  a += f; g += h;
    g ^= h << 8;  b += g; h += a;
    h ^= a >> 9;  c += h; a += b;
}

} // namespace

void isaac_generate(IsaacContext* ctx)
{
    std::uint32_t* m = ctx->memory;
    std::uint32_t a = ctx->a;
    // `c` counts batches, so `b` changes on every call.
    std::uint32_t b = ctx->b + (++ctx->c);
    for (int i = 0; i < ISAAC_SIZE; ++i) {
        std::uint32_t x = m[i];
        // The shift applied to `a` cycles every four words: left 13, right 6, left 2, right 16.
        switch (i & 3) {
        case 0: a ^= a << 13; break;
        case 1: a ^= a >> 6; break;
        case 2: a ^= a << 2; break;
        case 3: a ^= a >> 16; break;
        }
        a += m[(i + ISAAC_SIZE / 2) & (ISAAC_SIZE - 1)];
        std::uint32_t y = indirect(m, x) + a + b;
        m[i] = y;
        // The first lookup, through indirect, uses bits 2 to 9 of x. Shifting y by ISAAC_SIZE_LOG
        // makes this lookup use bits 10 to 17 of y.
        b = indirect(m, y >> ISAAC_SIZE_LOG) + x;
        ctx->results[i] = b;
    }
    ctx->a = a;
    ctx->b = b;
}

void isaac_init(IsaacContext* ctx, bool use_seed)
{
    std::uint32_t a, b, c, d, e, f, g, h;
    a = b = c = d = e = f = g = h = 0x9e3779b9u;  // the golden ratio
    ctx->a = ctx->b = ctx->c = 0;
    for (int i = 0; i < 4; ++i)
        mix(a, b, c, d, e, f, g, h);
    std::uint32_t* m = ctx->memory;
    const std::uint32_t* r = ctx->results;
    for (int i = 0; i < ISAAC_SIZE; i += 8) {
        if (use_seed) {
            a += r[i]; b += r[i + 1]; c += r[i + 2]; d += r[i + 3];
            e += r[i + 4]; f += r[i + 5]; g += r[i + 6]; h += r[i + 7];
        }
        mix(a, b, c, d, e, f, g, h);
        m[i] = a; m[i + 1] = b; m[i + 2] = c; m[i + 3] = d;
        m[i + 4] = e; m[i + 5] = f; m[i + 6] = g; m[i + 7] = h;
    }
    if (use_seed) {
        // A second pass spreads every seed word over the whole state.
        for (int i = 0; i < ISAAC_SIZE; i += 8) {
            a += m[i]; b += m[i + 1]; c += m[i + 2]; d += m[i + 3];
            e += m[i + 4]; f += m[i + 5]; g += m[i + 6]; h += m[i + 7];
            mix(a, b, c, d, e, f, g, h);
            m[i] = a; m[i + 1] = b; m[i + 2] = c; m[i + 3] = d;
            m[i + 4] = e; m[i + 5] = f; m[i + 6] = g; m[i + 7] = h;
        }
    }
    isaac_generate(ctx);
    // The first batch is complete and unused, so isaac_next starts with it.
    ctx->count = ISAAC_SIZE;
}

std::uint32_t isaac_next(IsaacContext* ctx)
{
    if (ctx->count == 0) {
        isaac_generate(ctx);
        ctx->count = ISAAC_SIZE;
    }
    // Results are taken from the last index downward: with `count` at 256, results[255] comes
    // first.
    return ctx->results[--ctx->count];
}

std::uint32_t isaac_process_random()
{
    static std::mutex guard;
    static IsaacContext ctx;
    static bool seeded = false;
    std::lock_guard<std::mutex> lock(guard);
    if (!seeded) {
        // The kernel's entropy first; the clocks and addresses only add to it
        // (and stand in when the entropy source is unavailable).
        ssize_t got = getrandom(ctx.results, sizeof ctx.results, GRND_NONBLOCK);
        if (got < 0)
            got = 0;
        timespec now{}, tick{};
        clock_gettime(CLOCK_REALTIME, &now);
        clock_gettime(CLOCK_MONOTONIC, &tick);
        int on_stack = 0;
        ctx.results[0] ^= static_cast<std::uint32_t>(now.tv_sec);
        ctx.results[1] ^= static_cast<std::uint32_t>(now.tv_nsec);
        ctx.results[2] ^= static_cast<std::uint32_t>(tick.tv_nsec);
        ctx.results[3] ^= static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&on_stack));
        ctx.results[4] ^= static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&ctx) >> 4);
        isaac_init(&ctx, true);
        seeded = true;
    }
    return isaac_next(&ctx);
}
