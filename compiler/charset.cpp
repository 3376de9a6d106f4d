/*
 * Converts between Windows-1251 bytes and Unicode code points, and turns UTF-8 source text into
 * Windows-1251. Both directions share one table for bytes 0x80-0xBF, while ASCII and the Cyrillic
 * block 0xC0-0xFF map by arithmetic. utf8_to_cp1251 decodes each UTF-8 sequence to a code point
 * and maps it back through that table. It reports each failure to Diagnostics with the current
 * line and writes '?' in its place, so the output always has one byte per decoded character or
 * rejected byte.
 */
#include "charset.h"

#include <cstdio>

namespace compiler {

namespace {

// Code points of bytes 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order.
const char16_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Returns the cp1251 byte for a code point, or -1 when there is none; ASCII and U+0410-U+044F are
// computed, and anything else is found by a linear search of the 64-entry table.
int unicode_to_cp1251(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(cp - 0x0410 + 0xC0);
    // The cp != 0 test keeps the table's zero entry for 0x98 from ever being returned as a match.
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == cp && cp != 0)
            return 0x80 + i;
    return -1;
}

} // namespace

// Inverse of unicode_to_cp1251; every byte has a result, so no range check is needed.
char32_t cp1251_to_unicode(unsigned char byte)
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return kHighHalf[byte - 0x80];
}

std::string utf8_to_cp1251(std::string_view text, std::uint32_t file, Diagnostics& diagnostics)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    // Dropping the byte-order mark keeps it from being reported as a character with no
    // Windows-1251 form.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    std::uint32_t line = 1;
    // Counts every problem, but only the first 10 reach Diagnostics; later ones still produce '?'.
    int reported = 0;
    auto report = [&](const std::string& what) {
        // One bad file should not bury every other message.
        if (++reported <= 10)
            diagnostics.error({file, line}, what);
        out += '?';
    };
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n')
                ++line;
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Lead byte to continuation count: 0xC0-0xDF gives 1, 0xE0-0xEF gives 2, 0xF0-0xF7 gives
        // 3, and a stray continuation byte 0x80-0xBF gives -1; 0xF8 and above also yields 2 here
        // but is rejected on the next line.
        int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        // The size test catches a sequence cut off by the end of the text: its last byte would sit
        // at i + extra.
        if (extra < 0 || c >= 0xF8 || i + extra >= text.size()) {
            report("invalid UTF-8 byte sequence");
            ++i;
            continue;
        }
        // Keeps the payload bits of the lead byte: masks 0x1F, 0x0F, 0x07 for 1, 2, 3 continuation
        // bytes. For D0 94, cp = 0x10, then 0x10 << 6 | 0x14 = U+0414, which maps to 0xC4.
        char32_t cp = c & (0x3F >> extra);
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) {
                good = false;
                break;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if (!good) {
            report("invalid UTF-8 byte sequence");
            ++i;
            continue;
        }
        // After a malformed sequence only one byte was skipped, so each following continuation
        // byte is reported on its own; a well-formed sequence is consumed whole here.
        i += extra + 1;
        int byte = unicode_to_cp1251(cp);
        if (byte < 0) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
            report(std::string("character ") + hex + " has no Windows-1251 form");
            continue;
        }
        out += static_cast<char>(byte);
    }
    return out;
}

} // namespace compiler
