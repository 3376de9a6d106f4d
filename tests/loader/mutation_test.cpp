// Damaged copies of a compiled game: each one loads (every object read at
// once) or ends in a run-time error; none may crash, hang or read past a
// buffer. Run under the sanitizers this is the loader's fuzz smoke test.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "loader_fixture.h"

TEST(Mutation, a_thousand_damaged_games_load_or_fail_with_an_error)
{
    // The only run-time errors a damaged copy may end in; any other nonzero code fails the test.
    const std::set<int> expected = {ERR_NO_MEMORY,      ERR_CLIENT_MAPPED,   ERR_NO_CLIENT_NUMBER, ERR_NO_OBJECT_MEMORY,
                                    ERR_NO_HEADER,      ERR_LOCK_UNMAPPED,   ERR_OBJECT_TOO_BIG,   ERR_INHERITANCE_DUPLICATE,
                                    ERR_VOCABULARY_FULL, ERR_GAME_READ,      ERR_GAME_SIGNATURE,   ERR_GAME_SECTION,
                                    ERR_GAME_RECORD_TYPE, ERR_GAME_VERSION,  ERR_OBJECT_LOAD,      ERR_OBJECT_BLOCK,
                                    ERR_EXTERNAL_ORDER, ERR_FAST_LOAD_TABLE};
    std::vector<std::vector<std::uint8_t>> originals;
    for (const char* form : {"plain", "scrambled", "fast"})
        originals.push_back(read_bytes(std::string(LOADER_GAMES) + "/" + form + ".gam"));
    ScratchDir dir;
    std::string path = dir.file("mutant.gam");
    // A fixed seed damages the same bytes on every run, so a failing copy number can be
    // reproduced.
    std::mt19937 random(20261215);
    std::map<int, int> outcomes;
    for (int i = 0; i < 1000; ++i) {
        // Copies take the three forms in turn: copy 4 uses originals[1], the scrambled game.
        std::vector<std::uint8_t> bytes = originals[i % originals.size()];
        ASSERT_FALSE(bytes.empty());
        int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) {
            std::size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0: bytes[at] = static_cast<std::uint8_t>(random()); break;
            case 1: bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 2: bytes[at] = random() % 2 ? 0x00 : 0xFF; break;
            // Truncation happens in only one case in four of this branch, and resize(at + 1) keeps
            // at least one byte, so bytes.size() stays nonzero for the next modulus.
            default: if (random() % 4 == 0) bytes.resize(at + 1); break;
            }
        }
        write_bytes(path, bytes);
        // A fresh runtime for each copy, so no state from an earlier load carries over.
        Runtime rt;
        int error = rt.load_file(path, LOAD_PRELOAD);
        ++outcomes[error];
        EXPECT_TRUE(error == 0 || expected.count(error)) << "copy " << i << " ended in error " << error;
    }
    // Prints how many copies ended in each code, with 0 counting the copies that loaded.
    for (auto [error, count] : outcomes)
        std::printf("error %d: %d copies\n", error, count);
}
