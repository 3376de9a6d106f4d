// UTF-8 decoding, folding and word splitting for the chatbot engine.
#include "text.h"

namespace chatbot {

// Decodes one character per step: the lead byte tells how many continuation bytes follow (0 to 3)
// and gives the top bits, and each continuation byte adds six more bits. A bad sequence costs only
// its lead byte, so decoding resumes at the very next byte; for example "\xD0A" gives U+FFFD and
// then 'A'.
std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            extra = 1;
            c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            c = b & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The last continuation byte sits at i + extra, so it must lie inside the text; a sequence
        // cut off at the end fails here.
        bool ok = i + extra < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (t & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        static const char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the count of continuation bytes: C0 80 decodes to 0 with one extra
        // byte, below 0x80, so it is rejected.
        if (ok && (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += extra + 1;
    }
    return out;
}

// Writes one to four bytes depending on the value's range; for example U+0434 (д) is below 0x800,
// so it gives 0xC0|0x10 = D0 and 0x80|0x34 = B4.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    // Cyrillic takes two bytes a character, so this guess usually avoids regrowing; the string
    // still grows when it is short.
    out.reserve(text.size() * 2);
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

// Upper-case blocks map by fixed offsets: ASCII, Latin-1 and А..Я by 32 (Д U+0414 to д U+0434),
// Ѐ..Џ by 80. 0xD7, the multiplication sign, is not a letter. Ё is tested before the Ѐ..Џ range,
// which would otherwise send it to ё.
char32_t fold_char(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x401 || c == 0x451) return 0x435;         // Ё ё -> е
    if (c >= 0x410 && c <= 0x42F) return c + 32;        // А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 80;        // Ѐ..Џ
    return c;
}

std::string fold(std::string_view text) {
    std::u32string chars = decode_utf8(text);
    for (char32_t& c : chars) c = fold_char(c);
    return encode_utf8(chars);
}

// Undoes fold_char's offsets on the first character only; a first character that is no lower-case
// letter, such as a digit or a blank, is left as it is.
std::string upper_first(std::string_view text) {
    std::u32string chars = decode_utf8(text);
    if (!chars.empty()) {
        char32_t& c = chars[0];
        if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x430 && c <= 0x44F)) c -= 32;
        else if (c >= 0x450 && c <= 0x45F) c -= 80;
    }
    return encode_utf8(chars);
}

// Letters of Latin-1 through Latin Extended-B and of Cyrillic through its Supplement count,
// without the × and ÷ signs and the Cyrillic signs U+0482..U+0489.
bool is_word_char(char32_t c) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
    if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;  // Latin-1 and Latin Extended letters
    if (c >= 0x400 && c <= 0x52F) return !(c >= 0x482 && c <= 0x489);  // Cyrillic, less its signs
    return false;
}

std::vector<std::string> split_words(std::string_view text) {
    std::u32string chars = decode_utf8(text);
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // A hyphen joins only inside an open word and before a word character: "кто-то" stays one
        // word, while "a--b" gives "a" and "b", since the first hyphen is followed by a hyphen and
        // the second starts no word.
        bool joiner = c == U'-' && !word.empty() && i + 1 < chars.size() && is_word_char(chars[i + 1]);
        if (is_word_char(c) || joiner) {
            append_utf8(word, fold_char(c));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The result is a view into `text`. For "дом" (D0 B4 D0 BE D0 BC) with max_bytes 3, text[3] is the
// continuation byte BE, so the cut steps back to 2 and gives "д".
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes to the start of the character that
    // does not fit, which is where the cut goes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Also drops line feeds, and returns a narrower view of the same storage.
std::string_view trim(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace chatbot
