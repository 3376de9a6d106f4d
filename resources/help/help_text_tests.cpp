/*
 * Runs convert_help_text on every shipped help source and on a set of fixed cases that must be
 * refused. The build supplies the source folder and the list of help numbers as
 * QUILLON_HELP_SOURCE_DIR and QUILLON_HELP_NUMBER_LIST. The first test pins that list at eleven
 * entries, so adding a help text also means changing that count.
 */
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "help_text.h"

namespace {

constexpr int kHelpNumbers[] = {QUILLON_HELP_NUMBER_LIST};

// A file that cannot be opened yields an empty string, which the conversion refuses as empty; a
// missing source therefore fails the test instead of being skipped.
std::string read_source(int number)
{
    std::ifstream in(std::string(QUILLON_HELP_SOURCE_DIR) + "/" + std::to_string(number) + ".txt",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(HelpTexts, every_shipped_text_converts_to_cp1251_and_is_not_empty)
{
    ASSERT_EQ(std::size(kHelpNumbers), 11u);
    for (const int number : kHelpNumbers) {
        const HelpTextConversion converted = convert_help_text(read_source(number));
        EXPECT_TRUE(converted.ok) << number << ".txt: " << converted.error;
    }
}

TEST(HelpTexts, conversion_maps_cyrillic_and_drops_byte_order_mark)
{
    const HelpTextConversion converted = convert_help_text("\xEF\xBB\xBF" "Ёж ёж\n");
    ASSERT_TRUE(converted.ok) << converted.error;
    EXPECT_EQ(converted.cp1251, "\xA8\xE6 \xB8\xE6\n");
}

TEST(HelpTexts, conversion_refuses_text_the_player_would_hear_wrongly)
{
    struct Case {
        const char* name;
        std::string utf8;
        const char* error_part;
    };
    // The NUL case passes its length of 15 bytes explicitly, because the literal would otherwise
    // stop at the embedded zero.
    const Case cases[] = {
        {"empty", "", "empty"},
        {"blank", " \n\t\n", "empty"},
        {"arrow outside cp1251", "Раз\nдва \xE2\x86\x92 три", "line 2: character U+2192"},
        {"truncated sequence", "абв\xD0", "malformed"},
        {"overlong slash", "a\xC0\xAF", "malformed"},
        {"NUL inside", std::string("до\0после", 15), "NUL"},
    };
    for (const Case& c : cases) {
        const HelpTextConversion converted = convert_help_text(c.utf8);
        EXPECT_FALSE(converted.ok) << c.name;
        EXPECT_NE(converted.error.find(c.error_part), std::string::npos) << c.name << ": " << converted.error;
    }
}
