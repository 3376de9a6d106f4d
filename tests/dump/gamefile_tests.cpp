// Game-file writer and checking reader: what is written reads back the same,
// and damaged files are refused with a message that says where.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>

#include "dump.h"
#include "gamefile.h"
#include "test_game.h"

namespace {

// Turns each int into one byte by keeping only its low eight bits. For example, code({5, 0, 0, 0})
// gives four bytes. The helpers below use it both for bytecode and for little-endian field values.
std::vector<std::uint8_t> code(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

// Builds a string value: a two-byte little-endian length that counts its own two bytes, then the
// text's raw bytes. For example, "abc" gives a prefix of 5 followed by 'a', 'b', 'c'. A text
// longer than 65533 bytes makes the length wrap through the uint16_t cast.
std::vector<std::uint8_t> str_value(const std::string& text) {
    // Starts with two zero bytes so the length prefix can be written in place before the text is
    // appended.
    std::vector<std::uint8_t> v(2);
    write_u16le(v.data(), static_cast<std::uint16_t>(text.size() + 2));
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// A small image that uses every part of the model.
GameImage sample_image() {
    GameImage image;
    set_game_timestamp(image, "Tue Dec 15 08:00:00 2026");
    // Function 1 is the start function named in the required slots below, so its record must
    // exist.
    image.records.push_back(make_function_record(1, code({OP_CHECK_ARG_COUNT, 0, OP_ENTER, 0, 0,
                                                          OP_PUSH_NIL, OP_RETURN_VALUE})));
    // Object 2 is the room. Its contents property has type demand and carries no value bytes at
    // all.
    GameObjectData room;
    room.properties.push_back({PROP_SHORT_DESC, TYPE_PRINT_STRING, PROP_FLAG_INITIAL, str_value("Комната")});
    room.properties.push_back({PROP_CONTENTS, TYPE_DEMAND, PROP_FLAG_INITIAL, {}});
    image.records.push_back(make_object_record(2, room));
    // Object 3 is the class that the lamp inherits from. Property 300 holds the number 5 as four
    // little-endian bytes.
    GameObjectData thing_class;
    thing_class.flags = OBJ_FLAG_CLASS | OBJ_FLAG_INDEXED;
    thing_class.properties.push_back({300, TYPE_NUMBER, PROP_FLAG_INITIAL, code({5, 0, 0, 0})});
    thing_class.properties.push_back({59, TYPE_TRUE, PROP_FLAG_INITIAL, {}});
    image.records.push_back(make_object_record(3, thing_class));
    // Object 4 is the lamp. Its location value {2, 0} is object 2 as a two-byte little-endian
    // number, and it must agree with the inheritance record below.
    GameObjectData lamp;
    lamp.superclasses = {3};
    lamp.properties.push_back({PROP_LOCATION, TYPE_OBJECT, PROP_FLAG_INITIAL, code({2, 0})});
    // A list value starts with its total length, counting those two bytes: 2, plus 5 for the
    // tagged number (type byte and four data bytes), plus 1 for nil, plus 1 for true, gives 9.
    lamp.properties.push_back({60, TYPE_LIST, PROP_FLAG_INITIAL,
                               code({9, 0, TYPE_NUMBER, 1, 0, 0, 0, TYPE_NIL, TYPE_TRUE})});
    image.records.push_back(make_object_record(4, lamp));

    // There is one inheritance record per object record. The lamp's third field repeats its
    // location 2, and its list {3} repeats its superclasses. The class flag and vocabulary flag
    // match the object flags and words given here.
    image.inheritance.push_back({0, 2, OBJ_NONE, OBJ_NONE, {}});
    image.inheritance.push_back({INHFLAG_CLASS | INHFLAG_HAS_VOCABULARY, 3, OBJ_NONE, OBJ_NONE, {}});
    image.inheritance.push_back({INHFLAG_HAS_VOCABULARY, 4, 2, OBJ_NONE, {3}});
    image.vocabulary.push_back({PROP_NOUN, 3, VOCFLAG_CLASS, "thing", ""});
    image.vocabulary.push_back({PROP_NOUN, 4, 0, "лампа", ""});
    // The lamp's inherited "thing" repeats class 3's noun, marked with VOCFLAG_INHERITED.
    image.vocabulary.push_back({PROP_NOUN, 4, VOCFLAG_INHERITED, "thing", ""});
    // A verb stored as two words, "pick" and "up".
    image.vocabulary.push_back({PROP_VERB, 4, 0, "pick", "up"});
    // Every required slot starts as OBJ_NONE. Only the player actor and the start function point
    // at real records.
    std::vector<std::uint16_t> required(REQ_SLOT_COUNT, OBJ_NONE);
    required[REQ_PLAYER_ACTOR] = 4;
    required[REQ_START_FUNCTION] = 1;
    image.required = required;
    image.format_strings = std::vector<GameFormatString>{{61, "you"}, {62, "are"}};
    image.compound_words = std::vector<GameCompoundWord>{{"on", "to", "onto"}};
    image.special_words = std::vector<GameSpecialWord>{{SPECWORD_OF, "of"}, {SPECWORD_ALL, "all"},
                                                       {SPECWORD_ALL, "всё"}};
    image.preinit = 1;
    image.property_count = 62;
    return image;
}

// One writer configuration for the round-trip test. The name becomes the test's suffix through the
// lambda passed to INSTANTIATE_TEST_SUITE_P.
struct WriteCase {
    const char* name;
    GameWriteOptions options;
};

class RoundTrip : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RoundTrip, reads_back_the_image_it_wrote) {
    GameImage image = sample_image();
    // Charset, error messages and an extra symbol-table section are added only here, so the
    // optional parts are written and read back too.
    image.charset = GameCharset{"1251", "Cyrillic"};
    image.error_messages = code({1, 2, 3});
    image.extra_sections.push_back({SECTION_SYMTAB, code({0}), false});
    std::vector<std::uint8_t> bytes = write_game_image(image, GetParam().options);
    GameFileLayout layout;
    GameImage back = read_game_image(bytes.data(), bytes.size(), &layout);
    // Whatever the options, the image read back must equal the one written. The layout must report
    // the same scrambling and fast-load choices.
    EXPECT_EQ(back, image);
    EXPECT_EQ(layout.scrambled, GetParam().options.scramble);
    EXPECT_EQ(layout.fast_load, GetParam().options.fast_load);
    // The last section is always $EOF, and its next-section position is the file size.
    EXPECT_EQ(layout.sections.back().name, SECTION_EOF);
    EXPECT_EQ(layout.sections.back().next, bytes.size());
}

// The defaults give the writer's standard scramble key. Only the "split" case passes
// records_per_section = 1.
GameWriteOptions options(bool scramble, bool fast, std::uint8_t seed = SCRAMBLE_DEFAULT_SEED,
                         std::uint8_t increment = SCRAMBLE_DEFAULT_INCREMENT, std::size_t per_section = 0) {
    GameWriteOptions o;
    o.scramble = scramble;
    o.fast_load = fast;
    o.seed = seed;
    o.increment = increment;
    o.records_per_section = per_section;
    return o;
}

INSTANTIATE_TEST_SUITE_P(
    WriterOptions, RoundTrip,
    ::testing::Values(WriteCase{"plain", options(false, false)},
                      WriteCase{"scrambled", options(true, false)},
                      WriteCase{"scrambled_own_key", options(true, false, 0x5A, 0x03)},
                      WriteCase{"fast_load", options(false, true)},
                      WriteCase{"scrambled_fast_load_split", options(true, true, 0x77, 0xF1, 1)}),
    [](const auto& info) { return std::string(info.param.name); });


// ---------------------------------------------------------------------------
// Damaged files
// ---------------------------------------------------------------------------

std::vector<std::uint8_t> sample_bytes(GameFileLayout* layout = nullptr) {
    // The bytes are written with default options. They are read back only when the caller wants
    // the section and record offsets to aim damage at.
    std::vector<std::uint8_t> bytes = write_game_image(sample_image());
    if (layout) read_game_image(bytes.data(), bytes.size(), layout);
    return bytes;
}

const GameSectionInfo& section(const GameFileLayout& layout, const std::string& name) {
    for (const GameSectionInfo& s : layout.sections)
        if (s.name == name) return s;
    throw std::logic_error("no section " + name);
}

// Returns the reader's message, or the marker "(accepted)" when the bytes read. An exception other
// than GameFileError is not caught and fails the test.
std::string read_error(const std::vector<std::uint8_t>& bytes) {
    try {
        read_game_image(bytes.data(), bytes.size());
    } catch (const GameFileError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(GameReader, refuses_every_truncation_with_an_error) {
    std::vector<std::uint8_t> bytes = sample_bytes();
    // Every proper prefix, from zero bytes up to one byte short, must be refused. The full file is
    // not among them.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        EXPECT_NE(read_error(cut), "(accepted)") << "prefix of " << n << " bytes";
    }
}

TEST(GameReader, names_what_is_wrong_in_a_damaged_file) {
    GameFileLayout layout;
    const std::vector<std::uint8_t> good = sample_bytes(&layout);
    const GameSectionInfo& obj = section(layout, SECTION_OBJ);
    const GameSectionInfo& voc = section(layout, SECTION_VOC);
    const GameSectionInfo& req = section(layout, SECTION_REQ);
    const GameSectionInfo& fmt = section(layout, SECTION_FMTSTR);
    // record_offsets[1] is the second record, object 2. Skipping its record header gives the base
    // that the OBJ_ and PROP_ offsets below are counted from.
    std::uint32_t room = layout.record_offsets[1] + OBJREC_HEADER_SIZE;  // object #2's data

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string message;
    };
    // Each case is matched by substring. The "required size" case has an empty message, which find
    // matches at position 0, so that case only checks that the file is refused. In "next position
    // backwards", the four bytes just before a section's data hold its next-section position, and
    // 10 lies before the section.
    const Case cases[] = {
        {"signature", [](auto& b) { b[0] = 'X'; }, "not a TADS 2 game file"},
        {"resource file", [](auto& b) { std::memcpy(b.data(), RESOURCE_SIGNATURE, GAME_SIGNATURE_SIZE); },
         "external resource file"},
        {"version", [](auto& b) { b[GAME_HEADER_VERSION_OFFSET + 5] = '9'; }, "unsupported game file version \"v2.2.9\""},
        {"next position backwards", [&](auto& b) { write_u32le(&b[obj.data_offset - 4], 10); },
         "section OBJ at 0x30: next-section position 0xA lies outside"},
        {"next position past the end", [&](auto& b) { write_u32le(&b[obj.data_offset - 4], 0xFFFFFF); },
         "lies outside"},
        {"unknown section", [&](auto& b) { b[voc.offset + 1] = 'W'; }, "section WOC at"},
        {"record type", [&](auto& b) { b[layout.record_offsets[0]] = 9; }, "record of unknown type 9"},
        {"record length", [&](auto& b) { write_u16le(&b[layout.record_offsets[0] + 5], 0x7000); },
         "needs 28672 bytes"},
        {"function block size", [&](auto& b) { write_u16le(&b[layout.record_offsets[0] + 3], 9); },
         "function 1 has block size 9 but 7 stored bytes"},
        {"object free offset", [&](auto& b) { write_u16le(&b[room + OBJ_FREE_OFFSET], 200); },
         "object 2: object record: static end"},
        {"property length", [&](auto& b) { write_u16le(&b[room + OBJ_HEADER_SIZE + PROP_SIZE_OFFSET], 90); },
         "property record 1 (property 8) needs 90 bytes"},
        {"property type", [&](auto& b) { b[room + OBJ_HEADER_SIZE + PROP_TYPE_OFFSET] = 12; },
         "property 8 has invalid type 12"},
        {"string length", [&](auto& b) { write_u16le(&b[room + OBJ_HEADER_SIZE + PROP_HEADER_SIZE], 1); },
         "property 8 of type print-string has a malformed"},
        {"part of speech", [&](auto& b) { write_u16le(&b[voc.data_offset + 4], 9); },
         "has part of speech 9 (2 to 7 expected)"},
        {"required size", [&](auto& b) { write_u32le(&b[req.data_offset - 4], req.data_offset + 17); },
         ""},
        {"table length", [&](auto& b) { write_u16le(&b[fmt.data_offset], 3); },
         "table length 3 but"},
        {"missing end", [&](auto& b) { b.resize(layout.sections.back().offset); }, "without a $EOF section"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy of the good bytes, so faults never pile up across cases.
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        std::string error = read_error(bytes);
        EXPECT_NE(error, "(accepted)") << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

TEST(GameReader, lenient_mode_lists_faults_and_reads_on) {
    GameFileLayout layout;
    std::vector<std::uint8_t> bytes = sample_bytes(&layout);
    std::uint32_t room = layout.record_offsets[1] + OBJREC_HEADER_SIZE;
    // Three faults go into three sections: objects, vocabulary and format strings.
    bytes[room + OBJ_HEADER_SIZE + PROP_TYPE_OFFSET] = 12;                  // object #2: bad property type
    write_u16le(&bytes[section(layout, SECTION_VOC).data_offset + 4], 9);    // first word: bad part
    write_u16le(&bytes[section(layout, SECTION_FMTSTR).data_offset], 3);     // table length
    GameFileLayout lenient;
    GameImage image = read_game_image(bytes.data(), bytes.size(), &lenient, GameReadMode::lenient);
    // Lenient reading records the faults in file order as it meets them, instead of stopping at
    // the first one.
    ASSERT_EQ(lenient.problems.size(), 3u);
    EXPECT_NE(lenient.problems[0].find("object 2: object record: property 8 has invalid type 12"), std::string::npos);
    EXPECT_NE(lenient.problems[1].find("has part of speech 9"), std::string::npos);
    EXPECT_NE(lenient.problems[2].find("table length 3"), std::string::npos);
    // All four records and all four words are still returned despite the damage in each.
    EXPECT_EQ(image.records.size(), 4u);
    EXPECT_EQ(image.vocabulary.size(), 4u);
    EXPECT_TRUE(image.compound_words.has_value());  // the sections after the fault still read
    // Strict mode, the default, must refuse the very same bytes.
    EXPECT_THROW(read_game_image(bytes.data(), bytes.size()), GameFileError);
}

TEST(GameReader, checks_the_fast_load_table_against_the_records) {
    GameWriteOptions fast;
    fast.fast_load = true;
    std::vector<std::uint8_t> bytes = write_game_image(sample_image(), fast);
    GameFileLayout layout;
    read_game_image(bytes.data(), bytes.size(), &layout);
    const GameSectionInfo& fst = section(layout, SECTION_FST);
    std::vector<std::uint8_t> moved = bytes;
    // The four bytes seven bytes into the FST data are changed to one past the first record's
    // offset. The reader must notice that the entry no longer lands on object 1's record.
    write_u32le(&moved[fst.data_offset + 7], layout.record_offsets[0] + 1);
    EXPECT_NE(read_error(moved).find("entry for object 1 points at"), std::string::npos) << read_error(moved);
    std::vector<std::uint8_t> flag_only = write_game_image(sample_image());
    // The fast-load flag is set in a file written without an FST section. Setting the flag alone
    // must not be enough.
    write_u16le(&flag_only[GAME_HEADER_FLAGS_OFFSET], HDR_FLAG_FAST_LOAD);
    EXPECT_NE(read_error(flag_only).find("no FST section"), std::string::npos);
}

TEST(GameReader, survives_random_damage) {
    // Damaged files either read or fail with GameFileError; whatever reads can
    // be dumped. Under the sanitizers this also proves no read goes astray.
    GameWriteOptions options;
    options.scramble = true;
    options.fast_load = true;
    const std::vector<std::uint8_t> good = write_game_image(sample_image(), options);
    // A fixed seed makes all 3000 rounds the same on every run, so a failure can be repeated.
    std::mt19937 random(4);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes = good;
        int flips = 1 + static_cast<int>(random() % 4);
        // Each round overwrites one to four randomly chosen bytes with random values. Both read
        // modes are then tried on the result.
        for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
        for (GameReadMode mode : {GameReadMode::strict, GameReadMode::lenient}) {
            try {
                GameFileLayout layout;
                GameImage image = read_game_image(bytes.data(), bytes.size(), &layout, mode);
                std::ostringstream out;
                dump_game(out, image, layout);
            } catch (const GameFileError&) {
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------

TEST(GameWriter, scrambles_each_block_from_the_seed) {
    GameImage image;
    // Three zero bytes, so the stored bytes below depend only on the default seed and increment.
    image.records.push_back(make_function_record(1, code({0, 0, 0})));
    GameWriteOptions options;
    options.scramble = true;
    std::vector<std::uint8_t> bytes = write_game_image(image, options);
    GameFileLayout layout;
    read_game_image(bytes.data(), bytes.size(), &layout);
    const std::uint8_t* data = &bytes[layout.record_offsets[0] + OBJREC_HEADER_SIZE];
    // The three expected bytes go up by 0x1D each.
    EXPECT_EQ(data[0], 0x11);
    EXPECT_EQ(data[1], 0x2E);
    EXPECT_EQ(data[2], 0x4B);
    // The flags word must hold exactly the scrambled flag, with no other bit set.
    EXPECT_EQ(read_u16le(&bytes[GAME_HEADER_FLAGS_OFFSET]), HDR_FLAG_SCRAMBLED);
    EXPECT_FALSE(layout.has_xsi);
}

TEST(GameWriter, refuses_values_that_do_not_fit_their_fields) {
    struct Case {
        const char* name;
        std::function<void(GameImage&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"huge method",
         [](GameImage& i) {
             GameObjectData o;
             // A value of 70000 bytes cannot fit the 16-bit size field, whose limit is 65535.
             o.properties.push_back({60, TYPE_CODE, PROP_FLAG_INITIAL, std::vector<std::uint8_t>(70000)});
             i.records.push_back(make_object_record(5, o));
         },
         "value of property 60 is 70000 bytes, more than 65535"},
        {"version", [](GameImage& i) { i.version = "v2.2"; }, "is not 6 characters long"},
        {"charset name", [](GameImage& i) { i.charset = GameCharset{"1251", std::string(41, 'x')}; },
         "character-set name exceeds 40 bytes"},
        {"special word", [](GameImage& i) { i.special_words = std::vector<GameSpecialWord>{{'O', std::string(256, 'o')}}; },
         "exceeds 255 bytes"},
    };
    // Each change is applied to a fresh sample image. ADD_FAILURE fires if the writer accepts it,
    // and otherwise the message is matched by substring.
    for (const Case& c : cases) {
        GameImage image = sample_image();
        try {
            c.change(image);
            write_game_image(image);
            ADD_FAILURE() << c.name << " accepted";
        } catch (const GameFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(GameWriter, leaves_no_file_behind_when_writing_fails) {
    // A fixed directory under the system temp path, emptied first so leftovers from an earlier run
    // cannot change the count at the end.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "quillon_gamefile_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    GameImage image = sample_image();
    // A good write must read back equal before the failures are tried.
    write_game_file(image, (dir / "game.gam").string());
    EXPECT_EQ(read_game_file((dir / "game.gam").string()), image);
    image.version = "bad";
    // One bad image and one path inside a directory that does not exist must both throw
    // GameFileError.
    EXPECT_THROW(write_game_file(image, (dir / "other.gam").string()), GameFileError);
    EXPECT_THROW(write_game_file(sample_image(), (dir / "missing" / "x.gam").string()), GameFileError);
    // Exactly one entry remains: neither failed write left other.gam or created the missing
    // directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Test game builder
// ---------------------------------------------------------------------------

TEST(GameBuilder, makes_inheritance_and_vocabulary_records_for_its_objects) {
    testgame::GameBuilder game;
    game.class_object(5).noun("thing");
    // location(7) followed by location_nil() must give INHFLAG_LOCATION_NIL and an inheritance
    // location of OBJ_NONE, yet keep PROP_LOCATION as the object's first property. "pick  up",
    // with two spaces, splits into "pick" and "up".
    game.object(6).superclass(5).location(7).noun("Box").word(PROP_VERB, "pick  up").location_nil();
    game.object(7);
    game.function(2, "ENTER 0\nPUSH_NIL\nRETURN_VALUE");
    GameImage image = game.build();
    // The records come out in number order: function 2, then objects 5, 6 and 7. So records[0] is
    // the function even though it was added last, and records[2] is the Box.
    ASSERT_EQ(image.records.size(), 4u);
    EXPECT_EQ(image.records[0].type, OBJREC_FUNCTION);
    EXPECT_EQ(image.inheritance[0], (GameInheritance{INHFLAG_CLASS | INHFLAG_HAS_VOCABULARY, 5, OBJ_NONE, OBJ_NONE, {}}));
    EXPECT_EQ(image.inheritance[1],
              (GameInheritance{INHFLAG_HAS_VOCABULARY | INHFLAG_LOCATION_NIL, 6, OBJ_NONE, OBJ_NONE, {5}}));
    EXPECT_EQ(image.vocabulary[0], (GameWord{PROP_NOUN, 5, VOCFLAG_CLASS, "thing", ""}));
    EXPECT_EQ(image.vocabulary[2], (GameWord{PROP_VERB, 6, 0, "pick", "up"}));
    GameObjectData box = decode_object(image.records[2].data.data(), image.records[2].data.size());
    EXPECT_EQ(box.superclasses, std::vector<std::uint16_t>{5});
    EXPECT_EQ(box.properties[0].number, PROP_LOCATION);
    // bytes() must write the same image that build() returns.
    std::vector<std::uint8_t> bytes = game.bytes();
    EXPECT_EQ(read_game_image(bytes.data(), bytes.size()), image);
}

TEST(GameBuilder, converts_russian_test_text_to_cp1251) {
    // The space and the digit pass through unchanged. Each of the other characters becomes a
    // single byte.
    EXPECT_EQ(testgame::to_cp1251("Ёж ё №1"), "\xA8\xE6 \xB8 \xB9" "1");
}

}  // namespace
