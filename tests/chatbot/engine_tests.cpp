// The chatbot engine: patterns, script loading, turns, the users folder and
// the reply buffer.
#include "chatbot.h"
#include "engine.h"
#include "pattern.h"
#include "script.h"
#include "text.h"
#include "user_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;
using namespace chatbot;

namespace {

// Scratch directory for one test, named from the run's random seed and the current test's name, so
// different tests and runs do not share it. It must be created inside a running test, because it
// reads current_test_info(). Any leftovers from an earlier run are removed before the folder is
// created, and the whole tree is removed on destruction.
struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("quillon-chatbot-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
};

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode writes the text byte for byte, so the "\r\n" and lone "\r" in the state-file
    // test reach the disk unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

// Parses into a bot named "test" and reports problems as "test.bot", which the malformed-line test
// expects as the prefix of each problem's text(). Without problems_out, any problem fails the
// test.
BotScript parse(const std::string& text, std::vector<ScriptProblem>* problems_out = nullptr) {
    BotScript bot;
    bot.name = "test";
    std::vector<ScriptProblem> problems;
    parse_script(text, "test.bot", bot, problems);
    if (problems_out) {
        *problems_out = problems;
    } else {
        // gtest streams the message only when the expectation fails, so front() is read only when
        // the list is non-empty.
        EXPECT_TRUE(problems.empty()) << problems.front().text();
    }
    return bot;
}

}  // namespace

TEST(ChatbotPattern, MatchesWordsWildcardsAndAlternatives) {
    struct Case {
        const char* pattern;
        const char* input;
        bool matches;
        std::vector<std::string> captures;
    };
    // What the cases show: matching ignores case and punctuation, and folds ё into е. The whole
    // input must be used, so "привет всем" fails. A `_` takes exactly one word and a `*` any
    // number, lowercased into a capture. A `*` at a word's end needs the stem ("лиф" fails) and
    // captures nothing. (a|b) must match and is captured. [a|b] may be absent and then captures
    // "". A lone `*` matches empty input with one empty capture.
    const Case cases[] = {
        {"привет", "Привет!", true, {}},
        {"привет", "привет всем", false, {}},
        {"* привет *", "ну, ПРИВЕТ тебе", true, {"ну", "тебе"}},
        {"лифт*", "Лифтёр", true, {}},
        {"лифтер", "ЛИФТЁР", true, {}},
        {"лифтёр", "лифтер", true, {}},
        {"лифт*", "лиф", false, {}},
        {"меня зовут *", "Меня зовут Анна Петровна.", true, {"анна петровна"}},
        {"меня зовут _", "меня зовут анна петровна", false, {}},
        {"меня зовут _", "меня зовут анна", true, {"анна"}},
        {"* (добрый день|здравствуй*|привет) *", "и вам добрый день", true, {"и вам", "добрый день", ""}},
        {"(добрый день|привет)", "добрый вечер", false, {}},
        {"как [тебя|вас] зовут", "как зовут", true, {""}},
        {"как [тебя|вас] зовут", "как вас зовут?", true, {"вас"}},
        {"кто-то *", "кто-то здесь", true, {"здесь"}},
        {"hello *", "HELLO World", true, {"world"}},
        {"*", "", true, {""}},
        {"* а * б * в *", "а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а а", false, {}},
    };
    for (const Case& c : cases) {
        Pattern pattern;
        std::string error;
        ASSERT_TRUE(compile_pattern(c.pattern, pattern, error)) << c.pattern << ": " << error;
        std::vector<std::string> captures;
        // Patterns match split_words() output, not raw text. Captures are compared only for
        // matching cases, since a failed match may leave partial captures.
        EXPECT_EQ(match_pattern(pattern, split_words(c.input), captures), c.matches) << c.pattern << " / " << c.input;
        if (c.matches) {
            EXPECT_EQ(captures, c.captures) << c.pattern << " / " << c.input;
        }
    }
}

TEST(ChatbotScript, ReportsMalformedLinesWithTheirLineAndKeepsTheRest) {
    // One hundred words make a rule of 100 parts, past the 64-part limit.
    std::string many_parts = "+";
    for (int i = 0; i < 100; ++i) many_parts += " слово";
    many_parts += "\n- Ой.\n";
    struct Case {
        std::string script;
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"+ привет\n- Здравствуй.\n+ (как|что\n- Ой.\n", 3, "without its"},
        {"+ привет)\n- Ой.\n", 1, "unexpected ')'"},
        {"+ при?вет\n- Ой.\n", 1, "unexpected character"},
        {"+ (как||что)\n- Ой.\n", 1, "empty alternative"},
        {"+ (как *)\n- Ой.\n", 1, "wildcards"},
        {many_parts, 1, "more than 64 parts"},
        {"+ привет\n- " + std::string(1100, 'a') + "\n", 2, "longer than 1023 bytes"},
        {"- Ответ без правила.\n", 1, "belongs to a rule"},
        {"+ привет\n-\n", 2, "empty reply"},
        {"+ привет\ntopic: другое\n", 1, "no reply"},
        {"+ привет\n~ что это\n- Ой.\n", 2, "must start with"},
        {"+ привет\n- Держи. СПЕЦКОД5\n", 2, "exactly two digits"},
        {"+ привет\n- Держи. СПЕЦКОД555\n", 2, "exactly two digits"},
        {"+ привет\n- СПЕЦКОД10 и СПЕЦКОД20\n", 2, "only one code"},
        {"+ привет *\n- Ты сказал {2}.\n", 2, "capture only 1"},
        {"+ привет\n- Здравствуй, {имя\n", 2, "without '}'"},
        {"+ привет\n? счет >= много\n- Ой.\n", 2, "not a number"},
        {"+ привет\n= имя человек\n! иногда\n- Ой.\n", 3, "is not random, cycle, stop or first"},
        {"+ привет\n- \xC0\xE1\n", 2, "not UTF-8"},
        {"topic: два слова\n+ привет\n- Ой.\n", 1, "not a topic name"},
        {"+ привет\n? @\n- Ой.\n", 2, "not a topic name"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptProblem> problems;
        std::string script = c.script + "+ пока\n- До свидания.\n";
        BotScript bot = parse(script, &problems);
        ASSERT_EQ(problems.size(), 1u) << c.script;
        EXPECT_EQ(problems[0].line, c.line) << c.script;
        EXPECT_NE(problems[0].message.find(c.message), std::string::npos) << c.script << " -> " << problems[0].message;
        EXPECT_EQ(problems[0].text().rfind("test.bot:" + std::to_string(c.line) + ": ", 0), 0u);
        // The rule after the fault still answers.
        UserState state;
        // A fresh state and engine per case keep earlier turns from affecting the "пока" reply.
        ChatEngine engine;
        EXPECT_EQ(engine.respond(bot, state, "пока"), "До свидания.") << c.script;
    }
}

TEST(ChatbotEngine, RulesRememberVariablesAndPreferTheCurrentTopic) {
    BotScript bot = parse(
        "topic: имя\n"
        "+ меня зовут *\n"
        "+ я _\n"
        "= имя {1}\n"
        "- Приятно познакомиться, {^имя}.\n"
        "+ как меня зовут\n"
        "? имя\n"
        "- Тебя зовут {имя}.\n"
        "+ как меня зовут\n"
        "- Ты не сказал.\n"
        "topic: разное\n"
        "+ а еще\n"
        "- Ещё что-нибудь?\n"
        "+ да\n"
        "? @лифт\n"
        "- Да, лифт старый.\n"
        "topic: лифт\n"
        "+ * лифт* *\n"
        "= вопросы +1\n"
        "- Лифт ходит.\n"
        "+ а еще\n"
        "- Про лифт больше нечего сказать.\n"
        "topic: прочее\n"
        "+ * (дурак|тупой) *\n"
        "! first\n"
        "- Не груби.\n"
        "+ *\n"
        "? вопросы >= 2\n"
        "- Хватит про лифт. СПЕЦКОД55\n"
        "+ *\n"
        "- Не понимаю.\n");
    ChatEngine engine;
    UserState state;
    // No name stored yet, so the conditioned rule is skipped.
    EXPECT_EQ(engine.respond(bot, state, "как меня зовут?"), "Ты не сказал.");
    EXPECT_EQ(engine.respond(bot, state, "Меня зовут Ёжик"), "Приятно познакомиться, Ежик.");
    EXPECT_EQ(engine.respond(bot, state, "как меня зовут?"), "Тебя зовут ежик.");
    EXPECT_EQ(engine.respond(bot, state, "а еще"), "Ещё что-нибудь?");
    // "? @лифт" requires лифт as the current topic, and it is still разное here.
    EXPECT_EQ(engine.respond(bot, state, "да"), "Не понимаю.");
    EXPECT_EQ(engine.respond(bot, state, "что с лифтом"), "Лифт ходит.");
    // The same words answered from the topic just talked about.
    EXPECT_EQ(engine.respond(bot, state, "а еще"), "Про лифт больше нечего сказать.");
    // The last answer came from the лифт topic, so its "@лифт" condition now holds.
    EXPECT_EQ(engine.respond(bot, state, "да"), "Да, лифт старый.");
    EXPECT_EQ(engine.respond(bot, state, "лифт тупой"), "Не груби.");
    EXPECT_EQ(engine.respond(bot, state, "лифт"), "Лифт ходит.");
    EXPECT_EQ(engine.respond(bot, state, "бла"), "Хватит про лифт. СПЕЦКОД55");
    EXPECT_EQ(state.variables["вопросы"], "2");
}

TEST(ChatbotEngine, AStepPastTheNumbersRangeStopsAtItsEnd) {
    // Each rule adds or subtracts 5 from очки and echoes the result.
    BotScript bot = parse("+ вверх\n= очки +5\n- {очки}\n+ вниз\n= очки -5\n- {очки}\n");
    struct Case {
        const char* start;
        const char* input;
        const char* after;
    };
    // Steps are clamped to the signed 64-bit range. 9223372036854775805 + 5 stops at
    // 9223372036854775807, and -9223372036854775803 - 5 stops at -9223372036854775808. A value
    // already at a limit stays there.
    const Case cases[] = {
        {"9223372036854775800", "вверх", "9223372036854775805"},
        {"9223372036854775805", "вверх", "9223372036854775807"},
        {"9223372036854775807", "вверх", "9223372036854775807"},
        {"-9223372036854775803", "вниз", "-9223372036854775808"},
        {"-9223372036854775808", "вниз", "-9223372036854775808"},
        {"7", "вниз", "2"},
    };
    ChatEngine engine;
    for (const Case& c : cases) {
        // A fresh state per case, so only the start value decides the result, while the engine is
        // shared.
        UserState state;
        state.variables["очки"] = c.start;
        EXPECT_EQ(engine.respond(bot, state, c.input), c.after) << c.start << " " << c.input;
    }
}

TEST(ChatbotEngine, RepliesComeInTurnOrAtRandom) {
    // Without a "!" line the replies cycle. "stop" halts on the last reply, and "random" picks at
    // random.
    BotScript bot = parse(
        "+ круг\n- 1\n- 2\n- 3\n"
        "+ стоп\n! stop\n- 1\n- 2\n"
        "+ случай\n! random\n- 1\n- 2\n- 3\n");
    ChatEngine engine;
    UserState state;
    std::string cycle, stop;
    for (int i = 0; i < 5; ++i) cycle += engine.respond(bot, state, "круг");
    for (int i = 0; i < 4; ++i) stop += engine.respond(bot, state, "стоп");
    // Five cycling turns through three replies give 1, 2, 3, then 1, 2 again.
    EXPECT_EQ(cycle, "12312");
    // The стоп rule keeps its own position, untouched by the five круг turns. It gives 1 and then
    // repeats its last reply.
    EXPECT_EQ(stop, "1222");
    std::set<std::string> seen;
    std::string last;
    // In 60 random picks no reply repeats the one before, and all three appear.
    for (int i = 0; i < 60; ++i) {
        std::string reply = engine.respond(bot, state, "случай");
        EXPECT_NE(reply, last);
        seen.insert(reply);
        last = reply;
    }
    EXPECT_EQ(seen.size(), 3u);
}

TEST(ChatbotEngine, StateLivesInTheUsersFolderAndEmptyingItStartsAfresh) {
    TempDir dir;
    BotScript bot = parse("+ привет\n- Привет.\n- Опять ты.\n+ меня зовут _\n= имя {1}\n- Хорошо.\n+ кто я\n- {имя}\n");
    // turn() addresses bots by name, so the parsed bot is renamed.
    bot.name = "lifter";
    // Each call builds a new engine over the same users folder, standing in for a separate run of
    // the program.
    auto make_engine = [&] {
        auto engine = std::make_unique<ChatEngine>();
        engine->add_bot(bot);
        engine->set_users_dir(dir.path / "USERS");
        return engine;
    };
    auto first = make_engine();
    EXPECT_EQ(first->turn("user", "lifter", "привет"), "Привет.");
    first->turn("user", "lifter", "меня зовут федя");
    // Another engine (a later run) reads what the first one stored.
    auto second = make_engine();
    // The second engine sees the stored name and the rule's reply position, so "привет" gives its
    // second reply. The user "other" then starts from the first reply, because state is kept per
    // user and bot.
    EXPECT_EQ(second->turn("user", "lifter", "кто я"), "федя");
    EXPECT_EQ(second->turn("user", "lifter", "привет"), "Опять ты.");
    // Every user and bot has its own memory.
    EXPECT_EQ(second->turn("other", "lifter", "привет"), "Привет.");
    // Deleting the state files resets the user: the first reply again, and an unset variable reads
    // as "".
    for (const auto& entry : fs::directory_iterator(dir.path / "USERS")) fs::remove(entry.path());
    EXPECT_EQ(second->turn("user", "lifter", "привет"), "Привет.");
    EXPECT_EQ(second->turn("user", "lifter", "кто я"), "");
    // Names from outside never lead out of the folder.
    second->turn("../../evil", "lifter", "привет");
    // After the turn with a path-like user name, dir.path must still hold only USERS.
    for (const auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename(), "USERS");
    // A damaged state file is no state at all.
    write_file(dir.path / "USERS" / state_file_name("user", "lifter"), "garbage\nvar имя x\n");
    // The file lacks the header line, so the whole file is ignored, including its "var имя x"
    // line.
    EXPECT_EQ(second->turn("user", "lifter", "привет"), "Привет.");
    // Nor can numbers in it push the engine's arithmetic over the edge.
    write_file(dir.path / "USERS" / state_file_name("user", "lifter"),
               "quillon-chat-state 1\nturns 9223372036854775807\nnext #0 -9223372036854775808\n"
               "var имя федя\nstray line\nvar\n");
    // With a valid header, the turn count at the 64-bit maximum and the counter at the minimum
    // still leave a normal first reply. The variable survives the stray line and the bare "var"
    // line.
    EXPECT_EQ(second->turn("user", "lifter", "привет"), "Привет.");
    EXPECT_EQ(second->turn("user", "lifter", "кто я"), "федя");
    // An unknown bot name yields kNoBotReply rather than an empty string.
    EXPECT_EQ(second->turn("user", "unknown", "привет"), kNoBotReply);
}

TEST(ChatbotUserState, AStateFileWithBreaksInsideLinesReadsBackTheSameAfterItsNextSave) {
    TempDir dir;
    fs::path file = dir.path / "state";
    // "\r\n" ends a line, while a lone "\r" inside a line becomes a space: "a\rb" reads as "a b".
    write_file(file, "quillon-chat-state 1\r\ntopic a\rb\r\nturns 3\r\nvar имя ф\rедя\r\nnext #0 2\r\n");
    UserState first = load_user_state(file);
    EXPECT_EQ(first.topic, "a b");
    EXPECT_EQ(first.turns, 3);
    EXPECT_EQ(first.variables["имя"], "ф едя");
    EXPECT_EQ(first.counters["#0"], 2);
    // Writing the cleaned values back and reading them again must give the same four fields.
    ASSERT_TRUE(save_user_state(file, first));
    UserState again = load_user_state(file);
    EXPECT_EQ(again.topic, first.topic);
    EXPECT_EQ(again.turns, first.turns);
    EXPECT_EQ(again.variables, first.variables);
    EXPECT_EQ(again.counters, first.counters);
}

TEST(ChatbotEngine, LongCyrillicTextNeverOverrunsAndIsCutBetweenLetters) {
    TempDir dir;
    std::string long_reply;
    // Each "ж" takes two UTF-8 bytes.
    for (int i = 0; i < 400; ++i) long_reply += "ж";  // 800 bytes
    write_file(dir.path / "bots" / "talker" / "main.bot",
               "+ длинно\n- " + long_reply + "\n+ повтори *\n- Ты сказал: {1} {1}\n+ *\n- Что?\n");
    const char* argv[] = {"/nowhere/quillon", nullptr};
    // The program path does not exist; the scripts folder is passed directly, so it is not
    // searched for. A return of 0 goes with a load that reported no problems.
    ASSERT_EQ(chatbot_init(1, argv, (dir.path / "bots").c_str(), (dir.path / "USERS").c_str(), nullptr, nullptr), 0);

    // An odd buffer size makes the cut fall inside a two-byte letter.
    std::vector<char> buffer(102, '\x7F');
    // The buffer is 102 bytes filled with 0x7F, but 101 is passed as its size. At most 100 text
    // bytes fit before the terminator, which here is 50 whole letters.
    std::size_t length = chatbot_turn("user", "talker", "длинно", nullptr, buffer.data(), 101);
    EXPECT_EQ(length, 100u);
    EXPECT_EQ(std::string(buffer.data()), long_reply.substr(0, 100));
    // The byte past the stated size stays untouched.
    EXPECT_EQ(buffer[101], '\x7F');

    // A very long line: matched as far as a buffer holds, and the echo cut to fit.
    std::string input = "повтори";
    // About 4500 bytes of input, far more than kChatbotBufferSize.
    for (int i = 0; i < 1500; ++i) input += " щ";
    char reply[kChatbotBufferSize];
    length = chatbot_turn("user", "talker", input.c_str(), nullptr, reply, sizeof reply);
    EXPECT_LE(length, kChatbotBufferSize - 1);
    EXPECT_EQ(reply[length], '\0');
    std::string text(reply);
    EXPECT_EQ(text.rfind("Ты сказал: щ", 0), 0u);
    // Re-encoding the decoded reply must give the same bytes. The test uses this as its check that
    // no letter was left split.
    EXPECT_EQ(encode_utf8(decode_utf8(text)), text);

    // Broken UTF-8 in the input is tolerated.
    chatbot_turn("user", "talker", "пов\xFFтори \xD0", nullptr, reply, sizeof reply);
    // The broken word no longer equals "повтори", so only the catch-all rule matches.
    EXPECT_STREQ(reply, "Что?");
}

TEST(ChatbotInit, FindsScriptsBesideTheProgramAndReportsProblemsWithFileAndLine) {
    TempDir dir;
    // The third line opens a group it never closes, the one problem this script holds.
    write_file(dir.path / "bin" / "chatbot" / "lifter" / "main.bot", "+ привет\n- Привет.\n+ (сломано\n- Ой.\n");
    std::string program = (dir.path / "bin" / "quillon").string();
    const char* argv[] = {program.c_str(), nullptr};
    std::vector<std::string> reports;
    ChatbotCallbacks callbacks;
    callbacks.report = [](const char* message, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(message);
    };
    callbacks.context = &reports;
    fs::path log = dir.path / "chatbot.log";
    // With no scripts folder given, init looks in "chatbot" beside the program's directory, even
    // though the program file itself is absent. It returns 1 here, alongside the one reported
    // problem.
    EXPECT_EQ(chatbot_init(1, argv, nullptr, (dir.path / "USERS").c_str(), log.c_str(), &callbacks), 1);
    ASSERT_EQ(reports.size(), 1u);
    std::string expected = (dir.path / "bin" / "chatbot" / "lifter" / "main.bot").string() + ":3: ";
    // Reports start with the full script path and the line number.
    EXPECT_EQ(reports[0].rfind(expected, 0), 0u) << reports[0];
    std::ifstream in(log);
    std::string logged;
    std::getline(in, logged);
    // The log's first line repeats the report exactly.
    EXPECT_EQ(logged, reports[0]);
    char reply[kChatbotBufferSize];
    chatbot_turn("user", "lifter", "привет", nullptr, reply, sizeof reply);
    // The rule before the faulty one still loaded.
    EXPECT_STREQ(reply, "Привет.");

    // An installed program finds them in share/quillon.
    write_file(dir.path / "usr" / "share" / "quillon" / "chatbot" / "capitan" / "main.bot", "+ *\n- Есть.\n");
    // An empty file stands in for the program at usr/bin, from which init finds
    // usr/share/quillon/chatbot.
    write_file(dir.path / "usr" / "bin" / "quillon", "");
    std::string installed = (dir.path / "usr" / "bin" / "quillon").string();
    const char* installed_argv[] = {installed.c_str(), nullptr};
    EXPECT_EQ(chatbot_init(1, installed_argv, nullptr, (dir.path / "USERS").c_str(), nullptr, &callbacks), 0);
    chatbot_turn("user", "capitan", "привет", nullptr, reply, sizeof reply);
    EXPECT_STREQ(reply, "Есть.");

    const char* nowhere[] = {"/nowhere/at/all/quillon", nullptr};
    // With neither folder present init returns -1. The following turn shows that bots from earlier
    // inits are gone too.
    EXPECT_EQ(chatbot_init(1, nowhere, "/nowhere/at/all/chatbot", nullptr, nullptr, &callbacks), -1);
    chatbot_turn("user", "lifter", "привет", nullptr, reply, sizeof reply);
    EXPECT_STREQ(reply, kNoBotReply);
}

TEST(ChatbotShippedBots, LoadWithoutProblemsAndPlayThroughToTheirEndings) {
    ChatEngine engine;
    std::vector<ScriptProblem> problems;
    // The folder comes from the QUILLON_CHATBOT_SCRIPTS macro. Each problem is reported separately
    // below, so a failure lists them all.
    ASSERT_TRUE(engine.load(QUILLON_CHATBOT_SCRIPTS, problems));
    for (const ScriptProblem& problem : problems) ADD_FAILURE() << problem.text();

    struct Step {
        const char* line;
        const char* expected;  // a piece of the reply
    };
    struct Walk {
        const char* bot;
        std::vector<Step> steps;
    };
    // Each walk uses a fresh state and checks only a fragment of each reply. Bots may appear more
    // than once, for different paths through the same script.
    const Walk walks[] = {
        {"lifter",
         {{"здравствуйте", "Степан Ильич"},
          {"отвезите на мостик", "Представься"},
          {"меня зовут петя", "СПЕЦКОД10"},
          {"кого вы возили ночью", "СПЕЦКОД20"},
          {"ты дурак", "не выражайся"},
          {"мне нужно к капитану", "дело-то"},
          {"машина сломалась, это срочно", "СПЕЦКОД60"}}},
        {"lifter", {{"вниз", "как тебя звать"}, {"меня зовут оля", "СПЕЦКОД10"}, {"вниз", "СПЕЦКОД61"}}},
        {"engeneer",
         {{"добрый вечер", "Соколова"},
          {"меня зовут анна", "СПЕЦКОД10"},
          {"что с машиной", "СПЕЦКОД20"},
          {"чем я могу помочь", "СПЕЦКОД30"},
          {"лифтер видел человека в сером плаще", "СПЕЦКОД25"},
          {"хорошо, схожу", "СПЕЦКОД60"}}},
        {"engeneer", {{"вот ключ", "СПЕЦКОД70"}}},
        {"special",
         {{"привет", "Орлов"},
          {"меня зовут олег", "СПЕЦКОД10"},
          {"не скажу", "где вы были"},
          {"я спал в своей каюте", "СПЕЦКОД20"},
          {"лифтер возил человека в сером плаще", "СПЕЦКОД70"}}},
        {"special", {{"это я снял клапан", "СПЕЦКОД52"}}},
        {"capitan",
         {{"здравствуйте", "Громов"},
          {"что происходит", "СПЕЦКОД20"},
          {"меня зовут олег", "СПЕЦКОД10"},
          {"дайте ключ от склада", "зачем"},
          {"механик просила", "СПЕЦКОД60"}}},
    };
    for (const Walk& walk : walks) {
        const BotScript* bot = engine.find_bot(walk.bot);
        ASSERT_TRUE(bot) << walk.bot;
        UserState state;
        for (const Step& step : walk.steps) {
            std::string reply = engine.respond(*bot, state, step.line);
            EXPECT_NE(reply.find(step.expected), std::string::npos) << walk.bot << ": " << step.line << " -> " << reply;
        }
    }

    // Every bot refuses rudeness, ends the talk after the third rude line,
    // keeps to it until an apology, and lets the player say goodbye.
    for (const char* name : {"lifter", "engeneer", "special", "capitan"}) {
        // A fresh state per bot. The rude turns build up over one conversation, and afterwards an
        // apology, an ordinary question and the goodbyes are checked in order.
        const BotScript* bot = engine.find_bot(name);
        ASSERT_TRUE(bot) << name;
        UserState state;
        std::string first = engine.respond(*bot, state, "ты идиот");
        EXPECT_EQ(first.find("СПЕЦКОД"), std::string::npos) << name << ": " << first;
        engine.respond(*bot, state, "заткнись");
        EXPECT_NE(engine.respond(*bot, state, "дурак").find("СПЕЦКОД51"), std::string::npos) << name;
        EXPECT_NE(engine.respond(*bot, state, "как дела").find("СПЕЦКОД51"), std::string::npos) << name;
        EXPECT_EQ(engine.respond(*bot, state, "извините").find("СПЕЦКОД"), std::string::npos) << name;
        EXPECT_EQ(engine.respond(*bot, state, "кто вы").find("СПЕЦКОД"), std::string::npos) << name;
        EXPECT_NE(engine.respond(*bot, state, "до свидания").find("СПЕЦКОД50"), std::string::npos) << name;
        EXPECT_NE(engine.respond(*bot, state, "закончить диалог").find("СПЕЦКОД50"), std::string::npos) << name;
        std::string puzzled = engine.respond(*bot, state, "фыва олдж");
        EXPECT_FALSE(puzzled.empty()) << name;
        // An unmatched line must still get the bot's own fallback, not the engine's kNoRuleReply.
        EXPECT_NE(puzzled, kNoRuleReply) << name;
    }
}
