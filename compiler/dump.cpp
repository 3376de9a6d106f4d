// Disassembler and game-file dumper. The output is meant for a person chasing
// a compiler or run-time fault, so it names what it can (fixed properties,
// built-ins, required slots, an object's short description) and shows raw
// numbers where the file has no names.
#include "dump.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <vector>

namespace {

// Unicode code points of cp1251 bytes 0x80 to 0xBF; 0xC0 to 0xFF are the
// contiguous letters А..я. 0x98 is unassigned.
constexpr std::uint16_t CP1251_HIGH[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// Pads to at least four uppercase hex digits with no prefix; wider values keep all their digits,
// so 0x1A gives "001A" and 0x12345 gives "12345".
std::string hex4(std::size_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "%04zX", v);
    return b;
}

// Same as hex4 but with a 0x prefix and eight digits, used for file offsets.
std::string hex8(std::size_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%08zX", v);
    return b;
}

// Space-separated with no leading space, so bytes 01 and AB give "01 AB".
std::string hex_bytes(const std::uint8_t* p, std::size_t n) {
    std::string s;
    char b[4];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

// Text between quotes: bytes as they are stored (backslash escapes are the
// formatter's business and stay visible), control bytes as \xHH.
std::string quoted(std::string_view text, char quote, const DumpOptions& options) {
    std::string raw;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            raw += b;
        } else {
            raw += static_cast<char>(c);
        }
    }
    // Control bytes were escaped first, so their \xHH form is plain ASCII and passes through
    // text_to_utf8 unchanged.
    return quote + (options.utf8 ? text_to_utf8(raw) : raw) + quote;
}

std::string object_label(std::uint16_t number) {
    // OBJ_NONE is shown as #none rather than as its raw number.
    if (number == OBJ_NONE) return "#none";
    return "#" + std::to_string(number);
}

std::string object_label(std::uint16_t number, const DumpOptions& options) {
    std::string label = object_label(number);
    // The name from options.object_names is appended when there is one, so object 5 with name N
    // reads "#5 N".
    if (options.object_names) {
        auto it = options.object_names->find(number);
        if (it != options.object_names->end()) label += " " + it->second;
    }
    return label;
}

std::string builtin_label(std::uint16_t number) {
    if (number < BUILTIN_COUNT) return BUILTIN_NAMES[number];
    // A number past the table still prints, marked with a trailing "?", so a bad operand does not
    // stop the listing.
    return "builtin" + std::to_string(number) + "?";
}

// Reads a length-prefixed value at `data` if it fits; 0 when it does not.
std::size_t prefixed_size(const std::uint8_t* data, std::size_t available) {
    if (available < LENGTH_PREFIX_SIZE) return 0;
    std::size_t n = read_u16le(data);
    // The prefix counts its own bytes, so a value below the prefix size or larger than what
    // remains is reported as 0, meaning malformed.
    return (n >= LENGTH_PREFIX_SIZE && n <= available) ? n : 0;
}

// Declared ahead because lists and their elements call each other for nested lists.
std::string format_list(const std::uint8_t* data, std::size_t size, const DumpOptions& options, int depth);

// One list element at data[pos]; advances pos. Returns false when malformed.
bool format_element(const std::uint8_t* data, std::size_t size, std::size_t& pos, std::string& out,
                    const DumpOptions& options, int depth) {
    std::uint8_t type = data[pos++];
    auto n = stored_value_size(type, data + pos, size - pos);
    // Code and template values are rejected inside a list, and stored_value_size measures the
    // element against the bytes left, so an overrunning element fails here.
    if (!n || type == TYPE_CODE || type == TYPE_TEMPLATE || type == TYPE_TEMPLATE2) return false;
    // A nested list recurses with depth one deeper, which format_list checks.
    if (type == TYPE_LIST) out += format_list(data + pos, *n, options, depth + 1);
    else out += format_value(type, data + pos, *n, options);
    pos += *n;
    return true;
}

std::string format_list(const std::uint8_t* data, std::size_t size, const DumpOptions& options, int depth) {
    std::size_t total = prefixed_size(data, size);
    // The depth limit of 32 bounds the recursion on deeply nested or looping list data.
    if (!total || depth > 32) return "[?? malformed list]";
    std::string out = "[";
    std::size_t pos = LENGTH_PREFIX_SIZE;
    bool first = true;
    // Elements are read within the list's own prefixed length, not the caller's size, so bytes
    // after the list are never taken as elements.
    while (pos < total) {
        if (!first) out += ' ';
        first = false;
        // On a bad element, the text built so far is kept and the list is closed with a marker.
        if (!format_element(data, total, pos, out, options, depth)) return out + " ?? malformed element]";
    }
    return out + "]";
}

std::string format_templates(const std::uint8_t* data, std::size_t size, bool new_style,
                             const DumpOptions& options) {
    std::size_t entry = new_style ? TEMPLATE2_ENTRY_SIZE : TEMPLATE_ENTRY_SIZE;
    // data[0] is the entry count, so 3 new-style entries need 1 + 3 * TEMPLATE2_ENTRY_SIZE bytes
    // before any entry is read.
    if (size < 1 || size < 1 + data[0] * entry) return "?? malformed templates";
    std::string out = std::to_string(data[0]) + (new_style ? " templates" : " old-style templates");
    for (std::size_t i = 0; i < data[0]; ++i) {
        const std::uint8_t* e = data + 1 + i * entry;
        std::uint16_t prep = read_u16le(e + TPL_PREP_OFFSET);
        // A missing preposition (OBJ_NONE) prints as "-".
        out += "\n      prep " + (prep == OBJ_NONE ? std::string("-") : object_label(prep));
        auto prop = [&](const char* name, std::size_t offset) {
            std::uint16_t p = read_u16le(e + offset);
            // Property number 0 means no property and prints as "-".
            return std::string(" ") + name + " " + (p ? property_label(p, options) : "-");
        };
        out += prop("verDo", TPL_VERIFY_DIRECT_OFFSET) + prop("do", TPL_ACTION_DIRECT_OFFSET) +
               prop("verIo", TPL_VERIFY_INDIRECT_OFFSET) + prop("io", TPL_ACTION_INDIRECT_OFFSET);
        if (new_style && (e[TPL_FLAGS_OFFSET] & TPL_FLAG_DOBJ_FIRST)) out += " dobj-first";
        // Any bit other than dobj-first causes the whole flags byte to be printed in hex,
        // dobj-first included.
        if (new_style && (e[TPL_FLAGS_OFFSET] & ~TPL_FLAG_DOBJ_FIRST)) {
            char b[24];
            std::snprintf(b, sizeof b, " flags 0x%02X", e[TPL_FLAGS_OFFSET]);
            out += b;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Disassembly
// ---------------------------------------------------------------------------

struct Line {
    // Offset of the line within the code, matched against targets_ for the jump marker.
    std::size_t at = 0;
    // Bytes the line covers, used only for the raw-byte column.
    std::size_t length = 0;
    std::string text;
    int indent = 0;  // extra indentation for switch-table rows
};

class Disassembler {
public:
    Disassembler(const std::uint8_t* code, std::size_t size, const DumpOptions& options)
        : code_(code), size_(size), options_(options) {}

    // Works in two passes: a sweep decodes every line and records jump targets and switch tables,
    // then the lines are rendered. A forward jump therefore marks its target even though the
    // target was decoded after the jump.
    std::string run(const std::string& indent) {
        std::size_t pos = 0;
        while (pos < size_) {
            // A switch instruction decoded earlier registered this offset, so the bytes here are
            // read as a table, not as instructions.
            if (tables_.count(pos)) {
                // A bad table ends the sweep, since its length is unknown and later bytes cannot
                // be placed.
                if (!table(pos)) break;
                continue;
            }
            Line line;
            line.at = pos;
            bool ok = instruction(pos, line.text, true);
            // A truncated instruction ends the code; after an invalid opcode
            // the sweep goes on with the next byte so later code stays visible.
            if (!ok && truncated_) {
                line.length = size_ - line.at;
                lines_.push_back(line);
                break;
            }
            // An invalid opcode covers exactly one byte, since instruction advanced pos by one.
            line.length = pos - line.at;
            lines_.push_back(line);
        }
        std::string out;
        for (const Line& l : lines_) {
            out += indent;
            // Only a target that starts a line gets the marker; a jump into the middle of an
            // instruction marks nothing.
            out += targets_.count(l.at) ? "=> " : "   ";
            out += hex4(l.at) + "  ";
            if (options_.show_bytes) {
                std::size_t shown = std::min<std::size_t>(l.length, 8);
                std::string bytes = hex_bytes(code_ + l.at, shown);
                if (l.length > shown) bytes += " ..";
                // Eight bytes take 23 characters and " .." brings that to 26, so padding to 27
                // keeps the text column aligned.
                bytes.resize(std::max<std::size_t>(bytes.size(), 27), ' ');
                out += bytes + " ";
            }
            out += std::string(l.indent * 2, ' ') + l.text + "\n";
        }
        return out;
    }

private:
    // Written as two comparisons so that pos + n cannot overflow.
    bool have(std::size_t pos, std::size_t n) const { return n <= size_ && pos <= size_ - n; }

    std::string jump_target(std::size_t field, std::int16_t offset) {
        // The offset is relative to its own operand field: field 0x10 with offset -4 gives 0x000C.
        long target = static_cast<long>(field) + offset;
        // A target equal to size_ is accepted as the end of the code; only beyond that is it
        // flagged.
        if (target < 0 || static_cast<std::size_t>(target) > size_) {
            // A negative target prints with a minus sign, for example "-0004".
            std::string t = target < 0 ? "-" + hex4(static_cast<std::size_t>(-target)) : hex4(static_cast<std::size_t>(target));
            return "-> " + t + " ?? outside the code";
        }
        // Only targets inside the code are recorded for the "=>" marker.
        targets_.insert(static_cast<std::size_t>(target));
        return "-> " + hex4(static_cast<std::size_t>(target));
    }

    // Decodes the instruction at pos into text, advancing pos. `in_code`
    // false decodes a switch label, which may only be a push.
    bool instruction(std::size_t& pos, std::string& text, bool in_code) {
        // Reset on each call so run reads the flag for this instruction only.
        truncated_ = false;
        std::uint8_t op = code_[pos];
        OpcodeInfo info{};
        if (is_assign_opcode(op)) {
            // Assignment opcodes carry their operand layout in the opcode bits, not in the opcode
            // table.
            info = assign_operands(op);
        } else if (const OpcodeInfo* known = opcode_info(op)) {
            info = *known;
        } else {
            char b[40];
            std::snprintf(b, sizeof b, "?? invalid opcode %u (0x%02X)", op, op);
            text = b;
            // An invalid opcode consumes one byte so the sweep can resume right after it.
            ++pos;
            return false;
        }
        // start is kept because some operands are rendered according to the opcode and because
        // truncation rewinds to it.
        std::size_t start = pos++;
        std::string operands;
        for (std::uint8_t kind : info.operands) {
            if (kind == OPND_NONE) break;
            std::string piece;
            if (!operand(kind, start, pos, piece)) {
                text = std::string(info.name) + operands + " ?? truncated";
                truncated_ = true;
                // pos goes back to the opcode, and run then gives this line everything up to the
                // end of the code.
                pos = start;
                return false;
            }
            // The first operand is preceded by a space and later ones by ", ", giving "NAME a, b".
            operands += (operands.empty() ? " " : ", ") + piece;
        }
        if (is_assign_opcode(op)) text = assign_text(op, code_ + start + 1, operands);
        else text = std::string(info.name) + operands;
        if (op == OP_SWITCH && in_code) {
            // The table offset is relative to the operand field right after the opcode, the same
            // base OPND_SWITCH uses. Decoding a table label passes in_code false, so nothing
            // inside a table registers another table.
            std::size_t table_at = start + 1 + read_u16le(code_ + start + 1);
            tables_.insert(table_at);
        }
        return true;
    }

    std::string assign_text(std::uint8_t op, const std::uint8_t* after, const std::string& operands) {
        static const char* destinations[] = {"local", "prop", "index", "ptrprop"};
        std::uint8_t operation = assign_operation(op);
        // An extended operation has no name from its opcode; it is taken from the kind byte that
        // follows the opcode.
        std::string name = operation == ASSIGN_OP_EXTENDED ? "" : assign_operation_name(operation);
        std::string rest = operands;
        if (operation == ASSIGN_OP_EXTENDED) {
            const char* ext = assign_extended_name(after[0]);
            name = ext ? ext : "ext" + std::to_string(after[0]) + "??";
            // The kind byte was shown as the first operand; the name says it.
            auto comma = rest.find(", ");
            // Drops the first operand, the kind byte, and keeps the rest with its leading space.
            rest = comma == std::string::npos ? "" : " " + rest.substr(comma + 2);
        }
        std::string text = "ASSIGN " + name + " " + destinations[assign_destination(op)] + rest;
        bool plain = operation == ASSIGN_OP_PLAIN;
        if (assign_value_is_new(op) && plain) text += " new";
        // A suffix is printed only when plain assignment yields the new value or another operation
        // yields the old one.
        if (!assign_value_is_new(op) && !plain) text += " old";
        return text;
    }

    bool operand(std::uint8_t kind, std::size_t start, std::size_t& pos, std::string& out) {
        std::size_t fixed = operand_size(kind);
        // Fixed-size operands are bounds-checked here; variable-sized ones, with size 0, check
        // themselves in their cases.
        if (fixed && !have(pos, fixed)) return false;
        const std::uint8_t* p = code_ + pos;
        switch (kind) {
        case OPND_BYTE:
            out = std::to_string(p[0]);
            if (code_[start] == OP_CHECK_ARG_COUNT && (p[0] & ARGC_VARIADIC_FLAG))
                out = "at least " + std::to_string(p[0] & ARGC_COUNT_MASK);
            break;
        case OPND_ASSIGN_EXT: out = std::to_string(p[0]); break;
        case OPND_WORD: out = std::to_string(read_u16le(p)); break;
        case OPND_LOCAL: out = std::to_string(read_i16le(p)); break;
        case OPND_LONG: out = std::to_string(read_i32le(p)); break;
        // pos is still the offset field's position here, which is the base jump_target expects.
        case OPND_OFFSET: out = jump_target(pos, read_i16le(p)); break;
        case OPND_SWITCH: out = "table at " + hex4(pos + read_u16le(p)); break;
        case OPND_OBJECT: out = object_label(read_u16le(p), options_); break;
        case OPND_PROPERTY: out = property_label(read_u16le(p), options_); break;
        case OPND_FUNCTION: out = "fn" + object_label(read_u16le(p), options_); break;
        case OPND_BUILTIN: out = builtin_label(read_u16le(p)); break;
        case OPND_EXTERNAL: out = "external " + std::to_string(read_u16le(p)); break;
        case OPND_STRING:
        case OPND_LIST: {
            // Strings and lists carry a length prefix that counts itself, so the bytes consumed
            // equal n.
            std::size_t n = prefixed_size(p, size_ - pos);
            if (!n) return false;
            out = kind == OPND_STRING
                      ? quoted(std::string_view(reinterpret_cast<const char*>(p) + 2, n - 2),
                               code_[start] == OP_SAY ? '"' : '\'', options_)
                      : format_list(p, n, options_, 0);
            pos += n;
            return true;
        }
        case OPND_SKIP_BYTE:
        case OPND_SKIP_WORD: {
            std::size_t width = kind == OPND_SKIP_BYTE ? 1 : 2;
            if (!have(pos, width)) return false;
            std::size_t n = width == 1 ? p[0] : read_u16le(p);
            // The count includes its own width, so a count byte of 3 covers itself and two more; a
            // count smaller than its width is rejected.
            if (n < width || !have(pos, n)) return false;
            out = std::to_string(n) + " bytes";
            pos += n;
            return true;
        }
        // An unknown operand kind fails like a truncated one, so instruction reports truncation
        // and the sweep stops.
        default: return false;
        }
        pos += fixed;
        return true;
    }

    // A switch table at pos: count, labelled cases, default.
    bool table(std::size_t& pos) {
        // Erased so that tables_ holds only tables not yet decoded.
        tables_.erase(pos);
        Line head;
        head.at = pos;
        if (!have(pos, 2)) return bad_table(pos, "?? switch table truncated");
        // The table is a 16-bit case count, then per case a push instruction followed by a 16-bit
        // jump offset, then a 16-bit default offset.
        std::uint16_t count = read_u16le(code_ + pos);
        head.length = 2;
        head.text = "table of " + std::to_string(count) + (count == 1 ? " case" : " cases");
        lines_.push_back(head);
        pos += 2;
        for (unsigned i = 0; i < count; ++i) {
            Line row;
            row.at = pos;
            row.indent = 1;
            std::string label;
            if (pos >= size_) return bad_table(pos, "?? switch table truncated");
            std::uint8_t op = code_[pos];
            bool push = op == OP_PUSH_NUMBER || op == OP_PUSH_OBJECT || op == OP_PUSH_STRING ||
                        op == OP_PUSH_LIST || op == OP_PUSH_NIL || op == OP_PUSH_TRUE ||
                        op == OP_PUSH_FUNCTION || op == OP_PUSH_PROPERTY || op == OP_PUSH_SELF;
            std::size_t before = pos;
            // The label is decoded with in_code false, and the 2-byte jump offset that follows it
            // must also fit.
            if (!push || !instruction(pos, label, false) || !have(pos, 2)) {
                // The row is reported at the label's start so the error line covers the whole rest
                // of the code.
                pos = before;
                return bad_table(pos, "?? switch case label is not a push");
            }
            // Show the label's value rather than the push instruction.
            auto space = label.find(' ');
            // The value is whatever follows the first space of the decoded push, so a label
            // decoded as "NAME 5" shows as "case 5".
            std::string value = space == std::string::npos ? label : label.substr(space + 1);
            // Pushes without operands have no space to split on, so their values are named
            // directly.
            if (op == OP_PUSH_NIL) value = "nil";
            if (op == OP_PUSH_TRUE) value = "true";
            if (op == OP_PUSH_SELF) value = "self";
            if (op == OP_PUSH_PROPERTY) value = "&" + value;
            // As in code, the jump offset is relative to its own field.
            row.text = "case " + value + " " + jump_target(pos, read_i16le(code_ + pos));
            pos += 2;
            row.length = pos - row.at;
            lines_.push_back(row);
        }
        if (!have(pos, 2)) return bad_table(pos, "?? switch table truncated");
        Line last;
        last.at = pos;
        last.length = 2;
        last.indent = 1;
        last.text = "default " + jump_target(pos, read_i16le(code_ + pos));
        lines_.push_back(last);
        pos += 2;
        return true;
    }

    bool bad_table(std::size_t pos, const char* message) {
        Line line;
        line.at = pos;
        // The error line takes the rest of the code as its bytes, or none when pos is already at
        // the end.
        line.length = size_ > pos ? size_ - pos : 0;
        line.indent = 1;
        line.text = message;
        lines_.push_back(line);
        // Returning false makes run stop, since nothing after a bad table can be placed.
        return false;
    }

    const std::uint8_t* code_;
    std::size_t size_;
    // Held by reference, so the caller's options must outlive the disassembler.
    const DumpOptions& options_;
    std::vector<Line> lines_;
    // Offsets that some jump or table entry points to, filled during the sweep and read while
    // rendering.
    std::set<std::size_t> targets_;
    // Offsets of switch tables found by OP_SWITCH and not yet decoded.
    std::set<std::size_t> tables_;
    // Set by instruction when an operand ran past the end; run uses it to tell truncation from an
    // invalid opcode.
    bool truncated_ = false;
};

// ---------------------------------------------------------------------------
// Whole file
// ---------------------------------------------------------------------------

class GameDumper {
public:
    GameDumper(std::ostream& out, const GameImage& image, const GameFileLayout& layout,
               const DumpOptions& options, const SymbolNames* symbols)
        : out_(out), image_(image), layout_(layout), options_(options), symbols_(symbols) {
        // Names are collected first, then this object's copy of the options points at them, so the
        // caller's options are untouched.
        collect_names();
        options_.object_names = &names_;
        if (symbols_) options_.property_names = &symbols_->properties;
    }

    void run() {
        // Layout problems are listed first so they come before any output that may look odd
        // because of them.
        if (!layout_.problems.empty()) {
            out_ << "problems (" << layout_.problems.size() << ")\n";
            for (const std::string& p : layout_.problems) out_ << "  ?? " << p << "\n";
            out_ << "\n";
        }
        // With an object filter, the file-wide sections are skipped and the remaining sections
        // show only the chosen numbers.
        if (options_.only.empty()) {
            header();
            sections();
            required();
            tables();
        }
        inheritance();
        vocabulary();
        records();
    }

    bool shown(std::uint16_t number) const { return options_.only.empty() || options_.only.count(number); }

private:
    // Single quotes by default; double quotes are used for printable strings.
    std::string text(const std::string& s, char quote = '\'') { return quoted(s, quote, options_); }

    // Names follow every object reference, so long descriptions are cut.
    static std::string short_name(std::string s) {
        // Anything over 32 characters is cut to 30 plus "..", so a 40-character description
        // becomes 32 characters.
        if (s.size() > 32) s = s.substr(0, 30) + "..";
        return s;
    }

    // A short name for an object: its short description when it is a plain
    // string, else its first noun; REQ roles for hook functions.
    void collect_names() {
        for (const GameRecord& r : image_.records) {
            if (r.type != OBJREC_OBJECT) continue;
            try {
                // A record that fails to decode is skipped here and simply gets no description
                // name.
                GameObjectData o = decode_object(r.data.data(), r.data.size());
                for (const GameProperty& p : o.properties)
                    if (p.number == PROP_SHORT_DESC && p.type == TYPE_PRINT_STRING && p.value.size() >= 2)
                        names_[r.number] = text(short_name(std::string(p.value.begin() + 2, p.value.end())), '"');
            } catch (const GameFileError&) {
            }
        }
        // A noun is used only when no description was found, and inherited vocabulary is ignored.
        for (const GameWord& w : image_.vocabulary)
            if (w.part == PROP_NOUN && !(w.flags & VOCFLAG_INHERITED) && !names_.count(w.object))
                names_[w.object] = "noun " + text(short_name(w.word1));
        // A source name says most; the description follows it when there is one.
        if (symbols_)
            for (const auto& [number, name] : symbols_->objects) {
                auto it = names_.find(number);
                // A source name replaces a noun fallback, but a description is kept after it.
                names_[number] = it == names_.end() || it->second.rfind("noun ", 0) == 0 ? name : name + " " + it->second;
            }
        if (image_.required)
            for (std::size_t i = 0; i < image_.required->size() && i < REQ_SLOT_COUNT; ++i)
                if ((*image_.required)[i] != OBJ_NONE)
                    roles_[(*image_.required)[i]].push_back(REQ_SLOT_SOURCE_NAMES[i]);
        if (image_.preinit) roles_[*image_.preinit].push_back("preinit");
        // Roles lead, so "#1 (Me) \"you\"" reads the same wherever #1 appears.
        for (const auto& [number, roles] : roles_) {
            std::string source = symbols_ && symbols_->objects.count(number) ? symbols_->objects.at(number) : "";
            std::string list;
            for (const std::string& role : roles)
                if (role != source) list += (list.empty() ? "" : ", ") + role;
            if (list.empty()) continue;
            auto it = names_.find(number);
            // Roles go in parentheses before whatever name the object already had.
            names_[number] = "(" + list + ")" + (it == names_.end() ? "" : " " + it->second);
        }
    }

    std::string named(std::uint16_t number) { return object_label(number, options_); }

    void header() {
        out_ << "header\n";
        out_ << "  version     " << image_.version << "\n";
        char flags[64];
        std::snprintf(flags, sizeof flags, "0x%04X", layout_.header_flags);
        out_ << "  flags       " << flags;
        if (layout_.scrambled) out_ << " scrambled";
        if (layout_.fast_load) out_ << " fast-load";
        out_ << "\n";
        std::string stamp(image_.timestamp.begin(), image_.timestamp.end());
        // A two-character std::string is needed because a plain "\n\0" literal would end at the
        // NUL; the stamp is cut at the first newline or NUL.
        stamp = stamp.substr(0, stamp.find_first_of(std::string("\n\0", 2)));
        out_ << "  timestamp   " << text(stamp) << "\n";
        // The key is printed when the file is scrambled or carries an XSI section.
        if (layout_.scrambled || layout_.has_xsi) {
            char key[64];
            std::snprintf(key, sizeof key, "seed 0x%02X, increment 0x%02X (%s)", layout_.seed,
                          layout_.increment, layout_.has_xsi ? "from XSI" : "default");
            out_ << "  key         " << key << "\n";
        }
        out_ << "  file size   " << layout_.file_size << " bytes\n\n";
    }

    void sections() {
        out_ << "sections\n";
        for (const GameSectionInfo& s : layout_.sections) {
            std::string name = s.name;
            name.resize(std::max<std::size_t>(name.size(), 9), ' ');
            out_ << "  " << hex8(s.offset) << "  " << name;
            if (s.name != SECTION_EOF)
                out_ << " data " << hex8(s.data_offset) << ", " << (s.next - s.data_offset) << " bytes";
            out_ << "\n";
        }
        out_ << "\n";
    }

    void required() {
        if (!image_.required) return;
        out_ << "required objects (" << image_.required->size() << " slots)\n";
        for (std::size_t i = 0; i < image_.required->size(); ++i) {
            // Slots beyond the known count are labelled "extra" but still printed.
            std::string role = i < REQ_SLOT_COUNT ? std::string(REQ_SLOT_NAMES[i]) + " (" +
                                                        REQ_SLOT_SOURCE_NAMES[i] + ")"
                                                  : "extra";
            role.resize(std::max<std::size_t>(role.size(), 44), ' ');
            std::uint16_t n = (*image_.required)[i];
            char slot[24];
            std::snprintf(slot, sizeof slot, "%2zu", i);
            out_ << "  " << slot << " " << role << (n == OBJ_NONE ? "-" : named(n)) << "\n";
        }
        out_ << "\n";
    }

    void tables() {
        if (image_.preinit) out_ << "preinit  fn" << object_label(*image_.preinit) << "\n";
        if (image_.property_count) out_ << "property count  " << *image_.property_count << "\n";
        if (image_.charset)
            out_ << "character set  " << text(image_.charset->id) << " " << text(image_.charset->name, '"') << "\n";
        if (image_.error_messages) out_ << "error messages  " << image_.error_messages->size() << " bytes\n";
        for (const GameSection& s : image_.extra_sections)
            out_ << "section " << s.name << "  " << s.data.size() << " bytes, not decoded\n";
        // The blank line follows only when at least one of the lines above was printed.
        if (image_.preinit || image_.property_count || image_.charset || image_.error_messages ||
            !image_.extra_sections.empty())
            out_ << "\n";
        if (image_.format_strings) {
            out_ << "format strings\n";
            for (const GameFormatString& f : *image_.format_strings)
                out_ << "  %" << (options_.utf8 ? text_to_utf8(f.name) : f.name) << "%  -> "
                     << property_label(f.property, options_) << "\n";
            out_ << "\n";
        }
        if (image_.compound_words) {
            out_ << "compound words\n";
            for (const GameCompoundWord& c : *image_.compound_words)
                out_ << "  " << text(c.first) << " " << text(c.second) << "  -> " << text(c.replacement) << "\n";
            out_ << "\n";
        }
        if (image_.special_words) {
            out_ << "special words\n";
            char code = 0;
            for (const GameSpecialWord& s : *image_.special_words) {
                // Consecutive entries with the same code share one line, joined by " = ".
                if (s.code != code) {
                    if (code) out_ << "\n";
                    out_ << "  " << s.code << "  " << text(s.text);
                    code = s.code;
                } else {
                    out_ << " = " << text(s.text);
                }
            }
            if (code) out_ << "\n";
            out_ << "\n";
        }
    }

    void inheritance() {
        if (image_.inheritance.empty()) return;
        out_ << "inheritance (" << image_.inheritance.size() << " records)\n";
        for (const GameInheritance& h : image_.inheritance) {
            if (!shown(h.object)) continue;
            out_ << "  " << named(h.object);
            std::string flags;
            if (h.flags & INHFLAG_CLASS) flags += " class";
            if (h.flags & INHFLAG_HAS_VOCABULARY) flags += " vocabulary";
            if (h.flags & INHFLAG_LOCATION_NIL) flags += " location-nil";
            // Bits outside the known flags are printed as a number so they are not lost.
            std::uint8_t odd = h.flags & ~(INHFLAG_CLASS | INHFLAG_HAS_VOCABULARY | INHFLAG_LOCATION_NIL);
            if (odd) flags += " ?? flags " + std::to_string(odd);
            // substr(1) drops the leading space of the first flag word.
            if (!flags.empty()) out_ << "  [" << flags.substr(1) << "]";
            if (h.location != OBJ_NONE) out_ << "  in " << object_label(h.location, options_);
            if (h.inherited_location != OBJ_NONE)
                out_ << "  inherited location " << object_label(h.inherited_location, options_);
            if (!h.superclasses.empty()) {
                out_ << "  superclasses";
                for (std::uint16_t s : h.superclasses) out_ << " " << object_label(s);
            }
            out_ << "\n";
        }
        out_ << "\n";
    }

    void vocabulary() {
        if (image_.vocabulary.empty()) return;
        static const char* parts[] = {"verb", "noun", "adjective", "preposition", "article", "plural"};
        out_ << "vocabulary (" << image_.vocabulary.size() << " records)\n";
        // Words are grouped by object in number order; each object's words keep their file order.
        std::map<std::uint16_t, std::vector<const GameWord*>> by_object;
        for (const GameWord& w : image_.vocabulary)
            if (shown(w.object)) by_object[w.object].push_back(&w);
        for (const auto& [object, words] : by_object) {
            out_ << "  " << object_label(object) << ":";
            for (const GameWord* w : words) {
                std::string part = w->part >= PROP_FIRST_PART_OF_SPEECH && w->part <= PROP_LAST_PART_OF_SPEECH
                                       ? parts[w->part - PROP_FIRST_PART_OF_SPEECH]
                                       : "part" + std::to_string(w->part) + "??";
                out_ << " " << part << " "
                     << text(w->word2.empty() ? w->word1 : w->word1 + " " + w->word2);
                if (w->flags & VOCFLAG_CLASS) out_ << " (class)";
                if (w->flags & VOCFLAG_INHERITED) out_ << " (inherited)";
                if (w->flags & ~(VOCFLAG_CLASS | VOCFLAG_INHERITED)) out_ << " (?? flags " << w->flags << ")";
                out_ << ";";
            }
            out_ << "\n";
        }
        out_ << "\n";
    }

    void records() {
        out_ << "objects and functions (" << image_.records.size() << " records)\n";
        for (std::size_t i = 0; i < image_.records.size(); ++i) {
            const GameRecord& r = image_.records[i];
            if (!shown(r.number)) continue;
            // Offsets exist only for records the layout located; the others print without "at".
            std::string at = i < layout_.record_offsets.size() ? "  at " + hex8(layout_.record_offsets[i]) : "";
            out_ << "\n";
            switch (r.type) {
            case OBJREC_FUNCTION:
                out_ << "function " << named(r.number) << "  " << r.data.size() << " bytes" << at << "\n";
                if (options_.code) out_ << disassemble(r.data.data(), r.data.size(), options_, "  ");
                break;
            case OBJREC_OBJECT:
                object(r, at);
                break;
            case OBJREC_EXTERNAL_NAME:
                out_ << "external function " << r.number << "  "
                     << text(std::string(r.data.begin(), r.data.end())) << at << "\n";
                break;
            // Other record types are shown by type and size only.
            default:
                out_ << "immediate object " << r.number << " (type " << int(r.type) << ")  " << r.data.size()
                     << " bytes" << at << "\n";
            }
        }
    }

    void object(const GameRecord& r, const std::string& at) {
        GameObjectData o;
        try {
            o = decode_object(r.data.data(), r.data.size());
        } catch (const GameFileError& e) {
            // A record that fails to decode gets one error line, and none of its properties are
            // shown.
            out_ << "object " << named(r.number) << "  ?? " << e.what() << "\n";
            return;
        }
        out_ << (o.is_class() ? "class " : "object ") << named(r.number) << "  " << r.data.size() << " bytes";
        if (r.block_size) out_ << " in a block of " << r.block_size;
        if (o.flags & OBJ_FLAG_INDEXED) out_ << ", indexed";
        out_ << at << "\n";
        if (!o.superclasses.empty()) {
            out_ << "  superclasses";
            for (std::uint16_t s : o.superclasses) out_ << " " << object_label(s);
            out_ << "\n";
        }
        for (const GameProperty& p : o.properties) {
            std::string name = property_label(p.number, options_);
            // Fixed properties also show their number, since their printed name comes from a fixed
            // table.
            if (p.number <= PROP_LAST_FIXED) name += " (" + std::to_string(p.number) + ")";
            name.resize(std::max<std::size_t>(name.size(), 24), ' ');
            std::string type = type_name(p.type);
            type.resize(std::max<std::size_t>(type.size(), 13), ' ');
            out_ << "  " << name << type;
            // Flags are printed only when they differ from the initial value.
            if (p.flags != PROP_FLAG_INITIAL) out_ << "[flags " << int(p.flags) << "] ";
            if (p.type == TYPE_CODE) {
                out_ << p.value.size() << " bytes\n";
                // Code properties are disassembled one level deeper than function records.
                if (options_.code) out_ << disassemble(p.value.data(), p.value.size(), options_, "    ");
            } else {
                out_ << format_value(p.type, p.value.data(), p.value.size(), options_) << "\n";
            }
        }
    }

    std::ostream& out_;
    const GameImage& image_;
    const GameFileLayout& layout_;
    DumpOptions options_;
    const SymbolNames* symbols_;
    std::map<std::uint16_t, std::string> names_;
    std::map<std::uint16_t, std::vector<std::string>> roles_;
};

}  // namespace

std::string text_to_utf8(std::string_view text) {
    std::string out;
    // Two output bytes per input byte covers all Cyrillic letters; U+FFFD and other code points
    // from U+0800 up need three.
    out.reserve(text.size() * 2);
    for (unsigned char c : text) {
        // Below 0x80 the byte is its own code point; 0x80 to 0xBF use the table; from 0xC0 on the
        // code point is 0x0410 plus the distance, so 0xC1 gives U+0411.
        std::uint32_t cp = c < 0x80 ? c : c < 0xC0 ? CP1251_HIGH[c - 0x80] : 0x0410 + (c - 0xC0);
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            // U+0411 encodes as 0xD0 0x91: 0xC0 | (0x411 >> 6) and 0x80 | (0x411 & 0x3F).
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            // U+FFFD encodes as 0xEF 0xBF 0xBD.
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string property_label(std::uint16_t number, const DumpOptions& options) {
    // A fixed property with a table name wins over a symbol file; a null entry falls through to
    // the symbol names.
    if (number <= PROP_LAST_FIXED && FIXED_PROPERTY_SOURCE_NAMES[number])
        return FIXED_PROPERTY_SOURCE_NAMES[number];
    if (options.property_names) {
        auto it = options.property_names->find(number);
        if (it != options.property_names->end()) return it->second;
    }
    // With no name at all, property 300 prints as "prop300".
    return "prop" + std::to_string(number);
}

void write_symbol_file(const std::string& path, const SymbolNames& names,
                       const std::set<std::uint16_t>& functions) {
    // An existing file is truncated and overwritten.
    std::ofstream out(path, std::ios::trunc);
    if (!out) throw GameFileError("cannot create symbol file " + path);
    for (const auto& [number, name] : names.objects)
        out << (functions.count(number) ? "function " : "object ") << number << " " << name << "\n";
    for (const auto& [number, name] : names.properties) out << "property " << number << " " << name << "\n";
    out.close();
    // Checking after close also catches failures that show only when the buffer is flushed.
    if (!out) throw GameFileError("cannot write symbol file " + path);
}

SymbolNames read_symbol_file(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw GameFileError("cannot open symbol file " + path);
    SymbolNames names;
    std::string line;
    // number is the 1-based line number, used only in the error message.
    for (int number = 1; std::getline(in, line); ++number) {
        // A trailing carriage return is stripped so files with CRLF line ends read the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, name;
        long value = -1;
        fields >> kind >> value >> name;
        // All three fields must parse, the number must fit 0 to 65535, and the name is one
        // whitespace-free token; text after it is ignored.
        bool ok = fields && value >= 0 && value <= 0xFFFF && !name.empty();
        auto n = static_cast<std::uint16_t>(value);
        // A number that appears twice keeps the later name.
        if (ok && (kind == "object" || kind == "function")) names.objects[n] = name;
        else if (ok && kind == "property") names.properties[n] = name;
        else throw GameFileError(path + ":" + std::to_string(number) + ": expected \"object|function|property NUMBER NAME\"");
    }
    return names;
}

std::string format_value(std::uint8_t type, const std::uint8_t* data, std::size_t size,
                         const DumpOptions& options) {
    auto needed = stored_value_size(type, data, size);
    // The message names the type when type_name knows it, else says "value".
    if (!needed) return "?? malformed " + std::string(type_name(type) ? type_name(type) : "value");
    switch (type) {
    case TYPE_NUMBER: return std::to_string(read_i32le(data));
    case TYPE_OBJECT: return object_label(read_u16le(data), options);
    case TYPE_FUNCTION: return "fn" + object_label(read_u16le(data), options);
    case TYPE_PROPERTY: return "&" + property_label(read_u16le(data), options);
    case TYPE_SYNONYM: return "for " + property_label(read_u16le(data), options);
    case TYPE_REDIRECT: return "to " + object_label(read_u16le(data), options);
    case TYPE_STRING:
    case TYPE_PRINT_STRING:
        // The two prefix bytes are skipped; a plain string is shown in single quotes and a
        // printable one in double quotes.
        return quoted(std::string_view(reinterpret_cast<const char*>(data) + 2, *needed - 2),
                      type == TYPE_STRING ? '\'' : '"', options);
    case TYPE_LIST: return format_list(data, *needed, options, 0);
    case TYPE_NIL: return "nil";
    case TYPE_TRUE: return "true";
    case TYPE_DEMAND: return "computed on demand";
    // Code and template values use the whole given size rather than the measured size.
    case TYPE_CODE: return std::to_string(size) + " bytes of code";
    case TYPE_TEMPLATE: return format_templates(data, size, false, options);
    case TYPE_TEMPLATE2: return format_templates(data, size, true, options);
    default: return "?? type " + std::to_string(type);
    }
}

std::string disassemble(const std::uint8_t* code, std::size_t size, const DumpOptions& options,
                        const std::string& indent) {
    // A fresh disassembler per block keeps jump targets and pending tables from leaking between
    // blocks.
    return Disassembler(code, size, options).run(indent);
}

void dump_game(std::ostream& out, const GameImage& image, const GameFileLayout& layout,
               const DumpOptions& options, const SymbolNames* symbols) {
    GameDumper(out, image, layout, options, symbols).run();
}
