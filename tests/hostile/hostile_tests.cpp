// Hostile and unlucky input played through the host channel: a game that
// breaks its own prompt or strands the player in a deleted room, saves that
// lead nowhere. The run-time must report each failure and go on reading
// commands (or end the game with a message), and a stop must always work.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "play_session.h"

namespace {

// Creates a uniquely named folder under the system temporary directory with mkdtemp and removes
// it, with everything the tests or games leave in it, when the object is destroyed.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp fills in the six trailing X's in place, so the pattern has to be a writable
        // buffer of its own; std::string::data gives that since C++17.
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-hostile-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    // remove_all deletes recursively, so save files, logs and links made inside the folder go with
    // it.
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The search resumes one past the start of each match, so overlapping matches are counted: "aaa"
// holds "aa" twice.
std::size_t count_of(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every session of the hostile game goes through here; whatever timeout the caller set is replaced
// by 10000 ms, and the other options pass through unchanged.
playtest::Session play(const std::vector<std::string>& commands, const playtest::Options& options = {})
{
    playtest::Options o = options;
    o.timeout_ms = 10000;
    return playtest::play(HOSTILE_GAME, commands, QUILLON_BIN_DIR, o);
}

// ---- errors raised before a command is read -------------------------------

TEST(ErrorBeforeRead, a_broken_prompt_is_reported_once_per_command_and_the_game_reads_on)
{
    // Replies are numbered by command from 0, so reply 1 answers the first "say" and reply 3 the
    // "say" after "mend".
    playtest::Session s = play({"break", "say", "mend", "say", "quit"});
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_EQ(s.exit_code, 0) << s.transcript;
    // "say" and "mend" are read while the prompt is broken: one report each.
    EXPECT_EQ(count_of(s.transcript, "[TADS-"), 2u) << s.transcript;
    // The first "say", read with the prompt broken, still has to be carried out as well as
    // reported.
    EXPECT_NE(playtest::reply_to(s.transcript, 1).find("[said]"), std::string::npos) << s.transcript;
    EXPECT_NE(playtest::reply_to(s.transcript, 3).find("[said]"), std::string::npos) << s.transcript;
    // After "mend" the prompt works again, so the second "say" must come with no report at all.
    EXPECT_EQ(count_of(playtest::reply_to(s.transcript, 3), "[TADS-"), 0u) << s.transcript;
    EXPECT_NE(s.transcript.find("[bye]"), std::string::npos) << s.transcript;
}

// Every command fails once the player's room is gone, but each is read and
// answered, and the end of input still ends the game.
void expect_each_command_answered(const playtest::Session& s, int first, int count)
{
    // A timeout means the run-time stopped reading input, so nothing else in the transcript can be
    // trusted.
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_EQ(s.exit_code, 0) << s.transcript;
    // The prefix "[TADS-17" matches any error number that starts with those digits, so the exact
    // number is not pinned down, only that each of the count replies starting at index first
    // carries one.
    for (int i = first; i < first + count; ++i)
        EXPECT_NE(playtest::reply_to(s.transcript, i).find("[TADS-17"), std::string::npos)
            << "command " << i << "\n" << s.transcript;
}

TEST(ErrorBeforeRead, a_player_in_a_deleted_room_gets_an_answer_to_every_command)
{
    // "vanish" is command 0, so the two answered commands are 1 and 2.
    playtest::Session s = play({"vanish", "say", "say"});
    expect_each_command_answered(s, 1, 2);
}

TEST(ErrorBeforeRead, a_saved_game_with_the_player_in_a_deleted_room_restores_with_r_and_reads_on)
{
    TempDir dir;
    std::string save = dir.file("lost.sav");
    playtest::Options saving;
    saving.files = {save};
    // saving.files supplies the file name the game asks for when it saves.
    playtest::Session first = play({"strand"}, saving);
    ASSERT_NE(first.transcript.find("[saved]"), std::string::npos) << first.transcript;

    playtest::Options restoring;
    // "-r" with the path restores the save at start-up, so no command precedes the two "say"
    // replies and they are numbers 0 and 1.
    restoring.runtime_options = {"-r" + save};
    playtest::Session s = play({"say", "say"}, restoring);
    expect_each_command_answered(s, 0, 2);
}

TEST(ErrorEndsTheGame, the_half_line_printed_before_it_is_shown_first)
{
    playtest::Options o;
    o.timeout_ms = 10000;
    // A different game, so the call goes to playtest::play directly instead of through play(); no
    // commands are sent because the game ends before reading any.
    playtest::Session s = playtest::play(INITFAIL_GAME, {}, QUILLON_BIN_DIR, o);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_EQ(s.exit_code, 1);
    std::size_t words = s.transcript.find("Last words before the end");
    std::size_t error = s.transcript.find("[TADS-1044");
    ASSERT_NE(words, std::string::npos) << s.transcript;
    ASSERT_NE(error, std::string::npos) << s.transcript;
    // The half line written before the error must come before the error text in the transcript, so
    // pending output is shown before the message that ends the game.
    EXPECT_LT(words, error) << s.transcript;
}

// ---- a game that fills object memory ---------------------------------------

std::string read_all(const std::string& path)
{
    // Binary mode and 256-byte chunks; a file that cannot be opened yields an empty string, which
    // the callers compare against.
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

// Plays `game` in quillon-console (its fixed -m700000, no swap) with the
// lines of `input` (commands and file names) on standard input; the text
// comes back with what the console wrote to its error output.
std::string play_in_console(const TempDir& dir, const std::string& game, const std::vector<std::string>& input,
                            int* exit_code)
{
    // Both files have fixed names inside dir, so every call made with the same folder overwrites
    // the script and output of the one before.
    std::string script = dir.file("input.txt");
    std::string output = dir.file("output.txt");
    std::FILE* f = std::fopen(script.c_str(), "wb");
    for (const std::string& line : input)
        std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
    // The game path is single-quoted for the shell while the script and output paths are not;
    // coreutils timeout kills the console after 60 seconds, and standard error goes into the same
    // output file.
    std::string command = "timeout 60 " + std::string(QUILLON_CONSOLE) + " '" + game + "' <" + script + " >"
                          + output + " 2>&1";
    int status = std::system(command.c_str());
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return read_all(output);
}

TEST(FullMemory, undo_restore_restart_save_and_quit_still_run_once_the_game_has_filled_object_memory)
{
    TempDir dir;
    std::string save = dir.file("before.sav");
    int exit_code = -1;
    // Three rounds of fill, pack and cram: one after a save, one after restoring that save, one
    // after a restart, with a count between the steps and a second save at the end.
    std::string text = play_in_console(dir, FILL_GAME,
                                       {"save", save, "count", "fill", "pack", "cram", "undo", "count",
                                        "restore", save, "count", "fill", "pack", "cram", "restart", "count",
                                        "fill", "pack", "cram", "save", dir.file("full.sav"), "count", "quit"},
                                       &exit_code);
    // The console must still quit normally after all nine refusals.
    EXPECT_EQ(exit_code, 0) << text;
    // Each filling command ends with the run-time's refusal, and only those.
    EXPECT_EQ(count_of(text, "[filling]"), 9u) << text;
    EXPECT_EQ(count_of(text, "[TADS-"), 9u) << text;
    EXPECT_EQ(count_of(text, "[undone]"), 1u) << text;
    EXPECT_EQ(count_of(text, "[restore 0]"), 1u) << text;
    EXPECT_EQ(count_of(text, "[restarting]"), 1u) << text;
    EXPECT_EQ(count_of(text, "[saved]"), 2u) << text;
    // Of the five counts, three must read 0: the first, the one after the restore and the one
    // after the restart.
    EXPECT_EQ(count_of(text, "[count 0]"), 3u) << text;
    EXPECT_EQ(count_of(text, "[bye]"), 1u) << text;
    // The reserve is small: the game still fills most of memory.
    std::size_t filled = text.rfind("[count ");
    ASSERT_NE(filled, std::string::npos) << text;
    EXPECT_GT(std::atoi(text.c_str() + filled + 7), 250) << text;
}

// ---- messages a player can act on ------------------------------------------

TEST(Messages, each_failure_says_what_went_wrong)
{
    TempDir dir;
    // U+2713 has no place in Windows-1251.
    const std::string unusable = dir.file("игра\u2713.sav");
    // The game itself is copied under a name with the same unusable character, so the check on the
    // game path can be played.
    std::filesystem::copy_file(HOSTILE_GAME, dir.file("игра\u2713.gam"));
    // The fast-load flag on a game written without the fast-load table.
    std::string fast = dir.file("fast.gam");
    std::string bytes = read_all(HOSTILE_GAME);
    ASSERT_GT(bytes.size(), 21u);
    // The copy differs from the hostile game only in bit 0x20 of byte 20, which the comment above
    // names as the fast-load flag; the size check keeps the index inside the file.
    bytes[20] = static_cast<char>(bytes[20] | 0x20);
    std::FILE* f = std::fopen(fast.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // expected must appear in the console's output and not_expected must not, and the console must
    // end with exit_code.
    struct Case {
        const char* name;
        std::string game;
        std::vector<std::string> input;
        std::string expected;
        std::string not_expected;
        int exit_code;
    } cases[] = {
        {"an object deleted twice", HOSTILE_GAME, {"purge"}, "[TADS-1050: Этот объект уже удалён]",
         "[deleted twice]", 0},
        {"a fast-load flag without its table", fast, {},
         "[TADS-615: Файл игры отмечен для быстрой загрузки, но в нём нет таблицы быстрой загрузки (FST)]", "Start.",
         1},
        {"a game path outside cp1251", dir.file("игра\u2713.gam"), {},
         "Имя файла «" + dir.file("игра\u2713.gam")
             + "» содержит символы, которых нет в кодировке Windows-1251: игра не может его использовать.",
         "[TADS-", 1},
        {"a save path outside cp1251", HOSTILE_GAME, {"save", unusable},
         "Имя файла «" + unusable
             + "» содержит символы, которых нет в кодировке Windows-1251: игра не может его использовать.",
         "[saved]", 0},
        {"a restore path outside cp1251", HOSTILE_GAME, {"restore", unusable},
         "Имя файла «" + unusable
             + "» содержит символы, которых нет в кодировке Windows-1251: игра не может его использовать.",
         "[restore", 0},
    };
    // Every case shares dir, so each run overwrites the script and output files of the one before.
    for (const Case& c : cases) {
        int exit_code = -1;
        std::string text = play_in_console(dir, c.game, c.input, &exit_code);
        EXPECT_EQ(exit_code, c.exit_code) << c.name << "\n" << text;
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find(c.not_expected), std::string::npos) << c.name << "\n" << text;
    }
    // The refused save must not have created a file under the unusable name.
    EXPECT_FALSE(std::filesystem::exists(unusable));
}

// ---- scripts that never end --------------------------------------------------

TEST(Scripts, a_device_as_a_script_or_command_file_is_refused_and_play_goes_on)
{
    playtest::Options o;
    o.timeout_ms = 10000;
    // The same device is given twice: as a script on the command line with -i and as a command
    // file with the "@" command.
    o.runtime_options = {"-i/dev/zero"};
    // "say" and "quit" come after the refused "@", so the replies prove that reading went on after
    // both refusals.
    playtest::Session s = playtest::play(HOSTILE_GAME, {"@/dev/zero", "say", "quit"}, QUILLON_BIN_DIR, o);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_NE(s.transcript.find("[said]"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[bye]"), std::string::npos) << s.transcript;
}

TEST(Scripts, a_line_past_the_limit_ends_the_script)
{
    TempDir dir;
    std::string script = dir.file("long.txt");
    std::FILE* f = std::fopen(script.c_str(), "wb");
    // The script holds ">break", then a line of ">" and 100000 x's, then ">say".
    std::fputs(">break\n>", f);
    for (int i = 0; i < 100000; ++i)
        std::fputc('x', f);
    std::fputs("\n>say\n", f);
    std::fclose(f);
    playtest::Options o;
    o.timeout_ms = 10000;
    playtest::Session s = playtest::play(HOSTILE_GAME, {"@" + script, "mend", "quit"}, QUILLON_BIN_DIR, o);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    // The first line of the script still runs, while "[said]" must be absent because the over-long
    // line ends the script before ">say"; "mend" and "quit" then come from standard input as
    // usual.
    EXPECT_NE(s.transcript.find("[broken]"), std::string::npos) << s.transcript;
    EXPECT_EQ(s.transcript.find("[said]"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[bye]"), std::string::npos) << s.transcript;
}

// ---- files a game names itself ---------------------------------------------


// The game sits in game/ of a fresh folder, which is also the current folder
// (the game's own save and logging names are taken from there). Beside game/
// lies a file the game must not reach.
class GameFolder {
public:
    // previous_ is initialised after dir_ and game_, but its value is only the current folder,
    // which the constructor body has not changed yet; the layout built here is
    // <tmp>/game/hostile.gam and <tmp>/secret.txt, with game/link pointing to ../secret.txt by a
    // relative path and game/dangling pointing by an absolute path to <tmp>/created.txt, which
    // does not exist.
    GameFolder() : previous_(std::filesystem::current_path())
    {
        game_ = dir_.file("game");
        std::filesystem::create_directory(game_);
        std::filesystem::copy_file(HOSTILE_GAME, game_ + "/hostile.gam");
        std::FILE* f = std::fopen(dir_.file("secret.txt").c_str(), "wb");
        std::fputs("secret\n", f);
        std::fclose(f);
        std::filesystem::create_symlink("../secret.txt", game_ + "/link");
        std::filesystem::create_symlink(dir_.file("created.txt"), game_ + "/dangling");
        std::filesystem::current_path(game_);
    }
    // The destructor body runs before dir_ is destroyed, so the process leaves the folder before
    // remove_all deletes it.
    ~GameFolder() { std::filesystem::current_path(previous_); }
    std::string game() const { return game_ + "/hostile.gam"; }
    std::string outside(const std::string& name) const { return dir_.file(name); }

private:
    TempDir dir_;
    std::string game_;
    std::filesystem::path previous_;
};

TEST(GameFiles, links_and_dot_dot_names_do_not_lead_out_of_the_game_folder_at_the_default_levels)
{
    GameFolder folder;
    playtest::Options o;
    o.timeout_ms = 10000;
    // Each of the three game commands must print its refusal; the checks after them read the files
    // beside game/ directly, so a refusal printed while a file was still reached would fail.
    playtest::Session s = playtest::play(folder.game(), {"peek", "plant", "escape"}, QUILLON_BIN_DIR, o);
    ASSERT_FALSE(s.timed_out) << s.transcript;
    EXPECT_NE(s.transcript.find("[peek refused]"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[plant refused]"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[escape refused]"), std::string::npos) << s.transcript;
    // The secret file must be unchanged and none of the three names outside game/ may have been
    // created.
    EXPECT_EQ(read_all(folder.outside("secret.txt")), "secret\n");
    EXPECT_FALSE(std::filesystem::exists(folder.outside("created.txt")));
    EXPECT_FALSE(std::filesystem::exists(folder.outside("outside.sav")));
    EXPECT_FALSE(std::filesystem::exists(folder.outside("outside.log")));
}

TEST(GameFiles, the_file_the_player_chooses_and_write_level_0_stay_open)
{
    GameFolder folder;
    playtest::Options o;
    o.timeout_ms = 10000;
    // The file the player names at the save prompt lies outside game/ and must still be written.
    o.files = {folder.outside("chosen.sav")};
    playtest::Session s = playtest::play(folder.game(), {"save"}, QUILLON_BIN_DIR, o);
    EXPECT_NE(s.transcript.find("[saved]"), std::string::npos) << s.transcript;
    EXPECT_TRUE(std::filesystem::exists(folder.outside("chosen.sav")));

    // o still carries files, so the second run is the same setup with -s00 added, under which
    // reading through the link and writing outside the folder succeed.
    o.runtime_options = {"-s00"};
    s = playtest::play(folder.game(), {"peek", "escape"}, QUILLON_BIN_DIR, o);
    EXPECT_NE(s.transcript.find("[peek: secret"), std::string::npos) << s.transcript;
    EXPECT_NE(s.transcript.find("[escaped]"), std::string::npos) << s.transcript;
    EXPECT_TRUE(std::filesystem::exists(folder.outside("outside.sav")));
    EXPECT_TRUE(std::filesystem::exists(folder.outside("outside.log")));
}

} // namespace
