// Name resolution. Works on the whole program at once, so every name may be
// used before its definition: first every declaration is entered in source
// order (applying `modify` and `replace` as they come), then superclasses are
// resolved and every property name in the program is numbered in order of
// first appearance.
#include "program.h"

#include "parser.h"
#include "tads_encodings.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace compiler {

std::string template_property(const char* prefix, const std::string& verb)
{
    // Plain concatenation, so template_property("verDo", "Open") gives "verDoOpen"; the verb's
    // case is kept as written.
    return std::string(prefix) + verb;
}

namespace {

// Wording for diagnostics of the form "'x' is already a function".
const char* kind_name(SymKind kind)
{
    switch (kind) {
    case SymKind::Object: return "an object";
    case SymKind::Function: return "a function";
    case SymKind::Property: return "a property";
    case SymKind::Builtin: return "a built-in function";
    }
    return "a symbol";
}

// Maps a vocabulary property's name to its part-of-speech number; any name other than the first
// five, plural included, falls through to PROP_PLURAL.
std::uint16_t part_of_speech(const std::string& name)
{
    if (name == "verb") return PROP_VERB;
    if (name == "noun") return PROP_NOUN;
    if (name == "adjective") return PROP_ADJECTIVE;
    if (name == "preposition") return PROP_PREPOSITION;
    if (name == "article") return PROP_ARTICLE;
    return PROP_PLURAL;
}

// A vocabulary string: one word, or two separated by blanks ('pick up').
// The lexer keeps a string's backslashes for the run-time's printing, but a
// word is matched as typed: 'keeper\'s' must be the word keeper's.
Word make_word(std::uint16_t part, const std::string& escaped)
{
    // Drops each backslash and keeps the character after it, so the text keeper\'s becomes
    // keeper's; a backslash that ends the string has nothing after it and is kept.
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 1 < escaped.size())
            ++i;
        text += escaped[i];
    }
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    // Outer blanks are removed first, so "  pick up " splits the same way as "pick up".
    std::string trimmed = text.substr(b, e - b);
    std::size_t gap = 0;
    while (gap < trimmed.size() && !blank(trimmed[gap])) ++gap;
    // word1 runs up to the first blank. After the blanks that follow it, word2 takes all the rest,
    // inner blanks included: "a b c" gives "a" and "b c", and a single word leaves word2 empty.
    Word w{part, trimmed.substr(0, gap), {}};
    std::size_t rest = gap;
    while (rest < trimmed.size() && blank(trimmed[rest])) ++rest;
    w.word2 = trimmed.substr(rest);
    // The run-time folds A-Z on both sides of every comparison; storing the
    // folded form keeps duplicates recognisable.
    for (std::string* s : {&w.word1, &w.word2})
        for (char& c : *s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    return w;
}

// Holds the program being built across the passes of run(). Each pass relies on the one before it:
// declarations fill the symbol table and object list, superclass resolution needs every object
// already entered, and property numbering needs every object and function name known, so a clash
// with a property can be reported.
class Resolver {
public:
    Resolver(Diagnostics& diag) : diag_(diag) {}

    ResolvedProgram run(const Program& program)
    {
        // Built-ins and fixed properties go in before any declaration, so a user declaration of
        // the same name meets them as existing symbols and is reported.
        for (std::size_t n = 0; n < BUILTIN_COUNT; ++n)
            prog_.symbols[BUILTIN_NAMES[n]] = Symbol{SymKind::Builtin, static_cast<std::uint16_t>(n), {}, -1};
        // Fixed property numbers 1..PROP_LAST_FIXED with a null source name are skipped: they keep
        // their number but get no symbol.
        for (std::uint16_t n = 1; n <= PROP_LAST_FIXED; ++n)
            if (FIXED_PROPERTY_SOURCE_NAMES[n])
                prog_.symbols[FIXED_PROPERTY_SOURCE_NAMES[n]] = Symbol{SymKind::Property, n, {}, -1};
        // New properties are numbered from just past the fixed ones. max_property tracks the
        // highest number handed out so far.
        prog_.next_property = PROP_LAST_FIXED + 1;
        prog_.max_property = PROP_LAST_FIXED;

        for (const Decl& d : program.decls)
            declare(d);
        for (std::size_t i = 0; i < prog_.objects.size(); ++i)
            resolve_superclasses(static_cast<int>(i));
        // Runs after every object's superclass list is resolved, since it follows super_indexes.
        check_cycles();
        // A second pass in source order, so properties are numbered in order of first appearance
        // across the whole program.
        for (const Decl& d : program.decls)
            number_properties(d);
        // Checked only at the end, so a forward declaration may come before or after the
        // definition.
        for (const FunctionInfo& f : prog_.functions)
            if (!f.code && !f.external)
                diag_.error(f.pos, "function '" + f.name + "' is declared but never defined");
        return std::move(prog_);
    }

private:
    std::string where(SourcePos pos) const
    {
        if (pos.line == 0)
            return "";
        return " (at " + diag_.file_name(pos.file) + ":" + std::to_string(pos.line) + ")";
    }

    // Traditional compilers kept 39 significant characters; names that
    // differ only beyond that would clash there, so say so once per name.
    void check_length(const std::string& name, SourcePos pos)
    {
        // Warns on every declaration and every new property whose name exceeds 39 characters, not
        // once per program.
        if (name.size() > 39)
            diag_.warning(pos, "name '" + name + "' is longer than 39 characters; older compilers "
                               "would see only its first 39");
    }

    // Objects and functions draw from one counter that starts at 1. On exhaustion the error is
    // reported only the first time. number is set to 0 and false is returned, so callers can stop
    // entering the declaration.
    bool new_object_number(std::uint16_t& number, SourcePos pos)
    {
        if (prog_.next_object >= OBJ_NUMBER_LIMIT) {
            if (!numbers_exhausted_)
                diag_.error(pos, "too many objects and functions (at most " +
                                     std::to_string(OBJ_NUMBER_LIMIT - 1) + ")");
            numbers_exhausted_ = true;
            number = 0;
            return false;
        }
        number = prog_.next_object++;
        return true;
    }

    // ---- declarations ----

    void declare(const Decl& d)
    {
        switch (d.kind) {
        case DeclKind::Function: declare_function(d); break;
        case DeclKind::Object: declare_object(d); break;
        case DeclKind::CompoundWord:
            // Compound words and format strings are only collected here; format-string properties
            // get their numbers in number_properties.
            prog_.compound_words.push_back(d.words);
            break;
        case DeclKind::FormatString:
            prog_.format_strings.push_back({d.words[0], d.property, d.pos});
            break;
        case DeclKind::SpecialWords: declare_special_words(d); break;
        }
    }

    void declare_special_words(const Decl& d)
    {
        // Extra slots are reported, then cut off by the resize below, so later steps never index
        // beyond SPECWORD_SLOT_COUNT.
        if (d.slots.size() > SPECWORD_SLOT_COUNT) {
            diag_.error(d.pos, "specialWords has " + std::to_string(d.slots.size()) +
                                   " slots; at most " + std::to_string(SPECWORD_SLOT_COUNT) + " exist");
        }
        if (prog_.has_special_words && !d.is_modify && !d.is_replace)
            diag_.warning(d.pos, "specialWords given again; the later list replaces the earlier one");
        std::vector<std::vector<std::string>> slots = d.slots;
        slots.resize(std::min<std::size_t>(slots.size(), SPECWORD_SLOT_COUNT));
        // Only `modify` may leave a slot empty (written as nil). Otherwise every empty slot is an
        // error.
        if (!d.is_modify) {
            for (std::size_t i = 0; i < slots.size(); ++i)
                if (slots[i].empty())
                    diag_.error(d.pos, "specialWords slot " + std::to_string(i + 1) +
                                           " is empty; 'nil' keeps a slot only with 'modify'");
        }
        // Merging with the earlier list. With three earlier slots and a modify listing two, the
        // second of them nil, slot 2 is taken from the earlier list and slot 3 is appended
        // unchanged. A `modify` with no earlier list keeps its empty slots as they are.
        if (d.is_modify && prog_.has_special_words) {
            // nil keeps the slot as it was
            for (std::size_t i = 0; i < slots.size(); ++i)
                if (slots[i].empty() && i < prog_.special_words.size())
                    slots[i] = prog_.special_words[i];
            for (std::size_t i = slots.size(); i < prog_.special_words.size(); ++i)
                slots.push_back(prog_.special_words[i]);
        }
        // Checked after merging, so words inherited from the earlier list are checked again.
        for (const auto& slot : slots)
            for (const std::string& w : slot)
                if (w.size() > 255 || w.empty())
                    diag_.error(d.pos, "special word '" + w.substr(0, 40) + "' must be 1 to 255 bytes long");
        prog_.special_words = std::move(slots);
        prog_.has_special_words = true;
    }

    void declare_function(const Decl& d)
    {
        auto it = prog_.symbols.find(d.name);
        // A function name may only be re-declared as a function; any other existing kind is
        // reported, and the declaration is ignored.
        if (it != prog_.symbols.end() && it->second.kind != SymKind::Function) {
            if (it->second.kind == SymKind::Builtin)
                diag_.error(d.pos, "'" + d.name + "' is a built-in function and cannot be redefined");
            else
                diag_.error(d.pos, "'" + d.name + "' is already " + kind_name(it->second.kind) +
                                       where(it->second.pos));
            return;
        }
        // First sighting: a forward or external declaration enters the function with no code. The
        // function is entered even when numbering fails, with number 0.
        if (it == prog_.symbols.end()) {
            if (d.is_replace)
                diag_.warning(d.pos, "'replace' of '" + d.name + "', which is not defined earlier");
            check_length(d.name, d.pos);
            FunctionInfo f;
            f.name = d.name;
            f.pos = d.pos;
            new_object_number(f.number, d.pos);
            f.external = d.external;
            if (!d.forward && !d.external)
                f.code = d.code.get();
            prog_.functions.push_back(f);
            prog_.symbols[d.name] = Symbol{SymKind::Function, f.number, d.pos,
                                           static_cast<int>(prog_.functions.size() - 1)};
            return;
        }
        FunctionInfo& f = prog_.functions[it->second.index];
        // A later forward or external declaration adds nothing but the external flag; it never
        // removes code that is already attached.
        if (d.forward || d.external) {
            if (d.external)
                f.external = true;
            return;
        }
        // A second body needs `replace`. `replace` of a function that so far was only declared
        // just warns, then attaches the body.
        if (f.code && !d.is_replace) {
            diag_.error(d.pos, "function '" + d.name + "' is already defined" + where(f.pos) +
                                   "; write 'replace' to redefine it");
            return;
        }
        if (!f.code && d.is_replace)
            diag_.warning(d.pos, "'replace' of '" + d.name + "', which is not defined earlier");
        f.code = d.code.get();
        f.pos = d.pos;
        // The symbol's position follows the latest definition, so later "already defined" messages
        // point there.
        it->second.pos = d.pos;
    }

    void take_definitions(ObjectInfo& o, const Decl& d)
    {
        // Under `modify`, superclasses and is_class are left as they were, so they stay on the
        // hidden earlier state. Plain and `replace` declarations set them from the declaration.
        o.pos = d.pos;
        if (!d.is_modify) {
            o.super_names = d.superclasses;
            o.super_pos = d.superclass_pos;
            o.is_class = d.is_class;
        }
        std::unordered_set<std::string> seen;
        for (const PropDef& p : d.props) {
            // Vocabulary properties become Word entries instead of property records. Each string
            // may give one word or a two-word pair.
            if (p.kind == PropKind::Vocabulary) {
                for (const std::string& text : p.words) {
                    Word w = make_word(part_of_speech(p.name), text);
                    if (w.word1.empty()) {
                        // Traditional compilers let `noun = ''` pass; it names nothing.
                        diag_.warning(p.pos, "empty vocabulary word ignored");
                        continue;
                    }
                    // Checked after escapes are removed, so the limit applies to the word as
                    // matched.
                    if (w.word1.size() > 255 || w.word2.size() > 255) {
                        diag_.error(p.pos, "vocabulary word longer than 255 bytes");
                        continue;
                    }
                    o.words.push_back(std::move(w));
                }
                continue;
            }
            // Stores pointers into the declaration's props, so these stay valid only as long as
            // the Program passed to resolve().
            o.props.push_back(&p);
        }
    }

    void declare_object(const Decl& d)
    {
        auto it = prog_.symbols.find(d.name);
        if (d.is_modify) {
            // `modify` needs an earlier object. Naming a function hints at `replace`, the form
            // declare_function accepts for redefinition.
            if (it == prog_.symbols.end() || it->second.kind != SymKind::Object) {
                if (it == prog_.symbols.end())
                    diag_.error(d.pos, "'modify' of '" + d.name + "', which is not defined earlier");
                else
                    diag_.error(d.pos, "'modify' needs an object, but '" + d.name + "' is " +
                                           kind_name(it->second.kind) +
                                           (it->second.kind == SymKind::Function ? " (use 'replace')" : ""));
                return;
            }
            int index = it->second.index;
            // The earlier state moves to a hidden class; the named object keeps
            // its number, inherits from that class and takes the new definitions,
            // so `inherited` in the new code reaches the earlier ones.
            ObjectInfo earlier = prog_.objects[index];
            earlier.hidden = true;
            earlier.is_class = true;
            earlier.words.clear();
            earlier.name = d.name + "@" + std::to_string(earlier_generation(d.name));
            // If no number is left, the modify is abandoned before the object list changes, so the
            // named object keeps its earlier state.
            if (!new_object_number(earlier.number, d.pos))
                return;
            prog_.objects.push_back(std::move(earlier));
            // The push_back may reallocate objects, so the reference o is taken only after it.
            int hidden = static_cast<int>(prog_.objects.size() - 1);
            ObjectInfo& o = prog_.objects[index];
            o.super_names.clear();
            o.super_pos.clear();
            o.props.clear();
            o.hidden_super = hidden;
            // The named object now has no superclass names, only hidden_super. It keeps its
            // number, symbol, is_class and earlier words, and appends the new definitions.
            take_definitions(o, d);
            return;
        }
        if (it != prog_.symbols.end()) {
            // `replace` rebuilds the object in place: every hidden earlier state from previous
            // modifies is marked dropped, and all fields are reset except the name and number. The
            // symbol entry, index included, stays the same.
            if (it->second.kind == SymKind::Object && d.is_replace) {
                ObjectInfo& o = prog_.objects[it->second.index];
                drop_hidden_chain(o.hidden_super);
                std::uint16_t number = o.number;
                std::string name = o.name;
                o = ObjectInfo{};
                o.name = name;
                o.number = number;
                take_definitions(o, d);
                it->second.pos = d.pos;
                return;
            }
            if (it->second.kind == SymKind::Builtin)
                diag_.error(d.pos, "'" + d.name + "' is a built-in function and cannot be redefined");
            else if (it->second.kind == SymKind::Object)
                diag_.error(d.pos, "'" + d.name + "' is already defined" + where(it->second.pos) +
                                       "; write 'replace' or 'modify' to change it");
            else
                diag_.error(d.pos, "'" + d.name + "' is already " + kind_name(it->second.kind) +
                                       where(it->second.pos));
            return;
        }
        // `replace` of a name that does not exist yet warns and then declares the object normally.
        if (d.is_replace)
            diag_.warning(d.pos, "'replace' of '" + d.name + "', which is not defined earlier");
        check_length(d.name, d.pos);
        ObjectInfo o;
        o.name = d.name;
        // When numbers are exhausted, the object is not entered at all, so later uses of the name
        // report it as undefined.
        if (!new_object_number(o.number, d.pos))
            return;
        take_definitions(o, d);
        prog_.objects.push_back(std::move(o));
        prog_.symbols[d.name] = Symbol{SymKind::Object, prog_.objects.back().number, d.pos,
                                       static_cast<int>(prog_.objects.size() - 1)};
    }

    // Hidden earlier states are named name@1, name@2, ... in symbol listings.
    int earlier_generation(const std::string& name) { return ++modify_count_[name]; }

    // Follows hidden_super links from the given index, marking each earlier state dropped. An
    // index of -1 ends the walk at once.
    void drop_hidden_chain(int index)
    {
        while (index >= 0) {
            ObjectInfo& h = prog_.objects[index];
            h.dropped = true;
            index = h.hidden_super;
        }
    }

    // ---- superclasses ----

    void resolve_superclasses(int index)
    {
        ObjectInfo& o = prog_.objects[index];
        o.superclasses.clear();
        o.super_indexes.clear();
        // A modified object's only superclass is its hidden earlier state. Its original superclass
        // names live on that hidden copy and are resolved there.
        if (o.hidden_super >= 0) {
            o.superclasses.push_back(prog_.objects[o.hidden_super].number);
            o.super_indexes.push_back(o.hidden_super);
            return;
        }
        for (std::size_t i = 0; i < o.super_names.size(); ++i) {
            const std::string& name = o.super_names[i];
            // Falls back to the object's own position if fewer positions than names were recorded.
            SourcePos pos = i < o.super_pos.size() ? o.super_pos[i] : o.pos;
            const Symbol* s = prog_.find(name);
            if (!s) {
                if (!o.hidden)  // reported once, for the visible object
                    diag_.error(pos, "undefined superclass '" + name + "'");
                // Unknown and non-object superclasses are left out, so superclasses and
                // super_indexes stay the same length and in the same order.
                continue;
            }
            if (s->kind != SymKind::Object) {
                if (!o.hidden)
                    diag_.error(pos, "superclass '" + name + "' is " + kind_name(s->kind) +
                                         ", not an object or class");
                continue;
            }
            o.superclasses.push_back(s->number);
            o.super_indexes.push_back(s->index);
        }
        // Counts only the superclasses that resolved.
        if (o.superclasses.size() > MAX_SUPERCLASSES)
            diag_.error(o.pos, "'" + o.name + "' has " + std::to_string(o.superclasses.size()) +
                                   " superclasses; at most " + std::to_string(MAX_SUPERCLASSES) +
                                   " are allowed");
    }

    void check_cycles()
    {
        // 0 unvisited, 1 on the current path, 2 done
        std::vector<int> state(prog_.objects.size(), 0);
        // Depth-first search over super_indexes. Meeting an object that is still on the current
        // path means a cycle. The object whose superclass closed the loop loses all its
        // superclasses, which breaks the cycle. With A : B and B : A, visiting A reaches B, B's
        // step back to A finds A on the path, and B is reported and cleared.
        std::function<bool(int)> visit = [&](int i) -> bool {
            if (state[i] == 1)
                return false;
            if (state[i] == 2)
                return true;
            state[i] = 1;
            for (int s : prog_.objects[i].super_indexes) {
                if (s >= 0 && !visit(s)) {
                    ObjectInfo& o = prog_.objects[i];
                    if (!o.hidden)
                        diag_.error(o.pos, "'" + o.name + "' inherits from itself through its superclasses");
                    o.superclasses.clear();
                    o.super_indexes.clear();
                    // Marked done, so later visits do not report the same object again.
                    state[i] = 2;
                    return true;  // the cycle is broken here
                }
            }
            state[i] = 2;
            return true;
        };
        for (std::size_t i = 0; i < prog_.objects.size(); ++i)
            visit(static_cast<int>(i));
    }

    // ---- properties ----

    void property(const std::string& name, SourcePos pos)
    {
        auto it = prog_.symbols.find(name);
        // A property may share a built-in's name. Its number goes into builtin_named_properties
        // and the symbol stays the built-in.
        bool builtin = it != prog_.symbols.end() && it->second.kind == SymKind::Builtin;
        if (builtin && prog_.builtin_named_properties.count(name))
            return;
        // A name that already exists as a property keeps its first number. An object or function
        // name used as a property is an error.
        if (it != prog_.symbols.end() && !builtin) {
            if (it->second.kind != SymKind::Property)
                diag_.error(pos, "'" + name + "' is " + kind_name(it->second.kind) + where(it->second.pos) +
                                     ", not a property");
            return;
        }
        // After number 65535 is handed out, next_property wraps to 0, and every new property after
        // that is refused. The error is reported once.
        if (prog_.next_property == 0) {  // wrapped past 65535
            if (!properties_exhausted_)
                diag_.error(pos, "too many properties");
            properties_exhausted_ = true;
            return;
        }
        check_length(name, pos);
        std::uint16_t number = prog_.next_property++;
        prog_.max_property = number;
        if (builtin)
            prog_.builtin_named_properties[name] = number;
        else
            prog_.symbols[name] = Symbol{SymKind::Property, number, pos, -1};
    }

    void number_properties(const Decl& d)
    {
        // Walks the declarations in the same order as declare(), so property numbers follow source
        // order.
        if (d.kind == DeclKind::FormatString) {
            property(d.property, d.pos);
            return;
        }
        if (d.kind == DeclKind::Function) {
            // Forward declarations have no body to walk.
            if (d.code && !d.forward)
                walk_code(*d.code);
            return;
        }
        if (d.kind != DeclKind::Object)
            return;
        for (const PropDef& p : d.props) {
            switch (p.kind) {
            case PropKind::Value:
                property(p.name, p.pos);
                if (p.value)
                    walk(*p.value);
                break;
            case PropKind::Method:
                property(p.name, p.pos);
                walk_code(*p.code);
                break;
            case PropKind::Vocabulary:
                break;
            // A direct-object verb template gives two properties, verDo<verb> and do<verb>. An
            // indirect-object template gives four: verIo, io, verDo and do.
            case PropKind::DoAction:
                property(template_property("verDo", p.verb), p.pos);
                property(template_property("do", p.verb), p.pos);
                break;
            case PropKind::IoAction:
                property(template_property("verIo", p.verb), p.pos);
                property(template_property("io", p.verb), p.pos);
                property(template_property("verDo", p.verb), p.pos);
                property(template_property("do", p.verb), p.pos);
                break;
            case PropKind::DoSynonym:
            // A synonym numbers the properties of both the verb and each alias, so for example
            // doSynonym('Open') = 'Unlock' numbers verDoUnlock, doUnlock, verDoOpen and doOpen.
            case PropKind::IoSynonym: {
                const char* ver = p.kind == PropKind::DoSynonym ? "verDo" : "verIo";
                const char* act = p.kind == PropKind::DoSynonym ? "do" : "io";
                property(template_property(ver, p.verb), p.pos);
                property(template_property(act, p.verb), p.pos);
                for (const std::string& alias : p.words) {
                    property(template_property(ver, alias), p.pos);
                    property(template_property(act, alias), p.pos);
                }
                break;
            }
            case PropKind::Redirect:
                for (const std::string& name : redirected_properties(p.name))
                    property(name, p.pos);
                break;
            }
        }
    }

    void walk_code(const Code& code)
    {
        for (const StmtPtr& s : code.body)
            walk(*s);
    }

    void walk(const Stmt& s)
    {
        // A pass statement names a property, which is numbered like any other use.
        if (s.kind == StmtKind::Pass)
            property(s.name, s.pos);
        for (const StmtPtr& b : s.body)
            if (b)
                walk(*b);
        for (const ExprPtr& e : s.exprs)
            walk(*e);
        for (const ExprPtr& e : s.steps)
            walk(*e);
        for (const LocalVar& v : s.locals)
            if (v.init)
                walk(*v.init);
    }

    void walk(const Expr& e)
    {
        switch (e.kind) {
        case ExprKind::Member:
        case ExprKind::Inherited:
        case ExprKind::Delegated:
            // Only the plain form obj.name numbers a property; the pointer form, or one with no
            // name, adds nothing here. PropPtr always names one.
            if (!e.pointer && !e.text.empty())
                property(e.text, e.pos);
            break;
        case ExprKind::PropPtr:
            property(e.text, e.pos);
            break;
        default:
            break;
        }
        for (const ExprPtr& k : e.kids)
            walk(*k);
        for (const ExprPtr& a : e.args)
            walk(*a);
        // Expressions embedded in a string piece are walked as well, so properties used only
        // inside a string are numbered too.
        for (const SayPiece& p : e.pieces)
            if (p.embedded)
                walk(*p.embedded);
    }

public:
    // `doOpen -> lid` sends both halves of the verb's handling to lid.
    static std::vector<std::string> redirected_properties(const std::string& name)
    {
        // "doOpen" gives {"verDoOpen", "doOpen"}, and "ioPutIn" gives {"verIoPutIn", "ioPutIn"}.
        // "do" alone, or any other name, comes back unchanged as its only entry.
        if (name.size() > 2 && name.compare(0, 2, "do") == 0)
            return {"verDo" + name.substr(2), name};
        if (name.size() > 2 && name.compare(0, 2, "io") == 0)
            return {"verIo" + name.substr(2), name};
        return {name};
    }

private:
    Diagnostics& diag_;
    ResolvedProgram prog_;
    bool numbers_exhausted_ = false;
    bool properties_exhausted_ = false;
    std::unordered_map<std::string, int> modify_count_;
};

} // namespace

std::vector<std::string> redirected_properties(const std::string& name)
{
    // Public access to the Resolver's static helper, outside the anonymous namespace.
    return Resolver::redirected_properties(name);
}

ResolvedProgram resolve(const Program& program, Diagnostics& diagnostics)
{
    // A fresh Resolver per call, so no state carries over between programs.
    Resolver resolver(diagnostics);
    return resolver.run(program);
}

} // namespace compiler
