// The bundled games played through their walkthroughs. A walkthrough holds
// comment lines ("#"), the text the game shows before the first command,
// then for every command a line ">command" followed by the text it must
// produce. Blank lines and trailing blanks do not count.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "play_session.h"

namespace {

// One >command and the non-blank lines after it, up to the next command line.
struct Step {
    std::string command;
    std::vector<std::string> expected;
};

// intro holds the lines read before the first > line.
struct Walkthrough {
    std::vector<std::string> intro;
    std::vector<Step> steps;
};

std::string without_trailing_blanks(std::string line)
{
    // Only the end is trimmed, so lines ending in CRLF compare equal to the game's output while
    // leading blanks still count.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
        line.pop_back();
    return line;
}

Walkthrough read_walkthrough(const std::string& path)
{
    Walkthrough w;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = without_trailing_blanks(line);
        // Blank and '#' lines are dropped before the '>' test, so a comment between steps never
        // lands in a step's expected text.
        if (line.empty() || line[0] == '#')
            continue;
        // substr(1) keeps everything after '>', a leading space included.
        if (line[0] == '>')
            w.steps.push_back({line.substr(1), {}});
        else if (w.steps.empty())
            w.intro.push_back(line);
        else
            w.steps.back().expected.push_back(line);
    }
    return w;
}

std::vector<std::string> text_lines(const std::string& text)
{
    // The same trimming and blank-dropping as read_walkthrough, so both sides of a comparison are
    // shaped alike: "a  \n\nb\n" gives {"a", "b"}.
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = without_trailing_blanks(line);
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

std::string joined(const std::vector<std::string>& lines)
{
    // Every line, the last included, ends in a newline; an empty list gives an empty string.
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

std::vector<std::string> commands_of(const Walkthrough& w)
{
    std::vector<std::string> commands;
    for (const Step& s : w.steps)
        commands.push_back(s.command);
    return commands;
}

void play_through(const std::string& name)
{
    Walkthrough w = read_walkthrough(std::string(QUILLON_WALKTHROUGH_DIR) + "/" + name + ".walkthrough");
    // A missing or unreadable walkthrough yields no steps, so this assert also catches a wrong
    // path.
    ASSERT_FALSE(w.steps.empty());
    playtest::Session s =
        playtest::play(std::string(QUILLON_GAMES_DIR) + "/" + name + ".gam", commands_of(w), QUILLON_BIN_DIR);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_EQ(s.exit_code, 0);
    // The intro runs up to and including the newline before the first "\n> " prompt. With no
    // prompt, find gives npos, npos + 1 wraps to 0 and the intro is empty.
    std::string intro = s.transcript.substr(0, s.transcript.find("\n> ") + 1);
    // After a deliberate change of a game's text, QUILLON_WALKTHROUGH_OUT
    // names a folder for the walkthrough as played, to review and copy.
    if (const char* out = std::getenv("QUILLON_WALKTHROUGH_OUT")) {
        // Written before the comparisons, so a failing run still leaves its walkthrough as played.
        std::ofstream f(std::string(out) + "/" + name + ".walkthrough");
        f << joined(text_lines(intro));
        for (std::size_t i = 0; i < w.steps.size(); ++i)
            f << ">" << w.steps[i].command << "\n"
              << joined(text_lines(playtest::reply_to(s.transcript, static_cast<int>(i))));
    }
    EXPECT_EQ(joined(text_lines(intro)), joined(w.intro)) << "before the first command";
    // EXPECT rather than ASSERT: every step is compared and named by number and command, so one
    // wrong reply does not hide later ones.
    for (std::size_t i = 0; i < w.steps.size(); ++i)
        EXPECT_EQ(joined(text_lines(playtest::reply_to(s.transcript, static_cast<int>(i)))),
                  joined(w.steps[i].expected))
            << "step " << i + 1 << ": >" << w.steps[i].command;
}

TEST(Walkthrough, the_last_lamp_is_won_with_full_score)
{
    play_through("lighthouse");
}

TEST(Walkthrough, severnoe_siyanie_is_won_with_full_score)
{
    play_through("siyanie");
}

TEST(Walkthrough, starye_chasy_in_the_older_style_is_won_with_full_score)
{
    play_through("chasy");
}

std::string lighthouse()
{
    return std::string(QUILLON_GAMES_DIR) + "/lighthouse.gam";
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Saved after getting the key, then wandered off and restored: the rest of
// the walkthrough wins the game from the restored position.
TEST(PlayingTheGames, a_game_saved_midway_and_restored_goes_on_from_there)
{
    std::string saved = std::string(::testing::TempDir()) + "/lighthouse_midway.sav";
    // Removed first, so a file left by an earlier run cannot make the restore succeed.
    std::remove(saved.c_str());
    playtest::Options options;
    // The two file prompts, save then restore, are answered in order with the same path.
    options.files = {saved, saved};
    std::vector<std::string> commands = {"w", "ask tom about key", "save", "e", "e", "open chest", "restore",
                                         "look", "e", "e", "open chest", "take oil can", "take lantern",
                                         "light lantern", "w", "unlock door with key", "n", "up",
                                         "put oil in lamp", "light lamp", "quit"};
    playtest::Session s = playtest::play(lighthouse(), commands, QUILLON_BIN_DIR, options);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // Reply 7 is to "look" right after "restore". It must show the hut where the save was made,
    // not the place reached by walking east.
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 7), "Fisherman's Hut")) << s.transcript;
    // The full score shows that the commands after the restore won the game from the restored
    // position.
    EXPECT_TRUE(contains(s.transcript, "You have scored 50 out of a possible 50")) << s.transcript;
    std::remove(saved.c_str());
}

// The -r option: the game starts, then the saved game named at start is
// restored before the first command.
TEST(PlayingTheGames, a_saved_game_named_at_start_is_restored_before_the_first_command)
{
    std::string saved = std::string(::testing::TempDir()) + "/lighthouse_start.sav";
    std::remove(saved.c_str());
    playtest::Options saving;
    saving.files = {saved};
    // This session only produces the save; its transcript is not checked.
    playtest::play(lighthouse(), {"w", "ask tom about key", "save"}, QUILLON_BIN_DIR, saving);

    playtest::Options restoring;
    // No file prompts are answered; the saved game reaches the run-time only through -r.
    restoring.runtime_options = {"-r", saved};
    playtest::Session s = playtest::play(lighthouse(), {"look", "inventory"}, QUILLON_BIN_DIR, restoring);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // The notice must come before the first prompt, that is, before any command ran.
    EXPECT_TRUE(contains(s.transcript.substr(0, s.transcript.find("\n> ")), "[Restoring saved game]")) << s.transcript;
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 0), "Fisherman's Hut")) << s.transcript;
    // The inventory holds the key, taken before the save.
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 1), "key")) << s.transcript;
    std::remove(saved.c_str());
}

TEST(PlayingTheGames, a_restore_discards_the_rest_of_its_line)
{
    std::string saved = std::string(::testing::TempDir()) + "/lighthouse_line.sav";
    std::remove(saved.c_str());
    playtest::Options options;
    options.files = {saved, saved};
    playtest::Session s =
        playtest::play(lighthouse(), {"save", "e", "restore. w", "look"}, QUILLON_BIN_DIR, options);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // The w after the restore must not run, so reply 2 never reaches the hut. The following look
    // still finds the starting beach.
    EXPECT_FALSE(contains(playtest::reply_to(s.transcript, 2), "Fisherman's Hut")) << s.transcript;
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 3), "Stony Beach")) << s.transcript;
    std::remove(saved.c_str());
}

TEST(PlayingTheGames, undo_takes_back_a_move_and_its_points)
{
    playtest::Session s =
        playtest::play(lighthouse(), {"w", "ask tom about key", "undo", "ask tom about key", "score"}, QUILLON_BIN_DIR);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // After undo takes back the key, asking again must hand it over once more.
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 3), "He hands you a heavy iron key.")) << s.transcript;
    // The score shows 10: the points from the undone move were taken back with it.
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 4), "10")) << s.transcript;
}

TEST(PlayingTheGames, restart_begins_the_story_again)
{
    playtest::Session s = playtest::play(lighthouse(), {"w", "restart", "yes", "look"}, QUILLON_BIN_DIR);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // Reply 2 answers the "yes" that confirms restart and must show the title again; look then
    // finds the starting beach.
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 2), "THE LAST LAMP")) << s.transcript;
    EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 3), "Stony Beach")) << s.transcript;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The text with its line ends (the game's wrapping) read as blanks.
std::string one_line(std::string text)
{
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Every way a restore can fail has its own answer, in both languages of the
// library; the -r restore at start says why too.
TEST(PlayingTheGames, a_failed_restore_says_why)
{
    std::string dir = ::testing::TempDir();
    std::string missing = dir + "/no_such_save.sav";
    std::remove(missing.c_str());
    std::string saved = dir + "/lighthouse_for_damage.sav";
    playtest::Options saving;
    saving.files = {saved};
    // A save made at the very start is the base that the broken copies below are made from.
    playtest::play(lighthouse(), {"save"}, QUILLON_BIN_DIR, saving);
    std::string bytes = read_file(saved);
    // More than 100 bytes, so overwriting the last 12 stays inside a real save.
    ASSERT_GT(bytes.size(), 100u);
    auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
        return dir + "/" + name;
    };
    // Another game (or another build of this one) has another timestamp: the
    // game file's own, from its header, changed by one character.
    std::string stamp = read_file(lighthouse()).substr(22, 24);
    std::string other_bytes = bytes;
    std::size_t at = other_bytes.find(stamp);
    ASSERT_NE(at, std::string::npos);
    // Flipping the low bit of the stamp's last byte changes only the stamp, so the save looks like
    // one from another game.
    other_bytes[at + stamp.size() - 1] ^= 1;
    std::string other = write("other_game.sav", other_bytes);
    std::string damaged_bytes = bytes;
    // The last 12 bytes are overwritten by the 12 characters "damaged save", which keeps the size
    // unchanged.
    damaged_bytes.replace(damaged_bytes.size() - 12, 12, "damaged save");
    std::string damaged = write("damaged.sav", damaged_bytes);
    std::string text = write("not_a_save.sav", "Just some text, not a saved game.\n");

    struct Case {
        std::string file;
        const char* english;
        const char* russian;
    } cases[] = {
        {missing, "The game could not be restored: the file does not exist or cannot be read.",
         "Не удалось загрузить игру: такого файла нет или его нельзя прочитать."},
        {other, "The game could not be restored: it is a save of another game or another version of this game.",
         nullptr},
        {damaged, "The game could not be restored: the saved game is damaged.", nullptr},
        {text, "The game could not be restored: the file is not a saved game.",
         "Не удалось загрузить игру: это не сохранённая игра."},
    };
    // Matched to cases by index: the -r message words the reasons differently from the in-game
    // reply, as the other-game case shows.
    const char* reasons[] = {"the file does not exist or cannot be read",
                             "it was saved by another game or another version of this game",
                             "the saved game is damaged", "it is not a saved game"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        playtest::Options options;
        options.files = {c.file};
        playtest::Session s = playtest::play(lighthouse(), {"restore", "look"}, QUILLON_BIN_DIR, options);
        // find(...) == 0 requires the reply to begin with the message, not merely contain it.
        EXPECT_EQ(one_line(playtest::reply_to(s.transcript, 0)).find(c.english), 0u) << s.transcript;
        // The following look still finds the starting beach, so a failed restore leaves the game
        // as it was.
        EXPECT_TRUE(contains(playtest::reply_to(s.transcript, 1), "Stony Beach")) << s.transcript;
        // Only the cases with Russian text are replayed in the Russian game, with its restore verb
        // and the same file answer.
        if (c.russian) {
            s = playtest::play(std::string(QUILLON_GAMES_DIR) + "/siyanie.gam", {"загрузить"}, QUILLON_BIN_DIR,
                               options);
            EXPECT_EQ(one_line(playtest::reply_to(s.transcript, 0)).find(c.russian), 0u) << s.transcript;
        }
        // With no file prompts to answer, the only way the file reaches this run is the -r option.
        options.files.clear();
        options.runtime_options = {"-r", c.file};
        s = playtest::play(lighthouse(), {"look"}, QUILLON_BIN_DIR, options);
        EXPECT_TRUE(contains(s.transcript, "Error: unable to restore file \"" + c.file + "\": " + reasons[i]))
            << s.transcript;
    }
}

} // namespace
