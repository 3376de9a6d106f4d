// UTF-8 text as the chatbot engine needs it: words for matching, lowering
// that knows Cyrillic (and folds "ё" into "е", as the shell does), and cutting
// at character boundaries so that no buffer ever holds half a letter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace chatbot {

// Decodes UTF-8; each invalid byte becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// Lower case for Latin, Latin-1 and Cyrillic letters, with ё and Ё as е.
char32_t fold_char(char32_t c);
std::string fold(std::string_view text);

// The text with its first letter in upper case (Latin, Latin-1, Cyrillic).
std::string upper_first(std::string_view text);

// Letters and digits make words; a hyphen between two of them stays inside
// the word ("кто-то"). Everything else separates words.
bool is_word_char(char32_t c);

// The folded words of a line.
std::vector<std::string> split_words(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

// Removes leading and trailing blanks (spaces, tabs, CR).
std::string_view trim(std::string_view text);

}  // namespace chatbot
