// Tokens: what the lexer and the preprocessor hand to the parser.
#pragma once

#include "diagnostics.h"

#include <cstdint>
#include <string>

namespace compiler {

enum class Tok : std::uint8_t {
    End,
    Identifier,
    Number,
    SString,     // 'text': a string value
    DString,     // "text": printed text; its first piece when it embeds expressions
    EmbedStart,  // << inside a double-quoted string
    EmbedEnd,    // >> closing an embedded expression; text = the next piece
    Directive,   // a preprocessor line; text = everything after '#'
    // punctuation
    LBrace, RBrace, LParen, RParen, LBracket, RBracket,
    Semicolon, Colon, Comma, Dot, Ellipsis,
    Amp, AndAnd, Pipe, OrOr, Caret, Tilde, Bang,
    Plus, PlusPlus, Minus, MinusMinus, Star, Slash, Percent,
    Less, LessEq, Shl, ShlEq, Greater, GreaterEq, Shr, ShrEq,
    Eq,        // =  (equality, or assignment in C mode)
    EqEq,      // ==
    Assign,    // :=
    NotEq,     // != and <>
    PlusEq, MinusEq, StarEq, SlashEq, PercentEq, AmpEq, PipeEq, CaretEq,
    Question, Arrow, Hash,
    // keywords
    KwAbort, KwAnd, KwArgcount, KwAskdo, KwAskio, KwBreak, KwCase, KwClass,
    KwCompoundWord, KwContinue, KwDefault, KwDelegated, KwDelete, KwDo, KwElse,
    KwExit, KwExitobj, KwExternal, KwFor, KwFormatstring, KwFunction, KwGoto,
    KwIf, KwInherited, KwLocal, KwModify, KwNew, KwNil, KwNot, KwObject, KwOr,
    KwPass, KwReplace, KwReturn, KwSelf, KwSpecialWords, KwSwitch, KwTrue, KwWhile,
};

struct Token {
    Tok kind = Tok::End;
    // `=` written while `#pragma C+` was in force: assignment, not equality.
    bool c_mode = false;
    // Blank before the token: tells `[x -1]` (a subtraction the author
    // probably did not mean) from `[x - 1]`.
    bool space_before = false;
    SourcePos pos;
    std::int32_t number = 0;
    std::string text;  // identifier, string contents (verbatim), directive line
};

// Keyword kind for an identifier's text, or Tok::Identifier.
Tok keyword_kind(const std::string& text);
// Readable spelling of a token kind for messages ("';'", "identifier").
const char* token_name(Tok kind);
bool is_keyword(Tok kind);

} // namespace compiler
