// Compiling and matching word patterns. Matching backtracks over the
// wildcards; a table of positions already known to fail keeps the work at
// elements x words x words even for patterns full of `*`.
#include "pattern.h"

#include "text.h"

namespace chatbot {

namespace {

// Matching recurses once per element; a script line cannot make it deep.
constexpr std::size_t kMaxElements = 64;

// A trailing '*' on a word longer than one byte makes a prefix term. A hyphen is accepted only
// between other characters, so "a-b" passes while "-b" and "b-" fail.
bool parse_term(std::string_view source, PatternTerm& term, std::string& error) {
    std::string folded = fold(source);
    if (folded.size() > 1 && folded.back() == '*') {
        term.prefix = true;
        folded.pop_back();
    }
    std::u32string chars = decode_utf8(folded);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        bool inner_hyphen = c == U'-' && i > 0 && i + 1 < chars.size();
        if (!is_word_char(c) && !inner_hyphen) {
            error = "unexpected character '" + encode_utf8(std::u32string(1, c)) + "' in the word '" +
                    std::string(source) + "'";
            return false;
        }
    }
    term.word = std::move(folded);
    return true;
}

// Splits on '|' first and then splits each alternative on blanks; "(a||b)" or "(a| )" fails as an
// empty alternative.
bool parse_alternatives(std::string_view inside, std::vector<std::vector<PatternTerm>>& alternatives,
                        std::string& error) {
    std::size_t start = 0;
    while (true) {
        std::size_t bar = inside.find('|', start);
        std::string_view alt = inside.substr(start, bar == std::string_view::npos ? bar : bar - start);
        std::vector<PatternTerm> terms;
        std::size_t i = 0;
        while (i < alt.size()) {
            while (i < alt.size() && (alt[i] == ' ' || alt[i] == '\t')) ++i;
            std::size_t j = i;
            while (j < alt.size() && alt[j] != ' ' && alt[j] != '\t') ++j;
            if (j > i) {
                std::string_view word = alt.substr(i, j - i);
                if (word == "*" || word == "_") {
                    error = "wildcards cannot stand inside ( ) or [ ]";
                    return false;
                }
                PatternTerm term;
                if (!parse_term(word, term, error)) return false;
                terms.push_back(std::move(term));
            }
            i = j;
        }
        if (terms.empty()) {
            error = "empty alternative in ( ) or [ ]";
            return false;
        }
        alternatives.push_back(std::move(terms));
        if (bar == std::string_view::npos) return true;
        start = bar + 1;
    }
}

// One match attempt. failed records (element, word position) pairs already shown to lead nowhere,
// so each pair is explored at most once.
struct Matcher {
    const Pattern& pattern;
    const std::vector<std::string>& words;
    std::vector<std::string>& captures;
    std::vector<char> failed;  // (element, position) pairs that lead nowhere

    static bool term_matches(const PatternTerm& term, const std::string& word) {
        if (term.prefix) return word.compare(0, term.word.size(), term.word) == 0;
        return word == term.word;
    }

    // Compares one alternative word for word from pos without running past the line.
    bool sequence_matches(const std::vector<PatternTerm>& terms, std::size_t pos) const {
        if (pos + terms.size() > words.size()) return false;
        for (std::size_t k = 0; k < terms.size(); ++k)
            if (!term_matches(terms[k], words[pos + k])) return false;
        return true;
    }

    // A true result travels straight up to step(0, 0), so captures are written only along the path
    // that matches, innermost elements first.
    void capture(const PatternElement& e, std::size_t from, std::size_t to) {
        if (e.capture < 0) return;
        std::string text;
        for (std::size_t k = from; k < to; ++k) {
            if (k > from) text += ' ';
            text += words[k];
        }
        captures[e.capture] = std::move(text);
    }

    // Tells whether elements from index onward can cover exactly the words from pos to the end of
    // the line.
    bool step(std::size_t index, std::size_t pos) {
        if (index == pattern.elements.size()) return pos == words.size();
        // A failure depends only on the element and the position, never on captures, so a
        // remembered failure stays valid for the whole attempt.
        char& known_failure = failed[index * (words.size() + 1) + pos];
        if (known_failure) return false;
        const PatternElement& e = pattern.elements[index];
        bool ok = false;
        switch (e.kind) {
        case PatternElement::Kind::Term:
            ok = pos < words.size() && term_matches(e.term, words[pos]) && step(index + 1, pos + 1);
            break;
        case PatternElement::Kind::One:
            if (pos < words.size() && step(index + 1, pos + 1)) {
                capture(e, pos, pos + 1);
                ok = true;
            }
            break;
        case PatternElement::Kind::Any:
            // Tries the shortest span first: for "* yes" on "no yes", end 0 fails and end 1
            // succeeds, capturing "no".
            for (std::size_t end = pos; end <= words.size() && !ok; ++end) {
                if (step(index + 1, end)) {
                    capture(e, pos, end);
                    ok = true;
                }
            }
            break;
        case PatternElement::Kind::Group:
        case PatternElement::Kind::Optional:
            // The first alternative that lets the rest match wins, so the order in the script
            // decides what is captured.
            for (const auto& alt : e.alternatives) {
                if (sequence_matches(alt, pos) && step(index + 1, pos + alt.size())) {
                    capture(e, pos, pos + alt.size());
                    ok = true;
                    break;
                }
            }
            // Optional tries its words before nothing, so "[very] good" on "very good" captures
            // "very"; an empty match captures "".
            if (!ok && e.kind == PatternElement::Kind::Optional && step(index + 1, pos)) {
                capture(e, pos, pos);
                ok = true;
            }
            break;
        }
        if (!ok) known_failure = 1;
        return ok;
    }
};

}  // namespace

bool compile_pattern(std::string_view source, Pattern& out, std::string& error) {
    out = Pattern{};
    std::size_t i = 0;
    while (i < source.size()) {
        char c = source[i];
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        PatternElement e;
        if (c == '(' || c == '[') {
            char close = c == '(' ? ')' : ']';
            // Only the next bracket of any kind counts, so brackets cannot nest: "(a [b])" fails
            // as '(' without ')'.
            std::size_t end = source.find_first_of("()[]", i + 1);
            if (end == std::string_view::npos || source[end] != close) {
                error = std::string("'") + c + "' without its '" + close + "'";
                return false;
            }
            e.kind = c == '(' ? PatternElement::Kind::Group : PatternElement::Kind::Optional;
            if (!parse_alternatives(source.substr(i + 1, end - i - 1), e.alternatives, error)) return false;
            i = end + 1;
        } else if (c == ')' || c == ']' || c == '|') {
            error = std::string("unexpected '") + c + "'";
            return false;
        } else {
            // A plain word also ends at a bracket or '|', so "a(b)" gives two elements.
            std::size_t end = source.find_first_of(" \t()[]|", i);
            if (end == std::string_view::npos) end = source.size();
            std::string_view word = source.substr(i, end - i);
            if (word == "*") {
                e.kind = PatternElement::Kind::Any;
            } else if (word == "_") {
                e.kind = PatternElement::Kind::One;
            } else if (!parse_term(word, e.term, error)) {
                return false;
            }
            i = end;
        }
        // Every element except a plain word takes the next capture number: in "_ likes
        // (tea|coffee)" the _ is {1} and the group is {2}.
        if (e.kind != PatternElement::Kind::Term) e.capture = out.captures++;
        out.elements.push_back(std::move(e));
        // Checked after the push, so the 65th element fails; the limit bounds the recursion depth
        // of step.
        if (out.elements.size() > kMaxElements) {
            error = "the pattern has more than " + std::to_string(kMaxElements) + " parts";
            return false;
        }
    }
    if (out.elements.empty()) {
        error = "empty pattern";
        return false;
    }
    // Only a plain word or a required group demands words, so "* [x]" and "_" count as wordless.
    out.wordless = true;
    for (const PatternElement& e : out.elements)
        if (e.kind == PatternElement::Kind::Term || e.kind == PatternElement::Kind::Group) out.wordless = false;
    return true;
}

bool match_pattern(const Pattern& pattern, const std::vector<std::string>& words,
                   std::vector<std::string>& captures) {
    // Reset on every call; since captures are written only on success, a failed attempt leaves
    // them all empty.
    captures.assign(pattern.captures, std::string());
    Matcher m{pattern, words, captures, {}};
    // One row per element plus the end row, and one column per word position including the end of
    // the line.
    m.failed.assign((pattern.elements.size() + 1) * (words.size() + 1), 0);
    return m.step(0, 0);
}

}  // namespace chatbot
