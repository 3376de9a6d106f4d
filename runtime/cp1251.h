// Windows code page 1251, our own tables: the run-time's text is 8-bit cp1251,
// the shell speaks UTF-16, the console and the chatbot UTF-8. Letter and case
// tables live here too, so that "upper"/"lower" and the parser behave the same
// on every machine whatever the C library's locale says.
//
// Byte 0x98 has no character in cp1251. We map it to U+0098 (the C1 control of
// the same value, as Windows itself does) so that every byte survives a round
// trip through UTF-16 or UTF-8; U+0098 maps back to 0x98.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point of a cp1251 byte (bytes below 0x80 are ASCII).
char32_t cp1251_to_unicode(std::uint8_t byte);
// The cp1251 byte for a code point, or -1 when cp1251 has none.
int unicode_to_cp1251(char32_t code_point);

// Letters are A-Z, a-z and the Cyrillic letters of the code page (Ё/ё included).
bool cp1251_is_letter(std::uint8_t byte);
bool cp1251_is_upper(std::uint8_t byte);
bool cp1251_is_lower(std::uint8_t byte);
// Case pairs; any other byte is returned unchanged.
std::uint8_t cp1251_upper(std::uint8_t byte);
std::uint8_t cp1251_lower(std::uint8_t byte);

// Whole-text conversions. Characters outside cp1251 and malformed UTF-8 or
// UTF-16 become `replacement`.
std::string cp1251_to_utf8(std::string_view bytes);
std::string utf8_to_cp1251(std::string_view utf8, char replacement = '?');
std::u16string cp1251_to_utf16(std::string_view bytes);
std::string utf16_to_cp1251(std::u16string_view utf16, char replacement = '?');
