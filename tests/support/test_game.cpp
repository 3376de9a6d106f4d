// Test game builder and the tiny assembler. The assembler's notation is the
// disassembler's, read back; both take their names from the shared opcode
// table, so a new opcode needs no change here.
#include "test_game.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "dump.h"

namespace testgame {

namespace {

// Every error raised in this file goes through here, so callers always see std::invalid_argument.
// TextAssembler::run relies on that type to catch failures from finish and rethrow them with an
// "assembly: " prefix.
[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument(message); }

// Writes the low byte first, so 0x1234 is stored as 0x34, 0x12. Offsets patched later by finish
// use the same byte order.
void put_u16(std::vector<std::uint8_t>& v, std::uint16_t n) {
    v.push_back(static_cast<std::uint8_t>(n));
    v.push_back(static_cast<std::uint8_t>(n >> 8));
}

// The stored length counts the prefix as well as the text, so "abc" is stored as 3 +
// LENGTH_PREFIX_SIZE followed by the three bytes. The size check keeps that sum within 16 bits
// before the cast.
std::vector<std::uint8_t> prefixed(std::string_view text) {
    if (text.size() > 0xFFFF - LENGTH_PREFIX_SIZE) bad("string longer than 65533 bytes");
    std::vector<std::uint8_t> v;
    put_u16(v, static_cast<std::uint16_t>(text.size() + LENGTH_PREFIX_SIZE));
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// Reads one UTF-8 sequence starting at i and moves i past it. The lead byte sets how many
// continuation bytes follow, and the mask keeps only its payload bits. For example, 0xD0 0x90
// gives extra = 1 and 0xD0 & 0x1F = 0x10, then (0x10 << 6) | 0x10 = 0x410. A truncated sequence
// simply stops at the end of s. Continuation bytes are not checked, and a stray continuation byte
// is returned as its own value.
std::uint32_t decode_utf8(std::string_view s, std::size_t& i) {
    unsigned char c = s[i++];
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

}  // namespace

// Inverts text_to_utf8: the table maps the code point produced for each byte 0x80..0xFF back to
// that byte. It is built once, on the first call. ASCII passes through unchanged. Any code point
// with no byte becomes '?'.
std::string to_cp1251(std::string_view utf8) {
    static const std::map<std::uint32_t, char> table = [] {
        std::map<std::uint32_t, char> t;
        for (int b = 0x80; b <= 0xFF; ++b) {
            char byte = static_cast<char>(b);
            std::string u = text_to_utf8(std::string_view(&byte, 1));
            std::size_t i = 0;
            // If two bytes decode to the same code point, the later byte overwrites the earlier
            // one. The U+FFFD test below keeps any byte rendered that way from ever being chosen.
            t[decode_utf8(u, i)] = byte;
        }
        return t;
    }();
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = decode_utf8(utf8, i);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            auto it = table.find(cp);
            out += it == table.end() || cp == 0xFFFD ? '?' : it->second;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

Value Value::number(std::int32_t n) {
    // Numbers always carry a four-byte payload filled by write_i32le, whatever their magnitude.
    Value v{TYPE_NUMBER, std::vector<std::uint8_t>(4)};
    write_i32le(v.payload.data(), n);
    return v;
}
// Object, function, property, synonym and redirect values share one shape: a type tag plus a
// two-byte number written low byte first.
Value Value::object(std::uint16_t number) {
    Value v{TYPE_OBJECT, {}};
    put_u16(v.payload, number);
    return v;
}
// Strings and print strings differ only in their type tag. Both carry the length-prefixed text
// from prefixed, so the same 16-bit limit applies to each.
Value Value::string(std::string_view text) { return Value{TYPE_STRING, prefixed(text)}; }
Value Value::print_string(std::string_view text) { return Value{TYPE_PRINT_STRING, prefixed(text)}; }
// nil, true and demand carry an empty payload; the type tag alone is the value.
Value Value::nil() { return Value{TYPE_NIL, {}}; }
Value Value::truth() { return Value{TYPE_TRUE, {}}; }
Value Value::function(std::uint16_t number) {
    Value v{TYPE_FUNCTION, {}};
    put_u16(v.payload, number);
    return v;
}
Value Value::property(std::uint16_t number) {
    Value v{TYPE_PROPERTY, {}};
    put_u16(v.payload, number);
    return v;
}
// A list payload is a length prefix followed by a body. Each element in the body is its type byte
// followed by its own payload, so a nested list embeds its whole prefixed payload. For example, a
// list holding number 5 has a five-byte body and a prefix of 5 + LENGTH_PREFIX_SIZE.
Value Value::list(const std::vector<Value>& elements) {
    std::vector<std::uint8_t> body;
    for (const Value& e : elements) {
        body.push_back(e.type);
        body.insert(body.end(), e.payload.begin(), e.payload.end());
    }
    // The check measures the body only; the prefix is added to it just below when the length is
    // written.
    if (body.size() > 0xFFFF - LENGTH_PREFIX_SIZE) bad("list longer than 65535 bytes");
    Value v{TYPE_LIST, {}};
    put_u16(v.payload, static_cast<std::uint16_t>(body.size() + LENGTH_PREFIX_SIZE));
    v.payload.insert(v.payload.end(), body.begin(), body.end());
    return v;
}
Value Value::demand() { return Value{TYPE_DEMAND, {}}; }
Value Value::synonym(std::uint16_t property) {
    Value v{TYPE_SYNONYM, {}};
    put_u16(v.payload, property);
    return v;
}
Value Value::redirect(std::uint16_t object) {
    Value v{TYPE_REDIRECT, {}};
    put_u16(v.payload, object);
    return v;
}
// The bytecode becomes the payload as given, typically the output of assemble or
// Assembler::finish.
Value Value::code(std::vector<std::uint8_t> bytecode) { return Value{TYPE_CODE, std::move(bytecode)}; }

// The payload is one count byte followed by one fixed-size entry per template. The count must fit
// in that single byte, hence the 255 limit. resize zero-fills each entry, so any bytes between the
// written fields stay zero.
Value templates(const std::vector<Template>& entries) {
    if (entries.size() > 255) bad("more than 255 templates");
    Value v{TYPE_TEMPLATE2, {static_cast<std::uint8_t>(entries.size())}};
    for (const Template& t : entries) {
        std::size_t at = v.payload.size();
        v.payload.resize(at + TEMPLATE2_ENTRY_SIZE, 0);
        std::uint8_t* e = v.payload.data() + at;
        write_u16le(e + TPL_PREP_OFFSET, t.prep);
        write_u16le(e + TPL_VERIFY_INDIRECT_OFFSET, t.verify_indirect);
        write_u16le(e + TPL_ACTION_INDIRECT_OFFSET, t.action_indirect);
        write_u16le(e + TPL_VERIFY_DIRECT_OFFSET, t.verify_direct);
        write_u16le(e + TPL_ACTION_DIRECT_OFFSET, t.action_direct);
        e[TPL_FLAGS_OFFSET] = t.flags;
    }
    return v;
}

// ---------------------------------------------------------------------------
// Assembler
// ---------------------------------------------------------------------------

Assembler& Assembler::op(std::uint8_t opcode) { return u8(opcode); }
// Every emitter appends to code_ and returns *this so instructions chain. Jump offsets are left as
// placeholders until finish.
Assembler& Assembler::u8(std::uint8_t v) {
    code_.push_back(v);
    return *this;
}
Assembler& Assembler::u16(std::uint16_t v) {
    put_u16(code_, v);
    return *this;
}
// The value is cast to its two's-complement bit pattern, so -1 is written as 0xFF 0xFF.
Assembler& Assembler::i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
Assembler& Assembler::i32(std::int32_t v) {
    std::uint8_t b[4];
    write_i32le(b, v);
    code_.insert(code_.end(), b, b + 4);
    return *this;
}
Assembler& Assembler::string_operand(std::string_view text) {
    std::vector<std::uint8_t> v = prefixed(text);
    code_.insert(code_.end(), v.begin(), v.end());
    return *this;
}
// Copies the list payload (length prefix and body) without the TYPE_LIST tag, because the opcode
// already says a list follows.
Assembler& Assembler::list_operand(const Value& list) {
    code_.insert(code_.end(), list.payload.begin(), list.payload.end());
    return *this;
}
// A label records the current code size, which is the position of the next byte emitted. Defining
// the same name twice throws.
Assembler& Assembler::label(const std::string& name) {
    if (!labels_.emplace(name, code_.size()).second) bad("label " + name + " defined twice");
    return *this;
}
// Records the position of the operand field itself and emits a zero placeholder. finish later
// stores the target position minus this position. For example, a field at 10 and a label at 4 give
// -6, written as 0xFA 0xFF.
Assembler& Assembler::offset_to(const std::string& target) {
    fixups_.emplace_back(code_.size(), target);
    return u16(0);
}
Assembler& Assembler::jump(std::uint8_t opcode, const std::string& target) { return op(opcode).offset_to(target); }

// Layout: OP_SWITCH, then an offset of 2 measured from its own field by finish's rule, then the
// case count. Each case follows as a push instruction with the value's payload and a relative
// offset to its target. The default offset comes last.
Assembler& Assembler::switch_table(const std::vector<Case>& cases, const std::string& default_target) {
    op(OP_SWITCH).u16(2);  // the table follows the operand directly
    u16(static_cast<std::uint16_t>(cases.size()));
    for (const Case& c : cases) {
        // A self case is a bare OP_PUSH_SELF with no payload bytes.
        if (c.self_case) {
            op(OP_PUSH_SELF);
        } else {
            switch (c.value.type) {
            case TYPE_NUMBER: op(OP_PUSH_NUMBER); break;
            case TYPE_OBJECT: op(OP_PUSH_OBJECT); break;
            case TYPE_STRING: op(OP_PUSH_STRING); break;
            case TYPE_LIST: op(OP_PUSH_LIST); break;
            case TYPE_NIL: op(OP_PUSH_NIL); break;
            case TYPE_TRUE: op(OP_PUSH_TRUE); break;
            case TYPE_FUNCTION: op(OP_PUSH_FUNCTION); break;
            case TYPE_PROPERTY: op(OP_PUSH_PROPERTY); break;
            // Only these eight value types have a push opcode here. Print strings, code and the
            // other types are rejected.
            default: bad("a switch label cannot have type " + std::to_string(c.value.type));
            }
            code_.insert(code_.end(), c.value.payload.begin(), c.value.payload.end());
        }
        offset_to(c.target);
    }
    return offset_to(default_target);
}

// Patches a copy, so the assembler is left unchanged and finish can be called again. Each offset
// is the label position minus the field position and must fit in a signed 16-bit value.
std::vector<std::uint8_t> Assembler::finish() const {
    std::vector<std::uint8_t> code = code_;
    for (const auto& [field, target] : fixups_) {
        auto it = labels_.find(target);
        if (it == labels_.end()) bad("unknown label " + target);
        long offset = static_cast<long>(it->second) - static_cast<long>(field);
        if (offset < -32768 || offset > 32767) bad("jump to " + target + " is too far");
        write_u16le(code.data() + field, static_cast<std::uint16_t>(offset));
    }
    return code;
}

namespace {

// Splits one line into tokens: quoted strings (kept with their quotes),
// "[", "]", "->" and words; commas separate; ";" outside quotes ends it.
std::vector<std::string> tokenize(std::string_view line, int number) {
    // A quoted token keeps both quotes. A backslash skips the next character, so an escaped quote
    // does not end the string. Escapes are left undecoded.
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            ++i;
        } else if (c == ';') {
            break;
        } else if (c == '\'' || c == '"') {
            std::size_t start = i++;
            while (i < line.size() && line[i] != c) i += line[i] == '\\' && i + 1 < line.size() ? 2 : 1;
            if (i >= line.size()) bad("line " + std::to_string(number) + ": unterminated string");
            tokens.emplace_back(line.substr(start, ++i - start));
        } else if (c == '[' || c == ']') {
            tokens.emplace_back(1, c);
            ++i;
        } else {
            // A word ends at whitespace, a comma, a bracket, ';' or a quote. So "a[1]" splits into
            // "a", "[", "1", "]", and "->" arrives as an ordinary word token.
            std::size_t start = i;
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != ',' &&
                   line[i] != '[' && line[i] != ']' && line[i] != ';' && line[i] != '\'' && line[i] != '"')
                ++i;
            tokens.emplace_back(line.substr(start, i - start));
        }
    }
    return tokens;
}

// Assembles text notation line by line into one Assembler. tokens_ and pos_ hold the current line.
// in_switch_ and cases_ carry a switch table across lines until its default line emits it.
class TextAssembler {
public:
    // The loop uses <= so that a trailing newline produces one final empty line, and empty source
    // still runs one line. line_ counts from 1 for error messages.
    std::vector<std::uint8_t> run(std::string_view source) {
        std::size_t start = 0;
        while (start <= source.size()) {
            std::size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            ++line_;
            line(tokenize(source.substr(start, end - start), line_));
            start = end + 1;
        }
        // Without this check, the cases of an unfinished SWITCH would be silently dropped.
        if (in_switch_) error("switch table without a default");
        try {
            return a_.finish();
        } catch (const std::invalid_argument& e) {
            bad(std::string("assembly: ") + e.what());
        }
    }

private:
    [[noreturn]] void error(const std::string& message) const {
        bad("line " + std::to_string(line_) + ": " + message);
    }

    // Running out of tokens is always an error; no operand has a default value.
    std::string next() {
        if (pos_ >= tokens_.size()) error("operand missing");
        return tokens_[pos_++];
    }

    // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "010" is 8. The used check
    // rejects trailing characters such as "12abc". A value out of range for long is caught here
    // and reported as not a number.
    long integer(const std::string& token) {
        std::size_t used = 0;
        long v = 0;
        try {
            v = std::stol(token, &used, 0);
        } catch (const std::exception&) {
            error("\"" + token + "\" is not a number");
        }
        if (used != token.size()) error("\"" + token + "\" is not a number");
        return v;
    }

    // The range is checked before the cast. Signed callers pass -32768..32767, so -1 comes back as
    // 0xFFFF and is cast back to -1 by the caller.
    std::uint16_t word(const std::string& token, long low = 0, long high = 0xFFFF) {
        long v = integer(token);
        if (v < low || v > high) error(token + " does not fit its operand");
        return static_cast<std::uint16_t>(v);
    }

    // "#none" maps to OBJ_NONE. "fn#12", "#12" and a bare "12" all give 12.
    std::uint16_t object_number(std::string token) {
        if (token == "#none") return OBJ_NONE;
        if (token.rfind("fn#", 0) == 0) token = token.substr(3);
        else if (token[0] == '#') token = token.substr(1);
        return word(token);
    }

    // An optional '&' is stripped first. Fixed property names from 1 to PROP_LAST_FIXED are then
    // tried, skipping null entries. Only after that is a "prop" prefix removed, so "&prop40" gives
    // 40, while a fixed name always wins over the numeric form.
    std::uint16_t property_number(std::string token) {
        if (!token.empty() && token[0] == '&') token = token.substr(1);
        for (std::uint16_t n = 1; n <= PROP_LAST_FIXED; ++n)
            if (FIXED_PROPERTY_SOURCE_NAMES[n] && token == FIXED_PROPERTY_SOURCE_NAMES[n]) return n;
        if (token.rfind("prop", 0) == 0) token = token.substr(4);
        return word(token);
    }

    // A name is looked up by its index in BUILTIN_NAMES; anything else must be a plain number.
    std::uint16_t builtin_number(const std::string& token) {
        for (std::uint16_t n = 0; n < BUILTIN_COUNT; ++n)
            if (token == BUILTIN_NAMES[n]) return n;
        return word(token);
    }

    // Only the quotes are removed. Escapes stay as written, so a backslash inside the quotes
    // reaches the operand bytes.
    std::string string_text(const std::string& token) {
        if (token.size() < 2 || (token[0] != '\'' && token[0] != '"')) error("string expected, found " + token);
        return token.substr(1, token.size() - 2);
    }

    // Chooses the value type from the token's shape: "[" recurses into a nested list. Any token
    // not matched above must be an integer within 32-bit signed range.
    Value element(const std::string& token) {
        if (token == "[") return list_rest();
        if (token == "nil") return Value::nil();
        if (token == "true") return Value::truth();
        if (token[0] == '\'' || token[0] == '"') return Value::string(string_text(token));
        if (token.rfind("fn#", 0) == 0) return Value::function(object_number(token));
        if (token[0] == '#') return Value::object(object_number(token));
        if (token[0] == '&') return Value::property(property_number(token));
        long v = integer(token);
        if (v < INT32_MIN || v > INT32_MAX) error(token + " does not fit 32 bits");
        return Value::number(static_cast<std::int32_t>(v));
    }

    // After "[": elements up to the matching "]".
    Value list_rest() {
        std::vector<Value> elements;
        // A missing "]" runs to the end of the line and fails in next with "operand missing", so a
        // list cannot span lines.
        for (;;) {
            std::string t = next();
            if (t == "]") return Value::list(elements);
            elements.push_back(element(t));
        }
    }

    // An optional "->" may precede the label name.
    std::string target() {
        std::string t = next();
        if (t == "->") t = next();
        return t;
    }

    // One instruction per line, optionally preceded by a "name:" label. The size test stops a lone
    // ":" from being taken as a label. A line holding only a label is accepted.
    void line(std::vector<std::string> tokens) {
        tokens_ = std::move(tokens);
        pos_ = 0;
        if (tokens_.empty()) return;
        if (tokens_[0].size() > 1 && tokens_[0].back() == ':') {
            a_.label(tokens_[0].substr(0, tokens_[0].size() - 1));
            ++pos_;
            if (pos_ == tokens_.size()) return;
        }
        std::string name = next();
        // Inside a switch only case and default lines are allowed. The table is emitted at
        // default, so a label on a case line binds to the position before OP_SWITCH.
        if (in_switch_) {
            if (name == "case") {
                Assembler::Case c;
                std::string v = next();
                if (v == "self") c.self_case = true;
                else c.value = element(v);
                c.target = target();
                cases_.push_back(c);
            } else if (name == "default") {
                a_.switch_table(cases_, target());
                cases_.clear();
                in_switch_ = false;
            } else {
                error("\"case\" or \"default\" expected in a switch table");
            }
            done();
            return;
        }
        // SWITCH emits nothing itself; the whole table is written when its default line arrives.
        if (name == "SWITCH") {
            in_switch_ = true;
            done();
            return;
        }
        // Each token is parsed as hexadecimal without validation. Unparseable text yields 0, and
        // values are truncated to their low byte, so "1FF" gives 0xFF. Every token is consumed, so
        // done is not needed.
        if (name == "BYTES") {
            while (pos_ < tokens_.size()) {
                long v = std::strtol(tokens_[pos_++].c_str(), nullptr, 16);
                a_.u8(static_cast<std::uint8_t>(v));
            }
            return;
        }
        if (name == "ASSIGN") {
            assignment();
            done();
            return;
        }
        // Names are matched against table entries below OP_ASSIGN_FIRST only, so assignment
        // opcodes can be reached only through ASSIGN.
        int opcode = -1;
        for (int op = 0; op < OP_ASSIGN_FIRST; ++op)
            if (const OpcodeInfo* info = opcode_info(static_cast<std::uint8_t>(op)); info && name == info->name)
                opcode = op;
        if (opcode < 0) error("unknown instruction " + name);
        a_.op(static_cast<std::uint8_t>(opcode));
        // Operands are read in table order, and OPND_NONE slots are skipped.
        for (std::uint8_t kind : opcode_info(static_cast<std::uint8_t>(opcode))->operands)
            if (kind != OPND_NONE) operand(kind, static_cast<std::uint8_t>(opcode));
        done();
    }

    // Leftover tokens always raise an error, so an extra operand is never silently ignored.
    void done() {
        if (pos_ != tokens_.size()) error("unexpected " + tokens_[pos_]);
    }

    void operand(std::uint8_t kind, std::uint8_t opcode) {
        std::string t = next();
        switch (kind) {
        case OPND_BYTE:
            // The "at least N" form sets ARGC_VARIADIC_FLAG together with N, where N is limited to
            // ARGC_COUNT_MASK.
            if (opcode == OP_CHECK_ARG_COUNT && t == "at") {
                if (next() != "least") error("\"at least N\" expected");
                a_.u8(static_cast<std::uint8_t>(ARGC_VARIADIC_FLAG | word(next(), 0, ARGC_COUNT_MASK)));
            } else {
                a_.u8(static_cast<std::uint8_t>(word(t, 0, 255)));
            }
            break;
        case OPND_WORD: a_.u16(word(t)); break;
        case OPND_LOCAL: a_.i16(static_cast<std::int16_t>(word(t, -32768, 32767))); break;
        case OPND_LONG: {
            long v = integer(t);
            if (v < INT32_MIN || v > INT32_MAX) error(t + " does not fit 32 bits");
            a_.i32(static_cast<std::int32_t>(v));
            break;
        }
        // Offsets are resolved in finish, so a label may appear later in the source.
        case OPND_OFFSET:
            if (t == "->") t = next();
            a_.offset_to(t);
            break;
        case OPND_STRING: a_.string_operand(string_text(t)); break;
        case OPND_LIST:
            if (t != "[") error("list expected");
            a_.list_operand(list_rest());
            break;
        case OPND_OBJECT:
        // Objects and functions share one parser, so "#5", "fn#5" and "5" are interchangeable
        // here.
        case OPND_FUNCTION: a_.u16(object_number(t)); break;
        case OPND_PROPERTY: a_.u16(property_number(t)); break;
        case OPND_BUILTIN: a_.u16(builtin_number(t)); break;
        case OPND_EXTERNAL: a_.u16(word(t)); break;
        // Operand kinds not listed above can only be written as raw BYTES.
        default: error("this instruction's operands must be given with BYTES");
        }
    }

    // ASSIGN op destination [operand] [old|new]
    void assignment() {
        // The index found in this array is compared with ASSIGN_DEST_LOCAL and
        // ASSIGN_DEST_PROPERTY, so the array order must agree with those constants.
        static const char* destinations[] = {"local", "prop", "index", "ptrprop"};
        std::string name = next();
        std::uint8_t operation = 0xFF, extended = 0;
        // A plain name sets operation directly. An extended name sets ASSIGN_OP_EXTENDED and keeps
        // its sub-code, which is emitted as a byte after the opcode.
        for (std::uint8_t k = 0; k < ASSIGN_OP_EXTENDED; ++k)
            if (name == assign_operation_name(k)) operation = k;
        for (std::uint8_t k = ASSIGN_EXT_MODULO; k <= ASSIGN_EXT_SHIFT_RIGHT; ++k)
            if (name == assign_extended_name(k)) operation = ASSIGN_OP_EXTENDED, extended = k;
        if (operation == 0xFF) error("unknown assignment " + name);
        std::string dest = next();
        std::uint8_t destination = 0xFF;
        for (std::uint8_t k = 0; k < 4; ++k)
            if (dest == destinations[k]) destination = k;
        if (destination == 0xFF) error("unknown assignment destination " + dest);
        // Only a plain assignment defaults to the old value; a trailing "old" or "new" overrides
        // the default. Only local and prop destinations read an operand token; index and ptrprop
        // read none.
        bool value_is_new = operation != ASSIGN_OP_PLAIN;
        std::string operand_token;
        if (destination == ASSIGN_DEST_LOCAL || destination == ASSIGN_DEST_PROPERTY) operand_token = next();
        if (pos_ < tokens_.size() && (tokens_[pos_] == "old" || tokens_[pos_] == "new"))
            value_is_new = next() == "new";
        // Bytes are emitted in this order: the opcode, then the extended sub-code if any, then
        // either the local slot or the property number.
        a_.op(assign_opcode(value_is_new, operation, destination));
        if (operation == ASSIGN_OP_EXTENDED) a_.u8(extended);
        if (destination == ASSIGN_DEST_LOCAL) a_.i16(static_cast<std::int16_t>(word(operand_token, -32768, 32767)));
        if (destination == ASSIGN_DEST_PROPERTY) a_.u16(property_number(operand_token));
    }

    Assembler a_;
    // Counts lines read so far; error reports it as the current line number.
    int line_ = 0;
    std::vector<std::string> tokens_;
    std::size_t pos_ = 0;
    // While set, in_switch_ routes every line to the case/default handling, and cases_ gathers
    // cases until default.
    bool in_switch_ = false;
    std::vector<Assembler::Case> cases_;
};

}  // namespace

// A fresh TextAssembler per call, so labels and switch state never carry over between sources.
std::vector<std::uint8_t> assemble(std::string_view source) { return TextAssembler().run(source); }

// ---------------------------------------------------------------------------
// Objects and the game
// ---------------------------------------------------------------------------

ObjectBuilder& ObjectBuilder::superclass(std::uint16_t number) {
    // The superclass list and the class flag below are kept in step in both the object data and
    // the inheritance record.
    data_.superclasses.push_back(number);
    inheritance_.superclasses.push_back(number);
    return *this;
}
ObjectBuilder& ObjectBuilder::make_class(bool is_class) {
    if (is_class) {
        data_.flags |= OBJ_FLAG_CLASS;
        inheritance_.flags |= INHFLAG_CLASS;
    } else {
        data_.flags &= ~OBJ_FLAG_CLASS;
        inheritance_.flags &= ~INHFLAG_CLASS;
    }
    return *this;
}
ObjectBuilder& ObjectBuilder::indexed(bool on) {
    if (on) data_.flags |= OBJ_FLAG_INDEXED;
    else data_.flags &= ~OBJ_FLAG_INDEXED;
    return *this;
}
// An existing property number has its type and payload replaced while its flags are kept. A new
// number is appended with PROP_FLAG_INITIAL, so first-insertion order is preserved.
ObjectBuilder& ObjectBuilder::property(std::uint16_t number, const Value& value) {
    for (GameProperty& p : data_.properties)
        if (p.number == number) {
            p.type = value.type;
            p.value = value.payload;
            return *this;
        }
    data_.properties.push_back(GameProperty{number, value.type, PROP_FLAG_INITIAL, value.payload});
    return *this;
}
// The text is assembled at once, so assembly errors are raised from this call.
ObjectBuilder& ObjectBuilder::method(std::uint16_t number, std::string_view assembly) {
    return property(number, Value::code(assemble(assembly)));
}
ObjectBuilder& ObjectBuilder::method(std::uint16_t number, std::vector<std::uint8_t> code) {
    return property(number, Value::code(std::move(code)));
}
// Sets the location in both the inheritance record and PROP_LOCATION, and clears the nil-location
// flag.
ObjectBuilder& ObjectBuilder::location(std::uint16_t object) {
    inheritance_.location = object;
    inheritance_.flags &= ~INHFLAG_LOCATION_NIL;
    return property(PROP_LOCATION, Value::object(object));
}
// Touches only the inheritance record; any PROP_LOCATION property set earlier is left as it was.
ObjectBuilder& ObjectBuilder::location_nil() {
    inheritance_.location = OBJ_NONE;
    inheritance_.flags |= INHFLAG_LOCATION_NIL;
    return *this;
}
ObjectBuilder& ObjectBuilder::inherited_location(std::uint16_t object) {
    inheritance_.inherited_location = object;
    return *this;
}
// Splits text at the first blank or tab. "pick up" gives word1 "pick" and word2 "up", and any
// further blanks before the second part are skipped. The word is bound to this builder's object
// number.
ObjectBuilder& ObjectBuilder::word(std::uint16_t part, std::string_view text, int flags) {
    GameWord w;
    w.part = part;
    w.object = number_;
    w.flags = flags >= 0 ? static_cast<std::uint16_t>(flags) : 0;
    std::size_t blank = text.find_first_of(" \t");
    w.word1 = std::string(text.substr(0, blank));
    if (blank != std::string_view::npos) {
        std::size_t second = text.find_first_not_of(" \t", blank);
        if (second != std::string_view::npos) w.word2 = std::string(text.substr(second));
    }
    // Whether the class flag applies is decided at build time, when the
    // object's class-ness is final; -1 asks for that.
    if (flags < 0) w.flags = 0x8000;
    words_.push_back(std::move(w));
    return *this;
}

GameBuilder::GameBuilder() { set_game_timestamp(image_, "Quillon test game       "); }

// Repeated calls with one number return the same entry, so settings accumulate. The number fields
// are set only when the entry is first created.
ObjectBuilder& GameBuilder::object(std::uint16_t number) {
    auto [it, inserted] = objects_.try_emplace(number);
    if (inserted) {
        it->second.number_ = number;
        it->second.inheritance_.object = number;
    }
    return it->second;
}
GameBuilder& GameBuilder::function(std::uint16_t number, std::string_view assembly) {
    return function(number, assemble(assembly));
}
GameBuilder& GameBuilder::function(std::uint16_t number, std::vector<std::uint8_t> code) {
    // A second function with the same number replaces the earlier code.
    functions_[number] = std::move(code);
    return *this;
}
GameBuilder& GameBuilder::required(RequiredSlot slot, std::uint16_t number) {
    // The slot list is created on first use with every slot set to OBJ_NONE, so unset slots stay
    // OBJ_NONE.
    if (!image_.required) image_.required = std::vector<std::uint16_t>(REQ_SLOT_COUNT, OBJ_NONE);
    (*image_.required)[slot] = number;
    return *this;
}
GameBuilder& GameBuilder::preinit(std::uint16_t function) {
    image_.preinit = function;
    return *this;
}
GameBuilder& GameBuilder::property_count(std::uint16_t count) {
    image_.property_count = count;
    return *this;
}
GameBuilder& GameBuilder::format_string(std::string_view name, std::uint16_t property) {
    // Each optional list is created empty on first use. Entries keep call order, and duplicates
    // are appended rather than merged.
    if (!image_.format_strings) image_.format_strings.emplace();
    image_.format_strings->push_back(GameFormatString{property, std::string(name)});
    return *this;
}
GameBuilder& GameBuilder::compound_word(std::string_view first, std::string_view second,
                                        std::string_view replacement) {
    if (!image_.compound_words) image_.compound_words.emplace();
    image_.compound_words->push_back(
        GameCompoundWord{std::string(first), std::string(second), std::string(replacement)});
    return *this;
}
GameBuilder& GameBuilder::special_word(char code, std::string_view text) {
    if (!image_.special_words) image_.special_words.emplace();
    image_.special_words->push_back(GameSpecialWord{code, std::string(text)});
    return *this;
}

// Works on copies, so the builder stays reusable. Records are gathered in a map, so they come out
// in ascending number order whatever the call order. Inheritance and vocabulary also follow
// object-number order. A number used both as a function and as an object throws.
GameImage GameBuilder::build() const {
    GameImage image = image_;
    std::map<std::uint16_t, GameRecord> records;
    for (const auto& [number, code] : functions_) records[number] = make_function_record(number, code);
    for (const auto& [number, o] : objects_) {
        if (functions_.count(number)) bad("number " + std::to_string(number) + " is both a function and an object");
        records[number] = make_object_record(number, o.data_);
        GameInheritance h = o.inheritance_;
        if (!o.words_.empty()) h.flags |= INHFLAG_HAS_VOCABULARY;
        image.inheritance.push_back(h);
        for (GameWord w : o.words_) {
            // The 0x8000 marker from word is resolved here using the object's final class flag.
            if (w.flags == 0x8000) w.flags = o.data_.is_class() ? VOCFLAG_CLASS : 0;
            image.vocabulary.push_back(std::move(w));
        }
    }
    for (auto& [number, record] : records) image.records.push_back(std::move(record));
    return image;
}

std::vector<std::uint8_t> GameBuilder::bytes(const GameWriteOptions& options) const {
    return write_game_image(build(), options);
}

void GameBuilder::write(const std::string& path, const GameWriteOptions& options) const {
    write_game_file(build(), path, options);
}

// Every call in a process writes into the same static folder, named by process id. The folder is
// removed when the process exits, and a repeated file_name overwrites the earlier file.
std::string GameBuilder::write_temporary(const std::string& file_name, const GameWriteOptions& options) const {
    // One folder per test process, gone when the process ends: the suite
    // runs every test in a process of its own.
    struct Folder {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quillon-test-games-" + std::to_string(::getpid()));
        Folder() { std::filesystem::create_directories(path); }
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    std::string path = (folder.path / file_name).string();
    write(path, options);
    return path;
}

// Builds the objects and functions that the required slots point to. An empty init_assembly
// selects a default start function.
GameBuilder minimal_game(std::string_view init_assembly) {
    GameBuilder game;
    game.object(MINIMAL_ROOM).property(PROP_SHORT_DESC, Value::print_string("Room"));
    game.object(MINIMAL_ME)
        .location(MINIMAL_ROOM)
        .property(PROP_SHORT_DESC, Value::print_string("you"))
        .noun("me");
    game.object(MINIMAL_TAKE_VERB).property(PROP_SHORT_DESC, Value::print_string("take")).verb("take");
    game.object(MINIMAL_STR_OBJ);
    game.object(MINIMAL_NUM_OBJ);
    game.object(MINIMAL_AGAIN_VERB).verb("again");
    game.function(MINIMAL_PARDON, "CHECK_ARG_COUNT 0\nENTER 0\nSAY \"Pardon?\"\nPUSH_NIL\nRETURN_VALUE");
    game.function(MINIMAL_INIT, init_assembly.empty()
                                    ? std::string_view("CHECK_ARG_COUNT 0\nENTER 0\nSAY \"Start.\"\nPUSH_NIL\nRETURN_VALUE")
                                    : init_assembly);
    game.required(REQ_PLAYER_ACTOR, MINIMAL_ME)
        .required(REQ_ACCESS_VERB, MINIMAL_TAKE_VERB)
        .required(REQ_STRING_OBJECT, MINIMAL_STR_OBJ)
        .required(REQ_NUMBER_OBJECT, MINIMAL_NUM_OBJ)
        .required(REQ_EMPTY_COMMAND_HOOK, MINIMAL_PARDON)
        .required(REQ_REPEAT_VERB, MINIMAL_AGAIN_VERB)
        .required(REQ_START_FUNCTION, MINIMAL_INIT);
    return game;
}

}  // namespace testgame
