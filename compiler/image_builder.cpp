/*
 * Turns a resolved program into a GameImage. build_image makes an ImageBuilder and calls run. run
 * asks the CodeGenerator for each function's code and builds one record for each kept object from
 * its property definitions. It then sorts all records by number and adds the inheritance,
 * vocabulary, required-slot and table data. While object records are built, note_location fills
 * the per-object location arrays that the inheritance pass reads. The inheritance pass fills the
 * memoized word lists that the vocabulary pass reuses, so the order of steps in run matters.
 * Problems are reported to Diagnostics and building goes on.
 */
#include "image_builder.h"

#include "tads_encodings.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <unordered_set>

namespace compiler {

namespace {

// The total number of vocabulary entries the image may hold: entries per page times the number of
// pages.
constexpr std::size_t kVocabularyLimit = VOC_DEFINITIONS_PER_PAGE * VOC_DEFINITION_PAGES;

// Lowercases only the ASCII letters A to Z, so bytes of 0x80 and above pass through unchanged;
// used for every name placed in the format-string, compound-word and special-word tables.
std::string fold_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Appends a 16-bit value low byte first: 0x1234 becomes the bytes 0x34, 0x12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

class ImageBuilder {
public:
    ImageBuilder(ResolvedProgram& prog, Diagnostics& diag, const BuildOptions& options, GameImage& image)
        : prog_(prog), diag_(diag), options_(options), image_(image), gen_(prog, diag)
    {
    }

    // The location arrays are filled while object records are built, and inheritance() reads them.
    // inheritance() in turn creates the word cache that vocabulary() reuses, so the four passes
    // after the sort must keep this order.
    void run()
    {
        std::size_t n = prog_.objects.size();
        // These arrays are indexed by position in prog_.objects, not by object number, and must be
        // sized before any object_record call writes to them.
        own_location_.assign(n, OBJ_NONE);
        defines_location_.assign(n, false);
        location_nil_.assign(n, false);

        std::vector<GameRecord> records;
        for (const FunctionInfo& f : prog_.functions) {
            // Functions without a body and external functions get no record in the image.
            if (!f.code || f.external)
                continue;
            std::vector<std::uint8_t> code = gen_.function_code(f);
            records.push_back(make_function_record(f.number, std::move(code)));
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (prog_.objects[i].dropped)
                continue;
            GameRecord record;
            // A false result means the object was too large to encode; the error is already
            // reported and the object is left out.
            if (object_record(static_cast<int>(i), record))
                records.push_back(std::move(record));
        }
        // The helper exists only if code generation above asked for it, so this check must follow
        // both loops.
        if (gen_.has_new_helper())
            records.push_back(make_function_record(gen_.new_helper_number(), gen_.new_helper_code()));
        // Functions, objects and the helper share one number space; sorting puts the records in
        // number order whatever kind each is.
        std::sort(records.begin(), records.end(),
                  [](const GameRecord& a, const GameRecord& b) { return a.number < b.number; });
        image_.records = std::move(records);

        inheritance();
        vocabulary();
        required();
        tables();

        std::string stamp = options_.timestamp;
        if (stamp.empty()) {
            std::time_t now = std::time(nullptr);
            char buffer[32] = {};
            // The format yields exactly 24 characters (for example "Mon Jan 05 09:03:07 1998" has
            // 3+1+3+1+2+1+8+1+4), which matches the stamp length the options describe; the 32-byte
            // buffer leaves room for the terminator.
            std::strftime(buffer, sizeof buffer, "%a %b %d %H:%M:%S %Y", std::localtime(&now));
            stamp = buffer;
        }
        set_game_timestamp(image_, stamp);
    }

private:
    // ---- objects ----

    bool object_record(int index, GameRecord& record)
    {
        ObjectInfo& o = prog_.objects[index];
        GameObjectData data;
        // Superclass numbers are copied as given; property values are collected below through add.
        data.flags = o.is_class ? OBJ_FLAG_CLASS : 0;
        data.superclasses = o.superclasses;
        // Property numbers already stored for this object, shared by every kind of definition
        // (values, methods, synonyms, redirects, the template list), so any two that map to one
        // number collide.
        std::unordered_set<std::uint16_t> defined;
        std::vector<std::uint8_t> templates;
        std::vector<std::uint16_t> template_preps;

        auto add = [&](std::uint16_t number, std::uint8_t type, std::vector<std::uint8_t> value,
                       const std::string& name, SourcePos pos) {
            if (number == 0)
                return;  // an unusable name, already reported
            // On a duplicate, the first definition is kept and the later one is only reported.
            if (!defined.insert(number).second) {
                diag_.error(pos, "property '" + name + "' is defined twice in '" + o.name + "'");
                return;
            }
            // A property value's length must fit in 16 bits; an oversized value is reported and
            // dropped.
            if (value.size() > 0xFFFF) {
                diag_.error(pos, "the value of '" + name + "' is longer than 65535 bytes");
                return;
            }
            GameProperty p;
            p.number = number;
            p.type = type;
            p.flags = PROP_FLAG_INITIAL;
            p.value = std::move(value);
            data.properties.push_back(std::move(p));
        };

        // Definitions are visited in source order, which decides which of two duplicates wins.
        for (const PropDef* def : o.props) {
            const PropDef& p = *def;
            switch (p.kind) {
            case PropKind::Value: {
                std::uint16_t number = prog_.property(p.name);
                if (number == PROP_LOCATION)
                    note_location(index, p);
                // A double-quoted string with a single piece (no embedded expressions) is stored
                // as plain counted text; with embeddings it becomes a generated print method.
                if (p.value->kind == ExprKind::Say) {
                    if (p.value->pieces.size() == 1) {
                        std::vector<std::uint8_t> text;
                        const std::string& s = p.value->pieces[0].text;
                        // The limit leaves room for the length prefix, so the stored value stays
                        // within the 0xFFFF bytes that add accepts.
                        if (s.size() > 0xFFFF - LENGTH_PREFIX_SIZE) {
                            diag_.error(p.pos, "string is longer than 65533 bytes");
                            break;
                        }
                        append_counted(text, s);
                        add(number, TYPE_PRINT_STRING, std::move(text), p.name, p.pos);
                    } else {
                        add(number, TYPE_CODE, gen_.print_method(*p.value, number), p.name, p.pos);
                    }
                    break;
                }
                ConstValue v;
                // First try a silent fold: a constant stores its type and payload directly.
                if (gen_.constant(*p.value, v, false)) {
                    add(number, v.type, std::move(v.payload), p.name, p.pos);
                } else if (is_literal_arithmetic(*p.value)) {
                    gen_.constant(*p.value, v, true);  // says why it does not fold
                } else {
                    // `heavy = (self.weight > 2)`: evaluated each time it is asked for.
                    add(number, TYPE_CODE, gen_.value_method(*p.value, number), p.name, p.pos);
                }
                break;
            }
            // Methods always become code; a method defining location still marks the object as
            // defining it, with no static value.
            case PropKind::Method: {
                std::uint16_t number = prog_.property(p.name);
                if (number == PROP_LOCATION)
                    note_location(index, p);
                add(number, TYPE_CODE, gen_.method_code(*p.code, number), p.name, p.pos);
                break;
            }
            // Vocabulary definitions add no property here; the object's word list is read later by
            // all_words.
            case PropKind::Vocabulary:
                break;
            case PropKind::DoAction:
            case PropKind::IoAction:
                template_entry(p, templates, template_preps);
                break;
            case PropKind::DoSynonym:
            case PropKind::IoSynonym: {
                // For each alias, both the verification and the action property built from the
                // alias are stored as TYPE_SYNONYM values that hold the number of the matching
                // property built from the verb.
                bool direct = p.kind == PropKind::DoSynonym;
                const char* ver = direct ? "verDo" : "verIo";
                const char* act = direct ? "do" : "io";
                for (const std::string& alias : p.words) {
                    if (alias == p.verb) {
                        diag_.error(p.pos, "'" + alias + "' cannot be a synonym of itself");
                        continue;
                    }
                    for (const char* prefix : {ver, act}) {
                        std::vector<std::uint8_t> target;
                        put_u16(target, prog_.property(template_property(prefix, p.verb)));
                        std::string name = template_property(prefix, alias);
                        add(prog_.property(name), TYPE_SYNONYM, std::move(target), name, p.pos);
                    }
                }
                break;
            }
            case PropKind::Redirect: {
                // A redirect needs an object; each property named by redirected_properties for
                // this definition then stores that object's number as a TYPE_REDIRECT value.
                const Symbol* target = prog_.find(p.target);
                if (!target || target->kind != SymKind::Object) {
                    diag_.error(p.pos, target ? "'" + p.target + "' is not an object"
                                              : "undefined symbol '" + p.target + "'");
                    break;
                }
                for (const std::string& name : redirected_properties(p.name)) {
                    std::vector<std::uint8_t> value;
                    put_u16(value, target->number);
                    add(prog_.property(name), TYPE_REDIRECT, std::move(value), name, p.pos);
                }
                break;
            }
            }
        }
        // All doAction and ioAction entries share one TYPE_TEMPLATE2 property: a count byte
        // followed by the entries, so more than 255 entries cannot be counted.
        if (!template_preps.empty()) {
            if (template_preps.size() > 255) {
                diag_.error(o.pos, "'" + o.name + "' has more than 255 verb templates");
            } else {
                std::vector<std::uint8_t> value;
                value.push_back(static_cast<std::uint8_t>(template_preps.size()));
                value.insert(value.end(), templates.begin(), templates.end());
                add(PROP_TEMPLATE2, TYPE_TEMPLATE2, std::move(value), "doAction/ioAction", o.pos);
            }
        }
        // Contents lists are computed by the run-time when first asked for.
        if (!defined.count(PROP_CONTENTS))
            add(PROP_CONTENTS, TYPE_DEMAND, {}, "contents", o.pos);

        // make_object_record signals an object it cannot encode by throwing GameFileError; this
        // turns that into a diagnostic.
        try {
            record = make_object_record(o.number, data);
        } catch (const GameFileError& e) {
            diag_.error(o.pos, "object '" + o.name + "' is too large to store (" + e.what() +
                                   "); move some of its methods into functions");
            return false;
        }
        return true;
    }

    // Arithmetic on literals only: when it cannot fold (a division
    // by zero, a too long string), that is an error, not code to run later.
    static bool is_literal_arithmetic(const Expr& e)
    {
        // Only number and string literals count as leaves; any name, call or other expression
        // makes the whole tree non-literal.
        switch (e.kind) {
        case ExprKind::Number: case ExprKind::String: return true;
        // Logical not is excluded, as are the comparisons below, so such expressions are not
        // treated as literal arithmetic when they fail to fold.
        case ExprKind::Unary: return e.op != Op::Not && is_literal_arithmetic(*e.kids[0]);
        case ExprKind::Binary:
            return e.op != Op::Eq && e.op != Op::Ne && e.op != Op::Lt && e.op != Op::Le && e.op != Op::Gt &&
                   e.op != Op::Ge && is_literal_arithmetic(*e.kids[0]) && is_literal_arithmetic(*e.kids[1]);
        default: return false;
        }
    }

    // Records, per object index, whether location is defined, and whether it is statically nil or
    // a named object. Any other value expression leaves own_location_ at OBJ_NONE and the nil flag
    // false.
    void note_location(int index, const PropDef& p)
    {
        defines_location_[index] = true;
        if (p.kind != PropKind::Value)
            return;  // a method: no static location
        if (p.value->kind == ExprKind::Nil) {
            location_nil_[index] = true;
        } else if (p.value->kind == ExprKind::Name) {
            const Symbol* s = prog_.find(p.value->text);
            if (s && s->kind == SymKind::Object)
                own_location_[index] = s->number;
        }
    }

    // Appends one template entry for a doAction or ioAction. Error paths return before preps
    // grows, so a rejected definition neither counts nor blocks a later one.
    void template_entry(const PropDef& p, std::vector<std::uint8_t>& out,
                        std::vector<std::uint16_t>& preps)
    {
        std::uint16_t prep = OBJ_NONE;
        std::uint8_t flags = 0;
        // A doAction uses OBJ_NONE as its preposition; an ioAction must name an object, and only
        // the disambigDobjFirst flag is recognized.
        if (p.kind == PropKind::IoAction) {
            const Symbol* s = prog_.find(p.prep);
            if (!s || s->kind != SymKind::Object) {
                diag_.error(p.pos, s ? "'" + p.prep + "' is not a preposition object"
                                     : "undefined preposition object '" + p.prep + "'");
                return;
            }
            prep = s->number;
            for (const std::string& flag : p.flags) {
                if (flag == "disambigDobjFirst")
                    flags |= TPL_FLAG_DOBJ_FIRST;
                else
                    diag_.error(p.pos, "unknown template flag '" + flag + "'");
            }
        }
        // At most one entry per preposition: one doAction, and one ioAction for each preposition
        // object.
        if (std::find(preps.begin(), preps.end(), prep) != preps.end()) {
            diag_.error(p.pos, prep == OBJ_NONE ? "a second doAction in the same object"
                                                : "a second ioAction for '" + p.prep + "' in the same object");
            return;
        }
        preps.push_back(prep);
        bool io = p.kind == PropKind::IoAction;
        // Entry layout: preposition, then the verIo, io, verDo and do property numbers (the two io
        // fields are 0 for a doAction), then the flags byte.
        put_u16(out, prep);
        put_u16(out, io ? prog_.property(template_property("verIo", p.verb)) : 0);
        put_u16(out, io ? prog_.property(template_property("io", p.verb)) : 0);
        put_u16(out, prog_.property(template_property("verDo", p.verb)));
        put_u16(out, prog_.property(template_property("do", p.verb)));
        out.push_back(flags);
        // Zero padding brings the entry to TEMPLATE2_ENTRY_SIZE bytes, given that the flags byte
        // sits at TPL_FLAGS_OFFSET.
        out.insert(out.end(), TEMPLATE2_ENTRY_SIZE - TPL_FLAGS_OFFSET - 1, 0);
    }

    // ---- inheritance records ----

    // A modified object's location comes from its latest definition of it.
    int location_source(int index) const
    {
        // Follows hidden_super links until an object that defines location; returns a negative
        // index when none in the chain does.
        while (index >= 0 && !defines_location_[index])
            index = prog_.objects[index].hidden_super;
        return index;
    }

    std::uint16_t inherited_location(int index)
    {
        // Memoized, and marked done before recursing, so a cycle through superclasses gets
        // OBJ_NONE instead of recursing forever.
        if (inherited_done_[index])
            return inherited_[index];
        inherited_done_[index] = true;
        inherited_[index] = OBJ_NONE;
        int src = location_source(index);
        // An object whose own chain gives a static location or an explicit nil inherits nothing.
        if (src >= 0 && (own_location_[src] != OBJ_NONE || location_nil_[src]))
            return OBJ_NONE;
        // Only the first superclass that is a class is consulted: its own static location wins,
        // otherwise whatever it inherits in turn.
        for (int s : prog_.objects[index].super_indexes) {
            if (s < 0 || !prog_.objects[s].is_class)
                continue;
            int ssrc = location_source(s);
            std::uint16_t loc = ssrc >= 0 ? own_location_[ssrc] : OBJ_NONE;
            inherited_[index] = loc != OBJ_NONE ? loc : inherited_location(s);
            break;
        }
        return inherited_[index];
    }

    void inheritance()
    {
        // Resets both memo caches; all_words relies on words_done_ being sized here, so
        // vocabulary() must come after this pass.
        std::size_t n = prog_.objects.size();
        inherited_.assign(n, OBJ_NONE);
        inherited_done_.assign(n, false);
        words_.assign(n, {});
        words_done_.assign(n, false);
        own_count_.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const ObjectInfo& o = prog_.objects[i];
            if (o.dropped)
                continue;
            GameInheritance r;
            r.object = o.number;
            // The stored location and the nil flag both come from the latest definition found by
            // location_source.
            int src = location_source(static_cast<int>(i));
            r.location = src >= 0 ? own_location_[src] : OBJ_NONE;
            if (o.is_class)
                r.flags |= INHFLAG_CLASS;
            if (src >= 0 && location_nil_[src])
                r.flags |= INHFLAG_LOCATION_NIL;
            r.inherited_location = inherited_location(static_cast<int>(i));
            r.superclasses = o.superclasses;
            // Calling all_words here also fills the word cache for every kept object and its
            // ancestors.
            if (!all_words(static_cast<int>(i)).empty())
                r.flags |= INHFLAG_HAS_VOCABULARY;
            image_.inheritance.push_back(std::move(r));
        }
    }

    // ---- vocabulary ----

    static std::string word_key(const Word& w)
    {
        // The part byte, then word1, a NUL and word2; the NUL keeps ("ab","c") and ("a","bc")
        // apart.
        std::string key(1, static_cast<char>(w.part));
        key += w.word1;
        key += '\0';
        key += w.word2;
        return key;
    }

    // Own words first, then every ancestor's, without repeats.
    const std::vector<Word>& all_words(int index)
    {
        // Memoized and marked done before filling, so a superclass cycle sees an empty list rather
        // than looping.
        if (words_done_[index])
            return words_[index];
        words_done_[index] = true;
        std::vector<Word> result;
        std::unordered_set<std::string> seen;
        const ObjectInfo& o = prog_.objects[index];
        for (const Word& w : o.words)
            if (seen.insert(word_key(w)).second)
                result.push_back(w);
        // Own words, after duplicates are removed, occupy the first own_count_ slots; anything
        // after them is inherited.
        own_count_[index] = result.size();
        // Unlike the location lookup, every superclass contributes words, class or not, in
        // superclass order.
        for (int s : o.super_indexes) {
            if (s < 0)
                continue;
            for (const Word& w : all_words(s))
                if (seen.insert(word_key(w)).second)
                    result.push_back(w);
        }
        words_[index] = std::move(result);
        return words_[index];
    }

    // Each object gets its own entries plus a copy of every inherited word, flagged so the
    // run-time can tell them apart.
    void vocabulary()
    {
        for (std::size_t i = 0; i < prog_.objects.size(); ++i) {
            const ObjectInfo& o = prog_.objects[i];
            if (o.dropped)
                continue;
            const std::vector<Word>& words = all_words(static_cast<int>(i));
            for (std::size_t k = 0; k < words.size(); ++k) {
                GameWord g;
                g.part = words[k].part;
                g.object = o.number;
                g.flags = (o.is_class ? VOCFLAG_CLASS : 0) | (k >= own_count_[i] ? VOCFLAG_INHERITED : 0);
                g.word1 = words[k].word1;
                g.word2 = words[k].word2;
                image_.vocabulary.push_back(std::move(g));
            }
        }
        // The count is checked against the limit: above it is an error, above nine tenths of it a
        // warning.
        std::size_t count = image_.vocabulary.size();
        if (count > kVocabularyLimit)
            diag_.error({1, 0}, "the game defines " + std::to_string(count) + " vocabulary entries; the run-time "
                            "holds at most " + std::to_string(kVocabularyLimit));
        else if (count > kVocabularyLimit * 9 / 10)
            diag_.warning({1, 0}, "the game defines " + std::to_string(count) +
                                  " vocabulary entries, close to the run-time's limit of " +
                                  std::to_string(kVocabularyLimit));
    }

    // ---- required objects and tables ----

    // Whole-game messages name the main source file (file 1), without a line.
    void required()
    {
        // Slots left unresolved stay OBJ_NONE in the image.
        std::vector<std::uint16_t> slots(REQ_SLOT_COUNT, OBJ_NONE);
        for (std::size_t slot = 0; slot < REQ_SLOT_COUNT; ++slot) {
            const char* name = REQ_SLOT_SOURCE_NAMES[slot];
            bool want_object = req_slot_is_object(slot);
            const Symbol* s = prog_.find(name);
            // Only slots up to and including REQ_START_FUNCTION must be defined; a later slot that
            // is missing is silently left empty.
            bool mandatory = slot <= REQ_START_FUNCTION;
            // A function that is declared but has no body counts as missing.
            if (!s || (s->kind == SymKind::Function && !prog_.functions[s->index].code)) {
                if (mandatory) {
                    std::string text = std::string(want_object ? "required object '" : "required function '") +
                                       name + "' is not defined";
                    if (options_.allow_missing_required)
                        diag_.warning({1, 0}, text);
                    else
                        diag_.error({1, 0}, text);
                }
                continue;
            }
            // A symbol of the wrong kind is always an error, even when missing symbols are
            // allowed.
            if (want_object ? s->kind != SymKind::Object : s->kind != SymKind::Function) {
                diag_.error(s->pos, std::string("'") + name + "' must be " +
                                        (want_object ? "an object" : "a function"));
                continue;
            }
            slots[slot] = s->number;
        }
        image_.required = std::move(slots);
    }

    void tables()
    {
        // Format strings whose property number is 0 are skipped without a new message; the name
        // must be 1 to 250 bytes and is stored lowercased.
        if (!prog_.format_strings.empty()) {
            std::vector<GameFormatString> list;
            for (const FormatStringInfo& f : prog_.format_strings) {
                std::uint16_t p = prog_.property(f.property);
                if (p == 0)
                    continue;
                if (f.name.empty() || f.name.size() > 250) {
                    diag_.error(f.pos, "a format string name must be 1 to 250 bytes long");
                    continue;
                }
                list.push_back({p, fold_ascii(f.name)});
            }
            image_.format_strings = std::move(list);
        }
        // Each compound word is three strings (two parts and the result), each lowercased.
        if (!prog_.compound_words.empty()) {
            std::vector<GameCompoundWord> list;
            for (const auto& c : prog_.compound_words)
                list.push_back({fold_ascii(c[0]), fold_ascii(c[1]), fold_ascii(c[2])});
            image_.compound_words = std::move(list);
        }
        // Special words are written only when the program declared them; the slot index selects
        // the code from SPECWORD_SLOT_CODES.
        if (prog_.has_special_words) {
            std::vector<GameSpecialWord> list;
            for (std::size_t slot = 0; slot < prog_.special_words.size(); ++slot)
                for (const std::string& w : prog_.special_words[slot])
                    list.push_back({SPECWORD_SLOT_CODES[slot], fold_ascii(w)});
            image_.special_words = std::move(list);
        }
        // preinit is optional and is recorded only when it is a function with a body.
        const Symbol* preinit = prog_.find("preinit");
        if (preinit && preinit->kind == SymKind::Function && prog_.functions[preinit->index].code)
            image_.preinit = preinit->number;
        image_.property_count = prog_.max_property;
    }

    ResolvedProgram& prog_;
    Diagnostics& diag_;
    const BuildOptions& options_;
    GameImage& image_;
    CodeGenerator gen_;
    // The object number of each object's static location, or OBJ_NONE; like the next two arrays,
    // indexed by object position.
    std::vector<std::uint16_t> own_location_;
    std::vector<bool> defines_location_;
    std::vector<bool> location_nil_;
    // Memo of inherited_location, valid where inherited_done_ is set.
    std::vector<std::uint16_t> inherited_;
    std::vector<bool> inherited_done_;
    // Memo of all_words, valid where words_done_ is set; own_count_ holds how many of each list
    // are the object's own words.
    std::vector<std::vector<Word>> words_;
    std::vector<bool> words_done_;
    std::vector<std::size_t> own_count_;
};

} // namespace

// The builder holds references to the caller's objects and lives only for this call.
void build_image(ResolvedProgram& program, Diagnostics& diagnostics, const BuildOptions& options,
                 GameImage& image)
{
    ImageBuilder builder(program, diagnostics, options, image);
    builder.run();
}

} // namespace compiler
