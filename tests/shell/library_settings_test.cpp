// The logic behind the game library and the settings dialog: the listing read
// from games/ and info.ini, the named-colour table, and the settings the
// dialog reads and writes.
#include "game_library.h"
#include "named_colours.h"
#include "platform/codepage.h"
#include "settings.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets its own temporary folder holding an empty games/ subfolder, and QTemporaryDir
// deletes the whole tree when the fixture is destroyed, so no test sees another test's files.
class GameLibrary : public ::testing::Test {
protected:
    void SetUp() override { QDir(folder_.path()).mkpath("games"); }

    QString Games() const { return folder_.filePath("games"); }
    // Opening WriteOnly truncates, so writing the same name again replaces its bytes; a failed
    // open ends only this helper, not the calling test.
    void AddFile(const QString& name, const QByteArray& bytes = {}) {
        QFile file(folder_.filePath("games/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void WriteInfo(const QByteArray& bytes) { AddFile("info.ini", bytes); }

    // (list text, file name, description) of every entry, in order.
    static std::vector<std::array<QString, 3>> Rows(const GameLibraryListing& listing) {
        // Flattening the entries into arrays lets one EXPECT_EQ compare content and order at once,
        // and print both sides on failure.
        std::vector<std::array<QString, 3>> rows;
        for (const LibraryEntry& e : listing.entries) rows.push_back({e.listText, e.fileName, e.description});
        return rows;
    }

    QTemporaryDir folder_;
};

TEST_F(GameLibrary, lists_russian_games_first_then_the_rest_each_sorted_by_name_with_descriptions_kept) {
    // Only the .gam names are meant to be listed, whatever their case; notes.txt, d.gam.bak and
    // the folder made next are expected to be left out.
    for (const char* name : {"b.gam", "a.gam", "c.gam", "ZZ.GAM", "notes.txt", "d.gam.bak"}) AddFile(name);
    QDir(Games()).mkpath("folder.gam");
    // cp1251: "Ёлка" and "Дом", with a description for each.
    WriteInfo("; bundled games\r\n"
              "[a.gam]\r\ngame_name=Alpha\r\ngame_desc=Desc A\r\n\r\n"
              "[C.GAM]\r\nGAME_NAME = \"\xC4\xEE\xEC\" \r\n"
              "[zz.gam]\r\ngame_name=\xA8\xEB\xEA\xE0\r\ngame_desc=\xC5\xEB\xFC\r\n"
              "[a.gam]\r\ngame_name=Second section is ignored\r\n");
    // The ini mixes a comment line, section and key names in other cases, spaces and quotes around
    // a value, and a repeated [a.gam] whose second copy must not win.
    const GameLibraryListing listing = ListGameLibrary(Games());
    EXPECT_TRUE(listing.problem.isEmpty()) << listing.problem.toStdString();
    // Cyrillic list texts come first, then Latin ones; c.gam has a name but no game_desc, and
    // b.gam has no section at all, so its file name stands as its list text.
    const std::vector<std::array<QString, 3>> expected = {
        {QStringLiteral("Дом"), "c.gam", kNoDescription},
        // Ё sorts with Е, after Д.
        {QStringLiteral("Ёлка"), "ZZ.GAM", QStringLiteral("Ель")},
        {"Alpha", "a.gam", "Desc A"},
        {"b.gam", "b.gam", kNoDescription},
    };
    EXPECT_EQ(Rows(listing), expected);
}

TEST_F(GameLibrary, reads_info_ini_in_utf8_or_utf16_when_marked) {
    AddFile("a.gam");
    const QString text = QStringLiteral("[a.gam]\r\ngame_name=Сияние\r\ngame_desc=Маяк — ночью\r\n");
    // Builds UTF-16LE by hand: the FF FE mark, then each code unit with its low byte first; this
    // is enough because every character in the text fits one unit.
    QByteArray utf16("\xFF\xFE", 2);
    for (QChar ch : text) utf16.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    // WriteInfo truncates, so each pass reads only its own encoding: first UTF-8 behind its EF BB
    // BF mark, then the UTF-16 bytes.
    for (const QByteArray& bytes : {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), utf16}) {
        WriteInfo(bytes);
        const GameLibraryListing listing = ListGameLibrary(Games());
        EXPECT_TRUE(listing.problem.isEmpty());
        const std::vector<std::array<QString, 3>> expected = {
            {QStringLiteral("Сияние"), "a.gam", QStringLiteral("Маяк — ночью")}};
        EXPECT_EQ(Rows(listing), expected);
    }
}

TEST_F(GameLibrary, broken_info_ini_lists_file_names_and_says_why) {
    AddFile("a.gam");
    // Lengths are given for the last two cases so their zero bytes stay in; 23 is the byte count
    // of the binary case, and 5 leaves one odd byte after the two-byte mark.
    const QByteArray cases[] = {
        QByteArray("\xEF\xBB\xBF[a.gam]\r\ngame_name=\xC0\xC1\r\n"),  // marked UTF-8 that is not
        QByteArray("[a.gam]\r\ngame_name=x\0\x01\x02", 23),             // binary
        QByteArray("\xFF\xFE[\0a", 5),                                  // half a UTF-16 character
    };
    // In every case the listing falls back to the file name with no description, and the problem
    // text names the file that could not be read.
    for (const QByteArray& bytes : cases) {
        WriteInfo(bytes);
        const GameLibraryListing listing = ListGameLibrary(Games());
        EXPECT_TRUE(listing.problem.contains("games/info.ini")) << listing.problem.toStdString();
        const std::vector<std::array<QString, 3>> expected = {{"a.gam", "a.gam", kNoDescription}};
        EXPECT_EQ(Rows(listing), expected);
    }
    QFile::remove(folder_.filePath("games/info.ini"));
    // A directory named info.ini cannot be read as a file, and that also counts as a problem.
    QDir(Games()).mkpath("info.ini");
    EXPECT_FALSE(ListGameLibrary(Games()).problem.isEmpty());
}

// Neither an absent info.ini nor an absent games folder is reported; the absent folder simply
// lists nothing.
TEST_F(GameLibrary, missing_info_ini_or_folder_is_no_problem) {
    AddFile("a.gam");
    GameLibraryListing listing = ListGameLibrary(Games());
    EXPECT_TRUE(listing.problem.isEmpty());
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].description, kNoDescription);

    listing = ListGameLibrary(folder_.filePath("nowhere"));
    EXPECT_TRUE(listing.problem.isEmpty());
    EXPECT_TRUE(listing.entries.empty());
}

TEST_F(GameLibrary, long_values_are_cut_like_the_profile_functions_cut_them) {
    AddFile("a.gam");
    // The 5000-character description must come back 1023 characters long, so longer values are cut
    // rather than refused.
    WriteInfo("[a.gam]\r\ngame_name=A\r\ngame_desc=" + QByteArray(5000, 'x') + "\r\n");
    const GameLibraryListing listing = ListGameLibrary(Games());
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].description.size(), 1023);
}

// Colours are stored as 0x00BBGGRR, so Navy, 0x000080 in RGB, reads 0x800000; index 128 holds the
// one entry that is not a keyword.
TEST(NamedColours, table_holds_the_css_keywords_in_order_with_standard_back) {
    const struct {
        int index;
        const char* name;
        quint32 colour;
    } spots[] = {
        {0, "AliceBlue", 0xFFF8F0},   {7, "Black", 0x000000},  {95, "Navy", 0x800000},
        {128, "Standard back", 0xF0F0F0}, {137, "White", 0xFFFFFF}, {140, "YellowGreen", 0x32CD9A},
    };
    for (const auto& spot : spots) {
        EXPECT_STREQ(NamedColourAt(spot.index).name, spot.name);
        EXPECT_EQ(NamedColourAt(spot.index).colour, spot.colour) << spot.name;
    }
    // Every keyword carries the value Qt's own SVG colour table gives it.
    for (int i = 0; i < kNamedColourCount; ++i) {
        // Standard back is skipped outright, and the entry after it skips only the order check, so
        // Standard back is never compared with either neighbour; every other pair must rise
        // strictly, ignoring case.
        if (i == kStandardBackIndex) continue;
        const NamedColour& entry = NamedColourAt(i);
        EXPECT_EQ(StoredFromColour(QColor::fromString(QLatin1String(entry.name))), entry.colour) << entry.name;
        EXPECT_LE(std::strlen(entry.name), 31u);
        if (i > 0 && i != kStandardBackIndex + 1) {
            EXPECT_LT(QString::fromLatin1(NamedColourAt(i - 1).name).compare(QLatin1String(entry.name), Qt::CaseInsensitive), 0);
        }
    }
    // FindNamedColour gives the index of the entry with that stored value, and -1 when no entry
    // has it.
    EXPECT_EQ(FindNamedColour(0x800000), 95);
    EXPECT_EQ(FindNamedColour(0x123456), -1);
}

// Each test gets a fresh folder; settings.ini exists only once something writes to it.
class DialogSettingsFile : public ::testing::Test {
protected:
    CIniFile Ini() const { return CIniFile(folder_.filePath("settings.ini")); }
    QTemporaryDir folder_;
};

TEST_F(DialogSettingsFile, missing_file_gives_the_defaults) {
    const DialogSettings s = ReadDialogSettings(Ini());
    EXPECT_EQ(s.fontHeight, 20);
    EXPECT_EQ(s.outFontIndex, kBlackIndex);
    EXPECT_EQ(s.outBackIndex, kStandardBackIndex);
    EXPECT_EQ(s.inFontIndex, kBlackIndex);
    EXPECT_EQ(s.inBackIndex, kWhiteIndex);
    EXPECT_TRUE(s.autosay);
    EXPECT_FALSE(s.focusToOutput);
    EXPECT_TRUE(s.autoLog);
}

// Heights outside the list are clamped, 50 to 35 and 3 to 9; an index outside the list is replaced
// by the entry whose colour matches the stored colour beside it (500 becomes 95 for 0x800000), or
// by Black when no entry has that colour.
TEST_F(DialogSettingsFile, stored_values_outside_the_lists_are_brought_back) {
    const struct {
        const char* key;
        int stored;
        const char* colourKey;
        int colour;
        int fontHeight, outFontIndex;
    } cases[] = {
        {"fontHeight", 50, nullptr, 0, 35, kBlackIndex},
        {"fontHeight", 3, nullptr, 0, 9, kBlackIndex},
        // The colour beside a broken index names the entry the view shows.
        {"m_cbOutFont", 500, "OutFontCol", 0x800000, 20, 95},
        {"m_cbOutFont", -1, "OutFontCol", 0x123456, 20, kBlackIndex},
    };
    for (const auto& c : cases) {
        // Removing the file first keeps each case's keys from reaching the next case.
        QFile::remove(folder_.filePath("settings.ini"));
        CIniFile ini = Ini();
        ini.WriteInt("main", c.key, c.stored);
        if (c.colourKey) ini.WriteInt("main", c.colourKey, c.colour);
        const DialogSettings s = ReadDialogSettings(ini);
        EXPECT_EQ(s.fontHeight, c.fontHeight) << c.key << "=" << c.stored;
        EXPECT_EQ(s.outFontIndex, c.outFontIndex) << c.key << "=" << c.stored;
    }
}

// Unset fields keep their defaults: 128, 137 and 7 are Standard back, White and Black; colours are
// written in decimal, 0xF0F0F0 as 15790320 and 0x800000 as 8388608, and switches as 1 or 0.
TEST_F(DialogSettingsFile, writing_stores_indices_colours_and_switches_as_decimal) {
    DialogSettings s;
    s.fontHeight = 35;
    s.outFontIndex = 95;
    s.focusToOutput = true;
    s.autoLog = false;
    CIniFile ini = Ini();
    WriteDialogSettings(ini, s);
    QFile file(folder_.filePath("settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("[main]\r\nfontHeight=35\r\nm_cbOutBack=128\r\nm_cbInBack=137\r\nm_cbInFont=7\r\n"
                         "m_cbOutFont=95\r\nOutBackCol=15790320\r\nInBackCol=16777215\r\nInFontCol=0\r\n"
                         "OutFontCol=8388608\r\nm_CheckAutosay=1\r\nm_CheckSetFocusToOut=1\r\nmCheckAutoLog=0\r\n"));
    // The view settings read back the colour written beside index 95, which is 0x800000.
    EXPECT_EQ(ReadViewSettings(ini).outFontColour, 0x800000u);
}

}  // namespace
