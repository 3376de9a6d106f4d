// The lexer: bytes of one source text to tokens.
//
// Source bytes are taken as they are (cp1251 in real games): bytes 0x80-0xFF
// are letters in identifiers and pass through strings and comments unchanged.
// String contents are kept verbatim, escapes included; the run-time's output
// formatter interprets them. The lexer's own escape duties are few: a backslash
// keeps the next byte from ending the string, and `\<` keeps `<<` from opening
// an embedded expression.
#pragma once

#include "diagnostics.h"
#include "token.h"

#include <string_view>
#include <vector>

namespace compiler {

class Lexer {
public:
    Lexer(std::string_view text, std::uint32_t file, Diagnostics& diagnostics,
          std::uint32_t first_line = 1);

    // The next token; Tok::End at the end of the text. Lines whose first
    // non-blank byte is '#' come back whole as Tok::Directive when directives
    // are recognised (they are not in macro replacement texts).
    void next(Token& out);
    void set_recognise_directives(bool on) { directives_ = on; }

    // For conditional compilation: passes over text up to the next directive
    // line (keeping track of block comments) and returns it; false at the end.
    bool skip_to_directive(Token& out);

    std::uint32_t line() const { return line_; }

private:
    void next_token(Token& out);
    int peek(std::size_t ahead = 0) const;
    void newline_at_cursor();
    bool skip_blanks_and_comments();
    void lex_number(Token& out);
    void lex_word(Token& out);
    void lex_sstring(Token& out);
    // Reads string text up to the closing '"' or to "<<"; true when "<<" stopped it.
    bool lex_dstring_piece(std::string& text, SourcePos start);
    void lex_directive(Token& out);
    void lex_punct(Token& out);
    // Appends a line end met inside a string as one blank.
    void string_line_end(std::string& text);

    std::string_view text_;
    std::size_t at_ = 0;
    std::uint32_t file_;
    std::uint32_t line_;
    Diagnostics& diag_;
    bool line_start_ = true;
    bool directives_ = true;
    bool pending_embed_start_ = false;
    SourcePos pending_string_start_;  // the string whose `<<` comes next
    // Strings whose embedded expression is open, innermost last: a string
    // inside << >> may embed expressions of its own.
    std::vector<SourcePos> embeds_;
};

} // namespace compiler
