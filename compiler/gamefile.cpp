// Game-file writer and checking reader. The byte layouts are those of
// tads_encodings.h; this file decides the section order we write and what the
// reader refuses. The reader is strict on purpose: it is the instrument that
// tells a compiler bug from a run-time bug, so anything the loader would
// misread, or that our writer could not have produced, is an error.
#include "gamefile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

// Formats a value as 0x followed by uppercase hex digits, so 255 becomes "0xFF"; the 16-byte
// buffer has room for the widest case, "0xFFFFFFFF", and its terminator.
std::string hex(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", value);
    return buffer;
}

// Every fault in this file leaves through here as a GameFileError, so callers need to catch only
// that one type; the lenient reader catches it per section and turns it into a listed problem.
[[noreturn]] void fail(const std::string& message) { throw GameFileError(message); }

// ---------------------------------------------------------------------------
// Byte output
// ---------------------------------------------------------------------------

class ByteWriter {
public:
    // Grows only at its end; the patch methods overwrite positions that were written earlier as
    // placeholders, so they must lie below size().
    std::vector<std::uint8_t> bytes;

    std::size_t size() const { return bytes.size(); }
    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        std::uint8_t b[2];
        write_u16le(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void u32(std::uint32_t v) {
        std::uint8_t b[4];
        write_u32le(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void raw(const void* data, std::size_t n) {
        auto p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    void raw(const std::vector<std::uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
    void raw(const std::string& s) { raw(s.data(), s.size()); }
    // Fills in a header field that was written as zero before its value was known; at + 2 must not
    // pass the end of bytes.
    void patch_u16(std::size_t at, std::uint16_t v) { write_u16le(&bytes[at], v); }
    void patch_u32(std::size_t at, std::uint32_t v) { write_u32le(&bytes[at], v); }
};

// Refuses a size or count above 65535 instead of letting it wrap in a u16 field. The message says
// "bytes" even when the value is a count.
std::uint16_t checked_u16(std::size_t value, const std::string& what) {
    if (value > 0xFFFF) fail(what + " is " + std::to_string(value) + " bytes, more than 65535");
    return static_cast<std::uint16_t>(value);
}

// ---------------------------------------------------------------------------
// Bounded input
// ---------------------------------------------------------------------------

// A window of the file with a read position; every read is checked against
// the window's end and reports the place in file offsets.
class ByteReader {
public:
    // base is the start of the whole buffer and begin and end are offsets into it, so every
    // position in an error message is a file offset, or a table offset for table_reader. begin
    // must not exceed end, because left() subtracts pos from end.
    ByteReader(const std::uint8_t* base, std::size_t begin, std::size_t end, std::string where)
        : base_(base), pos_(begin), end_(end), where_(std::move(where)) {}

    std::size_t pos() const { return pos_; }
    std::size_t end() const { return end_; }
    std::size_t left() const { return end_ - pos_; }
    bool at_end() const { return pos_ >= end_; }
    const std::string& where() const { return where_; }

    // Compares n with left() rather than pos + n with end, so a huge n cannot wrap the sum.
    // Example: pos 0x10 and end 0x12 with a u32 read gives "... at 0x10: X needs 4 bytes, only 2
    // left".
    void need(std::size_t n, const std::string& what) const {
        if (n > left())
            fail(where_ + " at " + hex(static_cast<std::uint32_t>(pos_)) + ": " + what + " needs " +
                 std::to_string(n) + " bytes, only " + std::to_string(left()) + " left");
    }
    std::uint8_t u8(const std::string& what) {
        need(1, what);
        return base_[pos_++];
    }
    std::uint16_t u16(const std::string& what) {
        need(2, what);
        std::uint16_t v = read_u16le(base_ + pos_);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32(const std::string& what) {
        need(4, what);
        std::uint32_t v = read_u32le(base_ + pos_);
        pos_ += 4;
        return v;
    }
    // Copies the bytes out of the buffer, so the result does not depend on the buffer after this
    // returns.
    std::vector<std::uint8_t> bytes(std::size_t n, const std::string& what) {
        need(n, what);
        std::vector<std::uint8_t> v(base_ + pos_, base_ + pos_ + n);
        pos_ += n;
        return v;
    }
    std::string text(std::size_t n, const std::string& what) {
        need(n, what);
        std::string s(reinterpret_cast<const char*>(base_ + pos_), n);
        pos_ += n;
        return s;
    }
    // Uses the same "where at position" prefix as need(), with the position taken before any
    // partly read field is skipped.
    [[noreturn]] void error(const std::string& message) const {
        fail(where_ + " at " + hex(static_cast<std::uint32_t>(pos_)) + ": " + message);
    }

private:
    const std::uint8_t* base_;
    std::size_t pos_;
    std::size_t end_;
    std::string where_;
};

// Takes the bytes by value so that this copy can be unscrambled in place; the reader calls
// scramble_block to undo what the writer's scramble_block call did.
std::string unscrambled_text(std::vector<std::uint8_t> bytes, bool scrambled, std::uint8_t seed,
                             std::uint8_t increment) {
    if (scrambled) scramble_block(bytes.data(), bytes.size(), seed, increment);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored values
// ---------------------------------------------------------------------------

std::optional<std::size_t> stored_value_size(std::uint8_t type, const std::uint8_t* data,
                                             std::size_t available) {
    // Returns how many payload bytes a value of this type takes at data, given that at most
    // available bytes are there, or nullopt when it cannot fit or the type is not a stored one.
    // Code has no length of its own and takes everything, while nil, true and demand carry no
    // payload.
    switch (type) {
    case TYPE_NUMBER:
        return available >= NUMBER_PAYLOAD_SIZE ? std::optional<std::size_t>(NUMBER_PAYLOAD_SIZE)
                                                : std::nullopt;
    case TYPE_OBJECT:
    case TYPE_FUNCTION:
    case TYPE_PROPERTY:
    case TYPE_SYNONYM:
    case TYPE_REDIRECT:
        return available >= NUMBER16_PAYLOAD_SIZE
                   ? std::optional<std::size_t>(NUMBER16_PAYLOAD_SIZE)
                   : std::nullopt;
    case TYPE_STRING:
    case TYPE_PRINT_STRING:
    case TYPE_LIST: {
        // The u16 prefix counts itself: with 10 bytes available, a prefix of 6 gives 6 (4 bytes of
        // content); a prefix of 1 is below the prefix size and a prefix of 12 passes the end, so
        // both give nullopt.
        if (available < LENGTH_PREFIX_SIZE) return std::nullopt;
        std::size_t length = read_u16le(data);
        if (length < LENGTH_PREFIX_SIZE || length > available) return std::nullopt;
        return length;
    }
    case TYPE_TEMPLATE:
    case TYPE_TEMPLATE2: {
        if (available < 1) return std::nullopt;
        std::size_t entry = type == TYPE_TEMPLATE ? TEMPLATE_ENTRY_SIZE : TEMPLATE2_ENTRY_SIZE;
        // The first byte counts the entries, so a count of 3 gives 1 + 3 × the entry size for this
        // template type.
        std::size_t length = 1 + data[0] * entry;
        if (length > available) return std::nullopt;
        return length;
    }
    case TYPE_CODE:
        return available;
    case TYPE_NIL:
    case TYPE_TRUE:
    case TYPE_DEMAND:
        return 0;
    default:
        return std::nullopt;
    }
}

// The list's own prefix must equal size exactly; after it come elements, each a type byte followed
// by that type's payload. Only number, object, string, nil, true, function, property and nested
// list elements are accepted, and a nested list is checked the same way by recursion. Each level
// of nesting uses at least three bytes, so the recursion depth is bounded by the size.
bool list_is_well_formed(const std::uint8_t* data, std::size_t size) {
    if (size < LENGTH_PREFIX_SIZE || read_u16le(data) != size) return false;
    std::size_t pos = LENGTH_PREFIX_SIZE;
    while (pos < size) {
        std::uint8_t type = data[pos++];
        switch (type) {
        case TYPE_NUMBER:
        case TYPE_OBJECT:
        case TYPE_STRING:
        case TYPE_NIL:
        case TYPE_TRUE:
        case TYPE_FUNCTION:
        case TYPE_PROPERTY:
            break;
        case TYPE_LIST:
            break;
        default:
            return false;
        }
        // pos is at most size here; when a type byte is the last byte, size - pos is 0, which
        // stored_value_size accepts only for nil and true.
        auto n = stored_value_size(type, data + pos, size - pos);
        if (!n) return false;
        if (type == TYPE_LIST && !list_is_well_formed(data + pos, *n)) return false;
        pos += *n;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Object records
// ---------------------------------------------------------------------------

std::vector<std::uint8_t> encode_object(const GameObjectData& object) {
    // A record is a header of seven u16 fields, the superclass numbers, the property records and,
    // for indexed objects, an index. The static count is set to the property count, and both free
    // offset and static end are set to the end of the property records, because decode_object
    // refuses a record in which these pairs differ.
    ByteWriter w;
    std::size_t property_count = object.properties.size();
    w.u16(object.work);
    w.u16(object.flags);
    w.u16(checked_u16(object.superclasses.size(), "superclass count"));
    w.u16(checked_u16(property_count, "property count"));
    w.u16(0);  // free offset, patched below
    // Needs no check of its own: the same count passed checked_u16 on the line above.
    w.u16(static_cast<std::uint16_t>(property_count));
    w.u16(0);  // static end, patched below
    for (std::uint16_t s : object.superclasses) w.u16(s);

    // Offsets are measured from the start of the record, and they are what the index entries
    // store.
    std::vector<std::pair<std::uint16_t, std::size_t>> offsets;  // property, record offset
    for (const GameProperty& p : object.properties) {
        // Each property record is its number (u16), type (u8), value length (u16) and flags (u8),
        // followed by the value.
        offsets.emplace_back(p.number, w.size());
        w.u16(p.number);
        w.u8(p.type);
        w.u16(checked_u16(p.value.size(), "value of property " + std::to_string(p.number)));
        w.u8(p.flags);
        w.raw(p.value);
    }
    // The end of the property records is also the size of a record without an index, so it must
    // fit the u16 header fields.
    std::uint16_t free_offset = checked_u16(w.size(), "object record");
    w.patch_u16(OBJ_FREE_OFFSET, free_offset);
    w.patch_u16(OBJ_STATIC_FREE_OFFSET, free_offset);

    if (object.flags & OBJ_FLAG_INDEXED) {
        // Sorted by the low byte of the property number, then the high byte;
        // equal numbers keep record order.
        std::stable_sort(offsets.begin(), offsets.end(), [](const auto& a, const auto& b) {
            // Swaps the two bytes, so the low byte decides first: properties 0x0102 and 0x0201 get
            // keys 0x0201 and 0x0102, and 0x0201 is written first.
            auto key = [](std::uint16_t n) { return ((n & 0xFF) << 8) | (n >> 8); };
            return key(a.first) < key(b.first);
        });
        for (const auto& [number, offset] : offsets) {
            w.u16(number);
            // Each offset is below free_offset, which has already passed the 65535 check.
            w.u16(static_cast<std::uint16_t>(offset));
        }
        // Called only for its throw: the record together with its index must still fit in 65535
        // bytes.
        checked_u16(w.size(), "object record with its index");
    }
    return w.bytes;
}

// Reads a record in the layout encode_object writes and checks that the header agrees with itself
// and with the record size, that each property has a known type and a value that fits it, that no
// bytes follow the last property, and that each index entry points at the record of the property
// it names. The first fault throws.
GameObjectData decode_object(const std::uint8_t* data, std::size_t size) {
    ByteReader r(data, 0, size, "object record");
    GameObjectData object;
    object.work = r.u16("header");
    object.flags = r.u16("header");
    std::uint16_t superclass_count = r.u16("header");
    std::uint16_t property_count = r.u16("header");
    std::uint16_t free_offset = r.u16("header");
    std::uint16_t static_count = r.u16("header");
    std::uint16_t static_free = r.u16("header");
    if (static_count != property_count)
        fail("object record: static property count " + std::to_string(static_count) +
             " differs from the property count " + std::to_string(property_count));
    if (static_free != free_offset)
        fail("object record: static end " + hex(static_free) + " differs from the free offset " +
             hex(free_offset));
    if (free_offset > size)
        fail("object record: free offset " + hex(free_offset) + " lies beyond the record's " +
             std::to_string(size) + " bytes");
    // Example: a free offset of 0x40 with the indexed flag and 3 properties requires the record to
    // be 0x40 + 3 × the index entry size bytes long.
    std::size_t expected_size = free_offset;
    if (object.flags & OBJ_FLAG_INDEXED) expected_size += PROP_INDEX_ENTRY_SIZE * property_count;
    if (expected_size != size)
        fail("object record is " + std::to_string(size) + " bytes but its header describes " +
             std::to_string(expected_size));

    // The body window ends at the free offset, so a property record that runs past it fails in
    // need() instead of reading into the index.
    ByteReader body(data, OBJ_HEADER_SIZE, free_offset, "object record");
    for (unsigned i = 0; i < superclass_count; ++i)
        object.superclasses.push_back(body.u16("superclass list"));

    std::vector<std::size_t> record_offsets;
    for (unsigned i = 0; i < property_count; ++i) {
        record_offsets.push_back(body.pos());
        std::string what = "property record " + std::to_string(i + 1);
        GameProperty p;
        p.number = body.u16(what);
        p.type = body.u8(what);
        std::uint16_t length = body.u16(what);
        p.flags = body.u8(what);
        p.value = body.bytes(length, what + " (property " + std::to_string(p.number) + ")");
        // Refuses a type that type_name has no name for, and also the frame-link type.
        if (!type_name(p.type) || p.type == TYPE_FRAME_LINK)
            fail("object record: property " + std::to_string(p.number) + " has invalid type " +
                 std::to_string(p.type));
        // Checks only that the value holds at least what its type needs; for a list, the length in
        // its own prefix is the size that list_is_well_formed then checks.
        auto needed = stored_value_size(p.type, p.value.data(), p.value.size());
        if (!needed)
            fail("object record: property " + std::to_string(p.number) + " of type " +
                 type_name(p.type) + " has a malformed " + std::to_string(length) + "-byte value");
        if (p.type == TYPE_LIST && !list_is_well_formed(p.value.data(), *needed))
            fail("object record: property " + std::to_string(p.number) +
                 " holds a malformed list");
        object.properties.push_back(std::move(p));
    }
    // The property records must end exactly at the free offset written in the header.
    if (!body.at_end())
        fail("object record: " + std::to_string(body.left()) +
             " bytes after the last property record");

    if (object.flags & OBJ_FLAG_INDEXED) {
        ByteReader index(data, free_offset, size, "property index");
        for (unsigned i = 0; i < property_count; ++i) {
            std::uint16_t number = index.u16("index entry");
            std::uint16_t offset = index.u16("index entry");
            // Matches each entry against the record starts by a linear search. Only the target is
            // checked; the sorted order that encode_object writes is not checked here.
            auto it = std::find(record_offsets.begin(), record_offsets.end(), offset);
            if (it == record_offsets.end() ||
                object.properties[it - record_offsets.begin()].number != number)
                fail("property index entry " + std::to_string(i + 1) + " (property " +
                     std::to_string(number) + ", offset " + hex(offset) +
                     ") does not point at that property's record");
        }
    }
    return object;
}

GameRecord make_function_record(std::uint16_t number, std::vector<std::uint8_t> code) {
    GameRecord record;
    record.type = OBJREC_FUNCTION;
    record.number = number;
    record.data = std::move(code);
    return record;
}

// Encodes at once, so the checked_u16 errors of encode_object come from this call.
GameRecord make_object_record(std::uint16_t number, const GameObjectData& object) {
    GameRecord record;
    record.type = OBJREC_OBJECT;
    record.number = number;
    record.data = encode_object(object);
    return record;
}

// Zero-fills the field and copies at most its size minus 2 bytes, then a newline, so at least one
// zero byte always follows. Example: "Mon" is stored as M, o, n, a newline and zeros to the end;
// longer text is cut short.
void set_game_timestamp(GameImage& image, const std::string& text) {
    image.timestamp.fill(0);
    std::size_t n = std::min(text.size(), GAME_TIMESTAMP_SIZE - 2);
    std::memcpy(image.timestamp.data(), text.data(), n);
    image.timestamp[n] = '\n';
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

namespace {

// Writes the header, then the sections in a fixed order: XSI when needed, leading extra sections,
// OBJ, FST, INH, VOC, the small tables, trailing extra sections and $EOF. Each section is one
// begin()/end() pair, and pairs cannot nest because next_field_ holds a single position.
// write_objects must run before write_fast_load, which uses the record offsets it collects.
class GameWriter {
public:
    GameWriter(const GameImage& image, const GameWriteOptions& options)
        : image_(image), options_(options) {}

    std::vector<std::uint8_t> write() {
        write_header();
        // When scrambling with the default seed and increment, and always_write_xsi is off, the
        // XSI section is left out.
        if (options_.always_write_xsi ||
            (options_.scramble && (options_.seed != SCRAMBLE_DEFAULT_SEED ||
                                   options_.increment != SCRAMBLE_DEFAULT_INCREMENT))) {
            begin(SECTION_XSI);
            out_.u8(options_.seed);
            out_.u8(options_.increment);
            end();
        }
        for (const GameSection& s : image_.extra_sections)
            if (s.leading) write_raw_section(s);
        write_objects();
        if (options_.fast_load) write_fast_load();
        write_inheritance();
        write_vocabulary();
        write_small_tables();
        for (const GameSection& s : image_.extra_sections)
            if (!s.leading) write_raw_section(s);
        begin(SECTION_EOF);
        end();
        // Moves the output away, so a GameWriter is used for one write() only.
        return std::move(out_.bytes);
    }

private:
    void write_header() {
        // The version is stored as its characters followed by one zero byte, which makes the whole
        // field GAME_VERSION_SIZE bytes.
        if (image_.version.size() != GAME_VERSION_SIZE - 1)
            fail("format version \"" + image_.version + "\" is not 6 characters long");
        out_.raw(GAME_SIGNATURE, GAME_SIGNATURE_SIZE);
        out_.raw(image_.version.data(), image_.version.size());
        out_.u8(0);
        std::uint16_t flags = 0;
        if (options_.scramble) flags |= HDR_FLAG_SCRAMBLED;
        if (options_.fast_load) flags |= HDR_FLAG_FAST_LOAD;
        out_.u16(flags);
        out_.raw(image_.timestamp.data(), image_.timestamp.size());
    }

    // Writes the name length byte, the name and a u32 placeholder for the next-section position,
    // which end() fills with an absolute file offset.
    void begin(const std::string& name) {
        if (name.empty() || name.size() > 255) fail("section name \"" + name + "\" is not 1 to 255 bytes");
        out_.u8(static_cast<std::uint8_t>(name.size()));
        out_.raw(name);
        next_field_ = out_.size();
        out_.u32(0);
    }
    void end() {
        // Checked before the cast because the position field is a u32.
        if (out_.size() > 0xFFFFFFFFu) fail("game file exceeds 4 GB");
        // Points at the first byte after this section's data, where the next header starts.
        // Example: a header at 0x30 with a 3-byte name has its field at 0x34 and data from 0x38;
        // with 10 data bytes, end() writes 0x42.
        out_.patch_u32(next_field_, static_cast<std::uint32_t>(out_.size()));
    }

    // A block of data that the loader unscrambles as a whole.
    void scrambled(std::vector<std::uint8_t> block) {
        // The block arrives as a copy, so scrambling it leaves the image's own data unchanged.
        if (options_.scramble) scramble_block(block.data(), block.size(), options_.seed, options_.increment);
        out_.raw(block);
    }

    // Extra sections are written exactly as stored, never scrambled.
    void write_raw_section(const GameSection& s) {
        begin(s.name);
        out_.raw(s.data);
        end();
    }

    void write_objects() {
        // A records_per_section of 0 puts every record in one OBJ section; otherwise, for example,
        // 5 records at 2 per section give OBJ sections of 2, 2 and 1 records.
        std::size_t per_section = options_.records_per_section;
        std::size_t in_section = 0;
        begin(SECTION_OBJ);
        for (const GameRecord& r : image_.records) {
            if (per_section && in_section == per_section) {
                end();
                begin(SECTION_OBJ);
                in_section = 0;
            }
            ++in_section;
            // The file offset of the record's type byte; the FST entry at the same index points
            // here, and the reader compares its entries against these offsets.
            record_offsets_.push_back(static_cast<std::uint32_t>(out_.size()));
            std::string what = "record of object " + std::to_string(r.number);
            out_.u8(r.type);
            out_.u16(r.number);
            switch (r.type) {
            case OBJREC_FUNCTION:
            case OBJREC_OBJECT: {
                std::uint16_t stored = checked_u16(r.data.size(), what);
                // A nonzero block_size is written in place of the stored length, so a block larger
                // than the data survives a read and write. Each record is scrambled as a separate
                // block.
                out_.u16(r.block_size ? r.block_size : stored);
                out_.u16(stored);
                scrambled(r.data);
                break;
            }
            case OBJREC_IMMEDIATE_7:
            case OBJREC_IMMEDIATE_8:
                out_.u16(checked_u16(r.data.size(), what));
                out_.raw(r.data);  // never scrambled
                break;
            case OBJREC_EXTERNAL_NAME:
                // The length goes in a single byte, hence the 255-byte limit.
                if (r.data.size() > 255) fail("external function name of record " + std::to_string(r.number) + " exceeds 255 bytes");
                out_.u8(static_cast<std::uint8_t>(r.data.size()));
                out_.raw(r.data);
                break;
            default:
                fail("record of object " + std::to_string(r.number) + " has unknown type " +
                     std::to_string(r.type));
            }
        }
        end();
    }

    // Writes one entry per record in record order, so record_offsets_[i] is the offset
    // write_objects saved for records[i]. The sizes are not checked again because write_objects
    // has already refused any that would not fit.
    void write_fast_load() {
        begin(SECTION_FST);
        for (std::size_t i = 0; i < image_.records.size(); ++i) {
            const GameRecord& r = image_.records[i];
            switch (r.type) {
            case OBJREC_FUNCTION:
            case OBJREC_OBJECT: {
                auto stored = static_cast<std::uint16_t>(r.data.size());
                out_.u8(r.type);
                out_.u16(r.number);
                out_.u16(r.block_size ? r.block_size : stored);
                out_.u16(stored);  // not read by the loader
                out_.u32(record_offsets_[i]);
                break;
            }
            case OBJREC_EXTERNAL_NAME:
                out_.u8(r.type);
                out_.u16(r.number);
                out_.u8(static_cast<std::uint8_t>(r.data.size()));
                out_.raw(r.data);
                break;
            default:
                // The loader reads nothing but the fast-load table when it
                // has one, and the table cannot hold these.
                fail("record of object " + std::to_string(r.number) + " has type " +
                     std::to_string(r.type) + ", which a fast-load table cannot list");
            }
        }
        end();
    }

    void write_inheritance() {
        // An empty inheritance list writes no INH section at all, and write_vocabulary does the
        // same for VOC.
        if (image_.inheritance.empty()) return;
        begin(SECTION_INH);
        for (const GameInheritance& h : image_.inheritance) {
            out_.u8(h.flags);
            out_.u16(h.object);
            out_.u16(h.location);
            out_.u16(h.inherited_location);
            out_.u16(checked_u16(h.superclasses.size(), "superclass count"));
            for (std::uint16_t s : h.superclasses) out_.u16(s);
        }
        end();
    }

    void write_vocabulary() {
        if (image_.vocabulary.empty()) return;
        begin(SECTION_VOC);
        for (const GameWord& v : image_.vocabulary) {
            out_.u16(checked_u16(v.word1.size(), "word"));
            out_.u16(checked_u16(v.word2.size(), "word"));
            out_.u16(v.part);
            out_.u16(v.object);
            out_.u16(v.flags);
            // The two word lengths are written plain, and the texts of both words are joined and
            // scrambled as one block per entry; read_vocabulary splits them again at the first
            // length.
            std::vector<std::uint8_t> text(v.word1.begin(), v.word1.end());
            text.insert(text.end(), v.word2.begin(), v.word2.end());
            scrambled(std::move(text));
        }
        end();
    }

    // A table section: u16 length L, then the L bytes scrambled as one block.
    void write_table(const char* name, const ByteWriter& table) {
        begin(name);
        // This length counts only the table bytes and not itself, unlike the strings inside the
        // table; the reader's table() requires it to reach exactly to the next section.
        out_.u16(checked_u16(table.size(), std::string(name) + " table"));
        scrambled(table.bytes);
        end();
    }

    static void length_prefixed(ByteWriter& w, const std::string& text, const std::string& what) {
        // The prefix counts itself: "abc" is written as a prefix of 5 followed by the three bytes.
        w.u16(checked_u16(text.size() + LENGTH_PREFIX_SIZE, what));
        w.raw(text);
    }

    void write_small_tables() {
        // Each of these sections is written only when its value is set in the image. REQ is a run
        // of plain u16 slots, and the reader requires an even size within fixed bounds.
        if (image_.required) {
            begin(SECTION_REQ);
            for (std::uint16_t n : *image_.required) out_.u16(n);
            end();
        }
        if (image_.format_strings) {
            ByteWriter t;
            for (const GameFormatString& f : *image_.format_strings) {
                t.u16(f.property);
                length_prefixed(t, f.name, "format string name");
            }
            write_table(SECTION_FMTSTR, t);
        }
        if (image_.compound_words) {
            ByteWriter t;
            for (const GameCompoundWord& c : *image_.compound_words) {
                length_prefixed(t, c.first, "compound word");
                length_prefixed(t, c.second, "compound word");
                length_prefixed(t, c.replacement, "compound word");
            }
            write_table(SECTION_CMPD, t);
        }
        if (image_.special_words) {
            ByteWriter t;
            for (const GameSpecialWord& s : *image_.special_words) {
                // Only 20 characters of a long word are put into the message. The code is stored
                // as a single byte.
                if (s.text.size() > 255) fail("special word \"" + s.text.substr(0, 20) + "...\" exceeds 255 bytes");
                t.u8(static_cast<std::uint8_t>(s.code));
                t.u8(static_cast<std::uint8_t>(s.text.size()));
                t.raw(s.text);
            }
            write_table(SECTION_SPECWORD, t);
        }
        if (image_.preinit) {
            begin(SECTION_PREINIT);
            out_.u16(*image_.preinit);
            end();
        }
        if (image_.property_count) {
            begin(SECTION_PRPCNT);
            out_.u16(*image_.property_count);
            end();
        }
        if (image_.charset) {
            const GameCharset& c = *image_.charset;
            // The identifier must be exactly CHRSET_ID_SIZE bytes and the name at most
            // CHRSET_NAME_MAX bytes; the reader applies the same name limit.
            if (c.id.size() != CHRSET_ID_SIZE) fail("character-set identifier \"" + c.id + "\" is not 4 bytes");
            if (c.name.size() > CHRSET_NAME_MAX) fail("character-set name exceeds 40 bytes");
            begin(SECTION_CHRSET);
            out_.raw(c.id);
            out_.u16(static_cast<std::uint16_t>(c.name.size()));
            out_.raw(c.name);
            end();
        }
        if (image_.error_messages) {
            begin(SECTION_ERRMSG);
            out_.raw(*image_.error_messages);
            end();
        }
    }

    // Both are references, so the image and the options must outlive the writer; write_game_image
    // keeps it within a single expression.
    const GameImage& image_;
    const GameWriteOptions& options_;
    ByteWriter out_;
    std::size_t next_field_ = 0;
    std::vector<std::uint32_t> record_offsets_;
};

}  // namespace

// Builds the whole file in memory and throws GameFileError on any value the format cannot hold,
// before anything is written to disk.
std::vector<std::uint8_t> write_game_image(const GameImage& image, const GameWriteOptions& options) {
    return GameWriter(image, options).write();
}

// Writes to path + ".tmp" and then renames it onto path, so a failure while writing does not touch
// a file already at path; on any failure the temporary is removed and GameFileError is thrown.
void write_game_file(const GameImage& image, const std::string& path, const GameWriteOptions& options) {
    std::vector<std::uint8_t> bytes = write_game_image(image, options);
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) fail("cannot create " + temporary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // close() flushes the stream, so a failed write shows up in the check after it. The
        // removal's error code is ignored because the write failure is the one reported.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            fail("cannot write " + temporary);
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        fail("cannot rename " + temporary + " to " + path + ": " + ec.message());
    }
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

namespace {

// Reads the header, then follows the section chain to $EOF, then compares the fast-load table with
// the records. A strict reader throws at the first fault. A lenient reader collects faults in
// layout.problems and goes on, except for faults in the header or the chain itself, which always
// throw through fail().
class GameReader {
public:
    GameReader(const std::uint8_t* data, std::size_t size, GameFileLayout& layout, bool lenient)
        : data_(data), size_(size), layout_(layout), lenient_(lenient) {}

    GameImage read() {
        // Resets the caller's layout, so one layout object can be reused across reads.
        layout_ = GameFileLayout{};
        layout_.file_size = size_;
        read_header();
        read_sections();
        // Runs after all sections because it needs both every record offset and every FST entry.
        if (layout_.fast_load) check_fast_load();
        return std::move(image_);
    }

private:
    // A fault that need not stop a lenient reading.
    void problem(const std::string& message) {
        // In strict mode the message is thrown as the error; in lenient mode it is only listed.
        if (!lenient_) fail(message);
        layout_.problems.push_back(message);
    }

    void read_header() {
        if (size_ < GAME_HEADER_SIZE)
            fail("file is " + std::to_string(size_) + " bytes, too short for the 48-byte game file header");
        if (std::memcmp(data_, GAME_SIGNATURE, GAME_SIGNATURE_SIZE) != 0) {
            // A resource file gets its own message, which is more helpful than "not a game file".
            if (std::memcmp(data_, RESOURCE_SIGNATURE, GAME_SIGNATURE_SIZE) == 0)
                fail("this is an external resource file, not a game file");
            fail("not a TADS 2 game file (signature \"TADS2 bin\" missing)");
        }
        const auto* version = reinterpret_cast<const char*>(data_ + GAME_HEADER_VERSION_OFFSET);
        if (std::memcmp(version, GAME_VERSION_CURRENT, GAME_VERSION_SIZE) != 0 &&
            std::memcmp(version, GAME_VERSION_OLD_0, GAME_VERSION_SIZE) != 0 &&
            std::memcmp(version, GAME_VERSION_OLD_1, GAME_VERSION_SIZE) != 0) {
            std::string shown;
            for (std::size_t i = 0; i < GAME_VERSION_SIZE - 1; ++i)
                shown += std::isprint(static_cast<unsigned char>(version[i])) ? version[i] : '?';
            fail("unsupported game file version \"" + shown + "\"");
        }
        image_.version.assign(version, GAME_VERSION_SIZE - 1);
        layout_.header_flags = read_u16le(data_ + GAME_HEADER_FLAGS_OFFSET);
        layout_.scrambled = (layout_.header_flags & HDR_FLAG_SCRAMBLED) != 0;
        layout_.fast_load = (layout_.header_flags & HDR_FLAG_FAST_LOAD) != 0;
        std::memcpy(image_.timestamp.data(), data_ + GAME_HEADER_TIMESTAMP_OFFSET, GAME_TIMESTAMP_SIZE);
    }

    // Each header is a name length byte, the name and a u32 next-section position. Every section,
    // $EOF included, is listed in layout.sections before its data is read. singletons catches a
    // second copy of a modelled section that may appear only once.
    void read_sections() {
        std::size_t pos = GAME_HEADER_SIZE;
        bool seen_body = false;  // an OBJ, FST, INH or VOC section went before
        std::set<std::string> singletons;
        for (;;) {
            ByteReader header(data_, pos, size_, "section header");
            if (header.at_end()) fail("file ends at " + hex(static_cast<std::uint32_t>(pos)) + " without a $EOF section");
            std::uint8_t name_length = header.u8("name length");
            if (name_length == 0) header.error("section name is empty");
            std::string name = header.text(name_length, "section name");
            std::uint32_t next = header.u32("next-section position");
            GameSectionInfo info{name, static_cast<std::uint32_t>(pos),
                                 static_cast<std::uint32_t>(header.pos()), next};
            layout_.sections.push_back(info);
            std::string where = "section " + printable(name);
            // Neither the next field of $EOF nor anything after it is examined.
            if (name == SECTION_EOF) break;
            // Positions only grow, so a damaged file cannot loop the reader.
            if (next < header.pos() || next > size_)
                fail(where + " at " + hex(info.offset) + ": next-section position " + hex(next) +
                     " lies outside " + hex(info.data_offset) + ".." + hex(static_cast<std::uint32_t>(size_)));
            // Limits every read in this section to its data, so a damaged section cannot read into
            // the next one.
            ByteReader r(data_, header.pos(), next, where);

            bool repeatable = name == SECTION_OBJ || name == SECTION_INH || name == SECTION_VOC ||
                              name == SECTION_XSI;
            bool modelled = repeatable || name == SECTION_FST || name == SECTION_REQ ||
                            name == SECTION_FMTSTR || name == SECTION_CMPD ||
                            name == SECTION_SPECWORD || name == SECTION_PREINIT ||
                            name == SECTION_PRPCNT || name == SECTION_CHRSET || name == SECTION_ERRMSG;
            // Unmodelled sections may repeat freely. A repeated singleton is reported and still
            // read, so for sections that assign a single value the later copy replaces the earlier
            // one.
            if (modelled && !repeatable && !singletons.insert(name).second)
                problem(where + " at " + hex(info.offset) + ": a second " + name + " section");
            // In strict mode problem() throws again from the handler, so the fault still ends the
            // read.
            try {
                read_section(name, info, where, r, seen_body);
            } catch (const GameFileError& e) {
                // The section chain is intact, so a lenient reading goes on
                // with the next section.
                problem(e.what());
            }
            // Set after the section is read, so a section's own leading flag depends only on the
            // sections before it.
            if (name == SECTION_OBJ || name == SECTION_FST || name == SECTION_INH || name == SECTION_VOC)
                seen_body = true;
            pos = next;
        }
    }

    void read_section(const std::string& name, const GameSectionInfo& info, const std::string& where,
                      ByteReader& r, bool seen_body) {
        if (name == SECTION_XSI) {
            // Takes effect only for sections read after it, because records, words and tables are
            // unscrambled as they are read.
            layout_.seed = r.u8("seed");
            layout_.increment = r.u8("increment");
            layout_.has_xsi = true;
        } else if (name == SECTION_OBJ) {
            read_objects(r);
        } else if (name == SECTION_FST) {
            read_fast_load(r);
        } else if (name == SECTION_INH) {
            read_inheritance(r);
        } else if (name == SECTION_VOC) {
            read_vocabulary(r);
        } else if (name == SECTION_REQ) {
            read_required(r);
        } else if (name == SECTION_FMTSTR) {
            read_format_strings(table(r));
        } else if (name == SECTION_CMPD) {
            read_compound_words(table(r));
        } else if (name == SECTION_SPECWORD) {
            read_special_words(table(r));
        } else if (name == SECTION_PREINIT) {
            image_.preinit = r.u16("function number");
        } else if (name == SECTION_PRPCNT) {
            image_.property_count = r.u16("property count");
        } else if (name == SECTION_CHRSET) {
            GameCharset c;
            c.id = r.text(CHRSET_ID_SIZE, "identifier");
            std::uint16_t n = r.u16("name length");
            if (n > CHRSET_NAME_MAX) r.error("character-set name of " + std::to_string(n) + " bytes (at most 40)");
            c.name = r.text(n, "name");
            image_.charset = c;
        } else if (name == SECTION_ERRMSG) {
            image_.error_messages = r.bytes(r.left(), "catalogue");
        } else if (name == SECTION_TADSPP) {
            // Kept in extra_sections, so a dump can still show it, and also reported.
            image_.extra_sections.push_back(GameSection{name, r.bytes(r.left(), "data"), !seen_body});
            problem(where + " at " + hex(info.offset) + ": the run-time refuses TADSPP sections");
        } else if (name == SECTION_EXTCNT || name == SECTION_XFCN || name == SECTION_HTMLRES ||
                   name == SECTION_SYMTAB || name == SECTION_SRC || name == SECTION_SRC2) {
            // Sections that are known but not modelled are kept byte for byte, with their position
            // relative to the body recorded in the leading flag.
            image_.extra_sections.push_back(GameSection{name, r.bytes(r.left(), "data"), !seen_body});
        } else {
            image_.extra_sections.push_back(GameSection{name, r.bytes(r.left(), "data"), !seen_body});
            problem(where + " at " + hex(info.offset) + ": unknown section name, which the run-time refuses");
        }

        // These sections are read whole, and the loader expects the next
        // header right after the data of the fixed-size ones.
        if (!r.at_end())
            r.error(std::to_string(r.left()) + " bytes left over before the next section at " + hex(info.next));
    }

    // Keeps printable characters and shows any other byte as \x and two hex digits, so a byte of 1
    // in a name appears as "\x01".
    static std::string printable(const std::string& name) {
        std::string out;
        for (char c : name) {
            if (std::isprint(static_cast<unsigned char>(c))) out += c;
            else {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02X", static_cast<unsigned char>(c));
                out += b;
            }
        }
        return out;
    }

    // Reads records until the section ends. layout.record_offsets and image.records receive their
    // entries in the same order, which check_fast_load relies on to pair an offset with its
    // record.
    void read_objects(ByteReader& r) {
        while (!r.at_end()) {
            auto offset = static_cast<std::uint32_t>(r.pos());
            std::uint8_t type = r.u8("record type");
            GameRecord record;
            record.type = type;
            record.number = r.u16("object number");
            std::string what = "record of object " + std::to_string(record.number);
            switch (type) {
            case OBJREC_FUNCTION:
            case OBJREC_OBJECT: {
                std::uint16_t block = r.u16(what);
                std::uint16_t stored = r.u16(what);
                record.data = r.bytes(stored, what);
                // Unscrambles with the seed and increment in force when this section is read.
                if (layout_.scrambled)
                    scramble_block(record.data.data(), record.data.size(), layout_.seed, layout_.increment);
                if (type == OBJREC_FUNCTION && block != stored)
                    problem(r.where() + " at " + hex(offset) + ": function " + std::to_string(record.number) +
                         " has block size " + std::to_string(block) + " but " + std::to_string(stored) +
                         " stored bytes; the loader reads a function with the block size");
                if (block < stored)
                    problem(r.where() + " at " + hex(offset) + ": object " + std::to_string(record.number) +
                         " has " + std::to_string(stored) + " stored bytes in a block of " + std::to_string(block));
                // A block size is kept only when it differs from the stored length, which is the
                // case the writer writes back from block_size.
                if (block != stored) record.block_size = block;
                if (type == OBJREC_OBJECT) {
                    try {
                        // Decoded only to report faults: the record keeps its raw bytes, so a
                        // damaged object stays in the image and can still be dumped.
                        decode_object(record.data.data(), record.data.size());
                    } catch (const GameFileError& e) {
                        problem(r.where() + " at " + hex(offset) + ": object " + std::to_string(record.number) + ": " + e.what());
                    }
                }
                break;
            }
            case OBJREC_IMMEDIATE_7:
            case OBJREC_IMMEDIATE_8: {
                std::uint16_t n = r.u16(what);
                record.data = r.bytes(n, what);
                break;
            }
            case OBJREC_EXTERNAL_NAME: {
                std::uint8_t n = r.u8(what);
                record.data = r.bytes(n, what);
                break;
            }
            default:
                // The length of an unknown record cannot be known, so the rest of the section is
                // lost; in lenient mode the records read before it are kept.
                fail(r.where() + " at " + hex(offset) + ": record of unknown type " + std::to_string(type));
            }
            // Pushed only after the switch, so a record that fails partway is in neither list.
            layout_.record_offsets.push_back(offset);
            image_.records.push_back(std::move(record));
        }
    }

    // at is the entry's own file offset, used in messages, and position is the file offset of the
    // record the entry points to.
    struct FastLoadEntry {
        std::uint32_t at;
        std::uint8_t type;
        std::uint16_t number;
        std::uint16_t block;
        std::uint32_t position;
    };

    void read_fast_load(ByteReader& r) {
        if (!layout_.fast_load) {  // the loader passes it over
            r.bytes(r.left(), "data");
            return;
        }
        while (!r.at_end()) {
            FastLoadEntry e{};
            e.at = static_cast<std::uint32_t>(r.pos());
            e.type = r.u8("record type");
            e.number = r.u16("object number");
            if (e.type == OBJREC_FUNCTION || e.type == OBJREC_OBJECT) {
                e.block = r.u16("block size");
                // The field the writer fills with the stored length; it is skipped unread.
                r.u16("unused field");
                e.position = r.u32("record position");
                fast_load_.push_back(e);
            } else if (e.type == OBJREC_EXTERNAL_NAME) {
                std::uint8_t n = r.u8("name length");
                // External names are skipped over and are not compared with the records.
                r.bytes(n, "name");
            } else {
                fail(r.where() + " at " + hex(e.at) + ": fast-load record of unknown type " + std::to_string(e.type));
            }
        }
        // Set only when the whole section parsed; after a fault partway, check_fast_load also
        // reports a missing FST section.
        has_fast_load_section_ = true;
    }

    // Each entry must point at the start of a record whose type, number and block size match it,
    // and every function and object record must be listed. Example: a record with no block_size
    // and 12 stored bytes must have an entry whose block is 12.
    void check_fast_load() {
        if (!has_fast_load_section_) {
            problem("the header announces a fast-load table but the file has no FST section");
            return;
        }
        std::map<std::uint32_t, std::size_t> by_offset;
        for (std::size_t i = 0; i < layout_.record_offsets.size(); ++i) by_offset[layout_.record_offsets[i]] = i;
        std::set<std::size_t> listed;
        for (const FastLoadEntry& e : fast_load_) {
            auto it = by_offset.find(e.position);
            std::string what = "section FST at " + hex(e.at) + ": entry for object " + std::to_string(e.number);
            if (it == by_offset.end()) {
                problem(what + " points at " + hex(e.position) + ", where no object record starts");
                continue;
            }
            const GameRecord& r = image_.records[it->second];
            // The same block-size rule the writer uses when it writes the entry.
            std::uint16_t block = r.block_size ? r.block_size : static_cast<std::uint16_t>(r.data.size());
            if (r.type != e.type || r.number != e.number || block != e.block)
                problem(what + " does not match the record at " + hex(e.position) + " (object " +
                     std::to_string(r.number) + ", type " + std::to_string(r.type) + ")");
            listed.insert(it->second);
        }
        for (std::size_t i = 0; i < image_.records.size(); ++i) {
            const GameRecord& r = image_.records[i];
            // Immediate records and external names are not required to be in the table.
            if ((r.type == OBJREC_FUNCTION || r.type == OBJREC_OBJECT) && !listed.count(i))
                problem("object " + std::to_string(r.number) +
                     " is missing from the fast-load table, so the run-time would never load it");
        }
    }

    // No check beyond the section's bounds: object and superclass numbers are taken as they stand.
    void read_inheritance(ByteReader& r) {
        while (!r.at_end()) {
            GameInheritance h;
            h.flags = r.u8("inheritance record");
            h.object = r.u16("inheritance record");
            h.location = r.u16("inheritance record");
            h.inherited_location = r.u16("inheritance record");
            std::uint16_t count = r.u16("inheritance record");
            for (unsigned i = 0; i < count; ++i)
                h.superclasses.push_back(r.u16("superclass list of object " + std::to_string(h.object)));
            image_.inheritance.push_back(std::move(h));
        }
    }

    // The two lengths and the three u16 fields are read plain; the two word texts are unscrambled
    // as one block and split at l1. Example: l1 = 3 and l2 = 0 give a 3-byte word1 and an empty
    // word2.
    void read_vocabulary(ByteReader& r) {
        while (!r.at_end()) {
            GameWord v;
            std::uint16_t l1 = r.u16("vocabulary record");
            std::uint16_t l2 = r.u16("vocabulary record");
            v.part = r.u16("vocabulary record");
            v.object = r.u16("vocabulary record");
            v.flags = r.u16("vocabulary record");
            std::string text = unscrambled_text(r.bytes(std::size_t(l1) + l2, "word text of object " + std::to_string(v.object)),
                                                layout_.scrambled, layout_.seed, layout_.increment);
            // Reported as a problem only; the word is still kept.
            if (v.part < PROP_FIRST_PART_OF_SPEECH || v.part > PROP_LAST_PART_OF_SPEECH)
                problem(r.where() + " at " + hex(static_cast<std::uint32_t>(r.pos())) + ": word \"" + text +
                        "\" of object " + std::to_string(v.object) + " has part of speech " +
                        std::to_string(v.part) + " (2 to 7 expected)");
            v.word1 = text.substr(0, l1);
            v.word2 = text.substr(l1);
            image_.vocabulary.push_back(std::move(v));
        }
    }

    // The size must be even and within REQ_MIN_SECTION_SIZE and REQ_MAX_SECTION_SIZE; every u16 in
    // it is kept as one slot.
    void read_required(ByteReader& r) {
        std::size_t n = r.left();
        if (n < REQ_MIN_SECTION_SIZE || n > REQ_MAX_SECTION_SIZE || n % 2 != 0)
            r.error("section of " + std::to_string(n) + " bytes; an even size from 18 to 54 expected");
        std::vector<std::uint16_t> slots;
        while (!r.at_end()) slots.push_back(r.u16("slot"));
        image_.required = std::move(slots);
    }

    // A table section: u16 length that must reach exactly to the next
    // section, then the bytes, unscrambled.
    std::vector<std::uint8_t> table(ByteReader& r) {
        // The length counts only the data after it: 10 data bytes need a length of 10.
        std::uint16_t length = r.u16("table length");
        if (length != r.left())
            r.error("table length " + std::to_string(length) + " but " + std::to_string(r.left()) +
                    " bytes before the next section");
        std::vector<std::uint8_t> bytes = r.bytes(length, "table");
        if (layout_.scrambled) scramble_block(bytes.data(), bytes.size(), layout_.seed, layout_.increment);
        // Saved for table_reader, which the read_* functions call right after table() returns.
        table_where_ = r.where();
        return bytes;
    }

    std::string length_prefixed(ByteReader& t, const std::string& what) {
        std::uint16_t n = t.u16(what);
        // n includes the prefix itself, so 2 gives an empty string and anything below 2 is an
        // error.
        if (n < LENGTH_PREFIX_SIZE) t.error(what + " has length " + std::to_string(n) + ", below 2");
        return t.text(n - LENGTH_PREFIX_SIZE, what);
    }

    // Offsets in table errors count from the start of the table's data.
    ByteReader table_reader(const std::vector<std::uint8_t>& bytes) {
        // Reads from the unscrambled copy; the vector must outlive the reader, and the temporary
        // returned by table() lives until the read_* call it was passed to returns.
        return ByteReader(bytes.data(), 0, bytes.size(), table_where_ + " (table offset)");
    }

    void read_format_strings(const std::vector<std::uint8_t>& bytes) {
        ByteReader t = table_reader(bytes);
        std::vector<GameFormatString> list;
        while (!t.at_end()) {
            GameFormatString f;
            f.property = t.u16("format string property");
            f.name = length_prefixed(t, "format string name");
            list.push_back(std::move(f));
        }
        // The whole list replaces any earlier value, so a repeated table keeps only its last copy.
        image_.format_strings = std::move(list);
    }

    void read_compound_words(const std::vector<std::uint8_t>& bytes) {
        ByteReader t = table_reader(bytes);
        std::vector<GameCompoundWord> list;
        while (!t.at_end()) {
            GameCompoundWord c;
            c.first = length_prefixed(t, "compound word");
            c.second = length_prefixed(t, "compound word");
            c.replacement = length_prefixed(t, "compound word");
            list.push_back(std::move(c));
        }
        image_.compound_words = std::move(list);
    }

    void read_special_words(const std::vector<std::uint8_t>& bytes) {
        ByteReader t = table_reader(bytes);
        std::vector<GameSpecialWord> list;
        while (!t.at_end()) {
            GameSpecialWord s;
            // The code is checked after the text is read so the message can name the word; one
            // unknown code fails the whole table, and none of it is kept.
            s.code = static_cast<char>(t.u8("special word code"));
            std::uint8_t n = t.u8("special word length");
            s.text = t.text(n, "special word");
            if (std::find(std::begin(SPECWORD_SLOT_CODES), std::end(SPECWORD_SLOT_CODES), s.code) ==
                std::end(SPECWORD_SLOT_CODES))
                t.error("special word \"" + s.text + "\" has unknown code byte " +
                        std::to_string(static_cast<unsigned char>(s.code)));
            list.push_back(std::move(s));
        }
        image_.special_words = std::move(list);
    }

    const std::uint8_t* data_;
    std::size_t size_;
    GameFileLayout& layout_;
    bool lenient_;
    GameImage image_;
    // Collects the entries of every FST section for check_fast_load.
    std::vector<FastLoadEntry> fast_load_;
    bool has_fast_load_section_ = false;
    std::string table_where_;
};

}  // namespace

// When layout is null, a local layout takes the results and is then discarded.
GameImage read_game_image(const std::uint8_t* data, std::size_t size, GameFileLayout* layout,
                          GameReadMode mode) {
    GameFileLayout local;
    return GameReader(data, size, layout ? *layout : local, mode == GameReadMode::lenient).read();
}

GameImage read_game_file(const std::string& path, GameFileLayout* layout, GameReadMode mode) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot open " + path);
    // Reads the whole file into memory; the reader works on pointers into this buffer, which lives
    // until the call returns.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) fail("cannot read " + path);
    return read_game_image(bytes.data(), bytes.size(), layout, mode);
}
