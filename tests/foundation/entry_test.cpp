// The runtime entry: options, usage, the game-file choice, the transcript
// option and the catalogue search; and quillon-console from the outside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <sys/wait.h>

#include "cp1251.h"
#include "entry.h"
#include "errors.h"
#include "host_channel.h"
#include "console.h"
#include "formatter.h"
#include "tads_encodings.h"
#include "test_support.h"

namespace {

using Args = std::vector<std::string>;

// Keeps the argument strings alive and offers a C-style argv over them. The pointers are taken
// only after `strings` is filled and the vector is never resized afterwards, so they stay valid.
// The list ends with a null pointer, as a real argv does.
struct Argv {
    Args strings;
    std::vector<char*> pointers;
    explicit Argv(Args args) : strings(std::move(args))
    {
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
};

// Runs the option reader; returns the error it signalled (0 for none). The
// settings point into `argv`, which must outlive them.
int read_options(Argv& argv, RuntimeOptions* options, int* next = nullptr)
{
    ErrorContext ec;
    int error = 0;
    // err_try runs the first lambda. A signalled error goes to the second lambda, which keeps its
    // number; if nothing is signalled, `error` stays 0.
    err_try(
        &ec, [&] {
            int n = read_runtime_options(&ec, options, argv.argc(), argv.argv(), nullptr);
            if (next)
                *next = n;
        },
        [&](ErrorFrame& frame) { error = frame.number; });
    return error;
}

struct EntryTest : ::testing::Test {
    // The channel is shared global state. Resetting it before and after each test keeps one run's
    // pending text out of the next test's shown().
    void SetUp() override { host_reset_channel(); }
    void TearDown() override
    {
        // Closes any transcript a run opened (the transcript test opens one) before the channel is
        // reset.
        transcript_close();
        host_reset_channel();
    }
    // The game text the run left for the front end, as UTF-8.
    static std::string shown() { return cp1251_to_utf8(host_output_text(host_channel.pending_output)); }
    // Runs the whole entry point on the given argument list and returns its exit status. The
    // game's text stays in the channel for shown().
    static int run(Args args)
    {
        Argv argv(std::move(args));
        return runtime_entry(argv.argc(), argv.argv(), nullptr, "");
    }
    // Takes a text straight from the built catalogue, so the expectations follow the catalogue's
    // wording instead of copying it. The text is cp1251 and is converted to UTF-8 for comparison.
    static std::string catalogue_text(int number)
    {
        ErrorContext ec;
        err_load_catalogue(&ec, std::fopen(QUILLON_CATALOGUE, "rb"));
        char text[ERR_MESSAGE_SIZE];
        err_message(&ec, text, sizeof text, number);
        err_close_catalogue(&ec);
        return cp1251_to_utf8(text);
    }
};

} // namespace

TEST(EntryOptions, toggles_numbers_and_names_are_read_into_the_settings)
{
    // The cases show several rules. Option names ignore letter case ('-doUBLE-'). A later toggle
    // overrides an earlier one ('-double+' after '-doUBLE-'). A value may sit in the same argument
    // ('-ms100') or the next one ('-mh 4096'). Two digits after '-s' set the read and the write
    // level apart ('24' gives read 2, write 4), while one digit sets both. The undo size keeps
    // only its low 16 bits: 70000 & 0xFFFF = 4464.
    struct Case {
        Args args;
        std::function<void(const RuntimeOptions&)> check;
    } cases[] = {
        {{"-double-"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.double_space, 0); }},
        {{"-double"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.double_space, 0); }},
        {{"-doUBLE-", "-double+"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.double_space, 1); }},
        {{"-dx"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.double_space, 1); }},
        {{"-plain", "-pLAIN"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.pause_at_exit, 0); }},
        {{"-p"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.pause_at_exit, 1); }},
        {{"-p+", "-p-"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.pause_at_exit, 0); }},
        {{"-m700000"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.cache_limit, 700000); }},
        {{"-mh", "4096", "-ms100"}, [](const RuntimeOptions& o) {
             EXPECT_EQ(o.heap_size, 4096);
             EXPECT_EQ(o.stack_size, 100);
         }},
        {{"-t-", "-tfswap.tmp"}, [](const RuntimeOptions& o) {
             EXPECT_EQ(o.swap_enabled, 0);
             EXPECT_STREQ(o.swap_name, "swap.tmp");
         }},
        {{"-ts", "1000", "-tp"}, [](const RuntimeOptions& o) {
             EXPECT_EQ(o.swap_limit, 1000);
             EXPECT_EQ(o.preload, 1);
             EXPECT_EQ(o.swap_enabled, 1);
         }},
        {{"-s3"}, [](const RuntimeOptions& o) {
             EXPECT_EQ(o.read_level, 3);
             EXPECT_EQ(o.write_level, 3);
         }},
        {{"-s", "24"}, [](const RuntimeOptions& o) {
             EXPECT_EQ(o.read_level, 2);
             EXPECT_EQ(o.write_level, 4);
         }},
        {{"-u70000"}, [](const RuntimeOptions& o) { EXPECT_EQ(o.undo_size, 70000 & 0xFFFF); }},
        {{"-ctab", "map.tcp"}, [](const RuntimeOptions& o) { EXPECT_STREQ(o.charmap_file, "map.tcp"); }},
        {{"-ctab-"}, [](const RuntimeOptions& o) { EXPECT_TRUE(o.charmap_off); }},
        {{"-i", "/nonexistent/cmds.txt", "-o/nonexistent/cmd.log", "-rsave.sav"}, [](const RuntimeOptions& o) {
             EXPECT_STREQ(o.input_file, "/nonexistent/cmds.txt");
             EXPECT_STREQ(o.command_log, "/nonexistent/cmd.log");
             EXPECT_STREQ(o.restore_file, "save.sav");
         }},
    };
    // Each case gets fresh settings and a program name in front, because argv[0] is skipped by the
    // reader.
    for (Case& c : cases) {
        RuntimeOptions options;
        Args args = {"Quillon"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args[0]);
        // A rejected option writes the usage into the channel, so each case starts from a clean
        // one.
        host_reset_channel();
        Argv argv(args);
        EXPECT_EQ(read_options(argv, &options), 0);
        c.check(options);
    }
    host_reset_channel();
}

TEST(EntryOptions, bad_options_show_the_usage)
{
    // Each argument list is malformed in its own way. There are unknown letters, bad '+'/'-' or
    // trailing characters ('-px', '-t?', '-s2x'), a value missing at the end of the list ('-mh',
    // '-i', '-ctab'), and a level digit the reader refuses ('-s5', while '-s24' above is
    // accepted).
    Args bad[] = {{"-x"}, {"-px"}, {"-mh"}, {"-ctabx"}, {"-c"}, {"-t?"}, {"-s5"}, {"-s?"}, {"-s2x"},
                  {"-i"}, {"-ctab"}};
    for (Args& args : bad) {
        RuntimeOptions options;
        args.insert(args.begin(), "Quillon");
        host_reset_channel();
        Argv argv(args);
        EXPECT_EQ(read_options(argv, &options), ERR_USAGE) << args[1];
    }
    host_reset_channel();
}

TEST(EntryOptions, options_end_at_the_first_argument_without_a_dash)
{
    RuntimeOptions options;
    int next = 0;
    Argv argv({"Quillon", "-p", "story.gam", "-x"});
    // Reading stops at 'story.gam' and returns its index, 2. The '-x' after it would be a usage
    // error as an option, but it is never read as one.
    EXPECT_EQ(read_options(argv, &options, &next), 0);
    EXPECT_EQ(next, 2);
}

TEST_F(EntryTest, usage_lines_come_from_the_catalogue_and_the_run_ends_with_status_1)
{
    // With no game named, the entry shows the usage and exits with 1. The usage must start with
    // text 3100 and contain each listed text as a whole line. It must leave out text 3099 and must
    // not be shown as a bracketed [TADS-n] error.
    EXPECT_EQ(run({QUILLON_BIN_DIR "/quillon-console"}), 1);
    std::string text = shown();
    EXPECT_EQ(text.find(catalogue_text(3100) + "\n"), 0u);
    for (int n : {3101, 3117, 3310, 3311, 3118, 3119})
        EXPECT_NE(text.find(catalogue_text(n) + "\n"), std::string::npos) << n;
    EXPECT_EQ(text.find(catalogue_text(3099)), std::string::npos);
    EXPECT_EQ(text.find("[TADS-"), std::string::npos);

    host_reset_channel();
    // A bad security level shows its own usage, which starts with text 3150.
    EXPECT_EQ(run({QUILLON_BIN_DIR "/quillon-console", "-s?"}), 1);
    EXPECT_EQ(shown().find(catalogue_text(3150) + "\n"), 0u);

    host_reset_channel();
    // Naming two games is also a usage error, and it shows the general usage.
    EXPECT_EQ(run({QUILLON_BIN_DIR "/quillon-console", "a.gam", "b.gam"}), 1);
    EXPECT_EQ(shown().find(catalogue_text(3100)), 0u);
}

TEST_F(EntryTest, a_game_file_that_cannot_be_opened_reports_606)
{
    TempDir dir;
    EXPECT_EQ(run({QUILLON_BIN_DIR "/quillon-console", dir.file("missing.gam")}), 1);
    // The whole shown text is the one bracketed error line, with a blank line before it.
    EXPECT_EQ(shown(), "\n[TADS-606: " + catalogue_text(606) + "]\n");
}

TEST_F(EntryTest, a_name_without_an_extension_is_tried_with_gam)
{
    TempDir dir;
    // Longer than a game file's header, so the loader gets as far as the signature.
    write_file(dir.file("story.gam"), "this is not a game file, only some text");
    // 'other.txt.gam' exists. The open error expected for 'other.txt' therefore shows that a name
    // that already has an extension is not tried with '.gam' added.
    write_file(dir.file("other.txt.gam"), "this is not a game file, only some text");
    // The run-time's names are cp1251; the file on disk is named in UTF-8.
    write_file(dir.file("сказка"), "this is not a game file, only some text");
    // The '/../' case reaches the folder again through its parent, so the dots in '..' do not
    // count as an extension. The cp1251 name finds a file stored under its UTF-8 name, so the
    // entry converts names before opening them.
    struct Case {
        std::string name;
        int error;
    } cases[] = {
        {dir.file("story"), ERR_GAME_SIGNATURE},       // story.gam found
        {dir.file("story.gam"), ERR_GAME_SIGNATURE},
        {dir.file("other.txt"), ERR_GAME_OPEN},        // has an extension: used as it is
        {dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/story", ERR_GAME_SIGNATURE},
        {dir.file(utf8_to_cp1251("сказка")), ERR_GAME_SIGNATURE},  // exists as it is: no ".gam"
    };
    for (const Case& c : cases) {
        host_reset_channel();
        EXPECT_EQ(run({QUILLON_BIN_DIR "/quillon-console", c.name}), 1);
        // Only the error number is checked. The signature error shows that the file was opened;
        // the open error shows that none was.
        EXPECT_NE(shown().find("[TADS-" + std::to_string(c.error) + ":"), std::string::npos) << c.name;
    }
}

TEST_F(EntryTest, the_transcript_option_opens_its_file_in_logs_without_changing_folder)
{
    TempDir dir;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    // The transcript goes into 'logs' under the current folder, so the run starts from the
    // temporary folder, where 'logs' is created beforehand.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::filesystem::create_directory("logs");
    // The exit status is not checked. Only the folder during the run and the transcript's content
    // matter here.
    run({QUILLON_BIN_DIR "/quillon-console", "-l Story14_05_09.txt", "missing.gam"});
    char during[4096];
    // The folder is read before changing back, to show that the run itself did not leave the
    // folder it started in.
    ASSERT_NE(getcwd(during, sizeof during), nullptr);
    // The transcript is closed before it is read, so everything written to it has reached the
    // file.
    transcript_close();
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(std::string(during), dir.path());
    // The name begins with the blank that followed the option letter.
    std::string transcript = read_file(dir.file("logs/ Story14_05_09.txt"));
    EXPECT_NE(transcript.find("[TADS-606: "), std::string::npos);
}

TEST_F(EntryTest, the_catalogue_is_found_here_then_beside_the_program_then_through_the_TADS_list)
{
    TempDir here;
    TempDir beside;
    TempDir list_parent;
    // The TADS list comes from the environment, in the system's UTF-8.
    std::string listed = list_parent.file("каталог");
    std::filesystem::create_directory(listed);
    write_file(beside.file("tadserr.msg"), catalogue_bytes({{606, "beside the program"}}));
    write_file(listed + "/tadserr.msg", catalogue_bytes({{606, "from the list"}}));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(here.path().c_str()), 0);
    // The list is separated by ';'. An empty entry and a folder that does not exist come before
    // the real one, so the search must pass over entries that hold no catalogue.
    setenv("TADS", (";/nonexistent;" + listed).c_str(), 1);

    // argv[0] lies in `beside`, and the current folder has no catalogue yet, so the copy beside
    // the program is used.
    run({beside.file("program"), "missing.gam"});
    std::string from_beside = shown();
    host_reset_channel();
    // A bare program name gives no folder to look beside, which leaves the TADS list.
    run({"Quillon", "missing.gam"});
    std::string from_list = shown();
    // Once a catalogue sits in the current folder, it wins over the one beside the program.
    write_file(here.file("tadserr.msg"), catalogue_bytes({{606, "from here"}}));
    host_reset_channel();
    run({beside.file("program"), "missing.gam"});
    std::string from_here = shown();

    // The environment and the folder are put back before any check, so a failed expectation cannot
    // leave them changed for later tests.
    unsetenv("TADS");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(from_beside.find("beside the program"), std::string::npos) << from_beside;
    EXPECT_NE(from_list.find("from the list"), std::string::npos) << from_list;
    EXPECT_NE(from_here.find("from here"), std::string::npos) << from_here;
}

TEST(Catalogue, the_built_catalogue_has_a_text_for_every_number_the_run_time_uses)
{
    ErrorContext ec;
    ASSERT_TRUE(err_load_catalogue(&ec, std::fopen(QUILLON_CATALOGUE, "rb")));
    std::vector<int> numbers = {200, 201, 202, 450, 451, 505, 606, 607, 608, 609, 610, 611, 612,
                                613, 614, 615, 617, 618, 700, 1500, 1507, 2013, 2020};
    // Numbers 1..18 without 4 are added here. The next loops add 990 and 1001..1051, then the
    // usage ranges 3099..3119, 3150..3157 and 3310..3312.
    for (int n = 1; n <= 18; ++n)
        if (n != 4)
            numbers.push_back(n);
    for (int n = 990; n <= 1051; ++n)
        if (n == 990 || n > 1000)
            numbers.push_back(n);
    for (int n = 3099; n <= 3119; ++n)
        numbers.push_back(n);
    for (int n = 3150; n <= 3157; ++n)
        numbers.push_back(n);
    for (int n = 3310; n <= 3312; ++n)
        numbers.push_back(n);
    for (int n : numbers) {
        char text[ERR_MESSAGE_SIZE];
        err_message(&ec, text, sizeof text, n);
        // A number missing from the catalogue would come back as 'error not found'.
        EXPECT_STRNE(text, "error not found") << n;
    }
    err_close_catalogue(&ec);
}

namespace {

struct ConsoleRun {
    int status;
    std::string out;
};

// `wrapper` goes before the console's path (a time limit for runs that could hang).
ConsoleRun run_console(const std::string& arguments, const std::string& input = "", const std::string& wrapper = "")
{
    TempDir dir;
    write_file(dir.file("in.txt"), input);
    // The input comes from a file through shell redirection. '2>&1' merges standard error into the
    // pipe, so error lines are captured in `out` as well.
    std::string command =
        wrapper + std::string(QUILLON_CONSOLE) + " " + arguments + " <" + dir.file("in.txt") + " 2>&1";
    ConsoleRun result{-1, ""};
    std::FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    // A run that did not exit normally, for example one killed by a signal, gets -1, which no
    // expected exit code matches.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace

TEST(Console, reports_usage_missing_games_and_the_security_usage_from_the_catalogue)
{
    ConsoleRun usage = run_console("");
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out.rfind("Использование: quillon-console", 0), 0u) << usage.out;

    ConsoleRun missing = run_console("/nonexistent/story.gam");
    EXPECT_EQ(missing.status, 1);
    // Here the error is exactly one bracketed line. The in-process run shows the same line with a
    // blank line before it.
    EXPECT_EQ(missing.out, "[TADS-606: Не удалось открыть файл игры]\n");

    ConsoleRun security = run_console("-s5");
    EXPECT_EQ(security.status, 1);
    EXPECT_EQ(security.out.rfind("Уровни доступа игры к файлам", 0), 0u) << security.out;

    // '-p-' after the game name is not read as an option, so the output is the same as with the
    // game alone.
    ConsoleRun options_after_game = run_console("/nonexistent/story.gam -p-");
    EXPECT_EQ(options_after_game.out, missing.out);
}

TEST(Console, input_that_ends_at_a_file_question_ends_the_game)
{
    // The input runs out where the game asks for a file name: the game gets
    // no name, and its next line wait ends it instead of waiting for ever.
    std::string game = std::string(QUILLON_BIN_DIR) + "/games/lighthouse.gam";
    // 'timeout 60' puts a bound on the run. If the game did not end, it would be killed and the
    // status check would fail.
    ConsoleRun run = run_console(game, "save\n", "timeout 60 ");
    EXPECT_EQ(run.status, 0) << run.out;
}
