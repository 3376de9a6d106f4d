/*
 * Turns the token vector from the lexer into a Program by recursive descent, one declaration at a
 * time. The Parser walks toks_ with the index at_, and the vector must end with a Tok::End token,
 * since advance() stops there and ahead() falls back to the last token. An error is reported to
 * Diagnostics and a SyntaxError is thrown, which unwinds to the nearest recovery point (a
 * declaration in run, a property in object_body, a statement in statement_into, an embedded
 * expression in say_string); that point skips tokens to a likely restart. Expressions descend
 * through comma, assignment, conditional, or, and, eight binary levels, unary, postfix and
 * primary. The in_list_ flag lets blanks separate list elements, and depth_ and expression heights
 * cap how deep the trees can grow.
 */
#include "parser.h"

namespace compiler {

namespace {

// Thrown to leave a construct after a syntax error has been reported.
struct SyntaxError {};

// Holds a reference to the tokens, so the vector must outlive the parser; one instance parses one
// token vector through run().
class Parser {
public:
    Parser(const std::vector<Token>& tokens, Diagnostics& diag) : toks_(tokens), diag_(diag) {}

    // Parses declarations until End, skipping stray `;` between them; a declaration that throws is
    // dropped and the tokens up to its `;` are skipped, so one bad declaration costs only itself.
    Program run()
    {
        Program program;
        while (!at(Tok::End)) {
            if (at(Tok::Semicolon)) {
                ++at_;
                continue;
            }
            // Remembered so that a pass which consumed nothing still moves one token on, and the
            // loop can never stall on the same token.
            std::size_t before = at_;
            try {
                program.decls.push_back(declaration());
            } catch (const SyntaxError&) {
                skip_declaration();
            }
            if (at_ == before)
                ++at_;  // never loop without progress
        }
        return program;
    }

private:
    // ---- token helpers ----

    const Token& tok() const { return toks_[at_]; }
    // Looks n tokens ahead without bounds errors: past the end it returns the last token, which is
    // the End token.
    const Token& ahead(std::size_t n) const
    {
        return at_ + n < toks_.size() ? toks_[at_ + n] : toks_.back();
    }
    bool at(Tok kind) const { return toks_[at_].kind == kind; }
    SourcePos pos() const { return toks_[at_].pos; }
    // Never moves past End, so tok() stays in range and code that keeps advancing at the end of
    // the text is harmless.
    void advance()
    {
        if (!at(Tok::End))
            ++at_;
    }
    bool accept(Tok kind)
    {
        if (!at(kind))
            return false;
        advance();
        return true;
    }

    // Used only in error messages; string tokens show at most their first 20 bytes, so a 25-byte
    // string shows 20 bytes followed by "...".
    std::string describe(const Token& t) const
    {
        switch (t.kind) {
        case Tok::Identifier: return "'" + t.text + "'";
        case Tok::Number: return "number " + std::to_string(t.number);
        case Tok::SString: return "string '" + t.text.substr(0, 20) + (t.text.size() > 20 ? "...'" : "'");
        case Tok::DString: return "string \"" + t.text.substr(0, 20) + (t.text.size() > 20 ? "...\"" : "\"");
        default: return token_name(t.kind);
        }
    }

    // Reports at the current token's position and throws; every caller relies on the throw, which
    // is why this never returns.
    [[noreturn]] void fail(const std::string& text)
    {
        diag_.error(pos(), text);
        throw SyntaxError{};
    }
    [[noreturn]] void fail_expected(const char* what)
    {
        fail(std::string("expected ") + what + " but found " + describe(tok()));
    }
    // Without a description the message names the token kind through token_name.
    void expect(Tok kind, const char* what = nullptr)
    {
        if (!accept(kind))
            fail_expected(what ? what : token_name(kind));
    }
    std::string expect_identifier(const char* what)
    {
        if (!at(Tok::Identifier))
            fail_expected(what);
        std::string name = tok().text;
        advance();
        return name;
    }

    // After an error inside a declaration: on to the `;` that ends it.
    void skip_declaration()
    {
        // Counts braces so that a `;` inside a method body does not end the skip; a `}` at depth 0
        // is passed over. For `x: obj p = { a b; c; } ;` the two inner `;` are at depth 1 and the
        // skip stops just past the final `;`.
        int depth = 0;
        while (!at(Tok::End)) {
            Tok k = tok().kind;
            if (k == Tok::LBrace) {
                ++depth;
            } else if (k == Tok::RBrace) {
                if (depth > 0)
                    --depth;
            } else if (k == Tok::Semicolon && depth == 0) {
                advance();
                return;
            }
            advance();
        }
    }

    // After an error inside a statement: past its `;`, or up to the `}` that
    // closes the block.
    void skip_statement()
    {
        // A `}` at depth 0 is left unconsumed so the enclosing block loop sees its own closing
        // brace. A nested block that closes back to depth 0 is consumed and ends the skip, since a
        // block is a whole statement: in `foo bar { a; } b;` the skip stops just after the `}`.
        int depth = 0;
        while (!at(Tok::End)) {
            Tok k = tok().kind;
            if (k == Tok::LBrace) {
                ++depth;
            } else if (k == Tok::RBrace) {
                if (depth == 0)
                    return;
                --depth;
                if (depth == 0) {
                    advance();
                    return;
                }
            } else if (k == Tok::Semicolon && depth == 0) {
                advance();
                return;
            }
            advance();
        }
    }

    // ---- declarations ----

    Decl declaration()
    {
        // Parses `replace`/`modify` prefixes, then either a word table, a `modify` of an existing
        // object, a function, or an object or class with its superclasses.
        SourcePos start = pos();
        bool is_replace = false, is_modify = false;
        if (accept(Tok::KwReplace))
            is_replace = true;
        else if (accept(Tok::KwModify))
            is_modify = true;

        // Word tables take either prefix flag; their position is the prefix keyword when there is
        // one.
        if (at(Tok::KwCompoundWord) || at(Tok::KwFormatstring) || at(Tok::KwSpecialWords)) {
            Decl d = word_table();
            d.is_replace = is_replace;
            d.is_modify = is_modify;
            d.pos = start;
            return d;
        }
        if (is_modify) {
            // modify NAME props ;  (a class keyword here changes nothing)
            accept(Tok::KwClass);
            // A modified object is positioned at its `modify` keyword, while other objects and
            // functions are positioned at their name.
            Decl d{DeclKind::Object, start};
            d.is_modify = true;
            d.name = expect_identifier("the name of the object to modify");
            if (at(Tok::Colon))
                fail("'modify' cannot change superclasses; write the properties after the name");
            object_body(d);
            return d;
        }
        bool is_class = accept(Tok::KwClass);
        SourcePos name_pos = pos();
        std::string name = expect_identifier("a declaration");
        expect(Tok::Colon, "':' after the name");
        // Only a non-class declaration can be a function; after `class f:` the word `function`
        // goes the object path and fails as a superclass name.
        if (!is_class && (at(Tok::KwFunction) || at(Tok::KwExternal))) {
            Decl d{DeclKind::Function, name_pos};
            d.name = name;
            d.is_replace = is_replace;
            function_rest(d);
            return d;
        }
        Decl d{DeclKind::Object, name_pos};
        d.name = name;
        d.is_replace = is_replace;
        d.is_class = is_class;
        // `name: object` declares no superclass; anything else must be one or more superclass
        // names separated by commas, each with its own position.
        if (accept(Tok::KwObject)) {
            // no superclass
        } else {
            do {
                d.superclass_pos.push_back(pos());
                d.superclasses.push_back(expect_identifier("a superclass name"));
            } while (accept(Tok::Comma));
        }
        object_body(d);
        return d;
    }

    // An external function is only the header `name: external function;` and gets no Code;
    // otherwise a Code is built for a forward declaration or a body.
    void function_rest(Decl& d)
    {
        if (accept(Tok::KwExternal)) {
            d.external = true;
            expect(Tok::KwFunction, "'function'");
            expect(Tok::Semicolon);
            return;
        }
        expect(Tok::KwFunction);
        auto code = std::make_unique<Code>();
        // Stays the function's position only for a forward declaration; block_into moves it to the
        // `{` of a body.
        code->pos = d.pos;
        if (at(Tok::LParen))
            parameters(*code);
        // Functions count as having an explicit parameter list even when the parentheses are left
        // out; methods get the flag only through parameters().
        code->explicit_params = true;
        // `name: function(a);` is a forward declaration that keeps its parameters but has no body.
        if (accept(Tok::Semicolon)) {
            d.forward = true;
            d.code = std::move(code);
            return;
        }
        if (!at(Tok::LBrace))
            fail_expected("'{' or ';' after the function header");
        block_into(*code);
        d.code = std::move(code);
    }

    // Parses `(a, b, ...)`: names separated by commas, optionally ended by `...`, which must be
    // last because the loop stops right after it.
    void parameters(Code& code)
    {
        expect(Tok::LParen);
        code.explicit_params = true;
        if (accept(Tok::RParen))
            return;
        for (;;) {
            if (accept(Tok::Ellipsis)) {
                code.variadic = true;
                break;
            }
            code.param_pos.push_back(pos());
            std::string name = expect_identifier("a parameter name");
            // A repeated name is reported but still added and parsing goes on, so the parameter
            // count matches the text.
            for (const std::string& p : code.params)
                if (p == name)
                    diag_.error(code.param_pos.back(), "parameter '" + name + "' appears twice");
            code.params.push_back(name);
            // A comma before the `)` was accepted by traditional compilers.
            if (!accept(Tok::Comma) || at(Tok::RParen))
                break;
        }
        // Both `(a b)` and a missing `)` fail here, because the loop above stops as soon as no
        // comma follows a name.
        expect(Tok::RParen, "')' after the parameters");
    }

    // Fills a Code from `{ ... }`: pos is the `{`, end_pos the `}`; reaching End first makes the
    // closing expect fail.
    void block_into(Code& code)
    {
        code.pos = pos();
        expect(Tok::LBrace);
        while (!at(Tok::RBrace) && !at(Tok::End))
            statement_into(code.body);
        code.end_pos = pos();
        expect(Tok::RBrace, "'}' to close the code");
    }

    // compoundWord takes exactly three single-quoted words with optional commas; formatstring
    // takes a quoted name and a property; specialWords takes slots separated by commas, each slot
    // one or more quoted words joined by `=`, or nil for an empty slot. For `specialWords 'of' =
    // 'from', nil, 'all';` the slots are [of, from], [] and [all].
    Decl word_table()
    {
        SourcePos start = pos();
        if (accept(Tok::KwCompoundWord)) {
            Decl d{DeclKind::CompoundWord, start};
            for (int i = 0; i < 3; ++i) {
                if (!at(Tok::SString))
                    fail("compoundWord needs three single-quoted words: first, second, result");
                d.words.push_back(tok().text);
                advance();
                accept(Tok::Comma);
            }
            expect(Tok::Semicolon);
            return d;
        }
        if (accept(Tok::KwFormatstring)) {
            Decl d{DeclKind::FormatString, start};
            if (!at(Tok::SString))
                fail_expected("the format string's name in single quotes");
            d.words.push_back(tok().text);
            advance();
            d.property = expect_identifier("a property name");
            expect(Tok::Semicolon);
            return d;
        }
        expect(Tok::KwSpecialWords);
        Decl d{DeclKind::SpecialWords, start};
        for (;;) {
            std::vector<std::string> slot;
            if (accept(Tok::KwNil)) {
                // keeps the slot as it was (with modify)
            } else {
                for (;;) {
                    if (!at(Tok::SString))
                        fail_expected("a special word in single quotes");
                    slot.push_back(tok().text);
                    advance();
                    if (!accept(Tok::Eq))
                        break;
                }
            }
            d.slots.push_back(std::move(slot));
            if (!accept(Tok::Comma))
                break;
        }
        expect(Tok::Semicolon, "';' after the special words");
        return d;
    }

    // Reads properties until the `;` that ends the object. A property that fails is dropped and
    // tokens are skipped at bracket and brace depth 0 until a `;` or an identifier followed by `=`
    // or `->`, so a `;` inside a method body or list does not end the object early.
    void object_body(Decl& d)
    {
        while (!at(Tok::Semicolon)) {
            if (at(Tok::End))
                fail_expected("';' to end the object");
            try {
                d.props.push_back(property());
            } catch (const SyntaxError&) {
                // Skip to what looks like the next property ("name =", "name(")
                // or the `;` that ends the object.
                int depth = 0;
                while (!at(Tok::End)) {
                    Tok k = tok().kind;
                    if (k == Tok::LBrace || k == Tok::LBracket) {
                        ++depth;
                    } else if (k == Tok::RBrace || k == Tok::RBracket) {
                        if (depth > 0)
                            --depth;
                    } else if (depth == 0 && k == Tok::Semicolon) {
                        break;
                    } else if (depth == 0 && k == Tok::Identifier &&
                               (ahead(1).kind == Tok::Eq || ahead(1).kind == Tok::Arrow) &&
                               at_ > 0) {
                        break;
                    }
                    advance();
                }
            }
        }
        expect(Tok::Semicolon);
    }

    // Picks the property form in this order: doAction template, ioAction template,
    // doSynonym/ioSynonym, `->` redirect, method with parameters or a brace, `= { }` method,
    // vocabulary words, and finally a plain value.
    PropDef property()
    {
        // `modify x replace p = ...`: a property of a modified object
        // replaces the earlier one anyway, so the word changes nothing.
        accept(Tok::KwReplace);
        SourcePos start = pos();
        std::string name = expect_identifier("a property definition or ';'");
        PropDef p{PropKind::Value, start};
        p.name = name;
        // Only `doAction =` is a template; `doAction(...)` or `doAction {` falls through to an
        // ordinary method.
        if (name == "doAction" && at(Tok::Eq)) {
            advance();
            p.kind = PropKind::DoAction;
            p.verb = template_verb();
            return p;
        }
        // `ioAction(prep) = [flag, flag] 'Verb'`: the flag list is optional and commas inside it
        // may be left out.
        if (name == "ioAction" && at(Tok::LParen)) {
            advance();
            p.kind = PropKind::IoAction;
            p.prep = expect_identifier("a preposition object");
            expect(Tok::RParen);
            expect(Tok::Eq, "'='");
            if (accept(Tok::LBracket)) {
                while (!at(Tok::RBracket)) {
                    p.flags.push_back(expect_identifier("a template flag"));
                    accept(Tok::Comma);
                }
                advance();
            }
            p.verb = template_verb();
            return p;
        }
        // `doSynonym('Verb') = 'a' 'b'` stores the verb in p.verb and the one or more synonyms in
        // p.words; commas between them are optional.
        if ((name == "doSynonym" || name == "ioSynonym") && at(Tok::LParen)) {
            advance();
            p.kind = name == "doSynonym" ? PropKind::DoSynonym : PropKind::IoSynonym;
            if (!at(Tok::SString))
                fail_expected("the verb name in single quotes");
            p.verb = tok().text;
            advance();
            expect(Tok::RParen);
            expect(Tok::Eq, "'='");
            if (!at(Tok::SString))
                fail_expected("a verb name in single quotes");
            while (at(Tok::SString)) {
                p.words.push_back(tok().text);
                advance();
                accept(Tok::Comma);
            }
            return p;
        }
        if (accept(Tok::Arrow)) {
            p.kind = PropKind::Redirect;
            p.target = expect_identifier("an object after '->'");
            return p;
        }
        // A method starts with `(` or `{`; after a parameter list, `= {` still takes the block
        // form, while `=` followed by anything else takes an expression body.
        if (at(Tok::LParen) || at(Tok::LBrace)) {
            p.kind = PropKind::Method;
            p.code = std::make_unique<Code>();
            if (at(Tok::LParen))
                parameters(*p.code);
            if (accept(Tok::Eq) && !at(Tok::LBrace)) {
                expression_body(*p.code);
                return p;
            }
            if (!at(Tok::LBrace))
                fail_expected("'{' to start the method");
            block_into(*p.code);
            return p;
        }
        expect(Tok::Eq, "'=' after the property name");
        if (at(Tok::LBrace)) {
            p.kind = PropKind::Method;
            p.code = std::make_unique<Code>();
            block_into(*p.code);
            return p;
        }
        // Words of a vocabulary property follow one another, with or without commas; a comma is
        // consumed only when another quoted word follows it.
        if (is_vocabulary_property(name) && at(Tok::SString)) {
            p.kind = PropKind::Vocabulary;
            while (at(Tok::SString)) {
                p.words.push_back(tok().text);
                advance();
                if (at(Tok::Comma) && ahead(1).kind == Tok::SString)
                    advance();
            }
            return p;
        }
        // Parsed as a conditional, not an assignment, so a value never absorbs an assignment
        // operator after it.
        p.value = conditional();
        return p;
    }

    // `name(a) = "text"` prints the text as `{ "text"; }` would;
    // `name(a) = expr` returns the value as `{ return expr; }` would.
    void expression_body(Code& code)
    {
        // An expression body has no closing brace, so its end position is the value's position;
        // the statement kind follows prints_text: an expression statement when it holds, a return
        // otherwise.
        code.pos = pos();
        ExprPtr value = conditional();
        code.end_pos = value->pos;
        bool prints = prints_text(*value);
        auto s = make(prints ? StmtKind::Expr : StmtKind::Return, value->pos);
        s->exprs.push_back(std::move(value));
        code.body.push_back(std::move(s));
    }

    // Reads the single-quoted verb name of a doAction or ioAction template.
    std::string template_verb()
    {
        if (!at(Tok::SString))
            fail_expected("the verb name in single quotes");
        std::string verb = tok().text;
        advance();
        return verb;
    }

    // ---- statements ----

    void statement_into(std::vector<StmtPtr>& out)
    {
        std::size_t before = at_;
        try {
            out.push_back(statement());
        } catch (const SyntaxError&) {
            skip_statement();
        }
        if (at_ == before && !at(Tok::RBrace))
            advance();
    }

    StmtPtr make(StmtKind kind, SourcePos p) { return std::make_unique<Stmt>(kind, p); }

    // The DepthGuard counts each nested statement, so about 400 nested blocks or if bodies stop
    // with an error instead of exhausting the stack.
    StmtPtr statement()
    {
        DepthGuard guard(*this);
        SourcePos p = pos();
        switch (tok().kind) {
        case Tok::LBrace: {
            auto s = make(StmtKind::Block, p);
            advance();
            while (!at(Tok::RBrace) && !at(Tok::End))
                statement_into(s->body);
            expect(Tok::RBrace, "'}'");
            return s;
        }
        case Tok::Semicolon:
            advance();
            return make(StmtKind::Empty, p);
        case Tok::KwLocal: {
            auto s = make(StmtKind::Local, p);
            advance();
            do {
                LocalVar v;
                v.pos = pos();
                v.name = expect_identifier("a local variable name");
                if (accept(Tok::Assign) || accept(Tok::Eq))
                    v.init = assignment();
                s->locals.push_back(std::move(v));
            } while (accept(Tok::Comma));
            expect(Tok::Semicolon, "';' after the local declaration");
            return s;
        }
        // The then-branch is body[0] and an optional else-branch body[1]; an inner if parses its
        // own else first, so a dangling else binds to the nearest if.
        case Tok::KwIf: {
            auto s = make(StmtKind::If, p);
            advance();
            s->exprs.push_back(paren_expression());
            s->body.push_back(statement());
            if (accept(Tok::KwElse))
                s->body.push_back(statement());
            return s;
        }
        case Tok::KwWhile: {
            auto s = make(StmtKind::While, p);
            advance();
            s->exprs.push_back(paren_expression());
            s->body.push_back(statement());
            return s;
        }
        case Tok::KwDo: {
            auto s = make(StmtKind::DoWhile, p);
            advance();
            s->body.push_back(statement());
            expect(Tok::KwWhile, "'while' after the body of 'do'");
            s->exprs.push_back(paren_expression());
            expect(Tok::Semicolon);
            return s;
        }
        // Init and step parts are separate expressions split at commas, while the condition is one
        // comma expression. For `for (i := 0, j := 1; i < n; i++)` exprs holds [i := 0, j := 1, i
        // < n], inits is 2, has_init and has_cond are set and steps holds [i++].
        case Tok::KwFor: {
            auto s = make(StmtKind::For, p);
            advance();
            expect(Tok::LParen, "'(' after 'for'");
            if (!at(Tok::Semicolon)) {
                do
                    s->exprs.push_back(expression());
                while (accept(Tok::Comma));
            }
            std::size_t inits = s->exprs.size();
            expect(Tok::Semicolon, "';' in 'for'");
            if (!at(Tok::Semicolon)) {
                s->has_cond = true;
                s->exprs.push_back(comma_expression());
            }
            expect(Tok::Semicolon, "';' in 'for'");
            if (!at(Tok::RParen)) {
                do
                    s->steps.push_back(expression());
                while (accept(Tok::Comma));
            }
            expect(Tok::RParen, "')' to close 'for'");
            s->has_init = inits > 0;
            s->body.push_back(statement());
            return s;
        }
        // The switch body is a flat statement list in which `case` and `default` are statements of
        // their own: `case 1: x; case 2:` yields Case, Expr, Case in order.
        case Tok::KwSwitch: {
            auto s = make(StmtKind::Switch, p);
            advance();
            s->exprs.push_back(paren_expression());
            expect(Tok::LBrace, "'{' after 'switch (...)'");
            while (!at(Tok::RBrace) && !at(Tok::End))
                statement_into(s->body);
            expect(Tok::RBrace, "'}'");
            return s;
        }
        case Tok::KwCase: {
            auto s = make(StmtKind::Case, p);
            advance();
            s->exprs.push_back(conditional());
            expect(Tok::Colon, "':' after the case value");
            return s;
        }
        case Tok::KwDefault:
            advance();
            expect(Tok::Colon, "':' after 'default'");
            return make(StmtKind::Default, p);
        case Tok::KwBreak:
        case Tok::KwContinue:
        case Tok::KwExit:
        case Tok::KwAbort:
        case Tok::KwAskdo:
        case Tok::KwExitobj: {
            // Maps each jump keyword to its statement kind; every keyword in the case labels above
            // has an entry, so the Empty default is always replaced.
            static const std::pair<Tok, StmtKind> kinds[] = {
                {Tok::KwBreak, StmtKind::Break}, {Tok::KwContinue, StmtKind::Continue},
                {Tok::KwExit, StmtKind::Exit},   {Tok::KwAbort, StmtKind::Abort},
                {Tok::KwAskdo, StmtKind::Askdo}, {Tok::KwExitobj, StmtKind::Exitobj}};
            StmtKind kind = StmtKind::Empty;
            for (const auto& [t, k] : kinds)
                if (t == tok().kind)
                    kind = k;
            advance();
            expect(Tok::Semicolon);
            return make(kind, p);
        }
        case Tok::KwGoto: {
            auto s = make(StmtKind::Goto, p);
            advance();
            s->name = expect_identifier("a label after 'goto'");
            expect(Tok::Semicolon);
            return s;
        }
        case Tok::KwReturn: {
            auto s = make(StmtKind::Return, p);
            advance();
            if (!at(Tok::Semicolon))
                s->exprs.push_back(comma_expression());
            expect(Tok::Semicolon, "';' after 'return'");
            return s;
        }
        case Tok::KwPass: {
            auto s = make(StmtKind::Pass, p);
            advance();
            s->name = expect_identifier("a property name after 'pass'");
            expect(Tok::Semicolon);
            return s;
        }
        case Tok::KwAskio: {
            auto s = make(StmtKind::Askio, p);
            advance();
            expect(Tok::LParen, "'(' after 'askio'");
            s->name = expect_identifier("a preposition object");
            expect(Tok::RParen);
            expect(Tok::Semicolon);
            return s;
        }
        case Tok::KwDelete: {
            auto s = make(StmtKind::Delete, p);
            advance();
            s->exprs.push_back(expression());
            expect(Tok::Semicolon);
            return s;
        }
        // An identifier directly followed by `:` is a label; this is checked before the expression
        // path, so `name:` never starts an expression statement.
        case Tok::Identifier:
            if (ahead(1).kind == Tok::Colon) {
                auto s = make(StmtKind::Label, p);
                s->name = tok().text;
                advance();
                advance();
                return s;
            }
            break;
        default:
            break;
        }
        auto s = make(StmtKind::Expr, p);
        s->exprs.push_back(comma_expression());
        if (!accept(Tok::Semicolon))
            fail_expected("';' after the expression");
        return s;
    }

    // The condition of if, while, do and switch: a comma expression in required parentheses.
    ExprPtr paren_expression()
    {
        expect(Tok::LParen, "'('");
        ExprPtr e = comma_expression();
        expect(Tok::RParen, "')'");
        return e;
    }

    // ---- expressions ----

    ExprPtr make_expr(ExprKind kind, SourcePos p) { return std::make_unique<Expr>(kind, p); }

    // Every later pass walks expressions recursively, and a flat chain such
    // as `1 + 1 + ...` nests one level per operator, so the height of the
    // tree is bounded here, while it is built.
    static constexpr int kMaxExprHeight = 1000;
    // Heights only grow; crossing the limit fails at once. The binary loop builds left-associative
    // chains without recursing, so each `+` in `1 + 1 + ...` adds a level only through this
    // height, and the DepthGuard alone would not stop a long chain.
    void raise_height(Expr& e, int height)
    {
        if (height <= e.height)
            return;
        e.height = height;
        if (height > kMaxExprHeight)
            fail("expression too long or nested too deeply");
    }
    // The parent's height becomes at least one more than the kid's, so heights accumulate from the
    // leaves upward as the tree is built.
    void add_kid(Expr& parent, ExprPtr kid)
    {
        int height = kid->height + 1;
        parent.kids.push_back(std::move(kid));
        raise_height(parent, height);
    }
    // Arguments are kept outside kids but still count toward the height of the node that holds
    // them.
    void add_args(Expr& e)
    {
        for (const ExprPtr& a : e.args)
            raise_height(e, a->height + 1);
    }

    // Clears in_list_ while parsing a nested expression such as an argument or an index, so blanks
    // inside it are not taken as list separators, and restores the flag afterwards.
    ExprPtr expression()
    {
        bool saved = in_list_;
        in_list_ = false;
        ExprPtr e = assignment();
        in_list_ = saved;
        return e;
    }

    // The comma operator, where a comma cannot mean anything else: in
    // conditions, `for` parts, parentheses, statements and `return`.
    ExprPtr comma_expression()
    {
        ExprPtr first = expression();
        if (!at(Tok::Comma))
            return first;
        auto e = make_expr(ExprKind::Comma, first->pos);
        add_kid(*e, std::move(first));
        while (accept(Tok::Comma))
            add_kid(*e, expression());
        return e;
    }

    static bool assignable(const Expr& e)
    {
        return e.kind == ExprKind::Name || e.kind == ExprKind::Member || e.kind == ExprKind::Index;
    }

    // Right-associative through the recursive call. `=` assigns only when the token is marked
    // c_mode; an unmarked `=` after an operand has already been taken as equality at binary level
    // 3. Compound operators record their arithmetic in op, and plain assignment records Op::None.
    ExprPtr assignment()
    {
        ExprPtr lhs = conditional();
        Op op;
        switch (tok().kind) {
        case Tok::Assign: op = Op::None; break;
        case Tok::Eq:
            if (!tok().c_mode)
                return lhs;
            op = Op::None;
            break;
        case Tok::PlusEq: op = Op::Add; break;
        case Tok::MinusEq: op = Op::Sub; break;
        case Tok::StarEq: op = Op::Mul; break;
        case Tok::SlashEq: op = Op::Div; break;
        case Tok::PercentEq: op = Op::Mod; break;
        case Tok::AmpEq: op = Op::BitAnd; break;
        case Tok::PipeEq: op = Op::BitOr; break;
        case Tok::CaretEq: op = Op::Xor; break;
        case Tok::ShlEq: op = Op::Shl; break;
        case Tok::ShrEq: op = Op::Shr; break;
        default: return lhs;
        }
        SourcePos p = pos();
        // Checked before the operator is consumed, so the error points at the operator; the node
        // is positioned there as well.
        if (!assignable(*lhs))
            fail("the left side of an assignment must be a variable, a property or a list element");
        advance();
        auto e = make_expr(ExprKind::Assign, p);
        e->op = op;
        add_kid(*e, std::move(lhs));
        DepthGuard guard(*this);  // `a = b = c ...` nests through here
        add_kid(*e, assignment());
        return e;
    }

    // The middle branch is parsed with in_list_ cleared because `?` and `:` bound it, so blanks
    // there cannot end a list element; the else branch is an assignment, so `a ? b : c ? d : e`
    // nests to the right.
    ExprPtr conditional()
    {
        ExprPtr c = logical_or();
        if (!at(Tok::Question))
            return c;
        SourcePos p = pos();
        advance();
        auto e = make_expr(ExprKind::Cond, p);
        add_kid(*e, std::move(c));
        DepthGuard guard(*this);  // so does `a ? b : c ? d ...`
        bool saved = in_list_;
        in_list_ = false;
        add_kid(*e, assignment());
        in_list_ = saved;
        expect(Tok::Colon, "':' in '?:'");
        // `c ? y := 2 : y := 1` assigns in either branch.
        add_kid(*e, assignment());
        return e;
    }

    // `or` and `||` build the same node; chains are left-associative and bind more loosely than
    // `and`.
    ExprPtr logical_or()
    {
        ExprPtr l = logical_and();
        while (at(Tok::KwOr) || at(Tok::OrOr)) {
            SourcePos p = pos();
            advance();
            auto e = make_expr(ExprKind::Or, p);
            add_kid(*e, std::move(l));
            add_kid(*e, logical_and());
            l = std::move(e);
        }
        return l;
    }

    ExprPtr logical_and()
    {
        ExprPtr l = binary(0);
        while (at(Tok::KwAnd) || at(Tok::AndAnd)) {
            SourcePos p = pos();
            advance();
            auto e = make_expr(ExprKind::And, p);
            add_kid(*e, std::move(l));
            add_kid(*e, binary(0));
            l = std::move(e);
        }
        return l;
    }

    // Binary levels from | (0) to * (7), as in C.
    bool binary_op(int level, Op& op) const
    {
        const Token& t = tok();
        switch (level) {
        case 0: if (t.kind == Tok::Pipe) { op = Op::BitOr; return true; } return false;
        case 1: if (t.kind == Tok::Caret) { op = Op::Xor; return true; } return false;
        case 2:
            if (t.kind == Tok::Amp) {
                // In a list, "a &b" is two elements: the property pointer is
                // far commoner there than a bitwise and.
                if (in_list_ && t.space_before && !ahead(1).space_before)
                    return false;
                op = Op::BitAnd;
                return true;
            }
            return false;
        case 3:
            if (t.kind == Tok::Eq && !t.c_mode) { op = Op::Eq; return true; }
            if (t.kind == Tok::EqEq) { op = Op::Eq; return true; }
            if (t.kind == Tok::NotEq) { op = Op::Ne; return true; }
            return false;
        case 4:
            if (t.kind == Tok::Less) { op = Op::Lt; return true; }
            if (t.kind == Tok::LessEq) { op = Op::Le; return true; }
            if (t.kind == Tok::Greater) { op = Op::Gt; return true; }
            if (t.kind == Tok::GreaterEq) { op = Op::Ge; return true; }
            return false;
        case 5:
            if (t.kind == Tok::Shl) { op = Op::Shl; return true; }
            if (t.kind == Tok::Shr) { op = Op::Shr; return true; }
            return false;
        case 6:
            if (t.kind == Tok::Plus) { op = Op::Add; return true; }
            if (t.kind == Tok::Minus) { op = Op::Sub; return true; }
            return false;
        case 7:
            if (t.kind == Tok::Star) { op = Op::Mul; return true; }
            if (t.kind == Tok::Slash) { op = Op::Div; return true; }
            if (t.kind == Tok::Percent) { op = Op::Mod; return true; }
            return false;
        }
        return false;
    }

    // Each level parses the next tighter one and loops for left associativity. For `1 + 2 * 3`,
    // level 6 gets 1 from level 7, sees `+`, and level 7 parses `2 * 3`, giving Binary(+, 1,
    // Binary(*, 2, 3)). Above level 7 it hands over to unary().
    ExprPtr binary(int level)
    {
        if (level > 7)
            return unary();
        ExprPtr l = binary(level + 1);
        Op op;
        while (binary_op(level, op)) {
            SourcePos p = pos();
            // Applies the same blank rule as `&`: `[a -1]` is still parsed as one subtraction, but
            // is warned about.
            if (op == Op::Sub && in_list_ && tok().space_before && !ahead(1).space_before)
                diag_.warning(p, "'-' in a list is read as a subtraction; write a comma before it "
                                 "for a negative element");
            advance();
            auto e = make_expr(ExprKind::Binary, p);
            e->op = op;
            add_kid(*e, std::move(l));
            add_kid(*e, binary(level + 1));
            l = std::move(e);
        }
        return l;
    }

    // Deep nesting is refused before it can exhaust the stack of this or a
    // later pass.
    struct DepthGuard {
        Parser& p;
        explicit DepthGuard(Parser& parser) : p(parser)
        {
            if (++p.depth_ > kMaxDepth) {
                --p.depth_;
                p.fail("expression or statement nested too deeply");
            }
        }
        ~DepthGuard() { --p.depth_; }
    };
    static constexpr int kMaxDepth = 400;

    // Prefix operators apply right to left through recursion; without one, a primary goes through
    // postfix, so `-x.y` negates the member, not x.
    ExprPtr unary()
    {
        DepthGuard guard(*this);
        SourcePos p = pos();
        switch (tok().kind) {
        case Tok::Minus: {
            advance();
            ExprPtr operand = unary();
            // Negation is done in unsigned arithmetic so the most negative value wraps rather than
            // overflowing a signed int: 5 becomes 0u - 5u, which converts back to -5, and `- -5`
            // folds twice back to 5.
            if (operand->kind == ExprKind::Number) {
                // A minus before a literal is part of the constant.
                operand->number = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(operand->number));
                operand->pos = p;
                return operand;
            }
            auto e = make_expr(ExprKind::Unary, p);
            e->op = Op::Neg;
            add_kid(*e, std::move(operand));
            return e;
        }
        case Tok::Plus:
            advance();
            return unary();
        case Tok::KwNot:
        case Tok::Bang:
        case Tok::Tilde: {
            Op op = at(Tok::Tilde) ? Op::BitNot : Op::Not;
            advance();
            auto e = make_expr(ExprKind::Unary, p);
            e->op = op;
            add_kid(*e, unary());
            return e;
        }
        case Tok::PlusPlus:
        case Tok::MinusMinus: {
            // The prefix operand is parsed first and then checked, so `++5` fails after the 5 is
            // read.
            bool inc = at(Tok::PlusPlus);
            advance();
            auto e = make_expr(ExprKind::IncDec, p);
            e->prefix = true;
            e->increment = inc;
            add_kid(*e, unary());
            if (!assignable(*e->kids[0]))
                fail("'++' and '--' need a variable, a property or a list element");
            return e;
        }
        // `&` must be followed directly by a property name; no expression is accepted there.
        case Tok::Amp: {
            advance();
            auto e = make_expr(ExprKind::PropPtr, p);
            e->text = expect_identifier("a property name after '&'");
            return e;
        }
        // Only a primary is the operand of new; anything after it applies to the New node, so `new
        // foo(1)` becomes a Call whose callee is New(foo).
        case Tok::KwNew: {
            advance();
            auto e = make_expr(ExprKind::New, p);
            add_kid(*e, primary());
            return postfix(std::move(e));
        }
        default:
            return postfix(primary());
        }
    }

    // Each argument is an expression without the comma operator, since commas separate arguments;
    // more than 255 are reported but kept.
    std::vector<ExprPtr> arguments()
    {
        std::vector<ExprPtr> args;
        expect(Tok::LParen);
        if (accept(Tok::RParen))
            return args;
        do
            args.push_back(expression());
        while (accept(Tok::Comma));
        expect(Tok::RParen, "')' after the arguments");
        if (args.size() > 255)
            diag_.error(args.back()->pos, "more than 255 arguments");
        return args;
    }

    // After `.`: a property name, or `(expr)` for a property pointer.
    void member_property(Expr& e)
    {
        if (at(Tok::LParen)) {
            advance();
            e.pointer = true;
            add_kid(e, expression());
            expect(Tok::RParen, "')'");
        } else {
            e.text = expect_identifier("a property name after '.'");
        }
        if (at(Tok::LParen)) {
            e.has_args = true;
            e.args = arguments();
            add_args(e);
        }
    }

    // Applies `.`, `[`, `(` and postfix `++`/`--` left to right until none follows, so `a.b(1)[2]`
    // nests as Index(Call(Member(a, b))). In a list only `[` after a blank ends the element; `f
    // (1)` is still a call there.
    ExprPtr postfix(ExprPtr e)
    {
        for (;;) {
            SourcePos p = pos();
            if (at(Tok::Dot)) {
                advance();
                auto m = make_expr(ExprKind::Member, p);
                add_kid(*m, std::move(e));
                member_property(*m);
                e = std::move(m);
            } else if (at(Tok::LBracket)) {
                // In a list, "a [1 2]" is two elements.
                if (in_list_ && tok().space_before)
                    return e;
                advance();
                auto m = make_expr(ExprKind::Index, p);
                add_kid(*m, std::move(e));
                add_kid(*m, expression());
                expect(Tok::RBracket, "']'");
                e = std::move(m);
            } else if (at(Tok::LParen)) {
                auto m = make_expr(ExprKind::Call, p);
                add_kid(*m, std::move(e));
                m->args = arguments();
                add_args(*m);
                m->has_args = true;
                e = std::move(m);
            } else if (at(Tok::PlusPlus) || at(Tok::MinusMinus)) {
                // Postfix increment checks its operand before consuming the operator, so the error
                // points at the `++` or `--`.
                if (!assignable(*e))
                    fail("'++' and '--' need a variable, a property or a list element");
                auto m = make_expr(ExprKind::IncDec, p);
                m->increment = at(Tok::PlusPlus);
                advance();
                add_kid(*m, std::move(e));
                e = std::move(m);
            } else {
                return e;
            }
        }
    }

    ExprPtr primary()
    {
        SourcePos p = pos();
        const Token& t = tok();
        switch (t.kind) {
        case Tok::Number: {
            auto e = make_expr(ExprKind::Number, p);
            e->number = t.number;
            advance();
            return e;
        }
        case Tok::SString: {
            auto e = make_expr(ExprKind::String, p);
            e->text = t.text;
            advance();
            return e;
        }
        case Tok::DString:
            return say_string();
        case Tok::KwNil: advance(); return make_expr(ExprKind::Nil, p);
        case Tok::KwTrue: advance(); return make_expr(ExprKind::True, p);
        case Tok::KwSelf: advance(); return make_expr(ExprKind::Self, p);
        case Tok::KwArgcount: advance(); return make_expr(ExprKind::Argcount, p);
        case Tok::Identifier: {
            auto e = make_expr(ExprKind::Name, p);
            e->text = t.text;
            advance();
            return e;
        }
        // A parenthesised expression returns its inner node directly; no node records the
        // parentheses.
        case Tok::LParen: {
            advance();
            ExprPtr e = comma_expression();
            expect(Tok::RParen, "')'");
            return e;
        }
        // Elements are conditionals parsed with in_list_ set and separated by optional commas, so
        // `[1 2, 3]` has three elements; a `;`, `}` or End before `]` fails.
        case Tok::LBracket: {
            advance();
            auto e = make_expr(ExprKind::List, p);
            bool saved = in_list_;
            while (!at(Tok::RBracket)) {
                if (at(Tok::End) || at(Tok::Semicolon) || at(Tok::RBrace))
                    fail_expected("']' to close the list");
                in_list_ = true;
                add_kid(*e, conditional());
                in_list_ = saved;
                accept(Tok::Comma);
            }
            in_list_ = saved;
            advance();
            return e;
        }
        // Accepts bare `inherited`, `inherited.prop` and `inherited Class.prop`; a class name is
        // taken only when a `.` follows it.
        case Tok::KwInherited: {
            advance();
            auto e = make_expr(ExprKind::Inherited, p);
            if (at(Tok::Identifier) && ahead(1).kind == Tok::Dot) {
                e->class_name = tok().text;
                advance();
            }
            if (accept(Tok::Dot))
                member_property(*e);
            else if (!e->class_name.empty())
                fail_expected("'.' after the class name");
            return e;
        }
        case Tok::KwDelegated: {
            advance();
            auto e = make_expr(ExprKind::Delegated, p);
            e->class_name = expect_identifier("an object after 'delegated'");
            expect(Tok::Dot, "'.' after the object");
            member_property(*e);
            return e;
        }
        default:
            fail_expected("an expression");
        }
    }

    // The DString token carries the text before the first `<<`, and each EmbedEnd token carries
    // the text after its `>>`, so `"a<<x>>b<<y>>c"` gives pieces {a, x}, {b, y} and {c} with no
    // embedded expression in the last.
    ExprPtr say_string()
    {
        auto e = make_expr(ExprKind::Say, pos());
        SayPiece piece;
        piece.text = tok().text;
        advance();
        while (at(Tok::EmbedStart)) {
            advance();
            bool saved = in_list_;
            in_list_ = false;
            if (at(Tok::EmbedEnd)) {
                diag_.error(pos(), "empty << >> in a string");
            } else {
                // An error inside `<< >>` is caught here, so the rest of the string is still
                // parsed after skipping to the `>>`.
                try {
                    piece.embedded = assignment();
                } catch (const SyntaxError&) {
                    while (!at(Tok::EmbedEnd) && !at(Tok::End))
                        advance();
                }
            }
            in_list_ = saved;
            if (!at(Tok::EmbedEnd)) {
                diag_.error(pos(), "expected '>>' to end the embedded expression but found " +
                                       describe(tok()));
                while (!at(Tok::EmbedEnd) && !at(Tok::End))
                    advance();
                // With no `>>` before the end of the tokens, the whole string is abandoned to the
                // enclosing recovery.
                if (at(Tok::End))
                    throw SyntaxError{};
            }
            if (piece.embedded)
                raise_height(*e, piece.embedded->height + 1);
            e->pieces.push_back(std::move(piece));
            // Reset after the move so the next piece starts with no text and no embedded
            // expression.
            piece = SayPiece{};
            piece.text = tok().text;
            advance();
        }
        e->pieces.push_back(std::move(piece));
        return e;
    }

    const std::vector<Token>& toks_;
    Diagnostics& diag_;
    std::size_t at_ = 0;
    bool in_list_ = false;  // parsing an element of a list, where blanks separate
    // The nesting level DepthGuard maintains, checked against kMaxDepth.
    int depth_ = 0;
};

} // namespace

// Names whose `=` value is read as a list of single-quoted words by property(), as long as the
// first token after `=` is such a word.
bool is_vocabulary_property(const std::string& name)
{
    return name == "verb" || name == "noun" || name == "adjective" || name == "preposition" ||
           name == "article" || name == "plural";
}

// Each call builds a fresh Parser, so no state carries over between token vectors.
Program parse(const std::vector<Token>& tokens, Diagnostics& diagnostics)
{
    Parser parser(tokens, diagnostics);
    return parser.run();
}

} // namespace compiler
