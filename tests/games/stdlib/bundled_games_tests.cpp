// The bundled games compile cleanly with our compiler and library, and the
// files they produce carry what the run-time and the shell rely on: the
// required objects, Russian words in cp1251, the chatbot marker.
#include "gamefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct BundledGame {
    const char* source;
    const char* verb_take;  // a word of the take verb, as stored (cp1251)
    const char* marker;     // text the game must contain, or nullptr
};

void PrintTo(const BundledGame& game, std::ostream* os) { *os << game.source; }

// "взять" in cp1251.
const BundledGame kGames[] = {
    {"siyanie.t", "\xe2\xe7\xff\xf2\xfc", "DIALOG_WITH_LIFTER"},
    {"lighthouse.t", "take", nullptr},
};

class BundledGames : public ::testing::TestWithParam<BundledGame> {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("quillon_games_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Compiles one game as the build does; returns the exit status and
    // leaves everything the compiler said in messages_.
    int compile(const std::string& source, const fs::path& out)
    {
        std::string cmd = std::string("'") + QUILLON_COMPILE_PROGRAM + "' -source-charset utf-8 -I '" +
                          QUILLON_STDLIB_SOURCE_DIR + "' -o '" + out.string() + "' '" +
                          QUILLON_GAMES_SOURCE_DIR + "/" + source + "' > '" + (dir_ / "messages.txt").string() +
                          "' 2>&1";
        int status = std::system(cmd.c_str());
        std::ifstream in(dir_ / "messages.txt", std::ios::binary);
        messages_.assign(std::istreambuf_iterator<char>(in), {});
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string messages_;
};

TEST_P(BundledGames, compiles_without_a_message_into_a_complete_game_file)
{
    const BundledGame& game = GetParam();
    fs::path out = dir_ / "game.gam";
    ASSERT_EQ(compile(game.source, out), 0) << messages_;
    EXPECT_EQ(messages_, "") << "the bundled games must compile without warnings";

    GameImage image = read_game_file(out.string());
    ASSERT_TRUE(image.required.has_value());
    // Player, access verb, string and number objects, empty-line hook,
    // repeat verb, start function: the run-time needs all of them.
    for (int slot = 0; slot <= 6; ++slot)
        EXPECT_NE((*image.required)[slot], 0xFFFF) << "required slot " << slot;
    ASSERT_TRUE(image.special_words.has_value());

    bool has_take = std::any_of(image.vocabulary.begin(), image.vocabulary.end(), [&](const GameWord& w) {
        return w.part == PROP_VERB && w.word1 == game.verb_take && w.word2.empty();
    });
    EXPECT_TRUE(has_take) << "the take verb's word is missing or not converted";

    if (game.marker) {
        std::ifstream in(out, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(bytes.find(game.marker), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, BundledGames, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<BundledGame>& info) {
                             std::string name = info.param.source;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
