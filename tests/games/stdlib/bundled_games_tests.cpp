// The bundled games compile cleanly with our compiler and library, and the
// files they produce carry what the run-time and the shell rely on: the
// required objects, Russian words in cp1251, the chatbot marker.
#include "charset.h"
#include "gamefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct BundledGame {
    const char* source;
    const char* walkthrough;
    const char* verb_take;  // a word of the take verb, as stored (cp1251)
    const char* marker;     // text the game must contain, or nullptr
    // The one warning the game may give, on each of its lines (nullptr: none).
    const char* allowed_warning = nullptr;
};

void PrintTo(const BundledGame& game, std::ostream* os) { *os << game.source; }

// "взять" in cp1251.
const BundledGame kGames[] = {
    {"siyanie.t", "siyanie.walkthrough", "\xe2\xe7\xff\xf2\xfc", "DIALOG_WITH_LIFTER"},
    {"lighthouse.t", "lighthouse.walkthrough", "take", nullptr},
    // Its library switches C mode on in a file and relies on it ending there.
    {"chasy.t", "chasy.walkthrough", "\xe2\xe7\xff\xf2\xfc", nullptr, "warning: operator mode at the end of an included file"},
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
    if (!game.allowed_warning) {
        EXPECT_EQ(messages_, "") << "the bundled games must compile without warnings";
    } else {
        std::istringstream lines(messages_);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_NE(line.find(game.allowed_warning), std::string::npos) << line;
    }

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

// What the game's preparse does to the first word of a line: A-Z and
// Cyrillic capitals lowered, yo folded to ye (cp1251).
std::string fold_word(std::string w)
{
    for (char& c : w) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b + 32);
        else if (b >= 0xC0 && b <= 0xDF)
            b = static_cast<unsigned char>(b + 32);
        else if (b == 0xA8 || b == 0xB8)
            b = 0xE5;
        c = static_cast<char>(b);
    }
    return w;
}

// Every command of the walkthrough starts with a verb of the game (or is a
// chatbot code line), so a renamed verb or a typo in the script shows up
// before anyone plays it.
TEST_P(BundledGames, walkthrough_commands_start_with_verbs_of_the_game)
{
    const BundledGame& game = GetParam();
    fs::path out = dir_ / "game.gam";
    ASSERT_EQ(compile(game.source, out), 0) << messages_;
    GameImage image = read_game_file(out.string());

    std::ifstream in(std::string(QUILLON_GAMES_SOURCE_DIR) + "/" + game.walkthrough, std::ios::binary);
    ASSERT_TRUE(in) << game.walkthrough;
    compiler::Diagnostics diagnostics;
    std::uint32_t file = diagnostics.add_file(game.walkthrough);
    const std::string code_word = "\xd1\xcf\xc5\xd6\xca\xce\xc4";  // the chatbot's code word
    std::string line;
    int commands = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '>')
            continue;
        ++commands;
        std::string text = compiler::utf8_to_cp1251(line.substr(1), file, diagnostics);
        if (text.rfind(code_word, 0) == 0)
            continue;
        std::string first = fold_word(text.substr(0, text.find_first_of(" ,.")));
        bool is_verb = std::any_of(image.vocabulary.begin(), image.vocabulary.end(), [&](const GameWord& w) {
            return w.part == PROP_VERB && w.word1 == first;
        });
        EXPECT_TRUE(is_verb) << "walkthrough line \"" << line << "\" does not start with a verb";
    }
    EXPECT_GT(commands, 10);
}

INSTANTIATE_TEST_SUITE_P(Games, BundledGames, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<BundledGame>& info) {
                             std::string name = info.param.source;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
