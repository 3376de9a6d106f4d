// The game loader against small games written by the game-file writer and
// then damaged by hand: every loader error, truncation at every section
// boundary, and the sections whose handling a player would notice.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "charmap.h"
#include "loader_fixture.h"
#include "test_game.h"

using testgame::GameBuilder;
using testgame::minimal_game;

namespace {

using Bytes = std::vector<std::uint8_t>;

GameFileLayout layout_of(const Bytes& bytes)
{
    GameFileLayout layout;
    // The layout gives section and record offsets in the written bytes, so damage can be aimed at
    // exact positions.
    read_game_image(bytes.data(), bytes.size(), &layout);
    return layout;
}

const GameSectionInfo& section(const GameFileLayout& layout, const std::string& name)
{
    // Returns the first section with that name and throws when there is none.
    for (const GameSectionInfo& s : layout.sections)
        if (s.name == name)
            return s;
    throw std::runtime_error("no section " + name);
}

// Each load gets its own temporary folder and a fresh Runtime, so no state carries over between
// cases.
int load_bytes(const Bytes& bytes, int loader_flags = 0)
{
    ScratchDir dir;
    write_bytes(dir.file("game.gam"), bytes);
    Runtime rt;
    return rt.load_file(dir.file("game.gam"), loader_flags);
}

// Appends sections beyond those the minimal game writes, which is how names the loader refuses get
// into a file.
Bytes with_sections(std::vector<GameSection> sections)
{
    GameBuilder game = minimal_game();
    for (GameSection& s : sections)
        game.extra().extra_sections.push_back(std::move(s));
    return game.bytes();
}

} // namespace

TEST(Loader, damaged_files_end_in_their_loader_error)
{
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        int error;
        int loader_flags = 0;
    };
    const Bytes good = minimal_game().bytes();
    // Builds a maker that writes the game afresh with the given options and then patches it using
    // that file's own layout, so the offsets match. The patch and options are captured by value
    // because the maker outlives this call.
    auto patched = [&](std::function<void(Bytes&, const GameFileLayout&)> patch, GameWriteOptions options = {}) {
        return [patch, options] {
            Bytes b = minimal_game().bytes(options);
            patch(b, layout_of(b));
            return b;
        };
    };
    GameWriteOptions fast;
    fast.fast_load = true;
    Case cases[] = {
        {"intact", [&] { return good; }, 0},
        {"short header", [&] { return Bytes(good.begin(), good.begin() + 21); }, ERR_GAME_READ},
        {"short timestamp", [&] { return Bytes(good.begin(), good.begin() + 30); }, ERR_GAME_READ},
        {"wrong signature", patched([](Bytes& b, auto&) { b[4] = 'X'; }), ERR_GAME_SIGNATURE},
        {"resource file signature",
         patched([](Bytes& b, auto&) { std::memcpy(b.data(), RESOURCE_SIGNATURE, GAME_SIGNATURE_SIZE); }),
         ERR_GAME_SIGNATURE},
        {"wrong version", patched([](Bytes& b, auto&) { b[GAME_HEADER_VERSION_OFFSET + 3] = '1'; }),
         ERR_GAME_VERSION},
        {"unknown section", [] { return with_sections({{"ZZZ", {1, 2, 3}}}); }, ERR_GAME_SECTION},
        {"preprocessed-header section", [] { return with_sections({{"TADSPP", {}}}); }, ERR_GAME_SECTION},
        {"section name in other case", [] { return with_sections({{"voc", {}}}); }, ERR_GAME_SECTION},
        {"object record of unknown type",
         patched([](Bytes& b, auto& l) { b[section(l, SECTION_OBJ).data_offset] = 3; }), ERR_GAME_RECORD_TYPE},
        {"fast-load record of type 0",
         patched([](Bytes& b, auto& l) { b[section(l, SECTION_FST).data_offset] = 0; }, fast),
         ERR_GAME_RECORD_TYPE},
        {"object larger than its block",
         patched([](Bytes& b, auto& l) { write_u16le(&b[section(l, SECTION_OBJ).data_offset + 3], 2); }),
         ERR_OBJECT_BLOCK},
        {"object larger than its fast-load block, read while preloading",
         patched([](Bytes& b, auto& l) { write_u16le(&b[section(l, SECTION_FST).data_offset + 3], 2); }, fast),
         ERR_OBJECT_BLOCK, LOAD_PRELOAD},
        {"malformed object record, read while preloading",
         patched([](Bytes& b, auto& l) {
             // Puts a bad property count in the first object record's data. Preloading reads the
             // object during the load, so the failure shows there.
             b[section(l, SECTION_OBJ).data_offset + OBJREC_HEADER_SIZE + OBJ_PROPERTY_COUNT_OFFSET] = 0x7F;
         }),
         ERR_OBJECT_LOAD, LOAD_PRELOAD},
        {"fast-load flag without its table",
         patched([](Bytes& b, auto&) { b[GAME_HEADER_FLAGS_OFFSET] |= HDR_FLAG_FAST_LOAD; }),
         ERR_FAST_LOAD_TABLE},
        {"fast-load position past the file",
         patched([](Bytes& b, auto& l) { write_u32le(&b[section(l, SECTION_FST).data_offset + 7], 0x7FFFFF); }, fast),
         ERR_GAME_READ},
        {"external function before its count", [] { return with_sections({{"XFCN", {0, 0, 0}, true}}); },
         ERR_EXTERNAL_ORDER},
        {"next section beyond the end",
         patched([](Bytes& b, auto& l) { write_u32le(&b[section(l, SECTION_OBJ).data_offset - 4], 0x7FFFFF); }),
         ERR_GAME_READ},
        {"next section pointing backwards",
         patched([](Bytes& b, auto& l) { write_u32le(&b[section(l, SECTION_VOC).data_offset - 4], 10); }),
         ERR_GAME_READ},
        {"required objects shorter than nine slots",
         [] {
             // The required-objects section gets eight values, fewer than the nine slots, and the
             // load must fail.
             GameBuilder g = minimal_game();
             g.extra().required = std::vector<std::uint16_t>(8, 1);
             return g.bytes();
         },
         ERR_GAME_READ},
        {"two inheritance records for one object",
         [] {
             // The copied record is written straight from the image, so the file holds two
             // inheritance records for the same object.
             GameImage image = minimal_game().build();
             image.inheritance.push_back(image.inheritance.front());
             return write_game_image(image);
         },
         ERR_INHERITANCE_DUPLICATE},
    };
    // Each file is made fresh for its case, and the case name is printed with any mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(load_bytes(c.make(), c.loader_flags), c.error) << c.name;

    Runtime rt;
    // Kept apart from the table because no bytes are written. The path simply does not exist.
    EXPECT_EQ(rt.load_file("/nonexistent/folder/game.gam"), ERR_GAME_OPEN);
}

TEST(Loader, a_file_cut_at_any_section_boundary_ends_in_607)
{
    GameBuilder game = minimal_game();
    // Extra tables give the file more kinds of sections to cut at. Scrambling is on in both
    // passes, with and without fast load.
    game.format_string("you", 80).compound_word("on", "to", "onto").special_word(SPECWORD_OF, "of");
    game.preinit(testgame::MINIMAL_PARDON).property_count(90);
    for (bool fast_load : {false, true}) {
        GameWriteOptions options;
        options.fast_load = fast_load;
        options.scramble = true;
        Bytes bytes = game.bytes(options);
        // The intact file must load first, so any failure below comes from the cut alone.
        ASSERT_EQ(load_bytes(bytes), 0);
        for (const GameSectionInfo& s : layout_of(bytes).sections) {
            // Before the header, inside it, and just after it.
            for (std::uint32_t cut : {s.offset, s.offset + 1, s.data_offset - 1, s.data_offset}) {
                // A cut at or past the end would leave the whole file, which loads, so it is
                // skipped. A header at 48 with data at 60 gives cuts at 48, 49, 59 and 60.
                if (cut >= bytes.size())
                    continue;
                EXPECT_EQ(load_bytes(Bytes(bytes.begin(), bytes.begin() + cut)), ERR_GAME_READ)
                    << s.name << " cut at " << cut << (fast_load ? " (fast load)" : "");
            }
        }
    }
}

TEST(Loader, a_failed_load_is_shown_as_one_bracketed_line)
{
    ScratchDir dir;
    Bytes bytes = with_sections({{"ZZZ", {}}});
    write_bytes(dir.file("game.gam"), bytes);
    // Runs the console program on a game with an unknown section, with no input and with stderr
    // merged into the captured output.
    std::string command = std::string(QUILLON_CONSOLE) + " " + dir.file("game.gam") + " </dev/null 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    EXPECT_NE(pclose(pipe), 0);
    // The output must start with the bracketed error tag, contain exactly one newline at its very
    // end, and close with "]" just before it.
    ASSERT_EQ(out.rfind("[TADS-609: ", 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out[out.size() - 2], ']');
}

TEST(Loader, required_slots_follow_the_section_length)
{
    struct Case {
        std::size_t values;
        std::size_t last_taken;  // slots up to this one are taken
    } cases[] = {{9, 8}, {10, 9}, {11, 9}, {12, 9}, {13, 12}, {27, 26}, {30, 26}};
    for (const Case& c : cases) {
        GameBuilder game = minimal_game();
        std::vector<std::uint16_t> slots(c.values);
        // Value i is 200 + i, so a filled slot holds 200 plus its own index and an unfilled one
        // must be OBJ_NONE.
        for (std::size_t i = 0; i < c.values; ++i)
            slots[i] = static_cast<std::uint16_t>(200 + i);
        game.extra().required = slots;
        ScratchDir dir;
        game.write(dir.file("g.gam"));
        Runtime rt;
        ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0) << c.values;
        for (std::size_t slot = 0; slot < REQ_SLOT_COUNT; ++slot)
            EXPECT_EQ(rt.voc.required[slot], slot <= c.last_taken ? 200 + slot : OBJ_NONE)
                << c.values << " values, slot " << slot;
        // The first value, 200, also becomes both the player actor and the initial player actor.
        EXPECT_EQ(rt.voc.player_actor, 200);
        EXPECT_EQ(rt.voc.initial_player_actor, 200);
    }
}

TEST(Loader, objects_are_read_on_first_use_unless_preloading_is_asked_for)
{
    // A damaged object shows when it is read: never while loading without
    // preloading, at once with it, and on first use otherwise.
    GameBuilder game = minimal_game();
    Bytes bytes = game.bytes();
    GameFileLayout layout = layout_of(bytes);
    std::uint32_t record = layout.record_offsets.front();
    // Damages a field of the first object record's data. The object number is read from the two
    // bytes after the record's type byte.
    bytes[record + OBJREC_HEADER_SIZE + OBJ_FREE_OFFSET] = 0xFF;
    std::uint16_t damaged = read_u16le(&bytes[record + 1]);

    // With preloading the damage is found during the load.
    EXPECT_EQ(load_bytes(bytes, LOAD_PRELOAD), ERR_OBJECT_LOAD);
    ScratchDir dir;
    write_bytes(dir.file("g.gam"), bytes);
    Runtime rt;
    ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
    // Without preloading the load succeeds, and the first lock of the damaged object fails. An
    // undamaged object still locks and unlocks without error afterwards.
    EXPECT_EQ(rt.attempt([&] { mcm_lock(rt.cache, damaged); }), ERR_OBJECT_LOAD);
    EXPECT_EQ(rt.attempt([&] {
        mcm_lock(rt.cache, testgame::MINIMAL_ROOM);
        mcm_unlock(rt.cache, testgame::MINIMAL_ROOM);
    }),
              0);
}

TEST(Loader, objects_read_in_any_order_hold_their_own_text)
{
    // Records of many sizes, some straddling the loader's read-ahead window
    // and one longer than it, read on first use from the back of the file to
    // the front and then alternately from both ends; a file cut inside the
    // long record fails to load it.
    GameBuilder game = minimal_game();
    std::vector<std::string> texts;
    // Forty texts grow from 150 characters by 97 each, up to 3933, with letters cycling a to z so
    // neighbours differ.
    for (int i = 0; i < 40; ++i)
        texts.push_back(std::string(150 + 97 * i, static_cast<char>('a' + i % 26)));
    // The last text is one and a half read-ahead windows long.
    texts.push_back(std::string(LOAD_WINDOW_SIZE + LOAD_WINDOW_SIZE / 2, 'z'));
    for (std::size_t i = 0; i < texts.size(); ++i)
        game.object(static_cast<std::uint16_t>(100 + i)).property(PROP_SHORT_DESC, testgame::Value::print_string(texts[i]));
    // Returns "(none)" when the property is missing or is not a print string. The value's u16
    // prefix counts itself.
    auto text_of = [](Runtime& rt, std::uint16_t object) {
        std::uint8_t type = 0;
        std::uint16_t offset = find_property(rt.cache, object, PROP_SHORT_DESC, &type);
        if (offset == 0 || type != TYPE_PRINT_STRING)
            return std::string("(none)");
        const std::uint8_t* data = mcm_lock(rt.cache, object);
        const std::uint8_t* value = data + offset + PROP_HEADER_SIZE;
        std::string text(reinterpret_cast<const char*>(value + 2), read_u16le(value) - 2u);
        mcm_unlock(rt.cache, object);
        return text;
    };
    std::vector<std::size_t> back_to_front, both_ends;
    for (std::size_t i = texts.size(); i-- > 0;)
        back_to_front.push_back(i);
    // Alternates from both ends. With 41 texts this gives 40, 0, 39, 1 and so on, ending with 20
    // once, where i equals j.
    for (std::size_t i = 0, j = texts.size() - 1; i <= j; ++i, --j) {
        both_ends.push_back(j);
        if (i != j)
            both_ends.push_back(i);
    }
    GameWriteOptions scrambled;
    scrambled.scramble = true;
    // Every write option is paired with every order. Each pairing uses a fresh file and Runtime,
    // so each order starts with nothing in the cache.
    for (const GameWriteOptions& options : {GameWriteOptions{}, scrambled}) {
        for (const auto& order : {back_to_front, both_ends}) {
            ScratchDir dir;
            game.write(dir.file("g.gam"), options);
            Runtime rt;
            ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
            for (std::size_t i : order)
                EXPECT_EQ(text_of(rt, static_cast<std::uint16_t>(100 + i)), texts[i])
                    << "object " << 100 + i << (options.scramble ? " (scrambled)" : "");
        }
    }

    Bytes bytes = game.bytes();
    std::uint16_t last = static_cast<std::uint16_t>(100 + texts.size() - 1);
    std::uint32_t record = 0;
    // Finds the record of the object with the longest text. A result of 0 means not found, since
    // the file header occupies offset 0.
    for (std::uint32_t at : layout_of(bytes).record_offsets)
        if (read_u16le(&bytes[at + 1]) == last)
            record = at;
    ASSERT_NE(record, 0u);
    ScratchDir dir;
    write_bytes(dir.file("g.gam"), bytes);
    Runtime rt;
    ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
    // The file is cut only after a successful load, one window into the long record. That leaves
    // the record's first read incomplete, so the first lock fails.
    std::filesystem::resize_file(dir.file("g.gam"), record + LOAD_WINDOW_SIZE);
    EXPECT_EQ(rt.attempt([&] { mcm_lock(rt.cache, last); }), ERR_OBJECT_LOAD);
}

TEST(Loader, scrambled_fast_load_and_split_files_load_the_same_objects_and_words)
{
    GameBuilder game = minimal_game();
    game.object(100).property(PROP_SHORT_DESC, testgame::Value::print_string("lamp")).noun("lamp").adjective("brass");
    game.object(101).property(PROP_SHORT_DESC, testgame::Value::print_string("box")).word(PROP_VERB, "pick up");
    struct Variant {
        const char* name;
        GameWriteOptions options;
    };
    std::vector<Variant> variants(5);
    variants[0].name = "plain";
    variants[1].name = "scrambled with the default key";
    variants[1].options.scramble = true;
    variants[2].name = "scrambled with its own key";
    variants[2].options.scramble = true;
    // A scramble key of its own instead of the default.
    variants[2].options.seed = 0x5A;
    variants[2].options.increment = 0x03;
    variants[3].name = "fast load";
    variants[3].options.fast_load = true;
    variants[3].options.scramble = true;
    variants[4].name = "several object sections";
    // Two records per object section, so the objects are spread over several sections.
    variants[4].options.records_per_section = 2;
    for (const Variant& v : variants) {
        ScratchDir dir;
        game.write(dir.file("g.gam"), v.options);
        Runtime rt;
        // Every variant is preloaded, so every object must be read and unscrambled successfully
        // during the load itself.
        ASSERT_EQ(rt.load_file(dir.file("g.gam"), LOAD_PRELOAD), 0) << v.name;
        EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), 100) << v.name;
        EXPECT_EQ(rt.lookup("brass", PROP_ADJECTIVE), 100) << v.name;
        EXPECT_EQ(rt.lookup("pick", "up", PROP_VERB), 101) << v.name;
        std::uint8_t type = 0;
        EXPECT_NE(find_property(rt.cache, 100, PROP_SHORT_DESC, &type), 0) << v.name;
        EXPECT_EQ(type, TYPE_PRINT_STRING) << v.name;
        const std::uint8_t* code = mcm_lock(rt.cache, testgame::MINIMAL_INIT);
        EXPECT_EQ(code[0], OP_CHECK_ARG_COUNT) << v.name;
        mcm_unlock(rt.cache, testgame::MINIMAL_INIT);
    }
}

TEST(Loader, fast_load_passes_over_the_object_sections)
{
    // A record type that the object section walk would refuse goes unseen:
    // the objects are registered from the fast-load table alone.
    GameWriteOptions fast;
    fast.fast_load = true;
    Bytes bytes = minimal_game().bytes(fast);
    // Record type 3 in the first object record is the same damage that ends in
    // ERR_GAME_RECORD_TYPE without fast load.
    bytes[section(layout_of(bytes), SECTION_OBJ).data_offset] = 3;
    EXPECT_EQ(load_bytes(bytes), 0);
}

TEST(Loader, immediate_records_become_objects_at_once_and_are_never_unscrambled)
{
    GameImage image = minimal_game().build();
    GameRecord immediate;
    // An immediate record of eight bytes. After a scrambled write its bytes must come back
    // unchanged.
    immediate.type = OBJREC_IMMEDIATE_7;
    immediate.number = 300;
    immediate.data = {1, 2, 3, 4, 5, 6, 7, 8};
    image.records.push_back(immediate);
    GameWriteOptions scrambled;
    scrambled.scramble = true;
    ScratchDir dir;
    write_game_file(image, dir.file("g.gam"), scrambled);
    Runtime rt;
    ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
    const std::uint8_t* data = mcm_lock(rt.cache, 300);
    EXPECT_EQ(Bytes(data, data + 8), immediate.data);
    mcm_unlock(rt.cache, 300);
}

TEST(Loader, tables_go_to_the_formatter_and_the_vocabulary)
{
    // Static because the format callback is a lambda without captures, so the table is passed out
    // through this variable.
    static Bytes handed;
    GameBuilder game = minimal_game();
    game.format_string("you", 80).compound_word("on", "to", "onto").special_word(SPECWORD_OF, testgame::to_cp1251("из"));
    game.preinit(testgame::MINIMAL_PARDON).property_count(90);
    set_game_timestamp(game.extra(), "Tue Dec 15 09:00:00 2026");
    GameWriteOptions scrambled;
    scrambled.scramble = true;
    ScratchDir dir;
    game.write(dir.file("g.gam"), scrambled);
    Runtime rt;
    rt.load.set_format_table = [](const std::uint8_t* table, std::size_t size) { handed.assign(table, table + size); };
    ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
    EXPECT_EQ(rt.preinit, testgame::MINIMAL_PARDON);
    EXPECT_EQ(rt.load.property_count, 90);
    EXPECT_TRUE(rt.flags & HDR_FLAG_SCRAMBLED);
    EXPECT_EQ(std::memcmp(rt.voc.timestamp, "Tue Dec 15 09:00:00 2026", 24), 0);
    // Format table: u16 property, then the name as a length-prefixed string.
    Bytes expected_format = {80, 0, 5, 0, 'y', 'o', 'u'};
    EXPECT_EQ(handed, expected_format);
    ASSERT_NE(rt.voc.compound_words, nullptr);
    // Each of the three words has a two-byte prefix, "on", "to" and "onto": 3 * 2 + 2 + 2 + 4 =
    // 14.
    EXPECT_EQ(rt.voc.compound_words_size, 3u * 2 + 2 + 2 + 4);
    EXPECT_EQ(std::memcmp(rt.voc.compound_words, "\x04\x00on\x04\x00to\x06\x00onto", rt.voc.compound_words_size), 0);
    // One code byte, one length byte and the two converted bytes of the word; the length is
    // checked to be 2.
    ASSERT_EQ(rt.voc.special_words_size, 4u);
    EXPECT_EQ(rt.voc.special_words[0], SPECWORD_OF);
    EXPECT_EQ(rt.voc.special_words[1], 2);
}

TEST(Loader, the_game_catalogue_serves_only_when_no_catalogue_file_was_found)
{
    // A catalogue whose offsets are positions in the game file: written once
    // to learn where the section lands, then again with those positions.
    auto catalogue = [](std::uint32_t base) {
        // Layout: a u16 count of 1, then one entry of a u16 error number and a u32 offset, then
        // the text. base + 8 skips the 2-byte count and the 6-byte entry to reach the text.
        std::string text = "from the game\n";
        Bytes c = {1, 0};
        Bytes entry(6);
        write_u16le(entry.data(), ERR_GAME_READ);
        write_u32le(entry.data() + 2, base + 8);
        c.insert(c.end(), entry.begin(), entry.end());
        c.insert(c.end(), text.begin(), text.end());
        return c;
    };
    GameBuilder game = minimal_game();
    game.extra().error_messages = catalogue(0);
    // The first write locates the section. The second catalogue has the same length, so the
    // section stays where it was found.
    std::uint32_t base = section(layout_of(game.bytes()), SECTION_ERRMSG).data_offset;
    game.extra().error_messages = catalogue(base);
    ScratchDir dir;
    game.write(dir.file("g.gam"));

    char text[ERR_MESSAGE_SIZE];
    {
        Runtime rt;
        // No catalogue file was loaded before the game, so the game's own catalogue answers.
        ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
        err_message(&rt.ec, text, sizeof text, ERR_GAME_READ);
        EXPECT_STREQ(text, "from the game");
    }
    {
        Runtime rt;
        // A catalogue file in the same layout, with one entry and its text at offset 8, is loaded
        // before the game. The message must then still come from the file.
        write_bytes(dir.file("tadserr.msg"), {1, 0, 0x5F, 0x02, 8, 0, 0, 0, 'f', 'i', 'l', 'e', '\n'});
        ASSERT_TRUE(err_load_catalogue(&rt.ec, std::fopen(dir.file("tadserr.msg").c_str(), "rb")));
        ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
        err_message(&rt.ec, text, sizeof text, ERR_GAME_READ);
        EXPECT_STREQ(text, "file");
    }
}

TEST(Loader, a_character_map_the_game_names_must_exist_unless_native_or_fixed)
{
    ScratchDir dir;
    {
        // A game made in Windows-1251 starts without a map.
        GameBuilder native = minimal_game();
        native.extra().charset = GameCharset{"1251", "Cyrillic"};
        native.write(dir.file("native.gam"));
        // Resets character-map state that earlier tests may have changed.
        charmap_reset();
        Runtime rt;
        rt.load.charset_request = charmap_game_request;
        EXPECT_EQ(rt.load_file(dir.file("native.gam")), 0);
    }
    GameBuilder game = minimal_game();
    game.extra().charset = GameCharset{"KOI8", "Cyrillic"};
    game.write(dir.file("g.gam"));
    {
        charmap_reset();
        Runtime rt;
        rt.load.charset_request = charmap_game_request;
        std::string program = dir.file("Quillon");
        // Calls load_game directly to pass a program path inside the scratch folder, where no map
        // file exists.
        int error = rt.attempt([&] {
            load_game(rt.cache, &rt.voc, dir.file("g.gam").c_str(), "Quillon", &rt.load, &rt.preinit, &rt.flags, 0,
                      nullptr, program.c_str());
        });
        EXPECT_EQ(error, ERR_CHARMAP_LOAD);
        ErrorFrame* args = &rt.caught;
        // The error carries two arguments, and the second is the name the game gives its character
        // set.
        ASSERT_EQ(args->arg_count, 2);
        EXPECT_STREQ(args->args[1].text, "Cyrillic");
    }
    {
        // With maps disabled, the same game loads. The state is reset afterwards so later tests
        // start from the default.
        charmap_disable();
        Runtime rt;
        rt.load.charset_request = charmap_game_request;
        EXPECT_EQ(rt.load_file(dir.file("g.gam")), 0);
        charmap_reset();
    }
}

namespace {

// Records the host's resource callbacks in the order they arrive.
struct ResourceLog {
    std::vector<std::string> files;
    std::vector<std::string> entries;
    std::vector<std::uint32_t> bases;
};

// A resource file: header, one "HTMLRES" section with one entry, "$EOF".
Bytes resource_file(const std::string& signature, const std::string& entry)
{
    // Header: signature, version, then zero padding to GAME_HEADER_SIZE.
    Bytes b(signature.begin(), signature.end());
    const char version[] = "v2.2.0";
    b.insert(b.end(), version, version + GAME_VERSION_SIZE);
    b.resize(GAME_HEADER_SIZE, 0);
    // Writes a section header: a name-length byte, the name, and a u32 giving the position of the
    // next section, just past this field and the section's data.
    auto header = [&](const std::string& name, std::size_t data) {
        b.push_back(static_cast<std::uint8_t>(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        std::size_t at = b.size();
        b.resize(at + 4);
        write_u32le(&b[at], static_cast<std::uint32_t>(at + 4 + data));
    };
    // The directory is 8 leading bytes, whose first is set to 1, then a 10-byte entry and the
    // entry's name.
    std::size_t directory = 8 + 10 + entry.size();
    header(SECTION_HTMLRES, directory);
    b.resize(b.size() + 8, 0);
    b[b.size() - 8] = 1;
    Bytes e(10);
    // The entry holds offset 7, size 99 and the name's length.
    write_u32le(e.data(), 7);
    write_u32le(e.data() + 4, 99);
    write_u16le(e.data() + 8, static_cast<std::uint16_t>(entry.size()));
    b.insert(b.end(), e.begin(), e.end());
    b.insert(b.end(), entry.begin(), entry.end());
    header(SECTION_EOF, 0);
    return b;
}

} // namespace

TEST(Loader, external_resource_files_are_reported_to_a_host_that_asks)
{
    ScratchDir dir;
    minimal_game().write(dir.file("story.gam"));
    std::string sig(RESOURCE_SIGNATURE, GAME_SIGNATURE_SIZE);
    write_bytes(dir.file("story.rs0"), resource_file(sig, "pic.jpg"));
    // The two resource files differ in the case of their suffix, and both must be found.
    write_bytes(dir.file("story.RS2"), resource_file(sig, "sound.ogg"));

    ResourceLog log;
    HostAppContext host;
    host.add_resource_file = [](void* c, const char* name) {
        auto* l = static_cast<ResourceLog*>(c);
        l->files.push_back(name);
        return static_cast<int>(l->files.size());
    };
    host.add_resource_file_context = &log;
    host.add_resource = [](void* c, std::uint32_t offset, std::uint32_t size, const char* name, std::size_t n,
                           int file) {
        static_cast<ResourceLog*>(c)->entries.push_back(std::string(name, n) + "@" + std::to_string(file) + ":" +
                                                        std::to_string(offset) + "+" + std::to_string(size));
    };
    host.add_resource_context = &log;
    host.set_resource_base = [](void* c, std::uint32_t base, int) { static_cast<ResourceLog*>(c)->bases.push_back(base); };
    host.set_resource_base_context = &log;
    {
        Runtime rt;
        ASSERT_EQ(rt.load_file(dir.file("story.gam"), 0, &host), 0);
        // Files are reported in this order. Their numbers are what add_resource_file returned, 1
        // and 2, and each entry is tagged with its file number.
        EXPECT_EQ(log.files, (std::vector<std::string>{dir.file("story.rs0"), dir.file("story.RS2")}));
        EXPECT_EQ(log.entries, (std::vector<std::string>{"pic.jpg@1:7+99", "sound.ogg@2:7+99"}));
        ASSERT_EQ(log.bases.size(), 2u);
        // The first byte after the directory: header, one name-length byte, the seven-letter
        // section name, the u32, 8 bytes, the 10-byte entry, and the seven-byte name "pic.jpg".
        EXPECT_EQ(log.bases[0], GAME_HEADER_SIZE + 1 + 7 + 4 + 8 + 10 + 7);
    }

    struct Case {
        const char* name;
        Bytes file;
        int error;
    } cases[] = {
        {"game signature", resource_file(std::string(GAME_SIGNATURE, GAME_SIGNATURE_SIZE), "x"),
         ERR_RESOURCE_SIGNATURE},
        {"short header", Bytes(sig.begin(), sig.end()), ERR_RESOURCE_READ},
        {"short directory", [&] { Bytes b = resource_file(sig, "x"); b.resize(GAME_HEADER_SIZE + 14); return b; }(),
         ERR_RESOURCE_READ},
        {"other section", [&] { Bytes b = resource_file(sig, "x"); b[GAME_HEADER_SIZE + 1] = 'X'; return b; }(),
         ERR_GAME_SECTION},
    };
    for (const Case& c : cases) {
        write_bytes(dir.file("story.rs0"), c.file);
        Runtime rt;
        EXPECT_EQ(rt.load_file(dir.file("story.gam"), 0, &host), c.error) << c.name;
        // Read and signature errors carry one argument, the resource file's path. Section errors
        // are checked for their number alone.
        if (c.error != ERR_GAME_SECTION) {
            ErrorFrame* args = &rt.caught;
            ASSERT_EQ(args->arg_count, 1) << c.name;
            EXPECT_EQ(std::string(args->args[0].text), dir.file("story.rs0")) << c.name;
        }
        // After every failure the game file must be closed.
        EXPECT_EQ(rt.load.file, nullptr) << c.name << ": the game file is closed";
    }
}
