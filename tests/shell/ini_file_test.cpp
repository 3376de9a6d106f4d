/*
 * Tests CIniFile on files in a temporary directory. Put writes raw bytes and Bytes reads them
 * back, so the tests can compare exact file contents. The tests cover new files written with CRLF
 * lines in cp1251, per the first test's name. They also cover lenient reading of hand-written
 * files, byte-preserving rewrites, the cut to the buffer size, and hex-encoded structs with a
 * checksum.
 */
#include "platform/ini_file.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets a fresh temporary directory, removed when the fixture is destroyed.
    QString Path() const { return dir_.filePath("settings.ini"); }
    void Put(const QByteArray& bytes) {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray Bytes() const {
        QFile file(Path());
        // A missing or unreadable file reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir_;
};

TEST_F(IniFileTest, writes_new_file_with_crlf_and_cp1251_bytes) {
    CIniFile ini(Path());
    ASSERT_TRUE(ini.WriteInt("main", "fontHeight", 20));
    ASSERT_TRUE(ini.WriteString("main", "lastGameName", QStringLiteral("Ёлка.gam")));
    ASSERT_TRUE(ini.WriteInt("MainFrame", "WPlen", 44));
    // Sections appear in the order they were first written, each key on its own CRLF line.
    EXPECT_EQ(Bytes(), QByteArray("[main]\r\nfontHeight=20\r\nlastGameName=\xA8\xEB\xEA\xE0.gam\r\n"
                                  "[MainFrame]\r\nWPlen=44\r\n"));
    EXPECT_EQ(ini.GetString("main", "lastGameName"), QStringLiteral("Ёлка.gam"));
}

TEST_F(IniFileTest, reads_hand_written_file_with_defaults_for_what_is_missing) {
    // The file mixes LF and CRLF lines, differently cased names, padded keys and values, a comment
    // line and a quoted value.
    Put("; comment\n[Main]\r\n  FONTHEIGHT = 31 \r\nOutBackCol=15790320\nbad=abc\nneg=-7\n"
        "quoted=\"  spaced  \"\r\npath=games\\zz.gam\r\n[other]\r\nfontHeight=9\r\n");
    CIniFile ini(Path());
    EXPECT_EQ(ini.GetInt("main", "fontHeight", 20), 31);
    EXPECT_EQ(ini.GetInt("main", "OutBackCol", 0), 15790320);
    // A value that is not a number reads as 0, not as the default; the default applies only to an
    // absent key.
    EXPECT_EQ(ini.GetInt("main", "bad", 5), 0);
    EXPECT_EQ(ini.GetInt("main", "neg", 5), -7);
    EXPECT_EQ(ini.GetInt("main", "absent", 137), 137);
    EXPECT_EQ(ini.GetInt("nosection", "fontHeight", 20), 20);
    EXPECT_EQ(ini.GetString("main", "quoted"), QStringLiteral("  spaced  "));
    EXPECT_EQ(ini.GetString("main", "path"), QStringLiteral("games\\zz.gam"));
    EXPECT_EQ(ini.GetString("main", "absent", "dflt"), QStringLiteral("dflt"));
    // Reading a file that does not exist gives the defaults.
    EXPECT_EQ(CIniFile(dir_.filePath("missing.ini")).GetInt("main", "fontHeight", 20), 20);
}

TEST_F(IniFileTest, rewriting_a_key_leaves_every_other_byte_alone) {
    Put("; keep me\n[main]\r\nfontHeight=20\r\nm_cbOutFont=7\r\n\r\n[MainFrame]\nWPlen=0\n");
    CIniFile ini(Path());
    // The key matches "fontHeight" without regard to case, and its name is rewritten in the new
    // spelling, as the expected bytes show.
    ASSERT_TRUE(ini.WriteInt("main", "FontHeight", 25));
    ASSERT_TRUE(ini.WriteInt("main", "InBackCol", 255));
    ASSERT_TRUE(ini.WriteString("MainFrame", "WPlen", "44"));
    // The new key goes after the section's last key, before the blank line, and the LF-only lines
    // keep their endings.
    EXPECT_EQ(Bytes(), QByteArray("; keep me\n[main]\r\nFontHeight=25\r\nm_cbOutFont=7\r\n"
                                  "InBackCol=255\r\n\r\n[MainFrame]\nWPlen=44\n"));
}

TEST_F(IniFileTest, appends_to_unterminated_last_line) {
    // The last line may end in nothing or in a lone CR.
    for (QByteArray last : {QByteArray("fontHeight=20"), QByteArray("fontHeight=20\r")}) {
        Put("[main]\r\n" + last);
        CIniFile ini(Path());
        ASSERT_TRUE(ini.WriteInt("main", "m_CheckAutosay", 0));
        EXPECT_EQ(Bytes(), QByteArray("[main]\r\nfontHeight=20\r\nm_CheckAutosay=0\r\n")) << last.toStdString();

        Put("[main]\r\n" + last);
        // The same object writes against the file as Put just left it, so it does not keep the
        // contents it saw before.
        ASSERT_TRUE(ini.WriteInt("MainFrame", "WPlen", 44));
        EXPECT_EQ(Bytes(), QByteArray("[main]\r\nfontHeight=20\r\n[MainFrame]\r\nWPlen=44\r\n")) << last.toStdString();
        EXPECT_EQ(ini.GetInt("MainFrame", "WPlen", 0), 44);
    }
}

TEST_F(IniFileTest, value_with_line_break_cannot_inject_a_key) {
    CIniFile ini(Path());
    ASSERT_TRUE(ini.WriteString("main", "lastGameName", "a\r\nfontHeight=99"));
    // The line break does not create a key: fontHeight still reads as the default.
    EXPECT_EQ(ini.GetInt("main", "fontHeight", 20), 20);
}

TEST_F(IniFileTest, long_values_are_cut_to_the_buffer) {
    Put("[main]\r\nlastGameFile=" + QByteArray(3000, 'x') + "\r\n");
    // 3000 characters come back cut to kBufferSize - 1.
    EXPECT_EQ(CIniFile(Path()).GetString("main", "lastGameFile").size(), CIniFile::kBufferSize - 1);
}

TEST_F(IniFileTest, struct_is_hex_digits_plus_checksum_and_survives_round_trip) {
    CIniFile ini(Path());
    const std::array<unsigned char, 4> record = {0x2C, 0x00, 0xFF, 0x10};
    // Each byte is written as two uppercase hex digits, followed by one checksum byte. The sum
    // 0x13B loses its carry and becomes 0x3B.
    ASSERT_TRUE(ini.WriteStruct("MainFrame", "WP", record.data(), record.size()));
    // Checksum: (0x2C + 0xFF + 0x10) & 0xFF = 0x3B.
    EXPECT_EQ(Bytes(), QByteArray("[MainFrame]\r\nWP=2C00FF103B\r\n"));
    std::array<unsigned char, 4> back{};
    ASSERT_TRUE(ini.GetStruct("MainFrame", "WP", back.data(), back.size()));
    EXPECT_EQ(back, record);
}

TEST_F(IniFileTest, struct_read_rejects_damaged_text) {
    struct Case {
        const char* stored;
        const char* why;
    };
    // Each stored text breaks one rule: checksum, length, digits, or presence of any data.
    const Case cases[] = {
        {"2C00FF103C", "wrong checksum"},
        {"2C00FF10", "no checksum"},
        {"2C00FF103B00", "too long"},
        {"2C00FG103B", "not hex"},
        {"", "empty"},
    };
    for (const Case& c : cases) {
        Put(QByteArray("[MainFrame]\r\nWP=") + c.stored + "\r\n");
        std::array<unsigned char, 4> back = {1, 2, 3, 4};
        EXPECT_FALSE(CIniFile(Path()).GetStruct("MainFrame", "WP", back.data(), back.size())) << c.why;
        // A rejected read leaves the caller's buffer exactly as it was.
        EXPECT_EQ(back, (std::array<unsigned char, 4>{1, 2, 3, 4})) << c.why;
    }
    // A string read of an absent key with no default gives an empty string.
    EXPECT_TRUE(CIniFile(Path()).GetString("MainFrame", "missing").isEmpty());
}

}  // namespace
