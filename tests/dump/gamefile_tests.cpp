// Game-file writer and checking reader: what is written reads back the same,
// and damaged files are refused with a message that says where.
#include <gtest/gtest.h>

#include "gamefile.h"

namespace {

std::vector<std::uint8_t> code(std::initializer_list<int> bytes) {
    std::vector<std::uint8_t> v;
    for (int b : bytes) v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

std::vector<std::uint8_t> str_value(const std::string& text) {
    std::vector<std::uint8_t> v(2);
    write_u16le(v.data(), static_cast<std::uint16_t>(text.size() + 2));
    v.insert(v.end(), text.begin(), text.end());
    return v;
}

// A small image that uses every part of the model.
GameImage sample_image() {
    GameImage image;
    set_game_timestamp(image, "Tue Dec 15 08:00:00 2026");
    image.records.push_back(make_function_record(1, code({OP_CHECK_ARG_COUNT, 0, OP_ENTER, 0, 0,
                                                          OP_PUSH_NIL, OP_RETURN_VALUE})));
    GameObjectData room;
    room.properties.push_back({PROP_SHORT_DESC, TYPE_PRINT_STRING, PROP_FLAG_INITIAL, str_value("Комната")});
    room.properties.push_back({PROP_CONTENTS, TYPE_DEMAND, PROP_FLAG_INITIAL, {}});
    image.records.push_back(make_object_record(2, room));
    GameObjectData thing_class;
    thing_class.flags = OBJ_FLAG_CLASS | OBJ_FLAG_INDEXED;
    thing_class.properties.push_back({300, TYPE_NUMBER, PROP_FLAG_INITIAL, code({5, 0, 0, 0})});
    thing_class.properties.push_back({59, TYPE_TRUE, PROP_FLAG_INITIAL, {}});
    image.records.push_back(make_object_record(3, thing_class));
    GameObjectData lamp;
    lamp.superclasses = {3};
    lamp.properties.push_back({PROP_LOCATION, TYPE_OBJECT, PROP_FLAG_INITIAL, code({2, 0})});
    lamp.properties.push_back({60, TYPE_LIST, PROP_FLAG_INITIAL,
                               code({9, 0, TYPE_NUMBER, 1, 0, 0, 0, TYPE_NIL, TYPE_TRUE})});
    image.records.push_back(make_object_record(4, lamp));

    image.inheritance.push_back({0, 2, OBJ_NONE, OBJ_NONE, {}});
    image.inheritance.push_back({INHFLAG_CLASS | INHFLAG_HAS_VOCABULARY, 3, OBJ_NONE, OBJ_NONE, {}});
    image.inheritance.push_back({INHFLAG_HAS_VOCABULARY, 4, 2, OBJ_NONE, {3}});
    image.vocabulary.push_back({PROP_NOUN, 3, VOCFLAG_CLASS, "thing", ""});
    image.vocabulary.push_back({PROP_NOUN, 4, 0, "лампа", ""});
    image.vocabulary.push_back({PROP_NOUN, 4, VOCFLAG_INHERITED, "thing", ""});
    image.vocabulary.push_back({PROP_VERB, 4, 0, "pick", "up"});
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

struct WriteCase {
    const char* name;
    GameWriteOptions options;
};

class RoundTrip : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RoundTrip, reads_back_the_image_it_wrote) {
    GameImage image = sample_image();
    image.charset = GameCharset{"1251", "Cyrillic"};
    image.error_messages = code({1, 2, 3});
    image.extra_sections.push_back({SECTION_SYMTAB, code({0}), false});
    std::vector<std::uint8_t> bytes = write_game_image(image, GetParam().options);
    GameFileLayout layout;
    GameImage back = read_game_image(bytes.data(), bytes.size(), &layout);
    EXPECT_EQ(back, image);
    EXPECT_EQ(layout.scrambled, GetParam().options.scramble);
    EXPECT_EQ(layout.fast_load, GetParam().options.fast_load);
    EXPECT_EQ(layout.sections.back().name, SECTION_EOF);
    EXPECT_EQ(layout.sections.back().next, bytes.size());
}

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

}  // namespace
