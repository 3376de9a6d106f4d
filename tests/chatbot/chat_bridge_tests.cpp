// The shell's conversation logic with a scripted bot, and its start-up with
// the real engine.
#include "chat_bridge.h"

#include <gtest/gtest.h>

#include <QDir>

#include <deque>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A bot that answers from a list and remembers what it was asked.
struct ScriptedBot {
    // Taken from the front, one per turn; once they run out, each turn gets an empty reply.
    std::deque<std::string> replies;
    // Every call, in order, even when no reply was left.
    std::vector<std::pair<std::string, std::string>> asked;  // (bot, line)

    // The lambda keeps `this`, so the bot must outlive the bridge; each test declares the bot
    // first, so it is destroyed last.
    CChatBridge::ChatTurn turn() {
        return [this](const std::string& bot, const std::string& line) {
            asked.emplace_back(bot, line);
            std::string reply = replies.empty() ? std::string() : replies.front();
            if (!replies.empty()) replies.pop_front();
            return reply;
        };
    }
};

// The tests' texts are Russian, so literals are read as UTF-8.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST(ChatBridge, MarkerAmongOtherLinesStartsTheConversationAndBecomesALineBreak) {
    ScriptedBot bot;
    CChatBridge bridge(bot.turn());
    QString text = Q("Лифт открывается.\nDIALOG_WITH_LIFTER\nЛифтёр смотрит на вас.");
    // The marker is replaced by "\n", which with the newlines around it leaves three; true means
    // the text is shown.
    EXPECT_TRUE(bridge.CheckConversationMarker(text));
    EXPECT_EQ(text, Q("Лифт открывается.\n\n\nЛифтёр смотрит на вас."));
    EXPECT_TRUE(bridge.IsActive());
    EXPECT_EQ(bridge.CurrentBot(), "lifter");

    // The game's own text stays hidden while the conversation lasts.
    QString later = Q("Вы ждёте.");
    // While a conversation lasts, text without a marker answers false and is left unchanged.
    EXPECT_FALSE(bridge.CheckConversationMarker(later));
    EXPECT_EQ(later, Q("Вы ждёте."));
}

TEST(ChatBridge, FirstMarkerInTableOrderWinsAndTheOtherStaysAsItIs) {
    ScriptedBot bot;
    CChatBridge bridge(bot.turn());
    // SPECIAL comes first in the text, but LIFTER wins by table order; every LIFTER is replaced
    // and SPECIAL stays.
    QString text = Q("DIALOG_WITH_SPECIAL и DIALOG_WITH_LIFTER, снова DIALOG_WITH_LIFTER");
    EXPECT_TRUE(bridge.CheckConversationMarker(text));
    EXPECT_EQ(bridge.CurrentBot(), "lifter");
    EXPECT_EQ(text, Q("DIALOG_WITH_SPECIAL и \n, снова \n"));

    QString captain = Q("DIALOG_WITH_CAPITAN");
    // A marker during a conversation still answers true and moves it to the new bot.
    EXPECT_TRUE(bridge.CheckConversationMarker(captain));
    EXPECT_EQ(bridge.CurrentBot(), "capitan");
}

TEST(ChatBridge, WithoutConversationTextIsShownAndLinesGoToTheGame) {
    ScriptedBot bot;
    CChatBridge bridge(bot.turn());
    QString text = Q("Комната.");
    // With no conversation, unmarked text is shown unchanged, and the line is left to the game
    // without asking the bot.
    EXPECT_TRUE(bridge.CheckConversationMarker(text));
    EXPECT_EQ(text, Q("Комната."));
    ChatLineOutcome outcome = bridge.HandleLine(Q("осмотреть"));
    EXPECT_FALSE(outcome.handled);
    EXPECT_TRUE(bot.asked.empty());
}

TEST(ChatBridge, LineReachesTheBotLowerCasedWithEInsteadOfYo) {
    ScriptedBot bot;
    bot.replies = {"Здравствуйте."};
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_ENGENEER");
    bridge.CheckConversationMarker(text);
    // Cyrillic and Latin letters are lower-cased and ё becomes е; punctuation stays.
    ChatLineOutcome outcome = bridge.HandleLine(Q("ПРИВЕТ, Ёлки-Палки, ещё ЁЖ! Hello"));
    ASSERT_EQ(bot.asked.size(), 1u);
    EXPECT_EQ(bot.asked[0].first, "engeneer");
    EXPECT_EQ(bot.asked[0].second, "привет, елки-палки, еще еж! hello");
    EXPECT_TRUE(outcome.handled);
    // toGame holds nothing: the line was the bot's alone.
    EXPECT_FALSE(outcome.toGame);
    EXPECT_EQ(outcome.reply, Q("Здравствуйте."));
    EXPECT_TRUE(bridge.IsActive());
}

TEST(ChatBridge, LowCodeGoesToTheGameHiddenAndTheConversationGoesOn) {
    ScriptedBot bot;
    // The code is cut out of the reply and sent to the game; the space before it stays in the
    // reply.
    bot.replies = {"Ладно, запомню. СПЕЦКОД07"};
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_LIFTER");
    bridge.CheckConversationMarker(text);
    ChatLineOutcome outcome = bridge.HandleLine(Q("меня зовут Петя"));
    EXPECT_EQ(outcome.reply, Q("Ладно, запомню. "));
    EXPECT_EQ(outcome.toGame, Q("СПЕЦКОД07"));
    EXPECT_TRUE(bridge.IsActive());
    QString answer = Q("Вы запомнили лифтёра.");
    // The conversation goes on, so the game's answer to the code stays hidden.
    EXPECT_FALSE(bridge.CheckConversationMarker(answer));
}

TEST(ChatBridge, HighCodeEndsTheConversationAndTheGameAnswerIsShown) {
    ScriptedBot bot;
    // Both copies leave the reply, yet the game gets the code once.
    bot.replies = {"СПЕЦКОД55 Поехали. СПЕЦКОД55"};
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_LIFTER");
    bridge.CheckConversationMarker(text);
    ChatLineOutcome outcome = bridge.HandleLine(Q("наверх"));
    EXPECT_EQ(outcome.reply, Q(" Поехали. "));
    EXPECT_EQ(outcome.toGame, Q("СПЕЦКОД55"));
    EXPECT_FALSE(bridge.IsActive());
    QString answer = Q("Лифт едет наверх.");
    // With the conversation over, the game's text shows, and lines go to the game again.
    EXPECT_TRUE(bridge.CheckConversationMarker(answer));
    EXPECT_FALSE(bridge.HandleLine(Q("осмотреться")).handled);
}

TEST(ChatBridge, CodeNumberIsReadLikeTheCLibraryDoes) {
    struct Case {
        const char* reply;
        const char* code;
        int number;
        bool continues;
    };
    // In these cases 49 and below keep the conversation while 50 and 99 end it; the number is read
    // after the word, with space and sign allowed, and no digits give 0. Only the first code
    // counts, and the expected text shows where each code is cut.
    const Case cases[] = {
        {"СПЕЦКОД49", "СПЕЦКОД49", 49, true},
        {"СПЕЦКОД50", "СПЕЦКОД50", 50, false},
        {"Всё. СПЕЦКОД9", "СПЕЦКОД9", 9, true},
        {"Всё. СПЕЦКОД", "СПЕЦКОД", 0, true},
        {"СПЕЦКОД 7x", "СПЕЦКОД 7", 7, true},
        {"СПЕЦКОД-9 и дальше", "СПЕЦКОД-9", -9, true},
        {"СПЕЦКОДаб", "СПЕЦКОДаб", 0, true},
        {"СПЕЦКОД5а", "СПЕЦКОД5а", 5, true},
        {"СПЕЦКОД99 потом СПЕЦКОД10", "СПЕЦКОД99", 99, false},
    };
    // A fresh bot and bridge per case, so no case inherits another's conversation.
    for (const Case& c : cases) {
        ScriptedBot bot;
        bot.replies = {c.reply};
        CChatBridge bridge(bot.turn());
        QString text = Q("DIALOG_WITH_SPECIAL");
        bridge.CheckConversationMarker(text);
        ChatLineOutcome outcome = bridge.HandleLine(Q("да"));
        EXPECT_EQ(outcome.toGame, Q(c.code)) << c.reply;
        EXPECT_EQ(ChatCodeNumber(Q(c.code)), c.number) << c.reply;
        EXPECT_EQ(bridge.IsActive(), c.continues) << c.reply;
        // Whatever went to the game never stays in the reply.
        EXPECT_FALSE(outcome.reply->contains(Q(c.code))) << c.reply;
    }
}

TEST(ChatBridge, EndingPhraseEndsOnlyInItsExactCase) {
    ScriptedBot bot;
    bot.replies = {"Что-что?"};
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_CAPITAN");
    bridge.CheckConversationMarker(text);

    // With a capital letter the phrase does not match, so the line goes to the bot, lower-cased.
    ChatLineOutcome outcome = bridge.HandleLine(Q("Закончить диалог"));
    ASSERT_EQ(bot.asked.size(), 1u);
    EXPECT_EQ(bot.asked[0].second, "закончить диалог");
    EXPECT_EQ(outcome.reply, Q("Что-что?"));
    EXPECT_FALSE(outcome.toGame);
    EXPECT_TRUE(bridge.IsActive());

    // The exact phrase anywhere in the line ends the conversation; the whole line goes to the
    // game, unasked of the bot and with no reply.
    outcome = bridge.HandleLine(Q("ну всё, закончить диалог."));
    EXPECT_EQ(bot.asked.size(), 1u);
    EXPECT_TRUE(outcome.handled);
    EXPECT_EQ(outcome.toGame, Q("ну всё, закончить диалог."));
    EXPECT_FALSE(outcome.reply);
    EXPECT_FALSE(bridge.IsActive());
}

TEST(ChatBridge, LongLineIsCutToTheBufferBetweenLetters) {
    ScriptedBot bot;
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_LIFTER");
    bridge.CheckConversationMarker(text);
    // 'я' takes two bytes: 1 + 2 * 700 bytes, cut inside a letter.
    bridge.HandleLine(Q("a") + QString(700, QChar(0x044F)));
    ASSERT_EQ(bot.asked.size(), 1u);
    // 1 + 2 × 511 = 1023 bytes; the next letter would cross the limit, so it is dropped whole
    // rather than split.
    EXPECT_EQ(bot.asked[0].second.size(), 1023u);
    EXPECT_EQ(QString::fromUtf8(bot.asked[0].second.c_str()), Q("a") + QString(511, QChar(0x044F)));
}

TEST(ChatBridge, NewGameEndsTheConversation) {
    ScriptedBot bot;
    CChatBridge bridge(bot.turn());
    QString text = Q("DIALOG_WITH_LIFTER");
    bridge.CheckConversationMarker(text);
    // Afterwards unmarked text is shown again, as at the start.
    bridge.EndConversation();
    QString opening = Q("Новая игра.");
    EXPECT_TRUE(bridge.CheckConversationMarker(opening));
}

// Start-up clears the engine's state files and nothing else: the player's
// other files stay, and a USERS that is a link to another folder (or a state
// file that is a link) never costs what it points to.
TEST(ChatBridgeStartup, ClearsOnlyStateFilesAndFollowsNoLink) {
    // Cleared first, so leftovers from an earlier run cannot change the result.
    fs::path home = fs::temp_directory_path() / "quillon-chat-bridge-links";
    fs::remove_all(home);
    fs::create_directories(home / "USERS");
    fs::create_directories(home / "elsewhere");
    std::ofstream(home / "USERS" / "user.lifter.state") << "x";
    std::ofstream(home / "USERS" / "user.lifter.state.tmp") << "x";
    std::ofstream(home / "USERS" / "notes.txt") << "x";
    std::ofstream(home / "elsewhere" / "precious.state") << "x";
    // A state-named link inside USERS pointing to a file outside it.
    fs::create_symlink(home / "elsewhere" / "precious.state", home / "USERS" / "link.state");

    // The test makes `home` the current folder, so the engine finds USERS there, and restores the
    // old one afterwards.
    QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(home.string()));
    StartChatbotEngine(QString::fromStdString((home / "quillon").string()));
    QDir::setCurrent(previous);
    EXPECT_FALSE(fs::exists(home / "USERS" / "user.lifter.state"));
    EXPECT_FALSE(fs::exists(home / "USERS" / "user.lifter.state.tmp"));
    // symlink_status does not follow the link, so this checks that the link itself is gone while
    // its target stays.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(home / "USERS" / "link.state")));
    EXPECT_TRUE(fs::exists(home / "USERS" / "notes.txt"));
    EXPECT_TRUE(fs::exists(home / "elsewhere" / "precious.state"));

    // USERS itself a link: nothing behind it is touched.
    fs::remove_all(home / "USERS");
    // With USERS itself a link, a state-named file behind it must survive too.
    fs::create_directory_symlink(home / "elsewhere", home / "USERS");
    std::ofstream(home / "elsewhere" / "user.lifter.state") << "x";
    QDir::setCurrent(QString::fromStdString(home.string()));
    StartChatbotEngine(QString::fromStdString((home / "quillon").string()));
    QDir::setCurrent(previous);
    EXPECT_TRUE(fs::exists(home / "elsewhere" / "precious.state"));
    EXPECT_TRUE(fs::exists(home / "elsewhere" / "user.lifter.state"));
    fs::remove_all(home);
}

TEST(ChatBridgeStartup, EmptiesUsersFilesAndTalksThroughTheEngine) {
    fs::path home = fs::temp_directory_path() / "quillon-chat-bridge-startup";
    fs::remove_all(home);
    fs::create_directories(home / "USERS" / "keep");
    // A state file with content, and a subfolder that must survive.
    std::ofstream(home / "USERS" / "user.lifter.state") << "quillon-chat-state 1\nvar имя старое\n";
    std::ofstream(home / "USERS" / "keep" / "inner.txt") << "x";
    fs::create_directories(home / "chatbot" / "lifter");
    // "кто я" has two answers, the first only when `имя` is set; "меня зовут _" stores the name
    // and replies with code 10.
    std::ofstream(home / "chatbot" / "lifter" / "main.bot")
        << "+ кто я\n? имя\n- Ты {имя}.\n+ кто я\n- Не знаю.\n+ меня зовут _\n= имя {1}\n- Понял. СПЕЦКОД10\n";

    QString previous = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(home.string()));
    StartChatbotEngine(QString::fromStdString((home / "quillon").string()));
    QDir::setCurrent(previous);
    // The state file is gone while the subfolder and its file stay.
    EXPECT_FALSE(fs::exists(home / "USERS" / "user.lifter.state"));
    EXPECT_TRUE(fs::exists(home / "USERS" / "keep" / "inner.txt"));

    QDir::setCurrent(QString::fromStdString(home.string()));
    // Default construction talks to the real engine instead of a scripted bot.
    CChatBridge bridge;
    QString text = Q("DIALOG_WITH_LIFTER");
    bridge.CheckConversationMarker(text);
    ChatLineOutcome first = bridge.HandleLine(Q("Кто я?"));
    ChatLineOutcome second = bridge.HandleLine(Q("Меня зовут Фёдор"));
    ChatLineOutcome third = bridge.HandleLine(Q("кто я"));
    QDir::setCurrent(previous);
    // The old state was cleared, so the name is unknown at first.
    EXPECT_EQ(first.reply, Q("Не знаю."));
    EXPECT_EQ(second.reply, Q("Понял. "));
    EXPECT_EQ(second.toGame, Q("СПЕЦКОД10"));
    // The stored name comes back lower-cased with е for ё, as the line reached the engine.
    EXPECT_EQ(third.reply, Q("Ты федор."));
    // Setting the name made the engine write its state file again.
    EXPECT_TRUE(fs::exists(home / "USERS" / "user.lifter.state"));
    fs::remove_all(home);
}
