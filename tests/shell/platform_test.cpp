/*
 * Covers the layers beneath the window: converting text to and from the games' single-byte code
 * page, building the interpreter's transcript option, reading the command line, choosing and
 * seeding the home folder, and reading view settings. HomeFolderTest points XDG_DATA_HOME into its
 * temporary folder and fills bin/ to play the program folder, so the per-user data folder that the
 * choice may fall back to is a throwaway one. Tests that enter a folder put the previous current
 * directory back themselves.
 */
#include "interpreter_control.h"
#include "platform/codepage.h"
#include "quillon_app.h"
#include "platform/home_folder.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each case must survive both directions unchanged, including a byte the table leaves unassigned,
// which maps to the character of the same value.
TEST(CodePage, converts_both_ways_with_our_table) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"look", "look"},
        {"\xC0\xFF\xA8\xB8", QStringLiteral("АяЁё")},
        {"\xB9\x97\x85", QStringLiteral("№—…")},
        // The unassigned byte keeps its value both ways.
        {"\x98", QString(QChar(0x98))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromCodePage(c.bytes), c.text);
        EXPECT_EQ(ToCodePage(c.text), c.bytes);
    }
    // Characters the table cannot hold become '?', written once as a literal and once as 0x3F,
    // while the euro sign has a byte of its own.
    EXPECT_EQ(ToCodePage(QStringLiteral("a€é中")), QByteArray("a\x88?\x3F"));
    // With the length given, the zero byte reaches the conversion, which stops there.
    EXPECT_EQ(FromCodePage("ab\0cd", 5), QStringLiteral("ab"));
}

// The start time is appended as hh_mm_ss; only a lower-case .gam is dropped, both copies of it in
// a.gam.gam; slashes become underscores; and a Cyrillic name is written in code-page bytes.
TEST(GameStart, transcript_option_names_the_game_and_its_start_time) {
    const QTime at(14, 5, 9);
    const struct {
        QString gameName;
        QByteArray option;
    } cases[] = {
        {"Story.gam", "-l Story14_05_09.txt"},
        {"STORY.GAM", "-l STORY.GAM14_05_09.txt"},
        {"a.gam.gam", "-l a14_05_09.txt"},
        {QStringLiteral("Зеркало"), "-l \xC7\xE5\xF0\xEA\xE0\xEB\xEE" "14_05_09.txt"},
        // A library name must not lead the transcript out of logs/.
        {"../../x.gam", "-l .._.._x14_05_09.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptArgument(c.gameName, at), c.option) << c.gameName.toStdString();
}

TEST(GameStart, command_line_gives_home_and_game_name) {
    // The game path is kept as given, and GameNameFromPath takes the part after the last
    // separator, whether backslash or slash.
    CommandLine line = ParseCommandLine({"--home", "/h", "games\\zz.gam"});
    EXPECT_EQ(line.home, "/h");
    EXPECT_EQ(line.game, "games\\zz.gam");
    EXPECT_EQ(GameNameFromPath(line.game), "zz.gam");
    EXPECT_EQ(GameNameFromPath("/x/y/Story.gam"), "Story.gam");
    EXPECT_EQ(GameNameFromPath("Story.gam"), "Story.gam");
    // An unknown option and --home without its value both set an error.
    EXPECT_FALSE(ParseCommandLine({"--bogus"}).error.isEmpty());
    EXPECT_FALSE(ParseCommandLine({"--home"}).error.isEmpty());
}

class HomeFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The data-folder fallback lands inside this test's folder, as the xdg/quillon paths
        // expected below show; TearDown unsets the variable again.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root_.filePath("xdg")));
        QDir(root_.path()).mkpath("bin/games");
        Write("bin/games/zz.gam", "game");
        Write("bin/games/info.ini", "[zz.gam]\r\n");
        Write("bin/tadserr.msg", "msgs");
        QDir(root_.path()).mkpath("bin/chatbot/lifter");
        Write("bin/chatbot/lifter/lifter.bot", "bot");
    }
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(root_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Read(const QString& name) {
        QFile file(root_.filePath(name));
        // A missing file reads as empty, so comparing it with expected content fails instead of
        // stopping the test.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir root_;
};

TEST_F(HomeFolderTest, requested_folder_wins_and_is_seeded_unless_it_has_games) {
    // The first argument, the requested folder, is taken even though bin/ has games, and it is
    // seeded from the third argument.
    HomeChoice choice = ChooseHomeFolder(root_.filePath("mine"), root_.filePath("bin"), root_.filePath("bin"));
    EXPECT_EQ(choice.folder, root_.filePath("mine"));
    EXPECT_EQ(Read("mine/games/zz.gam"), "game");
    EXPECT_EQ(Read("mine/games/info.ini"), "[zz.gam]\r\n");
    EXPECT_EQ(Read("mine/tadserr.msg"), "msgs");

    // A folder that has its own games is the player's library, left as it is.
    QDir(root_.path()).mkpath("own/games");
    Write("own/games/mine.gam", "mine");
    choice = ChooseHomeFolder(root_.filePath("own"), root_.filePath("bin"), root_.filePath("bin"));
    EXPECT_EQ(choice.folder, root_.filePath("own"));
    // Only the player's own game remains, and no other seed file is copied.
    EXPECT_EQ(QDir(root_.filePath("own/games")).entryList(QDir::Files), QStringList{"mine.gam"});
    EXPECT_FALSE(QFile::exists(root_.filePath("own/tadserr.msg")));
}

TEST_F(HomeFolderTest, executable_folder_with_games_is_used_as_is) {
    HomeChoice choice = ChooseHomeFolder({}, root_.filePath("bin"), root_.filePath("bin"));
    EXPECT_EQ(choice.folder, root_.filePath("bin"));
}

TEST_F(HomeFolderTest, otherwise_data_folder_is_seeded_without_overwriting) {
    QDir(root_.path()).mkpath("xdg/quillon/games");
    Write("xdg/quillon/games/info.ini", "mine");
    // No folder is requested and the second argument has no games, so the data folder is used; its
    // existing info.ini keeps its content, while missing files, subfolders included, are copied.
    HomeChoice choice = ChooseHomeFolder({}, root_.filePath("nogames"), root_.filePath("bin"));
    EXPECT_EQ(choice.folder, root_.filePath("xdg/quillon"));
    EXPECT_EQ(Read("xdg/quillon/games/zz.gam"), "game");
    EXPECT_EQ(Read("xdg/quillon/games/info.ini"), "mine");
    EXPECT_EQ(Read("xdg/quillon/tadserr.msg"), "msgs");
    EXPECT_EQ(Read("xdg/quillon/chatbot/lifter/lifter.bot"), "bot");

    const QString before = QDir::currentPath();
    // EnterHomeFolder makes the folder the current directory and creates saves, logs and USERS
    // there; the old directory is restored for the tests that follow.
    ASSERT_TRUE(EnterHomeFolder(choice.folder));
    EXPECT_TRUE(QDir("saves").exists() && QDir("logs").exists() && QDir("USERS").exists());
    QDir::setCurrent(before);
}

TEST(Settings, missing_file_gives_the_defaults) {
    QTemporaryDir dir;
    CIniFile ini(dir.filePath("settings.ini"));
    ViewSettings s = ReadViewSettings(ini);
    EXPECT_EQ(s.fontHeight, 20);
    EXPECT_EQ(s.outFontColour, 0u);
    EXPECT_EQ(s.outBackColour, 0xF0F0F0u);
    EXPECT_EQ(s.inFontColour, 0u);
    EXPECT_EQ(s.inBackColour, 0xFFFFFFu);
    EXPECT_TRUE(s.autosay);
    EXPECT_FALSE(s.focusToOutput);
    EXPECT_TRUE(ReadAutoLog(ini));
}

// A stored 0x0000FF reads back as pure red, which shows that stored colours are 0x00BBGGRR; a
// height of 5000 is clamped to 35.
TEST(Settings, stored_colours_are_bgr_and_font_height_stays_in_range) {
    QTemporaryDir dir;
    CIniFile ini(dir.filePath("settings.ini"));
    ini.WriteInt("main", "OutFontCol", 0x0000FF);
    ini.WriteInt("main", "fontHeight", 5000);
    ViewSettings s = ReadViewSettings(ini);
    EXPECT_EQ(ColourFromStored(s.outFontColour), QColor(255, 0, 0));
    EXPECT_EQ(StoredFromColour(QColor(0x10, 0x20, 0x30)), 0x302010u);
    EXPECT_EQ(s.fontHeight, 35);
}

}  // namespace
