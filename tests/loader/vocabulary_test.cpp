// The dictionary and the inheritance table: adding, looking up, deleting and
// reverting words, their undo records, objects made and deleted in play, the
// pool limit, and verb templates.
#include <gtest/gtest.h>

#include <set>

#include "loader_fixture.h"
#include "test_game.h"

namespace {

const std::uint8_t* b(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

void add(Runtime& rt, std::uint16_t object, std::uint16_t part, const std::string& w1, const std::string& w2 = "",
         std::uint16_t flags = 0)
{
    vocadd2(&rt.voc, part, object, flags, b(w1), w1.size(), w2.empty() ? nullptr : b(w2), w2.size());
}

std::size_t live_words(Runtime& rt, std::uint16_t object)
{
    std::size_t count = 0;
    voc_count_words(&rt.voc, object, 0, &count, nullptr);
    return count;
}

} // namespace

TEST(Vocabulary, typed_words_match_stored_words_by_the_six_letter_rule)
{
    Runtime rt;
    add(rt, 10, PROP_NOUN, "lantern");
    add(rt, 11, PROP_NOUN, "box");
    add(rt, 12, PROP_VERB, "pick", "up");
    add(rt, 13, PROP_NOUN, "Flashlight");
    add(rt, 14, PROP_NOUN, testgame::to_cp1251("фонарь"));
    add(rt, 15, PROP_NOUN, "lamp", "", VOCFLAG_CLASS);
    add(rt, 16, PROP_NOUN, "torch");
    voc_delete_words(&rt.voc, 16, nullptr, 0, false, false, false);
    struct Case {
        std::string w1, w2;
        std::uint16_t part;
        std::uint16_t object;
    } cases[] = {
        {"lantern", "", PROP_NOUN, 10},
        {"lanter", "", PROP_NOUN, 10},       // six letters stand for the longer word
        {"lante", "", PROP_NOUN, OBJ_NONE},  // five do not
        {"lanterns", "", PROP_NOUN, OBJ_NONE},
        {"LANTERN", "", PROP_NOUN, 10},      // A to Z fold
        {"lantern", "", PROP_ADJECTIVE, OBJ_NONE},
        {"bo", "", PROP_NOUN, OBJ_NONE},
        {"pick", "up", PROP_VERB, 12},
        {"pick", "", PROP_VERB, OBJ_NONE},
        {"flashlight", "", PROP_NOUN, 13},   // stored folded
        {testgame::to_cp1251("фонарь"), "", PROP_NOUN, 14},
        {testgame::to_cp1251("ФОНАРЬ"), "", PROP_NOUN, OBJ_NONE},  // Cyrillic is not folded
        {"lamp", "", PROP_NOUN, OBJ_NONE},   // defined on a class
        {"torch", "", PROP_NOUN, OBJ_NONE},  // deleted
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt.lookup(c.w1, c.w2, c.part), c.object) << c.w1 << " " << c.w2;

    // An empty pair adds nothing.
    vocadd2(&rt.voc, PROP_NOUN, 20, 0, b(""), 0, nullptr, 0);
    EXPECT_EQ(live_words(rt, 20), 0u);
}

TEST(Vocabulary, find_next_walks_every_object_that_defines_a_word)
{
    Runtime rt;
    for (std::uint16_t object : {30, 31, 32})
        add(rt, object, PROP_NOUN, "coin");
    add(rt, 33, PROP_ADJECTIVE, "coin");
    add(rt, 34, PROP_NOUN, "coinage");  // "coin" is too short to stand for it
    std::vector<std::uint16_t> found;
    VocCursor cursor;
    for (WordDefinition* d = voc_find_first(&rt.voc, b("coin"), 4, nullptr, 0, PROP_NOUN, &cursor); d;
         d = voc_find_next(&rt.voc, &cursor))
        found.push_back(d->object);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::uint16_t>{30, 31, 32}));
}

TEST(Vocabulary, deleting_then_readding_revives_the_same_definition)
{
    Runtime rt;
    add(rt, 10, PROP_NOUN, "lamp");
    std::uint32_t allocated = rt.voc.def_count;
    auto lamp = word_string("lamp");
    voc_delete_words(&rt.voc, 10, lamp.data(), PROP_NOUN, false, false, false);
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), OBJ_NONE);
    add(rt, 10, PROP_NOUN, "lamp");
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), 10);
    EXPECT_EQ(rt.voc.def_count, allocated);
    add(rt, 10, PROP_NOUN, "lamp");
    EXPECT_EQ(live_words(rt, 10), 1u);
}

TEST(Vocabulary, restart_brings_back_file_words_and_drops_words_added_in_play)
{
    Runtime rt;
    add(rt, 10, PROP_NOUN, "lamp");
    add(rt, 10, PROP_ADJECTIVE, "brass");
    auto lamp = word_string("lamp");
    voc_delete_words(&rt.voc, 10, lamp.data(), PROP_NOUN, false, false, true);
    auto shiny = word_string("shiny");
    voc_add_word_at_runtime(&rt.voc, 10, PROP_ADJECTIVE, shiny.data());
    auto pick_up = word_string("pick  up");
    voc_add_word_at_runtime(&rt.voc, 11, PROP_VERB, pick_up.data());
    EXPECT_EQ(rt.lookup("shiny", PROP_ADJECTIVE), 10);
    EXPECT_EQ(rt.lookup("pick", "up", PROP_VERB), 11);
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), OBJ_NONE);

    voc_revert(&rt.voc);
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), 10);
    EXPECT_EQ(rt.lookup("brass", PROP_ADJECTIVE), 10);
    EXPECT_EQ(rt.lookup("shiny", PROP_ADJECTIVE), OBJ_NONE);
    EXPECT_EQ(rt.lookup("pick", "up", PROP_VERB), OBJ_NONE);

    // Record reuse: a freed word record serves a new word of its length.
    std::size_t left = rt.voc.word_block_left;
    add(rt, 12, PROP_NOUN, "zzzzz");
    EXPECT_EQ(rt.voc.word_block_left, left);
}

TEST(Vocabulary, undo_takes_back_added_and_deleted_words_and_the_player_actor)
{
    Runtime rt(8000);
    add(rt, 10, PROP_NOUN, "lamp");
    rt.voc.player_actor = 1;
    undo_savepoint(rt.undo);
    auto lamp = word_string("lamp");
    voc_delete_words(&rt.voc, 10, lamp.data(), PROP_NOUN, false, false, true);
    auto shiny = word_string("shiny");
    voc_add_word_at_runtime(&rt.voc, 10, PROP_ADJECTIVE, shiny.data());
    voc_set_player_actor(&rt.voc, 2);
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), OBJ_NONE);
    EXPECT_EQ(rt.lookup("shiny", PROP_ADJECTIVE), 10);

    ASSERT_EQ(rt.attempt([&] { undo_to_savepoint(rt.undo); }), 0);
    EXPECT_EQ(rt.lookup("lamp", PROP_NOUN), 10);
    EXPECT_EQ(rt.lookup("shiny", PROP_ADJECTIVE), OBJ_NONE);
    EXPECT_EQ(rt.voc.player_actor, 1);
}

TEST(Vocabulary, schedule_slots_come_back_from_their_undo_record)
{
    Runtime rt(4000);
    undo_savepoint(rt.undo);
    ScheduleSlot& slot = rt.voc.schedules[SCHED_DAEMONS][3];
    std::uint8_t* record = undo_reserve(rt.undo, UNDO_CLIENT, 25);
    record[0] = VOC_UNDO_SCHEDULE;
    write_u32le(record + 1, sched_reference(SCHED_DAEMONS, 3));
    std::memcpy(record + 5, &slot, sizeof slot);
    slot.target = 42;
    ASSERT_EQ(rt.attempt([&] { undo_to_savepoint(rt.undo); }), 0);
    EXPECT_EQ(slot.target, OBJ_NONE);
}

TEST(Vocabulary, objects_made_in_play_inherit_words_and_undo_removes_or_restores_them)
{
    Runtime rt(16000);
    // A class with words and vocabulary, in the cache and the table.
    std::uint16_t cls = 0;
    std::uint8_t* rec = new_object(rt.cache, 0, 0, &cls, true);
    (void)rec;
    mcm_unlock(rt.cache, cls);
    vociadd(&rt.voc, cls, OBJ_NONE, 0, nullptr, INHFLAG_CLASS | INHFLAG_HAS_VOCABULARY);
    add(rt, cls, PROP_NOUN, "coin", "", VOCFLAG_CLASS);
    add(rt, cls, PROP_ADJECTIVE, "gold", "", VOCFLAG_CLASS);
    undo_savepoint(rt.undo);

    std::uint16_t made = 0;
    std::uint8_t* obj = new_object(rt.cache, 1, OBJ_NEW_SPARE, &made, false);
    write_u16le(obj + OBJ_HEADER_SIZE, cls);
    mcm_unlock(rt.cache, made);
    voc_object_created(&rt.voc, made, cls);
    EXPECT_EQ(rt.lookup("coin", PROP_NOUN), made);
    EXPECT_EQ(rt.lookup("gold", PROP_ADJECTIVE), made);
    InheritanceRecord* r = voc_inheritance(&rt.voc, made);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->flags, INHFLAG_CREATED | INHFLAG_HAS_VOCABULARY);

    // Deleted in a later turn, then that turn undone: the object is back.
    undo_savepoint(rt.undo);
    rt.voc.it = made;
    voc_object_deleting(&rt.voc, made);
    mcm_free(rt.cache, made);
    EXPECT_EQ(rt.voc.it, OBJ_NONE);
    EXPECT_EQ(rt.lookup("coin", PROP_NOUN), OBJ_NONE);
    ASSERT_EQ(rt.attempt([&] { undo_to_savepoint(rt.undo); }), 0);
    EXPECT_EQ(rt.lookup("coin", PROP_NOUN), made);
    EXPECT_EQ(first_superclass(rt.cache, made), cls);
    ASSERT_NE(voc_inheritance(&rt.voc, made), nullptr);

    // Undoing the turn that made it removes it altogether.
    ASSERT_EQ(rt.attempt([&] { undo_to_savepoint(rt.undo); }), 0);
    EXPECT_EQ(rt.lookup("coin", PROP_NOUN), OBJ_NONE);
    EXPECT_EQ(voc_inheritance(&rt.voc, made), nullptr);
    EXPECT_FALSE(mcm_object_exists(rt.cache, made));
}

TEST(Vocabulary, restart_removes_objects_made_in_play)
{
    Runtime rt;
    std::uint16_t made = 0;
    new_object(rt.cache, 0, OBJ_NEW_SPARE, &made, false);
    mcm_unlock(rt.cache, made);
    voc_object_created(&rt.voc, made, OBJ_NONE);
    vocadd2(&rt.voc, PROP_NOUN, made, VOCFLAG_ADDED, b("thing"), 5, nullptr, 0);
    voc_revert(&rt.voc);
    EXPECT_FALSE(mcm_object_exists(rt.cache, made));
    EXPECT_EQ(voc_inheritance(&rt.voc, made), nullptr);
    EXPECT_EQ(rt.lookup("thing", PROP_NOUN), OBJ_NONE);
}

TEST(Vocabulary, the_seventeenth_definition_page_is_refused_with_451)
{
    Runtime rt;
    const std::uint32_t limit = VOC_DEFINITIONS_PER_PAGE * VOC_DEFINITION_PAGES;
    std::string word = "w";
    ASSERT_EQ(rt.attempt([&] {
        for (std::uint32_t i = 0; i < limit; ++i)
            add(rt, static_cast<std::uint16_t>(i % 100), PROP_NOUN, word + std::to_string(i / 100));
    }),
              0);
    EXPECT_EQ(rt.attempt([&] { add(rt, 1, PROP_NOUN, "newword"); }), ERR_VOCABULARY_FULL);
    EXPECT_EQ(rt.lookup("newword", PROP_NOUN), OBJ_NONE);
    EXPECT_EQ(rt.attempt([&] { add(rt, 200, PROP_NOUN, "w0"); }), ERR_VOCABULARY_FULL);
    // A freed definition makes room again.
    voc_delete_object_words(&rt.voc, 5);
    EXPECT_EQ(rt.attempt([&] { add(rt, 1, PROP_NOUN, "newword"); }), 0);
    EXPECT_EQ(rt.lookup("newword", PROP_NOUN), 1);
}

TEST(Vocabulary, inheritance_records_refuse_a_second_record_and_reuse_freed_ones)
{
    Runtime rt;
    std::uint16_t supers[3] = {4, 5, 6};
    InheritanceRecord* r = vociadd(&rt.voc, 7, 8, 3, supers, INHFLAG_CLASS);
    EXPECT_EQ(r->location, 8);
    EXPECT_EQ(r->inherited_location, OBJ_NONE);
    EXPECT_EQ(inh_superclasses(r)[2], 6);
    EXPECT_EQ(rt.attempt([&] { vociadd(&rt.voc, 7, 8, 0, nullptr, 0); }), ERR_INHERITANCE_DUPLICATE);
    voc_delete_inheritance(&rt.voc, 7);
    // The freed record (room for 3) serves a record of 2, and later one of 3.
    EXPECT_EQ(vociadd(&rt.voc, 9, OBJ_NONE, 2, supers, 0), r);
    voc_delete_inheritance(&rt.voc, 9);
    InheritanceRecord* again = vociadd(&rt.voc, 9, OBJ_NONE, 3, supers, 0);
    EXPECT_EQ(again, r);
    EXPECT_EQ(inh_superclasses(again)[2], 6);
    // Little-endian superclass bytes as a file stores them.
    std::uint8_t file_bytes[] = {0x34, 0x12};
    EXPECT_EQ(inh_superclasses(vociadd(&rt.voc, 300, OBJ_NONE, 1, file_bytes, INHFLAG_FROM_FILE))[0], 0x1234);
    EXPECT_EQ(voc_inheritance(&rt.voc, 300)->flags, 0);

    // Ascending walk over the table, across unallocated pages.
    std::vector<std::uint16_t> walked;
    for (std::uint16_t o = voc_next_inheritance(&rt.voc, 0); o != OBJ_NONE; o = voc_next_inheritance(&rt.voc, o + 1u))
        walked.push_back(o);
    EXPECT_EQ(walked, (std::vector<std::uint16_t>{9, 300}));
    vociadd(&rt.voc, 32767, OBJ_NONE, 0, nullptr, 0);
    EXPECT_EQ(voc_next_inheritance(&rt.voc, 301), 32767);
    EXPECT_EQ(voc_next_inheritance(&rt.voc, 32768), OBJ_NONE);
}

TEST(Vocabulary, verb_templates_are_found_through_the_superclasses)
{
    using testgame::Template;
    testgame::GameBuilder game = testgame::minimal_game();
    game.class_object(100).property(PROP_TEMPLATE2, testgame::templates({{OBJ_NONE, 0, 0, 60, 61, 0}}));
    game.object(101).superclass(100).property(PROP_TEMPLATE2, testgame::templates({{50, 62, 63, 64, 65, 1}}));
    ScratchDir dir;
    game.write(dir.file("g.gam"));
    Runtime rt;
    ASSERT_EQ(rt.load_file(dir.file("g.gam")), 0);
    std::uint8_t out[TEMPLATE2_ENTRY_SIZE];
    bool new_style = false;
    ASSERT_TRUE(voc_find_template(&rt.voc, 101, 50, out, &new_style));
    EXPECT_TRUE(new_style);
    EXPECT_EQ(read_u16le(out + TPL_ACTION_DIRECT_OFFSET), 65);
    EXPECT_EQ(out[TPL_FLAGS_OFFSET], TPL_FLAG_DOBJ_FIRST);
    ASSERT_TRUE(voc_find_template(&rt.voc, 101, OBJ_NONE, out, &new_style));
    EXPECT_EQ(read_u16le(out + TPL_ACTION_DIRECT_OFFSET), 61);
    EXPECT_FALSE(voc_find_template(&rt.voc, 101, 51, out, &new_style));
    EXPECT_FALSE(voc_find_template(&rt.voc, testgame::MINIMAL_ROOM, OBJ_NONE, out, &new_style));
}

namespace {

struct Visit {
    std::uint16_t object;
    std::vector<std::pair<const WordEntry*, const WordDefinition*>> seen;
};

// One object's definitions as a walk over the whole dictionary finds them.
std::vector<std::pair<const WordEntry*, const WordDefinition*>> scanned(Runtime& rt, std::uint16_t object)
{
    Visit v{object, {}};
    voc_iterate(&rt.voc, OBJ_NONE, [](void* data, WordEntry* w, WordDefinition* d) {
        auto* visit = static_cast<Visit*>(data);
        if (d->object == visit->object)
            visit->seen.emplace_back(w, d);
    }, &v);
    return v.seen;
}

// How many records the dictionary holds of each (folded) text: a word is
// never recorded twice.
std::map<std::string, std::set<const WordEntry*>> records_by_text(Runtime& rt)
{
    std::map<std::string, std::set<const WordEntry*>> records;
    voc_iterate(&rt.voc, OBJ_NONE, [](void* data, WordEntry* w, WordDefinition*) {
        auto* out = static_cast<std::map<std::string, std::set<const WordEntry*>>*>(data);
        std::string text(reinterpret_cast<const char*>(word_text(w)), w->length1);
        text += '|';
        text.append(reinterpret_cast<const char*>(word_text(w)) + w->length1, w->length2);
        (*out)[text].insert(w);
    }, &records);
    return records;
}

std::vector<std::pair<const WordEntry*, const WordDefinition*>> indexed(Runtime& rt, std::uint16_t object)
{
    Visit v{object, {}};
    voc_iterate(&rt.voc, object, [](void* data, WordEntry* w, WordDefinition* d) {
        static_cast<Visit*>(data)->seen.emplace_back(w, d);
    }, &v);
    return v.seen;
}

} // namespace

// The word built-ins read one object's words through the index by object;
// after any mix of additions, deletions, undo and restart it must give what
// a walk over the whole dictionary gives, in the same order.
TEST(Vocabulary, index_by_object_agrees_with_the_whole_dictionary)
{
    Runtime rt(60000);
    const char* words[] = {"lamp", "lamps", "lantern", "lanterns", "box", "xob", "coin", "gold", "pick", "up",
                           "brass", "sarbs", "a", "b", "ab", "ba"};
    const std::uint16_t parts[] = {PROP_NOUN, PROP_ADJECTIVE, PROP_PLURAL, PROP_VERB};
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // Words "from the file" first, then play.
    for (int i = 0; i < 40; ++i)
        add(rt, static_cast<std::uint16_t>(10 + next(6)), parts[next(4)], words[next(16)],
            next(3) == 0 ? words[next(16)] : "");
    undo_savepoint(rt.undo);
    for (int step = 0; step < 3000; ++step) {
        auto object = static_cast<std::uint16_t>(10 + next(6));
        std::uint16_t part = parts[next(4)];
        std::string word = words[next(16)];
        if (next(4) == 0)
            word += std::string(" ") + words[next(16)];
        auto string = word_string(word);
        switch (next(10)) {
        case 0: case 1: case 2:
            voc_add_word_at_runtime(&rt.voc, object, part, string.data());
            break;
        case 3: case 4:
            voc_delete_words(&rt.voc, object, string.data(), part, false, false, true);
            break;
        case 5:
            voc_delete_object_words(&rt.voc, object);
            break;
        case 6:
            undo_savepoint(rt.undo);
            break;
        case 7: {
            // Undoing more turns than the log holds is refused, and changes nothing.
            int error = rt.attempt([&] { undo_to_savepoint(rt.undo); });
            ASSERT_TRUE(error == 0 || error == ERR_UNDO_EMPTY) << error;
            break;
        }
        case 8:
            if (next(20) == 0)
                voc_delete_words(&rt.voc, OBJ_NONE, nullptr, 0, true, true, false);  // restart
            break;
        default:
            voc_delete_words(&rt.voc, object, nullptr, 0, false, false, false);
            break;
        }
        for (std::uint16_t o = 10; o < 16; ++o) {
            auto expected = scanned(rt, o);
            ASSERT_EQ(indexed(rt, o), expected) << "step " << step << " object " << o;
            std::size_t count = 0, bytes = 0, want = 0, want_bytes = 0;
            for (auto [w, d] : expected)
                if (!(d->flags & VOCFLAG_DELETED)) {
                    ++want;
                    want_bytes += w->length1 + w->length2;
                }
            voc_count_words(&rt.voc, o, 0, &count, &bytes);
            ASSERT_EQ(count, want);
            ASSERT_EQ(bytes, want_bytes);
        }
        for (const auto& [text, records] : records_by_text(rt))
            ASSERT_EQ(records.size(), 1u) << "step " << step << " '" << text << "'";
    }
}

// One object's words come sorted by their place in the dictionary, or, for
// an object with very many records, by a walk over their buckets: both give
// the order of a walk over the whole dictionary, around the limit too.
TEST(Vocabulary, an_object_with_many_words_lists_them_in_dictionary_order)
{
    Runtime rt;
    auto word = [](int i) { return "w" + std::to_string(i * 7919 % 1000); };
    for (int count : {50, 51, 52, 130}) {  // 63, 64, 65 and 163 definitions
        auto object = static_cast<std::uint16_t>(100 + count);
        for (int i = 0; i < count; ++i) {
            // Words of another object in between, and some words twice.
            voc_add_word_at_runtime(&rt.voc, 99, PROP_NOUN, word_string(word(i + 500)).data());
            voc_add_word_at_runtime(&rt.voc, object, i % 3 ? PROP_NOUN : PROP_ADJECTIVE, word_string(word(i)).data());
        }
        for (int i = 0; i < count; i += 4)
            voc_add_word_at_runtime(&rt.voc, object, PROP_PLURAL, word_string(word(i)).data());
        auto expected = scanned(rt, object);
        EXPECT_EQ(indexed(rt, object), expected) << count;
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(count + (count + 3) / 4)) << count;
    }
}

// Adding a word finds its record by the whole text, whatever its case, among
// thousands (the table of records grows several times, and records taken out
// leave no gap that hides the ones stored after them): no text gets a second
// record, and each word keeps every object that defines it.
TEST(Vocabulary, a_word_added_again_finds_its_record_among_thousands)
{
    Runtime rt;
    auto word = [](int i) {
        // Cyrillic-looking letters (whose sums crowd into few buckets) and
        // ASCII; every third one is two words.
        std::string w;
        for (int n = i; n; n /= 7)
            w += static_cast<char>(n % 3 ? 0xE0 + n % 7 : 'a' + n % 7);
        return i % 3 ? w : w + " " + std::to_string(i % 11);
    };
    auto upper = [](std::string w) {
        for (char& c : w)
            c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        return w;
    };
    constexpr int WORDS = 3000;
    for (int i = 1; i <= WORDS; ++i)
        voc_add_word_at_runtime(&rt.voc, 10, PROP_NOUN, word_string(word(i)).data());
    // Every third word's only record goes; the rest gain a second object,
    // typed in capitals; the dropped ones come back as new records.
    for (int i = 3; i <= WORDS; i += 3)
        voc_delete_words(&rt.voc, 10, word_string(word(i)).data(), PROP_NOUN, false, false, false);
    for (int i = 1; i <= WORDS; ++i)
        voc_add_word_at_runtime(&rt.voc, 11, PROP_NOUN, word_string(upper(word(i))).data());
    auto records = records_by_text(rt);
    EXPECT_EQ(records.size(), static_cast<std::size_t>(WORDS));
    for (const auto& [text, found] : records)
        ASSERT_EQ(found.size(), 1u) << text;
    EXPECT_EQ(live_words(rt, 10), static_cast<std::size_t>(WORDS - WORDS / 3));
    EXPECT_EQ(live_words(rt, 11), static_cast<std::size_t>(WORDS));
    for (int i = 1; i <= WORDS; ++i) {
        auto text = word_string(word(i));
        const std::uint8_t *w1, *w2;
        std::size_t l1 = 0, l2 = 0;
        w1 = text.data() + 2;
        while (l1 + 2 < text.size() && w1[l1] != ' ')
            ++l1;
        w2 = l1 + 2 < text.size() ? w1 + l1 + 1 : nullptr;
        l2 = w2 ? text.size() - 2 - l1 - 1 : 0;
        std::vector<std::uint16_t> objects;
        VocCursor cursor{};
        for (WordDefinition* d = voc_find_first(&rt.voc, w1, l1, w2, l2, PROP_NOUN, &cursor); d;
             d = voc_find_next(&rt.voc, &cursor))
            objects.push_back(d->object);
        std::sort(objects.begin(), objects.end());
        std::vector<std::uint16_t> want = i % 3 ? std::vector<std::uint16_t>{10, 11} : std::vector<std::uint16_t>{11};
        ASSERT_EQ(objects, want) << word(i);
    }
}
