/*
 * Turns a main source file and everything it includes into one token stream for the parser. A
 * stack of Frames, each with a Lexer over a file's text, feeds loop(), which passes directives to
 * directive() and other tokens to emit(); emit() replaces names of parameterless macros by lexing
 * their text again at the point of use. Conditional compilation is one stack of Condition records
 * shared by all frames, and each frame remembers how deep it was when the file opened, so a file
 * cannot close its includer's #if. #if expressions are lexed, their macros turned into number
 * tokens in expr_, and then evaluated by a small recursive-descent parser. Files come through
 * SourceFiles: DiskFiles reads the file system and MemoryFiles a map from path to text.
 */
#include "preprocessor.h"

#include "charset.h"
#include "lexer.h"
#include "tads_encodings.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace compiler {

namespace fs = std::filesystem;

// ---- file access ---------------------------------------------------------

std::optional<std::string> DiskFiles::read(const std::string& path)
{
    // The error_code overloads make a missing or unreadable path give nullopt instead of throwing.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream buffer;
    // The whole file is read in binary mode, so CR bytes and a 0x1A end mark reach open_file
    // unchanged; open_file trims at the 0x1A.
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> DiskFiles::list(const std::string& directory)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An empty directory means the current one. An error on opening or on any step ends the
    // listing with whatever names were gathered so far, and nothing is thrown.
    for (fs::directory_iterator it(directory.empty() ? "." : directory, ec), end; !ec && it != end;
         it.increment(ec))
        names.push_back(it->path().filename().string());
    return names;
}

std::string DiskFiles::canonical(const std::string& path)
{
    std::error_code ec;
    // weakly_canonical also works when the tail of the path does not exist; if it still fails, the
    // lexical normal form is used. The result keys included_, so "inc/../a.h" and "a.h" count as
    // one file.
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

std::optional<std::string> MemoryFiles::read(const std::string& path)
{
    // The normalised key is tried first and then the path exactly as given, so a key stored in
    // either form is found.
    auto it = files_.find(fs::path(path).lexically_normal().string());
    if (it == files_.end())
        it = files_.find(path);
    if (it == files_.end())
        return std::nullopt;
    return it->second;
}

// Only direct children are listed. A stored path with no folder counts as being in ".". For
// example, with "inc/a.h" and "b.h" stored, list("inc") gives "a.h" and list("") gives "b.h".
std::vector<std::string> MemoryFiles::list(const std::string& directory)
{
    std::vector<std::string> names;
    fs::path dir = fs::path(directory.empty() ? "." : directory).lexically_normal();
    for (const auto& [path, text] : files_) {
        fs::path p = fs::path(path).lexically_normal();
        fs::path parent = p.parent_path().empty() ? fs::path(".") : p.parent_path();
        if (parent == dir)
            names.push_back(p.filename().string());
    }
    return names;
}

std::string MemoryFiles::canonical(const std::string& path)
{
    return fs::path(path).lexically_normal().string();
}

// ---- the preprocessor ----------------------------------------------------

namespace {

// The depth is counted in open frames, and the main file is one of them.
constexpr int kMaxIncludeDepth = 64;
constexpr int kMaxMacroDepth = 64;
// Macros that double at every level would otherwise take hours.
constexpr long kMaxExpansionTokens = 100000;
// Over the whole compile: macros whose replacement doubles at each level
// would otherwise take all memory.
constexpr long kMaxTotalExpansionTokens = 2000000;
// Bounds the recursion of parse_unary within one #if expression, so a long run of '(' or '-'
// cannot exhaust the stack.
constexpr int kMaxIfNesting = 256;

// Case is folded for ASCII letters only; bytes at or above 0x80 must match exactly.
bool ascii_iequal(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Bytes at or above 0x80 count as letters, so names written in a single-byte code page beyond
// ASCII are accepted. Digits are allowed after the first character.
bool is_identifier(const std::string& s)
{
    if (s.empty())
        return false;
    auto start = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
    };
    if (!start(static_cast<unsigned char>(s[0])))
        return false;
    for (unsigned char c : s)
        if (!start(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// Splits "name rest" at the first blank.
std::pair<std::string, std::string> split_word(const std::string& text)
{
    // The word also ends at '(', '"' or '<', so "include<x.h>" splits into "include" and "<x.h>"
    // even with no blank between them.
    std::size_t i = 0;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '(' &&
           text[i] != '"' && text[i] != '<')
        ++i;
    std::string word = text.substr(0, i);
    std::size_t j = text.find_first_not_of(" \t", i);
    return {word, j == std::string::npos ? std::string() : text.substr(j)};
}

// Holds all state for one preprocessing run: open files, the condition stack, macros, and the
// output tokens.
class Preprocessor {
public:
    Preprocessor(const PreprocessOptions& options, SourceFiles& files, Diagnostics& diag)
        : options_(options), files_(files), diag_(diag)
    {
        // The predefined macros are entered before the -D ones, so a -D of the same name replaces
        // them.
        macros_["__TADS_VERSION_MAJOR"] = {std::to_string(TADS_VERSION_MAJOR), {}};
        macros_["__TADS_VERSION_MINOR"] = {std::to_string(TADS_VERSION_MINOR), {}};
        for (const SystemInfoCode& c : SYSINFO_CODES)
            macros_[std::string("__SYSINFO_") + c.name] = {std::to_string(c.code), {}};
        for (const auto& [name, value] : options.defines) {
            if (!is_identifier(name))
                diag_.error({}, "invalid macro name '" + name + "' in -D");
            else
                macros_[name] = {options.utf8_sources ? utf8_to_cp1251(value, 0, diag_) : value, {}};
        }
    }

    // A main file that cannot be opened is reported, and the result is still a stream holding only
    // the End token. The End token takes the position of the last token or directive seen.
    std::vector<Token> run(const std::string& main_file)
    {
        if (!open_file(main_file, {}, false)) {
            diag_.error({}, "cannot open source file '" + main_file + "'");
        }
        loop();
        Token end;
        end.kind = Tok::End;
        end.pos = last_pos_;
        out_.push_back(std::move(end));
        // out_ is moved out, so run is meant to be called once for each Preprocessor.
        return std::move(out_);
    }

private:
    // text is the replacement, not yet lexed. defined_at is empty for predefined and -D macros.
    struct Macro {
        std::string text;
        SourcePos defined_at;
    };
    // c_mode_at_start lets close_file restore the operator mode. conditions_at_start marks how
    // many conditions belong to the includers, so they cannot be closed from this file.
    struct Frame {
        std::unique_ptr<Lexer> lexer;
        std::string directory;
        bool c_mode_at_start;
        std::size_t conditions_at_start;
        std::uint32_t file;
    };
    // taking can only be true when parent_active is true, so the innermost condition alone decides
    // whether text is compiled.
    struct Condition {
        bool parent_active;  // the enclosing text is compiled
        bool taking;         // this branch is compiled
        bool any_taken;      // some branch of this chain was compiled
        bool seen_else;
        SourcePos pos;
    };

    bool active() const { return conditions_.empty() || conditions_.back().taking; }

    // Returns false only when the file cannot be read. It returns true when the file opens, when
    // it is skipped as already included, and when the depth error is raised, and any true ends the
    // search in include(). The path goes into included_ even for the main file, so with
    // include_once a later #include of the main file is skipped.
    bool open_file(const std::string& path, SourcePos from, bool check_once)
    {
        std::optional<std::string> bytes = files_.read(path);
        if (!bytes)
            return false;
        std::string canon = files_.canonical(path);
        if (check_once && options_.include_once && included_.count(canon))
            return true;
        included_.insert(canon);
        if (frames_.size() >= kMaxIncludeDepth) {
            diag_.error(from, "#include nested too deeply (is a file including itself?)");
            return true;
        }
        std::uint32_t file = diag_.add_file(path);
        std::string text = std::move(*bytes);
        // Everything after a DOS end-of-file mark is not part of the source.
        std::size_t eof_mark = text.find('\x1A');
        if (eof_mark != std::string::npos)
            text.resize(eof_mark);
        if (options_.utf8_sources)
            text = utf8_to_cp1251(text, file, diag_);
        // About one token per four bytes of source: growing the vector
        // step by step costs more than the lexing.
        out_.reserve(out_.size() + text.size() / 4);
        // texts_ is a deque, so adding a file does not move the texts of frames that are still
        // open.
        texts_.push_back(std::move(text));
        Frame frame;
        frame.lexer = std::make_unique<Lexer>(texts_.back(), file, diag_);
        frame.directory = fs::path(path).parent_path().string();
        frame.c_mode_at_start = c_mode_;
        frame.conditions_at_start = conditions_.size();
        frame.file = file;
        frames_.push_back(std::move(frame));
        return true;
    }

    // The frame reference is taken again on every pass, because directive() can push a new frame
    // and so reallocate frames_. Inside a branch that is not taken, the lexer only skips ahead to
    // the next directive.
    void loop()
    {
        Token token;
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            bool got;
            if (active()) {
                frame.lexer->next(token);
                got = token.kind != Tok::End;
            } else {
                got = frame.lexer->skip_to_directive(token);
            }
            if (!got) {
                close_file();
                continue;
            }
            // last_pos_ supplies the position of the End token that run appends.
            last_pos_ = token.pos;
            if (token.kind == Tok::Directive) {
                directive(token);
                continue;
            }
            emit(std::move(token), 0);
        }
    }

    // Conditions left open by this file are reported and dropped, so the includer goes on with the
    // condition stack it had before.
    void close_file()
    {
        Frame& frame = frames_.back();
        while (conditions_.size() > frame.conditions_at_start) {
            diag_.error(conditions_.back().pos, "#if/#ifdef without #endif");
            conditions_.pop_back();
        }
        // The operator mode belongs to the file that set it: the includer
        // goes on in the mode it had before the #include.
        if (c_mode_ != frame.c_mode_at_start && frames_.size() > 1) {
            diag_.warning({frame.file, frame.lexer->line()},
                          "operator mode at the end of an included file differs from the mode at "
                          "its start (#pragma C+/C-); it returns to that mode");
            c_mode_ = frame.c_mode_at_start;
        }
        frames_.pop_back();
    }

    // A name that is already on expanding_ is output as it stands, so "#define X X + 1" gives X +
    // 1 and not endless recursion. Every output token is stamped with the operator mode in force
    // where it was emitted.
    void emit(Token token, int depth)
    {
        if (token.kind == Tok::Identifier && !macros_.empty()) {
            auto it = macros_.find(token.text);
            if (it != macros_.end() &&
                std::find(expanding_.begin(), expanding_.end(), token.text) == expanding_.end()) {
                expand(it->first, it->second.text, token.pos, depth);
                return;
            }
        }
        token.c_mode = c_mode_;
        out_.push_back(std::move(token));
    }

    // Depth 0 is a use written in the source. Each such use gets a fresh budget of
    // kMaxExpansionTokens, unless the compile-wide total has already been reached.
    void expand(const std::string& name, const std::string& text, SourcePos at, int depth)
    {
        // Once the whole compile has expanded too much, later uses expand to
        // nothing: the error is already reported.
        if (depth == 0)
            expansion_budget_ = expanded_total_ >= kMaxTotalExpansionTokens ? 0 : kMaxExpansionTokens;
        if (expansion_budget_ <= 0)
            return;
        if (depth >= kMaxMacroDepth) {
            diag_.error(at, "macro '" + name + "' expands too deeply");
            return;
        }
        expanding_.push_back(name);
        // The replacement is lexed again at every use: its tokens take the
        // position of the use, so messages point at the line that used it.
        std::string copy = text;
        // The lexer starts at the line of the use, so lexer messages about the replacement point
        // there too.
        Lexer lexer(copy, at.file, diag_, at.line);
        // Turning directives off keeps a '#' in a replacement from being read as a directive.
        lexer.set_recognise_directives(false);
        Token token;
        for (;;) {
            lexer.next(token);
            if (token.kind == Tok::End)
                break;
            if (expansion_budget_ <= 0)
                break;
            token.pos = at;
            // The budget is a member shared by the nested calls, so it counts tokens lexed at
            // every level. For example, with A as "B B" and B as "1", one use of A uses 4 of the
            // budget (B, 1, B, 1) to output two tokens.
            if (--expansion_budget_ == 0 || ++expanded_total_ >= kMaxTotalExpansionTokens) {
                diag_.error(at, "macro '" + name + "' expands to too many tokens");
                expansion_budget_ = 0;
                break;
            }
            emit(std::move(token), depth + 1);
        }
        expanding_.pop_back();
    }

    // #if, #ifdef, #ifndef, #elif, #else and #endif are handled even in skipped text so that
    // nesting stays correct. Every other directive is acted on only when the text is compiled.
    void directive(const Token& token)
    {
        auto [name, rest] = split_word(token.text);
        SourcePos pos = token.pos;
        if (name == "ifdef" || name == "ifndef") {
            bool parent = active();
            std::string macro = split_word(rest).first;
            // Inside skipped text a condition is still pushed, never taken, and its name is not
            // checked.
            if (parent && !is_identifier(macro))
                diag_.error(pos, "#" + name + " needs a macro name");
            bool defined = macros_.count(macro) > 0;
            bool take = parent && (name == "ifdef" ? defined : !defined);
            // any_taken starts equal to take. When the parent is skipped, parent_active is false,
            // so no later branch of the chain can be taken.
            conditions_.push_back({parent, take, take, false, pos});
            return;
        }
        if (name == "if") {
            bool parent = active();
            // evaluate is not called under a skipped parent, so errors in a skipped #if are never
            // reported.
            bool take = parent && evaluate(rest, pos) != 0;
            conditions_.push_back({parent, take, take, false, pos});
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            // The conditions opened by including files are out of reach here.
            if (conditions_.size() <= frames_.back().conditions_at_start) {
                diag_.error(pos, "#" + name + " without #if");
                return;
            }
            Condition& c = conditions_.back();
            if (name == "endif") {
                conditions_.pop_back();
                return;
            }
            // After an #else, a further #elif or #else is reported and the condition is left as it
            // was.
            if (c.seen_else) {
                diag_.error(pos, "#" + name + " after #else");
                return;
            }
            if (name == "else") {
                c.seen_else = true;
                // For #if 0 / #elif 1 / #else, the #elif sets taking and any_taken to true, so the
                // #else sets taking to false.
                c.taking = c.parent_active && !c.any_taken;
            } else {
                c.taking = c.parent_active && !c.any_taken && evaluate(rest, pos) != 0;
            }
            c.any_taken = c.any_taken || c.taking;
            return;
        }
        // Remaining directives in skipped text are ignored without any check.
        if (!active())
            return;
        if (name == "include") {
            include(rest, pos);
        } else if (name == "define") {
            define(rest, pos);
        } else if (name == "undef") {
            std::string macro = split_word(rest).first;
            if (!is_identifier(macro))
                diag_.error(pos, "#undef needs a macro name");
            macros_.erase(macro);
        } else if (name == "error") {
            diag_.error(pos, "#error " + rest);
        } else if (name == "pragma") {
            // "C++" is common in real sources and means the same as "C+".
            if (rest.rfind("C+", 0) == 0)
                c_mode_ = true;
            else if (rest.rfind("C-", 0) == 0)
                c_mode_ = false;
            else
                diag_.warning(pos, "unknown #pragma '" + rest + "' ignored");
        } else if (name.empty()) {
            // A lone '#' is an empty directive.
        } else {
            diag_.error(pos, "unknown preprocessor directive '#" + name + "'");
        }
    }

    // The name runs to the first character that cannot be in a name. A '(' directly after it means
    // a macro with parameters; with a blank before it, the '(' is part of the text, so "#define F
    // (1)" defines F as "(1)".
    void define(const std::string& rest, SourcePos pos)
    {
        std::size_t i = 0;
        while (i < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[i])) ||
                                   rest[i] == '_' || static_cast<unsigned char>(rest[i]) >= 0x80))
            ++i;
        std::string name = rest.substr(0, i);
        if (!is_identifier(name)) {
            diag_.error(pos, "#define needs a macro name");
            return;
        }
        if (i < rest.size() && rest[i] == '(') {
            diag_.error(pos, "macros with parameters are not supported ('" + name + "')");
            return;
        }
        std::size_t j = rest.find_first_not_of(" \t", i);
        std::string text = j == std::string::npos ? std::string() : rest.substr(j);
        auto it = macros_.find(name);
        // Defining a macro again with the same text is silent. The warning also covers predefined
        // and -D macros whose text differs.
        if (it != macros_.end() && it->second.text != text)
            diag_.warning(pos, "macro '" + name + "' redefined");
        macros_[name] = {text, pos};
    }

    // A quoted name is looked for in the includer's folder, then as written, then in each include
    // folder. A name in <> is looked for in the include folders first and then in the includer's
    // folder. An absolute name is tried only as written.
    void include(const std::string& rest, SourcePos pos)
    {
        if (rest.size() < 2 || !((rest[0] == '"' && rest.find('"', 1) != std::string::npos) ||
                                 (rest[0] == '<' && rest.find('>', 1) != std::string::npos))) {
            diag_.error(pos, "#include needs a file name in \"\" or <>");
            return;
        }
        bool angle = rest[0] == '<';
        // The name ends at the first closing mark, and anything after it is ignored.
        std::string name = rest.substr(1, rest.find(angle ? '>' : '"', 1) - 1);
        std::string current = frames_.back().directory;
        std::vector<std::string> candidates;
        if (fs::path(name).is_absolute()) {
            candidates.push_back(name);
        } else {
            auto join = [&](const std::string& dir) {
                return dir.empty() ? name : (fs::path(dir) / name).string();
            };
            if (!angle) {
                candidates.push_back(join(current));
                candidates.push_back(name);
            }
            for (const std::string& dir : options_.include_dirs)
                candidates.push_back(join(dir));
            if (angle)
                candidates.push_back(join(current));
        }
        // Any true from open_file ends the search, including a skip under include_once.
        for (const std::string& path : candidates)
            if (open_file(path, pos, true))
                return;
        // Old sources mix the case of file names; look again ignoring it.
        for (const std::string& path : candidates) {
            fs::path p(path);
            std::string wanted = p.filename().string();
            for (const std::string& entry : files_.list(p.parent_path().string())) {
                if (ascii_iequal(entry, wanted)) {
                    std::string found = (p.parent_path() / entry).string();
                    if (open_file(found, pos, true))
                        return;
                }
            }
        }
        diag_.error(pos, "cannot find include file '" + name + "'");
    }

    // ---- #if expressions: integers, defined(NAME), C operators ----

    long long evaluate(const std::string& text, SourcePos pos)
    {
        expr_.clear();
        expr_failed_ = false;
        if_nesting_ = 0;
        Lexer lexer(text, pos.file, diag_, pos.line);
        lexer.set_recognise_directives(false);
        Token token;
        std::vector<Token> raw;
        for (;;) {
            lexer.next(token);
            if (token.kind == Tok::End)
                break;
            raw.push_back(token);
        }
        // defined(NAME) is decided before macros are replaced.
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i].kind == Tok::Identifier && raw[i].text == "defined") {
                std::size_t j = i + 1;
                bool paren = j < raw.size() && raw[j].kind == Tok::LParen;
                if (paren)
                    ++j;
                Token result;
                result.kind = Tok::Number;
                result.pos = pos;
                if (j < raw.size() && raw[j].kind == Tok::Identifier) {
                    result.number = macros_.count(raw[j].text) ? 1 : 0;
                    ++j;
                } else {
                    diag_.error(pos, "defined needs a macro name");
                }
                if (paren) {
                    if (j < raw.size() && raw[j].kind == Tok::RParen)
                        ++j;
                    else
                        diag_.error(pos, "missing ')' after defined(");
                }
                expr_.push_back(result);
                // Setting i to j - 1 makes the loop's ++i resume at the first token after
                // defined(NAME).
                i = j - 1;
                continue;
            }
            if (raw[i].kind == Tok::Identifier)
                expand_into_expr(raw[i], 0);
            else
                expr_.push_back(raw[i]);
        }
        expr_at_ = 0;
        long long value = parse_or(pos);
        if (!expr_failed_ && expr_at_ != expr_.size())
            fail(pos, "unexpected text in #if expression");
        return expr_failed_ ? 0 : value;
    }

    // Unlike emit, no expanding_ guard applies. A macro that names itself is cut off once depth
    // passes kMaxMacroDepth, and the name then counts as 0; for example, "#define X X" makes X
    // read as 0.
    void expand_into_expr(const Token& token, int depth)
    {
        auto it = macros_.find(token.text);
        if (it == macros_.end() || depth > kMaxMacroDepth) {
            Token zero = token;
            zero.kind = Tok::Number;
            zero.number = 0;  // unknown names count as 0, as in C
            expr_.push_back(zero);
            return;
        }
        Lexer lexer(it->second.text, token.pos.file, diag_, token.pos.line);
        lexer.set_recognise_directives(false);
        Token t;
        for (;;) {
            lexer.next(t);
            if (t.kind == Tok::End)
                break;
            // The limit applies to the whole of expr_, not to this one macro.
            if (expr_.size() >= static_cast<std::size_t>(kMaxExpansionTokens)) {
                fail(token.pos, "macro '" + token.text + "' expands to too many tokens");
                return;
            }
            if (t.kind == Tok::Identifier)
                expand_into_expr(t, depth + 1);
            else
                expr_.push_back(t);
        }
    }

    // Only the first error of an expression is reported; later ones only keep the failure flag
    // set.
    void fail(SourcePos pos, const std::string& text)
    {
        if (!expr_failed_)
            diag_.error(pos, text);
        expr_failed_ = true;
    }

    Tok peek_kind() const { return expr_at_ < expr_.size() ? expr_[expr_at_].kind : Tok::End; }

    // Both operands are always parsed and evaluated, so an error on the right, such as 1/0, is
    // reported even when the left side already decides the result.
    long long parse_or(SourcePos pos)
    {
        long long v = parse_and(pos);
        while (peek_kind() == Tok::OrOr || peek_kind() == Tok::KwOr) {
            ++expr_at_;
            long long r = parse_and(pos);
            v = (v || r) ? 1 : 0;
        }
        return v;
    }
    long long parse_and(SourcePos pos)
    {
        long long v = parse_binary(pos, 0);
        while (peek_kind() == Tok::AndAnd || peek_kind() == Tok::KwAnd) {
            ++expr_at_;
            long long r = parse_binary(pos, 0);
            v = (v && r) ? 1 : 0;
        }
        return v;
    }
    // A higher level binds more tightly, with the same order as in C. A single '=' (Eq) compares
    // just like '=='.
    static int level(Tok t)
    {
        switch (t) {
        case Tok::Pipe: return 1;
        case Tok::Caret: return 2;
        case Tok::Amp: return 3;
        case Tok::Eq: case Tok::EqEq: case Tok::NotEq: return 4;
        case Tok::Less: case Tok::LessEq: case Tok::Greater: case Tok::GreaterEq: return 5;
        case Tok::Shl: case Tok::Shr: return 6;
        case Tok::Plus: case Tok::Minus: return 7;
        case Tok::Star: case Tok::Slash: case Tok::Percent: return 8;
        default: return -1;
        }
    }
    // Precedence climbing: the right operand is parsed with a minimum of l + 1, so operators of
    // the same level group to the left. For 8-3-2: v is 8, then '-' parses 3 and stops at the next
    // '-' (level 7 < 8), giving 5; the loop then takes '- 2' and gives 3.
    long long parse_binary(SourcePos pos, int min_level)
    {
        long long v = parse_unary(pos);
        for (;;) {
            Tok op = peek_kind();
            int l = level(op);
            if (l < 0 || l < min_level)
                return v;
            ++expr_at_;
            long long r = parse_binary(pos, l + 1);
            switch (op) {
            case Tok::Pipe: v |= r; break;
            case Tok::Caret: v ^= r; break;
            case Tok::Amp: v &= r; break;
            case Tok::Eq: case Tok::EqEq: v = v == r; break;
            case Tok::NotEq: v = v != r; break;
            case Tok::Less: v = v < r; break;
            case Tok::LessEq: v = v <= r; break;
            case Tok::Greater: v = v > r; break;
            case Tok::GreaterEq: v = v >= r; break;
            // The shift is done on an unsigned value so that shifting into the sign bit is
            // defined. The count is masked to 0..63.
            case Tok::Shl: v = static_cast<long long>(static_cast<unsigned long long>(v) << (r & 63)); break;
            case Tok::Shr: v >>= (r & 63); break;
            case Tok::Plus: v += r; break;
            case Tok::Minus: v -= r; break;
            case Tok::Star: v *= r; break;
            case Tok::Slash:
            case Tok::Percent:
                if (r == 0) {
                    fail(pos, "division by zero in #if expression");
                    v = 0;
                } else {
                    v = op == Tok::Slash ? v / r : v % r;
                }
                break;
            default: break;
            }
        }
    }
    // Every operand and every parenthesis passes through here, so if_nesting_ bounds both unary
    // chains and nested parentheses.
    long long parse_unary(SourcePos pos)
    {
        if (expr_failed_)
            return 0;
        if (if_nesting_ >= kMaxIfNesting) {
            fail(pos, "#if expression nested too deeply");
            return 0;
        }
        ++if_nesting_;
        long long v = parse_unary_inner(pos);
        --if_nesting_;
        return v;
    }
    long long parse_unary_inner(SourcePos pos)
    {
        Tok t = peek_kind();
        if (t == Tok::Minus || t == Tok::Bang || t == Tok::KwNot || t == Tok::Tilde || t == Tok::Plus) {
            ++expr_at_;
            long long v = parse_unary(pos);
            // Bang and KwNot both give a logical not, returning 0 or 1.
            return t == Tok::Minus ? -v : t == Tok::Tilde ? ~v : t == Tok::Plus ? v : !v;
        }
        if (t == Tok::LParen) {
            ++expr_at_;
            long long v = parse_or(pos);
            if (peek_kind() == Tok::RParen)
                ++expr_at_;
            else
                fail(pos, "missing ')' in #if expression");
            return v;
        }
        if (t == Tok::Number) {
            return expr_[expr_at_++].number;
        }
        if (t == Tok::KwTrue || t == Tok::KwNil) {
            ++expr_at_;
            return t == Tok::KwTrue ? 1 : 0;
        }
        fail(pos, t == Tok::End ? "missing value in #if expression"
                                : std::string("unexpected ") + token_name(t) + " in #if expression");
        // The unexpected token is consumed so that parsing moves on; the flag already set keeps
        // the result at 0.
        if (t != Tok::End)
            ++expr_at_;
        return 0;
    }

    const PreprocessOptions& options_;
    SourceFiles& files_;
    Diagnostics& diag_;
    std::deque<std::string> texts_;
    std::vector<Frame> frames_;
    std::vector<Condition> conditions_;
    std::unordered_map<std::string, Macro> macros_;
    std::unordered_set<std::string> included_;
    std::vector<std::string> expanding_;
    std::vector<Token> out_;
    bool c_mode_ = false;
    // expansion_budget_ is the remaining budget of the current top-level macro use.
    // expanded_total_ counts every expanded token across the whole compile.
    long expansion_budget_ = 0;
    long expanded_total_ = 0;
    int if_nesting_ = 0;
    SourcePos last_pos_;
    // expr_, expr_at_ and expr_failed_ hold the token list, read position and failure flag of the
    // #if expression being evaluated.
    std::vector<Token> expr_;
    std::size_t expr_at_ = 0;
    bool expr_failed_ = false;
};

} // namespace

// Each call builds its own Preprocessor, so macros and the include-once set never carry over from
// one call to the next.
std::vector<Token> preprocess(const std::string& main_file, const PreprocessOptions& options,
                              SourceFiles& files, Diagnostics& diagnostics)
{
    Preprocessor pp(options, files, diagnostics);
    return pp.run(main_file);
}

} // namespace compiler
