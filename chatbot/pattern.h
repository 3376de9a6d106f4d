// Patterns over words, the heart of a bot's rules.
//
// A pattern is matched against the whole line, word by word, after both have
// been folded to lower case (ё as е). Its parts, separated by blanks:
//   слово      this word exactly
//   лифт*      any word that starts with "лифт" (лифт, лифта, лифтёр)
//   *          any number of words, none included
//   _          exactly one word
//   (а|б в)    one of the alternatives; each is one or more words as above
//   [а|б в]    the same, or nothing
// `*`, `_`, `(..)` and `[..]` capture the words they match as {1}, {2}, ...
// in the order they stand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace chatbot {

struct PatternTerm {
    std::string word;     // folded
    bool prefix = false;  // matches any word starting with `word`
};

struct PatternElement {
    enum class Kind { Term, Any, One, Group, Optional };
    Kind kind = Kind::Term;
    PatternTerm term;                                     // Kind::Term
    std::vector<std::vector<PatternTerm>> alternatives;   // Group, Optional
    int capture = -1;                                     // index into the captures, or -1
};

struct Pattern {
    std::vector<PatternElement> elements;
    int captures = 0;
    bool wordless = false;  // only wildcards and optional words: takes nearly any line
};

// Compiles one pattern line; on failure returns false with `error` telling
// the script author what is wrong.
bool compile_pattern(std::string_view source, Pattern& out, std::string& error);

// Matches the folded words of a line; on success `captures` holds the
// captured words joined by blanks.
bool match_pattern(const Pattern& pattern, const std::vector<std::string>& words,
                   std::vector<std::string>& captures);

}  // namespace chatbot
