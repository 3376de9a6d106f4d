#include <gtest/gtest.h>

#include "isaac.h"

// The first results of the published test run: a zero seed, initialised with
// the seed, then two rounds printed in order.
TEST(Isaac, zero_seed_reproduces_published_vector)
{
    static IsaacContext ctx{};
    isaac_init(&ctx, true);
    isaac_generate(&ctx);
    const std::uint32_t expected[] = {0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f,
                                      0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ctx.results[i], expected[i]) << "word " << i;
}
