// Preinit run while compiling: what the game file holds afterwards, what
// stops preinit with an error, and games that must play exactly as they do
// when the run-time calls preinit itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "compile.h"
#include "play_session.h"
#include "preinit.h"

namespace {

// Prepended to every source compiled here, by compile() and drive() alike, so that each test's
// source only has to declare what it is about.
const char* const kPrelude =
    "Me: object ;\n"
    "takeVerb: object ;\n"
    "strObj: object ;\n"
    "numObj: object ;\n"
    "againVerb: object ;\n"
    "pardon: function { }\n"
    "init: function { }\n";

// What compile() returns: whether compiling succeeded, its formatted diagnostics, the image, the
// number given to each symbol by name, and the symbol listing that run_preinit() hands on to
// preinit.
struct Compiled {
    bool ok = false;
    std::string messages;
    GameImage image;
    std::unordered_map<std::string, std::uint16_t> numbers;
    std::string symbol_listing;

    // Uses at(), so a name the compiler never numbered throws std::out_of_range instead of quietly
    // inserting and returning zero.
    std::uint16_t operator[](const std::string& name) const { return numbers.at(name); }
};

Compiled compile(const std::string& source)
{
    compiler::MemoryFiles files;
    files.add("main.t", std::string(kPrelude) + source);
    compiler::CompileOptions options;
    // A fixed timestamp keeps the image from depending on when the test runs.
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    compiler::Diagnostics diagnostics;
    Compiled c;
    // compile_program fills the image, the name-to-number table and the symbol listing through the
    // three out-arguments.
    c.ok = compiler::compile_program("main.t", options, files, diagnostics, c.image, &c.numbers,
                                     &c.symbol_listing);
    // Kept even when compiling succeeded, so a failing ASSERT can print it.
    c.messages = diagnostics.format_all(true);
    return c;
}

// Runs preinit on a copy of the compiled image; `messages` holds what it said.
struct Ran {
    bool ok = false;
    std::string messages;
    GameImage image;
};

// The default jump limit is large enough for any preinit here that ends; the stop cases pass a
// much smaller one so the endless loop is cut off quickly.
Ran run_preinit(const Compiled& c, std::uint64_t jump_limit = 2'000'000'000)
{
    compiler::PreinitOptions options;
    options.symbol_listing = &c.symbol_listing;
    options.catalogue_dir = QUILLON_BIN_DIR;
    options.jump_limit = jump_limit;
    compiler::Diagnostics diagnostics;
    Ran r;
    // Preinit works on a copy, so c.image stays as compiled and the tests can compare the two
    // images.
    r.image = c.image;
    r.ok = compiler::run_preinit(r.image, options, diagnostics);
    r.messages = diagnostics.format_all(true);
    return r;
}

// Linear search of the image's records by object number.
const GameRecord& record_of(const GameImage& image, std::uint16_t number)
{
    auto it = std::find_if(image.records.begin(), image.records.end(),
                           [&](const GameRecord& r) { return r.number == number; });
    EXPECT_NE(it, image.records.end()) << "no record " << number;
    return *it;
}

// Decodes the record's raw bytes into its properties, superclasses and other parts.
GameObjectData object_of(const GameImage& image, std::uint16_t number)
{
    const GameRecord& r = record_of(image, number);
    return decode_object(r.data.data(), r.data.size());
}

// First property with that number, or nullptr when the object has none.
const GameProperty* property_of(const GameObjectData& object, std::uint16_t property)
{
    for (const GameProperty& p : object.properties)
        if (p.number == property)
            return &p;
    return nullptr;
}

// Four bytes, least significant first, with negatives in two's complement: 42 gives {42, 0, 0, 0}
// and -1 gives four 0xFF bytes.
std::vector<std::uint8_t> number_value(std::int32_t n)
{
    auto u = static_cast<std::uint32_t>(n);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

// A two-byte length that counts itself, then the text: "short" gives {7, 0, 's', 'h', 'o', 'r',
// 't'}. Only the low length byte is filled, so this matches the stored form for texts of up to 253
// characters.
std::vector<std::uint8_t> string_value(const std::string& text)
{
    std::vector<std::uint8_t> v = {static_cast<std::uint8_t>(text.size() + 2), 0};
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Compares only the first word; a word's second word is not looked at.
bool has_word(const GameImage& image, std::uint16_t part, std::uint16_t object, const std::string& word)
{
    return std::any_of(image.vocabulary.begin(), image.vocabulary.end(), [&](const GameWord& w) {
        return w.part == part && w.object == object && w.word1 == word;
    });
}

TEST(PreinitWhileCompiling, the_game_file_holds_the_state_preinit_leaves)
{
    // The label is replaced twice, first by a longer text and then by a shorter one; items grows
    // from [1 2] by one element; one gem is made and kept, another is made, given a word and
    // deleted; the 300 printed lines exercise output that is never shown.
    Compiled c = compile(
        "box: object noun = 'box' adjective = 'wooden'\n"
        "  count = 1 label = 'as written' items = [1 2] captured = nil ;\n"
        "class gem: object noun = 'gem' ;\n"
        "hero: object ;\n"
        "keeper: object made = nil ;\n"
        "preinit: function {\n"
        "  local i, s, gone;\n"
        "  box.count := 42;\n"
        "  box.label := 'a label much longer than the one it replaces';\n"
        "  box.label := 'short';\n"
        "  box.items += 3;\n"
        "  keeper.made := new gem;\n"
        "  keeper.made.weight := 7;\n"
        "  addword(keeper.made, &adjective, 'shiny');\n"
        "  gone := new gem; addword(gone, &noun, 'gone'); delete gone;\n"
        "  addword(box, &noun, 'crate');\n"
        "  delword(box, &adjective, 'wooden');\n"
        "  parserSetMe(hero);\n"
        "  s := outcapture(true); \"caught\"; box.captured := outcapture(s);\n"
        "  for (i := 1; i <= 300; i++) \"Nobody reads this line, which goes nowhere at all.\\n\";\n"
        "}\n");
    ASSERT_TRUE(c.ok) << c.messages;
    Ran r = run_preinit(c);
    ASSERT_TRUE(r.ok) << r.messages;
    // Nothing in the output, not even the 300 printed lines, turns into a diagnostic.
    EXPECT_EQ(r.messages, "");
    // Once preinit has run, the image no longer names a preinit for the run-time to call.
    EXPECT_FALSE(r.image.preinit.has_value());

    GameObjectData box = object_of(r.image, c["box"]);
    EXPECT_EQ(property_of(box, c["count"])->value, number_value(42));
    // Replaced in place by a shorter value: stored at its own length.
    EXPECT_EQ(property_of(box, c["label"])->value, string_value("short"));
    EXPECT_EQ(property_of(box, c["captured"])->value, string_value("caught"));
    const GameProperty* items = property_of(box, c["items"]);
    EXPECT_EQ(items->type, TYPE_LIST);
    // [1 2] += 3 gives [1 2 3]: the two-byte list length plus five bytes for each of the three
    // numbers, 2 + 15 = 17.
    EXPECT_EQ(items->value.size(), 2u + 3 * 5);
    // Changed values stand where the source put them, as initial values.
    GameObjectData compiled_box = object_of(c.image, c["box"]);
    // Same count of properties in the same order as compiled: no property is added, dropped or
    // moved.
    ASSERT_EQ(box.properties.size(), compiled_box.properties.size());
    for (std::size_t i = 0; i < box.properties.size(); ++i) {
        EXPECT_EQ(box.properties[i].number, compiled_box.properties[i].number);
        // Every property, changed or not, carries only the initial-value flag.
        EXPECT_EQ(box.properties[i].flags, PROP_FLAG_INITIAL);
    }

    // The object made with new is an object of the game now.
    GameObjectData keeper = object_of(r.image, c["keeper"]);
    const GameProperty* made = property_of(keeper, c["made"]);
    ASSERT_EQ(made->type, TYPE_OBJECT);
    // The object number is the first two bytes of the value, least significant first.
    std::uint16_t gem = static_cast<std::uint16_t>(made->value[0] | made->value[1] << 8);
    GameObjectData made_object = object_of(r.image, gem);
    EXPECT_EQ(made_object.superclasses, std::vector<std::uint16_t>{c["gem"]});
    EXPECT_EQ(property_of(made_object, c["weight"])->value, number_value(7));
    auto inh = std::find_if(r.image.inheritance.begin(), r.image.inheritance.end(),
                            [&](const GameInheritance& g) { return g.object == gem; });
    ASSERT_NE(inh, r.image.inheritance.end());
    // Apart from the vocabulary flag, the new object's inheritance entry has no flags set.
    EXPECT_EQ(inh->flags & ~INHFLAG_HAS_VOCABULARY, 0);
    EXPECT_EQ(inh->superclasses, std::vector<std::uint16_t>{c["gem"]});

    // Made and deleted again: no trace.
    EXPECT_EQ(r.image.records.size(), c.image.records.size() + 1);
    EXPECT_EQ(r.image.inheritance.size(), c.image.inheritance.size() + 1);
    EXPECT_TRUE(std::none_of(r.image.vocabulary.begin(), r.image.vocabulary.end(),
                             [](const GameWord& w) { return w.word1 == "gone"; }));

    EXPECT_TRUE(has_word(r.image, PROP_NOUN, c["box"], "crate"));
    EXPECT_TRUE(has_word(r.image, PROP_NOUN, c["box"], "box"));
    EXPECT_FALSE(has_word(r.image, PROP_ADJECTIVE, c["box"], "wooden"));
    EXPECT_TRUE(has_word(r.image, PROP_ADJECTIVE, gem, "shiny"));
    EXPECT_TRUE(has_word(r.image, PROP_NOUN, gem, "gem"));
    // Only the class and inherited bits may be set on any word in the stored vocabulary.
    for (const GameWord& w : r.image.vocabulary)
        EXPECT_EQ(w.flags & ~(VOCFLAG_CLASS | VOCFLAG_INHERITED), 0) << w.word1;

    // parserSetMe(hero) ends up as the player actor in the required-objects table.
    EXPECT_EQ((*r.image.required)[REQ_PLAYER_ACTOR], c["hero"]);

    // The image as preinit left it must survive a write and a read unchanged.
    std::vector<std::uint8_t> bytes = write_game_image(r.image);
    EXPECT_EQ(read_game_image(bytes.data(), bytes.size()), r.image);
}

TEST(PreinitWhileCompiling, a_preinit_that_changes_nothing_leaves_objects_and_words_as_compiled)
{
    Compiled c = compile(
        "class thing: object noun = 'thing' ;\n"
        "box: thing noun = 'box' adjective = 'small' 'wooden' location = Me ;\n"
        "preinit: function { local l := box.location; }\n");
    ASSERT_TRUE(c.ok) << c.messages;
    Ran r = run_preinit(c);
    ASSERT_TRUE(r.ok) << r.messages;
    // A preinit that only reads leaves records and inheritance byte for byte as compiled.
    EXPECT_EQ(r.image.records, c.image.records);
    EXPECT_EQ(r.image.inheritance, c.image.inheritance);
    // Words are sorted on every field before comparing, because running preinit may change their
    // order but nothing else about them.
    auto sorted = [](std::vector<GameWord> words) {
        std::sort(words.begin(), words.end(), [](const GameWord& a, const GameWord& b) {
            return std::tie(a.object, a.part, a.word1, a.word2, a.flags) <
                   std::tie(b.object, b.part, b.word1, b.word2, b.flags);
        });
        return words;
    };
    EXPECT_EQ(sorted(r.image.vocabulary), sorted(c.image.vocabulary));
    // Apart from the preinit reference and the order of words, the image must equal the compiled
    // one.
    GameImage without = c.image;
    without.preinit.reset();
    without.vocabulary = r.image.vocabulary;
    EXPECT_EQ(r.image, without);
}

// One stop case; expected is searched for as a substring of the messages, not matched whole.
struct StopCase {
    const char* body;       // preinit's statements
    const char* expected;   // part of the one error message
};

// Each stops preinit with one error naming the cause; the image stays as
// compiled, and nothing is written where preinit pointed.
TEST(PreinitWhileCompiling, what_cannot_happen_while_compiling_is_an_error_naming_it)
{
    // Each body trips one stop: a call that waits for the player, one that touches files, one that
    // ends or resets the game, a run-time error, recursion without end, a loop without end, or a
    // daemon, fuse, notifier or output filter still set when preinit returns.
    const StopCase cases[] = {
        {"input();", "it calls input(), which reads a line from the player"},
        {"inputkey();", "calls inputkey()"},
        {"inputevent();", "calls inputevent()"},
        {"yorn();", "calls yorn()"},
        {"askfile('Which file?');", "calls askfile()"},
        {"inputdialog(1, 'Sure?', ['Yes'], 1, 1);", "calls inputdialog()"},
        {"morePrompt();", "calls morePrompt()"},
        {"fopen('preinit_wrote_this.txt', 'w');", "calls fopen(), which opens a file"},
        {"save('preinit_wrote_this.txt');", "calls save()"},
        {"restore('preinit_wrote_this.txt');", "calls restore()"},
        {"logging('preinit_wrote_this.txt');", "calls logging()"},
        {"quit();", "calls quit()"},
        {"restart();", "calls restart()"},
        {"undo();", "calls undo()"},
        {"randomize();", "calls randomize()"},
        {"local l := [1]; say(l[5]);", "preinit failed with run-time error 1022: "},
        {"deeper();", "preinit failed with run-time error"},
        {"while (true) { }", "preinit did not finish"},
        {"setdaemon(tick, nil);", "leaves a daemon of 'tick' set"},
        {"setfuse(tick, 3, nil);", "leaves a fuse of 'tick' set"},
        {"notify(box, &sdesc, 0);", "leaves a notifier of 'box' set"},
        {"setOutputFilter(filter);", "sets an output filter"},
    };
    for (const StopCase& t : cases) {
        // The shared source supplies what the bodies refer to: box with an sdesc for notify, tick
        // for daemons and fuses, filter for the output filter, and deeper, which calls itself
        // without end.
        Compiled c = compile(std::string("box: object sdesc = \"box\" ;\n"
                                         "tick: function(x) { }\n"
                                         "filter: function(s) { return s; }\n"
                                         "deeper: function { deeper(); }\n"
                                         "preinit: function { ") +
                             t.body + " }\n");
        ASSERT_TRUE(c.ok) << c.messages;
        // The smaller jump limit cuts the endless while loop off quickly.
        Ran r = run_preinit(c, 50'000'000);
        EXPECT_FALSE(r.ok) << t.body;
        EXPECT_NE(r.messages.find(t.expected), std::string::npos) << t.body << "\n" << r.messages;
        // Exactly one newline in all the messages: a single error and nothing more.
        EXPECT_EQ(std::count(r.messages.begin(), r.messages.end(), '\n'), 1) << r.messages;
        // A failed preinit stores none of its changes.
        EXPECT_EQ(r.image, c.image) << t.body;
        // The fopen, save, restore and logging cases all name this file, so it must not have been
        // created in the working directory.
        EXPECT_FALSE(std::filesystem::exists("preinit_wrote_this.txt")) << t.body;
    }
}

// The compiler's rule: a preinit the game can still run itself stays in the
// game file with a warning; one that never finishes is an error.
TEST(PreinitWhileCompiling, what_cannot_be_stored_is_left_to_the_run_time_unless_it_never_ends)
{
    // compiles says whether run_preinit_or_keep must report that compiling can go on.
    struct Case {
        const char* body;
        bool compiles;
        const char* expected;
    };
    const Case cases[] = {
        {"box.n := 2; input();", true, "warning: preinit cannot run while compiling: it calls input()"},
        {"box.n := 2; setdaemon(tick, nil);", true, "warning: preinit leaves a daemon of 'tick' set"},
        {"box.n := 2; local l := [1]; say(l[5]);", true, "warning: preinit failed with run-time error 1022"},
        {"box.n := 2; while (true) { }", false, "preinit did not finish"},
    };
    for (const Case& t : cases) {
        Compiled c = compile(std::string("box: object n = 1 ;\ntick: function(x) { }\npreinit: function { ") + t.body +
                             " }\n");
        ASSERT_TRUE(c.ok) << c.messages;
        compiler::PreinitOptions options;
        options.symbol_listing = &c.symbol_listing;
        options.catalogue_dir = QUILLON_BIN_DIR;
        options.jump_limit = 50'000'000;
        compiler::Diagnostics diagnostics;
        diagnostics.add_file("main.t");
        GameImage image = c.image;
        // Only the loop that never ends stops compiling; the other cases keep preinit in the game
        // with a warning and no error.
        EXPECT_EQ(compiler::run_preinit_or_keep(image, options, diagnostics), t.compiles) << t.body;
        EXPECT_EQ(diagnostics.has_errors(), !t.compiles) << t.body;
        std::string messages = diagnostics.format_all(true);
        EXPECT_NE(messages.find(t.expected), std::string::npos) << t.body << "\n" << messages;
        // Nothing of the half-run preinit is stored: the image is as compiled.
        EXPECT_EQ(image, c.image) << t.body;
    }
}

// What preinit sets up and takes down again leaves nothing behind.
TEST(PreinitWhileCompiling, settings_undone_before_preinit_ends_are_no_error)
{
    // Each body either removes what it set before returning or calls timeDelay, which is not one
    // of the stopping calls.
    const char* const bodies[] = {
        "setOutputFilter(filter); setOutputFilter(nil);",
        "setdaemon(tick, nil); remdaemon(tick, nil);",
        "setfuse(tick, 3, nil); remfuse(tick, nil);",
        "timeDelay(60000);",
    };
    for (const char* body : bodies) {
        Compiled c = compile(std::string("tick: function(x) { }\n"
                                         "filter: function(s) { return s; }\n"
                                         "preinit: function { ") +
                             body + " }\n");
        ASSERT_TRUE(c.ok) << c.messages;
        Ran r = run_preinit(c);
        EXPECT_TRUE(r.ok) << body << "\n" << r.messages;
    }
}

// ---- quillon-compile ----

// Compiles `source` with quillon-compile and `options`; the exit status, and
// what it said on standard error.
struct Driven {
    // Stays -1 when the compiler did not exit normally, for instance when a signal ended it.
    int status = -1;
    std::string errors;
    std::filesystem::path game;
};

// Each call gets its own folder, named after the process id and a running count, so runs in
// parallel processes and repeated calls do not share files; anything left from an earlier run is
// removed first.
Driven drive(const std::string& source, const std::string& options)
{
    static int count = 0;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("quillon_preinit_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The prelude goes first here too, so sources look the same as in compile().
    std::ofstream(dir / "game.t", std::ios::binary) << kPrelude << source;
    // Runs inside the folder so the game file is written next to game.t; standard error goes to
    // errors.txt.
    std::string command = "cd '" + dir.string() + "' && '" QUILLON_BIN_DIR "/quillon-compile' " + options +
                          " game.t 2> errors.txt";
    int status = std::system(command.c_str());
    Driven d;
    // WEXITSTATUS is only meaningful after a normal exit.
    d.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir / "errors.txt");
    d.errors.assign(std::istreambuf_iterator<char>(in), {});
    // The game file name the compiler is expected to write; the tests check whether it exists.
    d.game = dir / "game.gam";
    return d;
}

TEST(PreinitDriver, quillon_compile_runs_preinit_unless_told_to_keep_it)
{
    const std::string source = "box: object n = 1 ;\npreinit: function { box.n := 2; }\n";
    Driven ran = drive(source, "");
    ASSERT_EQ(ran.status, 0) << ran.errors;
    Driven kept = drive(source, "-keep-preinit");
    ASSERT_EQ(kept.status, 0) << kept.errors;
    GameImage after = read_game_file(ran.game.string());
    GameImage before = read_game_file(kept.game.string());
    EXPECT_FALSE(after.preinit.has_value());
    EXPECT_TRUE(before.preinit.has_value());
    // The run build holds n = 2 and the kept build n = 1, so their records must differ.
    EXPECT_NE(after.records, before.records);

    // What cannot run while compiling is left to the run-time, with a warning.
    Driven failed = drive("preinit: function { input(); }\n", "");
    // A preinit left to the run-time still gives exit status 0 and a game file.
    EXPECT_EQ(failed.status, 0);
    EXPECT_NE(failed.errors.find("game.t: warning: preinit cannot run while compiling: it calls input()"),
              std::string::npos)
        << failed.errors;
    ASSERT_TRUE(std::filesystem::exists(failed.game));
    EXPECT_TRUE(read_game_file(failed.game.string()).preinit.has_value());
    // The run-time's messages come with their text.
    Driven broken = drive("preinit: function { local l := [1]; say(l[5]); }\n", "");
    EXPECT_NE(broken.errors.find("run-time error 1022: \xD0"), std::string::npos) << broken.errors;
    // Removes each call's temporary folder.
    for (const Driven& d : {ran, kept, failed, broken})
        std::filesystem::remove_all(d.game.parent_path());
}

// ---- played ----

std::vector<std::string> walkthrough_commands(const std::string& name)
{
    // A walkthrough file that cannot be opened gives no commands; the test that uses this asserts
    // the list is not empty.
    std::ifstream in(std::string(WALKTHROUGH_DIR) + "/" + name + ".walkthrough");
    std::vector<std::string> commands;
    std::string line;
    // Only lines starting with '>' are commands, kept without the '>'; every other line is
    // skipped.
    while (std::getline(in, line))
        if (!line.empty() && line[0] == '>')
            commands.push_back(line.substr(1));
    return commands;
}

std::string played(const std::string& game, const std::vector<std::string>& commands)
{
    // Plays the game with these commands and returns the whole transcript after checking that play
    // ended in time with exit code 0.
    playtest::Session s = playtest::play(game, commands, QUILLON_BIN_DIR);
    EXPECT_FALSE(s.timed_out) << s.transcript;
    EXPECT_EQ(s.exit_code, 0);
    return s.transcript;
}

// The positions matter to reply_to() below: 0 is the first undo, 1 and 8 are shows, 9 is restart,
// 10 the show after it, 11 taking the new gem, 13 an undo and 14 the show after it.
const std::vector<std::string> kStateCommands = {
    "undo", "show", "take crate", "take wooden box", "take red gem", "take gem", "blue", "bump", "show",
    "restart", "show", "take new gem", "bump", "undo", "show"};

TEST(PreinitPlayed, a_game_plays_the_same_as_with_preinit_kept_for_the_run_time)
{
    // The same game built twice, once with preinit run while compiling and once with it kept for
    // the run-time; the transcripts must match exactly.
    std::string compiled = played(PREINIT_GAMES_DIR "/after_preinit.gam", kStateCommands);
    std::string kept = played(PREINIT_GAMES_DIR "/after_preinit_kept.gam", kStateCommands);
    EXPECT_EQ(compiled, kept);
}

TEST(PreinitPlayed, restart_and_undo_return_to_the_state_after_preinit_and_not_before)
{
    std::string t = played(PREINIT_GAMES_DIR "/after_preinit.gam", kStateCommands);
    // What show prints for the state preinit sets up.
    const std::string after_preinit = "[counter 10][text set][flag true][pointer text][nothing nil][me the hero]";
    // Undo in the first turn finds nothing before it.
    EXPECT_NE(playtest::reply_to(t, 0).find("[nothing before]"), std::string::npos) << t;
    EXPECT_NE(playtest::reply_to(t, 1).find(after_preinit), std::string::npos) << t;
    // The show after bump finds the counter raised from 10 to 11 and the text changed.
    EXPECT_NE(playtest::reply_to(t, 8).find("[counter 11][text bumped]"), std::string::npos) << t;
    // After restart: the three gems preinit made, not the one made in play.
    std::string restarted = playtest::reply_to(t, 10);
    EXPECT_NE(restarted.find(after_preinit), std::string::npos) << t;
    EXPECT_NE(restarted.find("blue gem 3][room 6]"), std::string::npos) << t;
    // The reply to taking the new gem quotes the word "new".
    EXPECT_NE(playtest::reply_to(t, 11).find("\"new\""), std::string::npos) << t;
    // Undoing a turn after the restart goes back to preinit's state again.
    EXPECT_NE(playtest::reply_to(t, 14).find(after_preinit), std::string::npos) << t;
}

TEST(PreinitPlayed, bundled_walkthroughs_play_the_same_as_with_preinit_kept)
{
    // Each bundled game is played from its shipped build and from its build with preinit kept, and
    // the two transcripts must be equal.
    for (const char* game : {"lighthouse", "siyanie"}) {
        std::vector<std::string> commands = walkthrough_commands(game);
        ASSERT_FALSE(commands.empty()) << game;
        EXPECT_EQ(played(std::string(BUNDLED_GAMES_DIR) + "/" + game + ".gam", commands),
                  played(std::string(PREINIT_GAMES_DIR) + "/" + game + "_kept.gam", commands))
            << game;
    }
}

} // namespace
