// Windows-1251 tables and conversions. See cp1251.h for the choice on 0x98.
#include "cp1251.h"

#include <array>

namespace {

// Code points of bytes 0x80-0xBF; 0xC0-0xFF are U+0410-U+044F in order.
constexpr char16_t high_block[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Upper/lower pairs outside the regular А-Я/а-я block.
struct CasePair {
    std::uint8_t upper;
    std::uint8_t lower;
};
constexpr CasePair odd_pairs[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

// Values of Tables::kind; 0, the initial value, marks a byte that is not a letter.
enum : std::uint8_t { UPPER = 1, LOWER = 2 };

struct Tables {
    std::array<std::uint8_t, 256> kind{};
    std::array<std::uint8_t, 256> to_upper{};
    std::array<std::uint8_t, 256> to_lower{};
};

// Every byte first maps to itself in both case tables, so any byte no pair touches converts
// unchanged. The regular pairs sit 32 apart: 'A' (0x41) with 0x61, and 0xC0-0xDF with 0xE0-0xFF.
// odd_pairs then adds the scattered ones.
constexpr Tables make_tables()
{
    Tables t{};
    for (int b = 0; b < 256; ++b) {
        t.to_upper[b] = static_cast<std::uint8_t>(b);
        t.to_lower[b] = static_cast<std::uint8_t>(b);
    }
    auto pair = [&t](int upper, int lower) {
        t.kind[upper] = UPPER;
        t.kind[lower] = LOWER;
        t.to_lower[upper] = static_cast<std::uint8_t>(lower);
        t.to_upper[lower] = static_cast<std::uint8_t>(upper);
    };
    for (int b = 'A'; b <= 'Z'; ++b)
        pair(b, b + 32);
    for (int b = 0xC0; b <= 0xDF; ++b)
        pair(b, b + 32);
    for (const CasePair& p : odd_pairs)
        pair(p.upper, p.lower);
    return t;
}

// Because make_tables is constexpr, the tables are computed at compile time; nothing runs at
// start-up.
constexpr Tables tables = make_tables();

// Writes one, two or three UTF-8 bytes. For U+0410: 0x410 >> 6 is 0x10, so 0xC0 | 0x10 gives 0xD0;
// 0x410 & 0x3F is 0x10, so the second byte is 0x90.
void append_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // cp1251 reaches no further than the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char to_byte(char32_t cp, char replacement)
{
    int b = unicode_to_cp1251(cp);
    return b < 0 ? replacement : static_cast<char>(b);
}

} // namespace

char32_t cp1251_to_unicode(std::uint8_t byte)
{
    if (byte < 0x80)
        return byte;
    // The upper block is a straight offset: byte 0xC5 gives 0x0410 + 5 = U+0415.
    if (byte >= 0xC0)
        return 0x0410 + (byte - 0xC0);
    return high_block[byte - 0x80];
}

int unicode_to_cp1251(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    // A linear search of the 64 table entries covers every code point outside ASCII and the
    // contiguous block.
    for (int i = 0; i < 64; ++i)
        if (high_block[i] == cp)
            return 0x80 + i;
    return -1;
}

bool cp1251_is_letter(std::uint8_t byte) { return tables.kind[byte] != 0; }
bool cp1251_is_upper(std::uint8_t byte) { return tables.kind[byte] == UPPER; }
bool cp1251_is_lower(std::uint8_t byte) { return tables.kind[byte] == LOWER; }
std::uint8_t cp1251_upper(std::uint8_t byte) { return tables.to_upper[byte]; }
std::uint8_t cp1251_lower(std::uint8_t byte) { return tables.to_lower[byte]; }

std::string cp1251_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        append_utf8(out, cp1251_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::string utf8_to_cp1251(std::string_view in, char replacement)
{
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        auto lead = static_cast<std::uint8_t>(in[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Leads 0x80-0xC1 and 0xF5-0xFF keep extra at 0, which makes ok false below.
        int extra = 0;
        char32_t least = 0;  // smallest code point of this length: no overlong forms
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            least = 0x10000;
        }
        // At least `extra` bytes must follow the lead, so a sequence cut off at the end of the
        // text is rejected before any read past it.
        bool ok = extra > 0 && in.size() - i > static_cast<std::size_t>(extra);
        // The mask keeps the lead's payload bits: 0x1F for two-byte forms, 0x0F for three, 0x07
        // for four. Lead 0xD0 gives 0x10; with continuation 0x90 that becomes (0x10 << 6) | 0x10 =
        // 0x410.
        char32_t cp = lead & (0x3F >> extra);
        for (int k = 1; ok && k <= extra; ++k) {
            auto next = static_cast<std::uint8_t>(in[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The check against `least` rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
        // Encoded surrogates and values above U+10FFFF pass this check, but to_byte still turns
        // them into the replacement.
        if (!ok || cp < least) {
            // Invalid lead, stray continuation, cut or overlong sequence: one
            // replacement, then resynchronise on the next byte.
            out += replacement;
            ++i;
            continue;
        }
        out += to_byte(cp, replacement);
        // On success the whole sequence is consumed. A rejected one advances a single byte so that
        // decoding resynchronises.
        i += extra + 1;
    }
    return out;
}

std::u16string cp1251_to_utf16(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out += static_cast<char16_t>(cp1251_to_unicode(static_cast<std::uint8_t>(c)));
    return out;
}

std::string utf16_to_cp1251(std::u16string_view in, char replacement)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char16_t u = in[i];
        // A high surrogate followed by a low one consumes both units and yields one replacement. A
        // lone surrogate of either kind yields one replacement by itself.
        if (u >= 0xD800 && u <= 0xDFFF) {
            // A surrogate pair stands for one character that cp1251 lacks.
            if (u <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
                ++i;
            out += replacement;
            continue;
        }
        out += to_byte(u, replacement);
    }
    return out;
}
