/*
 * Checks the cp1251 conversions and the character-class helpers. Every non-zero byte must survive
 * a trip through UTF-8 and through UTF-16. Chosen bytes must map to and from fixed code points.
 * Text that cp1251 cannot hold, or that is malformed, must come out as '?'. Case mapping must pair
 * upper- and lower-case letters and leave every other byte as it is.
 */
#include <gtest/gtest.h>

#include "cp1251.h"

TEST(Cp1251, every_byte_survives_a_round_trip_through_utf8_and_utf16)
{
    // Byte 0 is left out. Every other byte must come back unchanged in both directions, which also
    // shows that no two bytes share a code point.
    for (int b = 1; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(utf8_to_cp1251(cp1251_to_utf8(byte)), byte) << b;
        EXPECT_EQ(utf16_to_cp1251(cp1251_to_utf16(byte)), byte) << b;
    }
}

TEST(Cp1251, maps_known_characters_both_ways)
{
    struct Case {
        unsigned char byte;
        char32_t code_point;
    } cases[] = {
        {0x41, U'A'}, {0xC0, U'А'}, {0xFF, U'я'}, {0xA8, U'Ё'}, {0xB8, U'ё'},
        {0xB9, U'№'}, {0x88, U'€'}, {0x97, U'—'}, {0xAB, U'«'}, {0x98, 0x0098},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp1251_to_unicode(c.byte), c.code_point) << int(c.byte);
        EXPECT_EQ(unicode_to_cp1251(c.code_point), c.byte) << int(c.byte);
    }
    // A code point with no cp1251 byte gives -1, a value no byte in 0..255 can have, so callers
    // can tell the two apart.
    EXPECT_EQ(unicode_to_cp1251(U'é'), -1);
}

TEST(Cp1251, converts_russian_text_to_utf8_and_back)
{
    std::string utf8 = "Ёжик в тумане: «Привет»!";
    std::string bytes = utf8_to_cp1251(utf8);
    // "Ёжик в тумане: «Привет»!" has 24 characters. Each Cyrillic letter and guillemet takes two
    // UTF-8 bytes but only one cp1251 byte, so the cp1251 string is 24 bytes long.
    EXPECT_EQ(bytes.size(), 24u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xA8);
    EXPECT_EQ(cp1251_to_utf8(bytes), utf8);
}

TEST(Cp1251, replaces_what_cp1251_cannot_hold_and_malformed_utf8)
{
    struct Case {
        std::string utf8;
        std::string bytes;
    } cases[] = {
        {"caf\xC3\xA9", "caf?"},        // é has no cp1251 byte
        {"a\x80z", "a?z"},              // stray continuation byte
        {"a\xD0", "a?"},                // sequence cut at the end
        {"\xC0\xAF", "??"},             // overlong form of '/'
        {"\xF0\x9F\x98\x80!", "?!"},    // outside the BMP
        {"\xE2\x82", "??"},             // cut three-byte sequence
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_to_cp1251(c.utf8), c.bytes) << c.utf8;
    EXPECT_EQ(utf16_to_cp1251(u"x\xD83D\xDE00y"), "x?y");
    EXPECT_EQ(utf16_to_cp1251(u"\xDC00"), "?");
}

TEST(Cp1251, letters_and_case_pairs_follow_the_russian_alphabet)
{
    struct Pair {
        unsigned char upper;
        unsigned char lower;
    } pairs[] = {{'A', 'a'}, {'Z', 'z'}, {0xC0, 0xE0}, {0xDF, 0xFF}, {0xA8, 0xB8},
                 {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xA1, 0xA2}, {0x80, 0x90}};
    for (const Pair& p : pairs) {
        EXPECT_EQ(cp1251_lower(p.upper), p.lower) << int(p.upper);
        EXPECT_EQ(cp1251_upper(p.lower), p.upper) << int(p.lower);
        EXPECT_TRUE(cp1251_is_upper(p.upper));
        EXPECT_TRUE(cp1251_is_lower(p.lower));
        EXPECT_TRUE(cp1251_is_letter(p.upper) && cp1251_is_letter(p.lower));
    }
    // None of these bytes is a letter, and both case functions must return each of them unchanged.
    for (int other : {0x31, 0x20, 0x40, 0xB9, 0xAB, 0x97, 0xA0, 0x98}) {
        EXPECT_FALSE(cp1251_is_letter(other)) << other;
        EXPECT_EQ(cp1251_upper(other), other);
        EXPECT_EQ(cp1251_lower(other), other);
    }
}
