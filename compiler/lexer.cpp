/*
 * Splits source text into tokens on demand. next fills one Token per call, tracking the cursor,
 * the line number and whether the cursor is still at the start of a line, which decides whether
 * '#' opens a directive. Double-quoted strings with << >> embeddings are cut into pieces: a
 * DString piece, then an EmbedStart on the next call, the embedded tokens, and an EmbedEnd that
 * carries the following piece. A stack of string start positions tracks the open embeddings.
 * skip_to_directive lets a caller pass over lines until the next directive, and errors are
 * reported while lexing continues.
 */
#include "lexer.h"

#include <cstdio>
#include <unordered_map>

namespace compiler {

namespace {

bool is_word_start(int c)
{
    // Bytes of 0x80 and above count as letters, so UTF-8 text is accepted inside names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool is_word_char(int c)
{
    return is_word_start(c) || (c >= '0' && c <= '9');
}

const std::unordered_map<std::string, Tok>& keyword_table()
{
    // Built once on first use; matching is case-sensitive, so "compoundWord" must be written
    // exactly so.
    static const std::unordered_map<std::string, Tok> table = {
        {"abort", Tok::KwAbort}, {"and", Tok::KwAnd}, {"argcount", Tok::KwArgcount},
        {"askdo", Tok::KwAskdo}, {"askio", Tok::KwAskio}, {"break", Tok::KwBreak},
        {"case", Tok::KwCase}, {"class", Tok::KwClass}, {"compoundWord", Tok::KwCompoundWord},
        {"continue", Tok::KwContinue}, {"default", Tok::KwDefault},
        {"delegated", Tok::KwDelegated}, {"delete", Tok::KwDelete}, {"do", Tok::KwDo},
        {"else", Tok::KwElse}, {"exit", Tok::KwExit}, {"exitobj", Tok::KwExitobj},
        {"external", Tok::KwExternal}, {"for", Tok::KwFor}, {"formatstring", Tok::KwFormatstring},
        {"function", Tok::KwFunction}, {"goto", Tok::KwGoto}, {"if", Tok::KwIf},
        {"inherited", Tok::KwInherited}, {"local", Tok::KwLocal}, {"modify", Tok::KwModify},
        {"new", Tok::KwNew}, {"nil", Tok::KwNil}, {"not", Tok::KwNot}, {"object", Tok::KwObject},
        {"or", Tok::KwOr}, {"pass", Tok::KwPass}, {"replace", Tok::KwReplace},
        {"return", Tok::KwReturn}, {"self", Tok::KwSelf}, {"specialWords", Tok::KwSpecialWords},
        {"switch", Tok::KwSwitch}, {"true", Tok::KwTrue}, {"while", Tok::KwWhile},
    };
    return table;
}

} // namespace

Tok keyword_kind(const std::string& text)
{
    const auto& table = keyword_table();
    // Any word not in the table is an ordinary identifier.
    auto it = table.find(text);
    return it == table.end() ? Tok::Identifier : it->second;
}

bool is_keyword(Tok kind)
{
    // Relies on the keyword kinds being declared from KwAbort onward, after all other token kinds.
    return kind >= Tok::KwAbort;
}

// Punctuation names come from the switch. Keywords are found by scanning the keyword table, and
// the returned pointer stays valid because that table is static.
const char* token_name(Tok kind)
{
    switch (kind) {
    case Tok::End: return "end of file";
    case Tok::Identifier: return "identifier";
    case Tok::Number: return "number";
    case Tok::SString: return "single-quoted string";
    case Tok::DString: return "double-quoted string";
    case Tok::EmbedStart: return "'<<'";
    case Tok::EmbedEnd: return "'>>'";
    case Tok::Directive: return "preprocessor directive";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Semicolon: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::Ellipsis: return "'...'";
    case Tok::Amp: return "'&'";
    case Tok::AndAnd: return "'&&'";
    case Tok::Pipe: return "'|'";
    case Tok::OrOr: return "'||'";
    case Tok::Caret: return "'^'";
    case Tok::Tilde: return "'~'";
    case Tok::Bang: return "'!'";
    case Tok::Plus: return "'+'";
    case Tok::PlusPlus: return "'++'";
    case Tok::Minus: return "'-'";
    case Tok::MinusMinus: return "'--'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Percent: return "'%'";
    case Tok::Less: return "'<'";
    case Tok::LessEq: return "'<='";
    case Tok::Shl: return "'<<'";
    case Tok::ShlEq: return "'<<='";
    case Tok::Greater: return "'>'";
    case Tok::GreaterEq: return "'>='";
    case Tok::Shr: return "'>>'";
    case Tok::ShrEq: return "'>>='";
    case Tok::Eq: return "'='";
    case Tok::EqEq: return "'=='";
    case Tok::Assign: return "':='";
    case Tok::NotEq: return "'<>'";
    case Tok::PlusEq: return "'+='";
    case Tok::MinusEq: return "'-='";
    case Tok::StarEq: return "'*='";
    case Tok::SlashEq: return "'/='";
    case Tok::PercentEq: return "'%='";
    case Tok::AmpEq: return "'&='";
    case Tok::PipeEq: return "'|='";
    case Tok::CaretEq: return "'^='";
    case Tok::Question: return "'?'";
    case Tok::Arrow: return "'->'";
    case Tok::Hash: return "'#'";
    default: break;
    }
    for (const auto& [name, kw] : keyword_table())
        if (kw == kind)
            return name.c_str();
    return "token";
}

// Lines are counted from first_line, so a text that starts partway through a file reports true
// line numbers.
Lexer::Lexer(std::string_view text, std::uint32_t file, Diagnostics& diagnostics,
             std::uint32_t first_line)
    : text_(text), file_(file), line_(first_line), diag_(diagnostics)
{
}

int Lexer::peek(std::size_t ahead) const
{
    std::size_t at = at_ + ahead;
    // Bytes are returned as 0 to 255, and -1 marks the end of the text.
    return at < text_.size() ? static_cast<unsigned char>(text_[at]) : -1;
}

// Called with the cursor on '\r' or '\n': steps over one line end (CR LF, LF or CR).
void Lexer::newline_at_cursor()
{
    // CR LF counts as one line end; a lone CR or LF also ends a line.
    if (peek() == '\r' && peek(1) == '\n')
        ++at_;
    ++at_;
    ++line_;
    line_start_ = true;
}

// A line break inside a string becomes a single space. line_start_ is cleared again because the
// next line still continues the string, so a '#' there must not start a directive.
void Lexer::string_line_end(std::string& text)
{
    newline_at_cursor();
    line_start_ = false;
    text += ' ';
}

// Skips white space and comments; returns whether anything was skipped.
bool Lexer::skip_blanks_and_comments()
{
    // Spaces and comments do not clear line_start_; only a token does, so a directive may be
    // indented.
    std::size_t start = at_;
    for (;;) {
        int c = peek();
        if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
            ++at_;
        } else if (c == '\r' || c == '\n') {
            newline_at_cursor();
        } else if (c == '/' && peek(1) == '/') {
            // A line comment stops at the line end without consuming it, so the newline branch
            // still counts the line.
            while (peek() != -1 && peek() != '\r' && peek() != '\n')
                ++at_;
        } else if (c == '/' && peek(1) == '*') {
            SourcePos begin{file_, line_};
            at_ += 2;
            bool closed = false;
            while (peek() != -1) {
                if (peek() == '*' && peek(1) == '/') {
                    at_ += 2;
                    closed = true;
                    break;
                }
                if (peek() == '\r' || peek() == '\n')
                    newline_at_cursor();
                else
                    ++at_;
            }
            if (!closed)
                diag_.error(begin, "unterminated comment");
            // A comment does not end the blank run at the start of a line:
            // "/* x */ #define" is rare but harmless to accept.
        } else {
            break;
        }
    }
    // This result feeds space_before on the next token.
    return at_ != start;
}

void Lexer::next(Token& out)
{
    // An unknown byte is reported and skipped; loop rather than recurse, so
    // a binary file cannot exhaust the stack.
    do
        next_token(out);
    while (out.kind == Tok::Hash && out.number == -1);
}

// Fields are reset first because one Token object is reused across calls.
void Lexer::next_token(Token& out)
{
    out.c_mode = false;
    out.number = 0;
    out.text.clear();
    // After a string piece that stopped at <<, this call emits only the EmbedStart, with no space
    // before it, and pushes the string's start position for later error messages.
    if (pending_embed_start_) {
        pending_embed_start_ = false;
        embeds_.push_back(pending_string_start_);
        out.kind = Tok::EmbedStart;
        out.space_before = false;
        out.pos = {file_, line_};
        return;
    }
    // The very first token in the text also counts as preceded by space.
    out.space_before = skip_blanks_and_comments() || at_ == 0;
    out.pos = {file_, line_};
    int c = peek();
    if (c == -1) {
        // An embedding still open at the end is reported once, at the outermost string's start.
        if (!embeds_.empty()) {
            diag_.error(embeds_.front(), "unterminated string");
            embeds_.clear();
        }
        out.kind = Tok::End;
        return;
    }
    // '#' opens a directive only at line start, when directives are enabled and no embedding is
    // open; otherwise it falls through to lex_punct as a Hash token.
    if (c == '#' && line_start_ && directives_ && embeds_.empty()) {
        lex_directive(out);
        return;
    }
    line_start_ = false;
    if (c >= '0' && c <= '9') {
        lex_number(out);
    } else if (is_word_start(c)) {
        lex_word(out);
    } else if (c == '\'') {
        lex_sstring(out);
    } else if (c == '"') {
        // Inside << >> too: `"a <<x ? "b" : "c">>"` prints the inner string.
        SourcePos start = out.pos;
        // The DString token holds the text up to the closing quote or up to <<; in the second case
        // the next call emits EmbedStart.
        ++at_;
        out.kind = Tok::DString;
        if (lex_dstring_piece(out.text, start)) {
            pending_embed_start_ = true;
            pending_string_start_ = start;
        }
    } else if (c == '>' && peek(1) == '>' && !embeds_.empty()) {
        at_ += 2;
        out.kind = Tok::EmbedEnd;
        SourcePos start = embeds_.back();
        embeds_.pop_back();
        if (lex_dstring_piece(out.text, start)) {
            pending_embed_start_ = true;
            pending_string_start_ = start;
        }
    } else {
        lex_punct(out);
    }
}

// Returns true when the piece stops at << (an embedding follows), and false at the closing quote
// or at the end of the text.
bool Lexer::lex_dstring_piece(std::string& text, SourcePos start)
{
    for (;;) {
        int c = peek();
        if (c == -1) {
            diag_.error(start, "unterminated string");
            return false;
        }
        if (c == '"') {
            ++at_;
            return false;
        }
        // A backslash and the byte after it are kept as they are, so an escaped quote or << does
        // not end the piece; a backslash at the very end loops round and is reported as an
        // unterminated string.
        if (c == '\\') {
            text += '\\';
            ++at_;
            int d = peek();
            if (d == -1)
                continue;
            // A backslash before a line end keeps the backslash and turns the line break into a
            // space.
            if (d == '\r' || d == '\n') {
                string_line_end(text);
                continue;
            }
            text += static_cast<char>(d);
            ++at_;
            continue;
        }
        if (c == '<' && peek(1) == '<') {
            at_ += 2;
            return true;
        }
        if (c == '\r' || c == '\n') {
            string_line_end(text);
            continue;
        }
        text += static_cast<char>(c);
        ++at_;
    }
}

// Same rules as a double-quoted piece, except that << has no meaning here.
void Lexer::lex_sstring(Token& out)
{
    SourcePos start = out.pos;
    ++at_;
    out.kind = Tok::SString;
    for (;;) {
        int c = peek();
        if (c == -1) {
            diag_.error(start, "unterminated string");
            return;
        }
        if (c == '\'') {
            ++at_;
            return;
        }
        if (c == '\\') {
            out.text += '\\';
            ++at_;
            int d = peek();
            if (d == -1)
                continue;
            if (d == '\r' || d == '\n') {
                string_line_end(out.text);
                continue;
            }
            out.text += static_cast<char>(d);
            ++at_;
            continue;
        }
        if (c == '\r' || c == '\n') {
            string_line_end(out.text);
            continue;
        }
        out.text += static_cast<char>(c);
        ++at_;
    }
}

// A leading 0x means hexadecimal; a leading 0 followed by a digit means octal, so a lone "0" is
// decimal zero.
void Lexer::lex_number(Token& out)
{
    out.kind = Tok::Number;
    std::size_t start = at_;
    std::uint64_t value = 0;
    bool overflow = false;
    int base = 10;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
        base = 16;
        at_ += 2;
    } else if (peek() == '0' && peek(1) >= '0' && peek(1) <= '9') {
        base = 8;
        ++at_;
    }
    std::size_t digits_start = at_;
    for (;;) {
        int c = peek();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Only octal can see a digit at or above its base, for example the 9 in "09"; it is
        // reported and taken as 0 so the scan goes on.
        if (digit >= base) {
            diag_.error(out.pos, "invalid digit '" + std::string(1, char(c)) + "' in octal number");
            digit = 0;
        }
        value = value * base + digit;
        // The overflow flag stays set once the value passes 32 bits, however many digits follow.
        if (value > 0xFFFFFFFFull)
            overflow = true;
        ++at_;
    }
    // "0x" with no digits is reported and gives 0.
    if (base == 16 && at_ == digits_start)
        diag_.error(out.pos, "hexadecimal number without digits");
    // Decimal numbers are signed 32-bit; hex and octal may spell the upper half.
    if (overflow || (base == 10 && value > 0x7FFFFFFFull)) {
        // 2147483648 in decimal is rejected, while 0xFFFFFFFF fits and becomes -1 through the
        // conversion at the end.
        diag_.error(out.pos, "number " + std::string(text_.substr(start, at_ - start)) +
                                 " does not fit in 32 bits");
        value = 0;
    }
    // Letters or digits glued to the number, as in "12abc", are consumed with it and reported as
    // one invalid number.
    if (is_word_char(peek())) {
        while (is_word_char(peek()))
            ++at_;
        diag_.error(out.pos, "invalid number '" + std::string(text_.substr(start, at_ - start)) + "'");
    }
    out.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// A word runs over letters, digits, underscores and high bytes, and is then classified as a
// keyword or an identifier.
void Lexer::lex_word(Token& out)
{
    std::size_t start = at_;
    while (is_word_char(peek()))
        ++at_;
    out.text.assign(text_.substr(start, at_ - start));
    out.kind = keyword_kind(out.text);
}

// Collects the directive text after '#' up to the line end, drops comments and trims the
// surrounding blanks.
void Lexer::lex_directive(Token& out)
{
    out.kind = Tok::Directive;
    ++at_;  // '#'
    line_start_ = false;
    std::string& text = out.text;
    for (;;) {
        int c = peek();
        if (c == -1 || c == '\r' || c == '\n')
            break;
        // A line comment ends the directive; its line end is left for the next token.
        if (c == '/' && peek(1) == '/') {
            while (peek() != -1 && peek() != '\r' && peek() != '\n')
                ++at_;
            break;
        }
        if (c == '/' && peek(1) == '*') {
            // The comment may run on over several lines; the directive ends
            // where it began, and whatever follows the comment on its last
            // line is ordinary text again.
            SourcePos begin{file_, line_};
            at_ += 2;
            bool closed = false;
            bool crossed_line = false;
            while (peek() != -1) {
                if (peek() == '*' && peek(1) == '/') {
                    at_ += 2;
                    closed = true;
                    break;
                }
                if (peek() == '\r' || peek() == '\n') {
                    newline_at_cursor();
                    crossed_line = true;
                } else {
                    ++at_;
                }
            }
            if (!closed)
                diag_.error(begin, "unterminated comment");
            // A comment that crossed a line break ends the directive. line_start_ is cleared so a
            // '#' after the comment on that line is not read as a new directive.
            if (crossed_line) {
                line_start_ = false;
                break;
            }
            // A comment that ends on the same line stands for one space within the directive.
            text += ' ';
            continue;
        }
        // Quoted text is copied verbatim up to the matching quote or the line end, so comment
        // markers inside quotes stay part of the directive.
        if (c == '"' || c == '\'') {
            text += static_cast<char>(c);
            ++at_;
            while (peek() != -1 && peek() != '\r' && peek() != '\n') {
                int d = peek();
                text += static_cast<char>(d);
                ++at_;
                // A backslash copies the next byte too, so an escaped quote does not end the
                // quoted text.
                if (d == '\\' && peek() != -1 && peek() != '\r' && peek() != '\n') {
                    text += static_cast<char>(peek());
                    ++at_;
                } else if (d == c) {
                    break;
                }
            }
            continue;
        }
        text += static_cast<char>(c);
        ++at_;
    }
    // Trim.
    std::size_t b = text.find_first_not_of(" \t\f\v");
    std::size_t e = text.find_last_not_of(" \t\f\v");
    // An all-blank directive becomes empty text.
    text = b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

// Skips ordinary lines until a directive and returns false at the end of the text; any open string
// embedding is discarded first.
bool Lexer::skip_to_directive(Token& out)
{
    pending_embed_start_ = false;
    embeds_.clear();
    for (;;) {
        skip_blanks_and_comments();
        int c = peek();
        if (c == -1)
            return false;
        // This repeats the field resets that next_token does, because lex_directive is reached
        // here without it.
        if (c == '#' && line_start_) {
            out.c_mode = false;
            out.number = 0;
            out.text.clear();
            out.space_before = true;
            out.pos = {file_, line_};
            lex_directive(out);
            return true;
        }
        // Not a directive line: pass over the rest of it. Quotes are not
        // followed here, so an apostrophe in skipped text does no harm.
        line_start_ = false;
        // The scan stops before a comment opener so skip_blanks_and_comments handles it and counts
        // the lines of a block comment.
        while (peek() != -1 && peek() != '\r' && peek() != '\n') {
            if (peek() == '/' && (peek(1) == '*' || peek(1) == '/'))
                break;
            ++at_;
        }
    }
}

// Takes the longest operator that matches: "<<=" before "<<" before "<=".
void Lexer::lex_punct(Token& out)
{
    int c = peek();
    int d = peek(1);
    int e = peek(2);
    auto take = [&](Tok kind, int length) {
        out.kind = kind;
        at_ += length;
    };
    switch (c) {
    case '{': take(Tok::LBrace, 1); return;
    case '}': take(Tok::RBrace, 1); return;
    case '(': take(Tok::LParen, 1); return;
    case ')': take(Tok::RParen, 1); return;
    case '[': take(Tok::LBracket, 1); return;
    case ']': take(Tok::RBracket, 1); return;
    case ';': take(Tok::Semicolon, 1); return;
    case ',': take(Tok::Comma, 1); return;
    case '?': take(Tok::Question, 1); return;
    case '~': take(Tok::Tilde, 1); return;
    case '#': take(Tok::Hash, 1); return;
    // ':=' is the assignment token, while a single '=' is Eq.
    case ':': d == '=' ? take(Tok::Assign, 2) : take(Tok::Colon, 1); return;
    case '.':
        if (d == '.' && e == '.')
            take(Tok::Ellipsis, 3);
        else
            take(Tok::Dot, 1);
        return;
    case '&':
        if (d == '&') take(Tok::AndAnd, 2);
        else if (d == '=') take(Tok::AmpEq, 2);
        else take(Tok::Amp, 1);
        return;
    case '|':
        if (d == '|') take(Tok::OrOr, 2);
        else if (d == '=') take(Tok::PipeEq, 2);
        else take(Tok::Pipe, 1);
        return;
    case '^': d == '=' ? take(Tok::CaretEq, 2) : take(Tok::Caret, 1); return;
    // Both '!=' and '<>' give NotEq.
    case '!': d == '=' ? take(Tok::NotEq, 2) : take(Tok::Bang, 1); return;
    case '+':
        if (d == '+') take(Tok::PlusPlus, 2);
        else if (d == '=') take(Tok::PlusEq, 2);
        else take(Tok::Plus, 1);
        return;
    case '-':
        if (d == '-') take(Tok::MinusMinus, 2);
        else if (d == '=') take(Tok::MinusEq, 2);
        else if (d == '>') take(Tok::Arrow, 2);
        else take(Tok::Minus, 1);
        return;
    case '*': d == '=' ? take(Tok::StarEq, 2) : take(Tok::Star, 1); return;
    case '/': d == '=' ? take(Tok::SlashEq, 2) : take(Tok::Slash, 1); return;
    case '%': d == '=' ? take(Tok::PercentEq, 2) : take(Tok::Percent, 1); return;
    case '<':
        if (d == '<' && e == '=') take(Tok::ShlEq, 3);
        else if (d == '<') take(Tok::Shl, 2);
        else if (d == '=') take(Tok::LessEq, 2);
        else if (d == '>') take(Tok::NotEq, 2);
        else take(Tok::Less, 1);
        return;
    case '>':
        if (d == '>' && e == '=') take(Tok::ShrEq, 3);
        else if (d == '>') take(Tok::Shr, 2);
        else if (d == '=') take(Tok::GreaterEq, 2);
        else take(Tok::Greater, 1);
        return;
    case '=': d == '=' ? take(Tok::EqEq, 2) : take(Tok::Eq, 1); return;
    default: break;
    }
    // An unknown byte: report it and go on with the next one.
    char shown[8];
    // A printable byte is shown as a quoted character and any other byte in hex; both forms fit
    // the 8-byte buffer.
    if (c >= 0x20 && c < 0x7F)
        std::snprintf(shown, sizeof shown, "'%c'", c);
    else
        std::snprintf(shown, sizeof shown, "0x%02X", c);
    diag_.error(out.pos, std::string("unexpected character ") + shown);
    ++at_;
    out.kind = Tok::Hash;
    out.number = -1;  // tells next() to go on
}

} // namespace compiler
