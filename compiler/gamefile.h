// GameImage: a complete game file held in memory, the writer that turns it
// into bytes, and a checking reader that turns bytes back into it.
//
// The compiler fills a GameImage and calls the writer; the dumper and the tests
// call the reader. The reader treats its input as untrusted: every length and
// position is checked, and anything wrong ends in a GameFileError whose message
// names the section, the offset and what was wrong. It never reads past the
// buffer it was given.
//
// Layouts and numbers come from tads_encodings.h; this file only arranges them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tads_encodings.h"

struct GameFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Objects and functions
// ---------------------------------------------------------------------------

// One property record of an object. `value` is the payload in its stored
// encoding (for TYPE_CODE the bytecode, for strings and lists the whole value
// with its length prefix, for TYPE_NIL/TYPE_TRUE/TYPE_DEMAND nothing).
struct GameProperty {
    std::uint16_t number = 0;
    std::uint8_t type = TYPE_NIL;
    std::uint8_t flags = PROP_FLAG_INITIAL;
    std::vector<std::uint8_t> value;

    bool operator==(const GameProperty&) const = default;
};

// A decoded object record (the data of an OBJREC_OBJECT record).
struct GameObjectData {
    std::uint16_t work = 0;
    // OBJ_FLAG_CLASS; OBJ_FLAG_INDEXED makes encode_object append the index.
    std::uint16_t flags = 0;
    std::vector<std::uint16_t> superclasses;
    std::vector<GameProperty> properties;

    bool is_class() const { return (flags & OBJ_FLAG_CLASS) != 0; }
    bool operator==(const GameObjectData&) const = default;
};

// One record of an "OBJ" section, kept as bytes so that a file read back is
// exactly what was written.
struct GameRecord {
    // OBJREC_FUNCTION, OBJREC_OBJECT; OBJREC_IMMEDIATE_7/8 and
    // OBJREC_EXTERNAL_NAME are read and written too, for loader tests.
    std::uint8_t type = OBJREC_OBJECT;
    std::uint16_t number = 0;
    // Memory block size S of types 1 and 2; 0 means "the data size".
    std::uint16_t block_size = 0;
    // Function: the bytecode. Object: the encoded object record. Types 7/8:
    // the object data. Type 10: the external function's name.
    std::vector<std::uint8_t> data;

    bool operator==(const GameRecord&) const = default;
};

// Encodes an object record: header, superclasses, property records, and the
// property index when OBJ_FLAG_INDEXED is set. Free offset and static count
// are computed. Throws GameFileError when the record would exceed 65535 bytes.
std::vector<std::uint8_t> encode_object(const GameObjectData& object);

// Decodes and checks an object record: header counts, free offsets, every
// property record inside the free offset, the index when flagged. Throws
// GameFileError naming what is wrong.
GameObjectData decode_object(const std::uint8_t* data, std::size_t size);

GameRecord make_function_record(std::uint16_t number, std::vector<std::uint8_t> code);
GameRecord make_object_record(std::uint16_t number, const GameObjectData& object);

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------

struct GameInheritance {
    std::uint8_t flags = 0;  // INHFLAG_CLASS, INHFLAG_HAS_VOCABULARY, INHFLAG_LOCATION_NIL
    std::uint16_t object = 0;
    std::uint16_t location = OBJ_NONE;
    std::uint16_t inherited_location = OBJ_NONE;
    std::vector<std::uint16_t> superclasses;

    bool operator==(const GameInheritance&) const = default;
};

struct GameWord {
    std::uint16_t part = PROP_NOUN;  // PROP_VERB .. PROP_PLURAL
    std::uint16_t object = 0;
    std::uint16_t flags = 0;         // VOCFLAG_CLASS, VOCFLAG_INHERITED
    std::string word1;               // bytes as stored (cp1251)
    std::string word2;               // empty for a single word

    bool operator==(const GameWord&) const = default;
};

// "%name%" in printed text evaluates `property` on the format object.
struct GameFormatString {
    std::uint16_t property = 0;
    std::string name;  // lower case

    bool operator==(const GameFormatString&) const = default;
};

struct GameCompoundWord {
    std::string first;
    std::string second;
    std::string replacement;

    bool operator==(const GameCompoundWord&) const = default;
};

struct GameSpecialWord {
    char code = SPECWORD_OF;  // SPECWORD_*
    std::string text;         // at most 255 bytes

    bool operator==(const GameSpecialWord&) const = default;
};

struct GameCharset {
    std::string id;    // exactly CHRSET_ID_SIZE bytes
    std::string name;  // at most CHRSET_NAME_MAX bytes

    bool operator==(const GameCharset&) const = default;
};

// A section written as given: for sections this model does not otherwise
// describe, and for loader tests that need odd or misplaced sections.
struct GameSection {
    std::string name;
    std::vector<std::uint8_t> data;
    // Written right after the header (and "XSI") instead of just before "$EOF".
    bool leading = false;

    bool operator==(const GameSection&) const = default;
};

// ---------------------------------------------------------------------------
// The image
// ---------------------------------------------------------------------------

struct GameImage {
    std::string version = GAME_VERSION_CURRENT;  // 6 characters
    std::array<std::uint8_t, GAME_TIMESTAMP_SIZE> timestamp{};

    std::vector<GameRecord> records;             // "OBJ", in this order
    std::vector<GameInheritance> inheritance;    // "INH", omitted when empty
    std::vector<GameWord> vocabulary;            // "VOC", omitted when empty

    // "REQ": normally REQ_SLOT_COUNT values, 0xFFFF for an undefined slot.
    // Shorter lists are written as they are (older files had fewer slots).
    std::optional<std::vector<std::uint16_t>> required;
    std::optional<std::vector<GameFormatString>> format_strings;   // "FMTSTR"
    std::optional<std::vector<GameCompoundWord>> compound_words;   // "CMPD"
    std::optional<std::vector<GameSpecialWord>> special_words;     // "SPECWORD"
    std::optional<std::uint16_t> preinit;                          // "PREINIT"
    std::optional<std::uint16_t> property_count;                   // "PRPCNT"
    std::optional<GameCharset> charset;                            // "CHRSET"
    std::optional<std::vector<std::uint8_t>> error_messages;       // "ERRMSG", a catalogue

    std::vector<GameSection> extra_sections;

    bool operator==(const GameImage&) const = default;
};

// Sets the timestamp to `text` (24 characters of date and time are usual),
// padded with a line feed and zeros to 26 bytes as traditional files have it.
void set_game_timestamp(GameImage& image, const std::string& text);

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

struct GameWriteOptions {
    bool scramble = false;
    std::uint8_t seed = SCRAMBLE_DEFAULT_SEED;
    std::uint8_t increment = SCRAMBLE_DEFAULT_INCREMENT;
    // Write an "XSI" section even with the default key. A scrambled image
    // with another key always gets one.
    bool always_write_xsi = false;
    // Add an "FST" table and set the header flag, so the loader registers the
    // objects from it and passes over the "OBJ" sections.
    bool fast_load = false;
    // Split the records into several "OBJ" sections of at most this many
    // records; 0 means one section.
    std::size_t records_per_section = 0;
};

// Sections in this order: XSI, leading extra sections, OBJ, FST, INH, VOC,
// REQ, FMTSTR, CMPD, SPECWORD, PREINIT, PRPCNT, CHRSET, ERRMSG, other extra
// sections, $EOF. Throws GameFileError for values that do not fit their fields.
std::vector<std::uint8_t> write_game_image(const GameImage& image, const GameWriteOptions& options = {});
// Writes to a file through a temporary name and renames, so a failed write
// never leaves half a game behind.
void write_game_file(const GameImage& image, const std::string& path,
                     const GameWriteOptions& options = {});

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

struct GameSectionInfo {
    std::string name;
    std::uint32_t offset = 0;       // of the section header
    std::uint32_t data_offset = 0;  // first byte after the header
    std::uint32_t next = 0;         // the header's next-section position
};

// What the reader saw besides the image: for the dumper.
struct GameFileLayout {
    std::uint16_t header_flags = 0;
    bool scrambled = false;
    bool fast_load = false;
    std::uint8_t seed = SCRAMBLE_DEFAULT_SEED;
    std::uint8_t increment = SCRAMBLE_DEFAULT_INCREMENT;
    bool has_xsi = false;
    std::size_t file_size = 0;
    std::vector<GameSectionInfo> sections;
    // Position of each record's header, parallel to GameImage::records.
    std::vector<std::uint32_t> record_offsets;
    // In lenient mode: what was wrong, one message each.
    std::vector<std::string> problems;
};

// Strict reading refuses the first fault. Lenient reading, for the dumper,
// refuses only a broken section chain; other faults are listed in
// GameFileLayout::problems and the reader goes on with what it can read (a
// damaged object record is kept as bytes, a damaged section is read up to the
// fault).
enum class GameReadMode { strict, lenient };

// Reads and checks a whole game file. Records are unscrambled; object records
// are checked with decode_object; fast-load entries must point at matching
// "OBJ" records. Throws GameFileError with a message such as
// "section VOC at 0x1A2C: record 12 runs past the section end".
GameImage read_game_image(const std::uint8_t* data, std::size_t size,
                          GameFileLayout* layout = nullptr, GameReadMode mode = GameReadMode::strict);
GameImage read_game_file(const std::string& path, GameFileLayout* layout = nullptr,
                         GameReadMode mode = GameReadMode::strict);

// ---------------------------------------------------------------------------
// Stored values
// ---------------------------------------------------------------------------

// Size of a stored payload of `type` at `data`, checked against `available`
// bytes: std::nullopt when it does not fit or is malformed (a length prefix
// below 2, a template count running past the end). TYPE_CODE has no size rule
// of its own and answers `available`.
std::optional<std::size_t> stored_value_size(std::uint8_t type, const std::uint8_t* data,
                                             std::size_t available);

// Checks that a list payload (with its length prefix) holds only well-formed
// elements of the types a list may hold.
bool list_is_well_formed(const std::uint8_t* data, std::size_t size);
