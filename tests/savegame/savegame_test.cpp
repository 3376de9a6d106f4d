// Saved games against a small game loaded with the real loader: what a save
// keeps and a restore brings back, the result codes, damaged files, and the
// save that must not destroy the one before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "cp1251.h"
#include "errors.h"
#include "host_channel.h"
#include "loader.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "savegame.h"
#include "tads_encodings.h"
#include "test_game.h"
#include "undo.h"
#include "vocabulary.h"

using namespace testgame;

namespace {

// The fixture's objects take the first free numbers, after those that minimal_game() uses.
constexpr std::uint16_t LAMP = FIRST_FREE_NUMBER;        // plain object
constexpr std::uint16_t CHEST = FIRST_FREE_NUMBER + 1;   // indexed object
constexpr std::uint16_t COIN = FIRST_FREE_NUMBER + 2;    // class
constexpr std::uint16_t STONE = FIRST_FREE_NUMBER + 3;   // never touched
// Property numbers; no fixture object defines LABEL, so setting it adds a property instead of
// replacing one.
constexpr std::uint16_t WEIGHT = 200;
constexpr std::uint16_t LABEL = 201;
constexpr std::uint16_t COLOUR = 202;

// The lamp has a weight, a noun and an adjective; the chest is indexed and has a weight and a
// colour; the coin is a class with a weight, so objects made from it inherit one.
GameBuilder fixture_game()
{
    GameBuilder game = minimal_game();
    game.object(LAMP).property(WEIGHT, Value::number(1)).noun("lamp").adjective("brass");
    game.object(CHEST).indexed().property(WEIGHT, Value::number(2)).property(COLOUR, Value::number(3)).noun("chest");
    game.class_object(COIN).property(WEIGHT, Value::number(4)).noun("coin");
    game.object(STONE).property(WEIGHT, Value::number(5)).noun("stone");
    return game;
}

// The timestamp identifies the game: a save written by a game with another timestamp is refused as
// another game's.
std::string game_file(const std::string& name, const std::string& timestamp)
{
    GameBuilder game = fixture_game();
    set_game_timestamp(game.extra(), timestamp);
    return game.write_temporary(name);
}

// Built once on first use and shared by every World that is not given a game.
const std::string& the_game()
{
    static const std::string path = game_file("saves.gam", "Tue Dec 15 09:00:00 2026");
    return path;
}

// A temporary folder from mkdtemp, removed with everything in it when the Folder goes away.
class Folder {
public:
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-saves-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    // file("") gives the folder's own path with a trailing slash, which the tests use as a name
    // that is a folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Names in directory order, which is unspecified; callers with more than one name sort first.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::string path_;
};

// The whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces any earlier contents.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A run-time with one game loaded.
struct World {
    ErrorContext ec;
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    VocabularyContext voc;
    RunContext run;
    LoadContext load;

    explicit World(const std::string& game = the_game())
    {
        global = mcmini(0xFFFFFFFF, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
        cache = mcm_client_init(global, MCM_DEFAULT_PAGES, load_object, &load, object_revert_callback, nullptr);
        // Set after the client exists, since the cache is its own revert context.
        cache->revert_context = cache;
        undo = undo_init(cache, &ec, 20000, voc_undo_apply, voc_undo_size, &voc);
        run.errors = &ec;
        run.cache = cache;
        run.undo = undo;
        run.vocabulary = &voc;
        voc_ctx_init(&voc, &ec, cache, &run, undo, 100, 100, 200);
        std::uint16_t preinit = 0, flags = 0;
        // The game's preinit number and flags are read into locals and not used.
        load_game(cache, &voc, game.c_str(), "Quillon", &load, &preinit, &flags, 0, nullptr, "Quillon");
        // A savepoint right after loading, so undo starts from the loaded game.
        undo_savepoint(undo);
    }
    ~World()
    {
        close_game_file(&load);
        voc_ctx_term(&voc);
        undo_free(undo);
        mcm_client_term(cache);
        mcm_term(global);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // set_property records the change in the undo log.
    void set_number(std::uint16_t object, std::uint16_t property, std::int32_t n)
    {
        std::uint8_t payload[4];
        write_i32le(payload, n);
        set_property(cache, object, property, TYPE_NUMBER, payload, undo);
    }
    // The length prefix counts its own two bytes: "old lamp" is stored with length 10.
    void set_text(std::uint16_t object, std::uint16_t property, const std::string& text)
    {
        std::vector<std::uint8_t> payload(2 + text.size());
        write_u16le(payload.data(), static_cast<std::uint16_t>(payload.size()));
        std::memcpy(payload.data() + 2, text.data(), text.size());
        set_property(cache, object, property, TYPE_STRING, payload.data(), undo);
    }
    // The property's value as text: 5, 'abc', nil, or "-" when undefined.
    std::string value(std::uint16_t object, std::uint16_t property)
    {
        std::uint16_t definer = OBJ_NONE;
        std::uint8_t type = 0;
        std::uint16_t offset = lookup_property(cache, object, property, &definer, false, &type);
        if (!offset)
            return "-";
        const std::uint8_t* rec = mcm_lock(cache, definer);
        const std::uint8_t* p = rec + offset + PROP_HEADER_SIZE;
        std::string out;
        if (type == TYPE_NUMBER)
            out = std::to_string(read_i32le(p));
        else if (type == TYPE_STRING)
            out = "'" + std::string(reinterpret_cast<const char*>(p + 2), read_u16le(p) - 2u) + "'";
        else
            out = type_name(type);
        mcm_unlock(cache, definer);
        return out;
    }
    // Makes an object with one superclass, writes that superclass right after the object header,
    // then tells the vocabulary so the new object shares its class's words.
    std::uint16_t create(std::uint16_t superclass)
    {
        std::uint16_t number = OBJ_NONE;
        std::uint8_t* rec = new_object(cache, 1, OBJ_NEW_SPARE, &number, false);
        write_u16le(rec + OBJ_HEADER_SIZE, superclass);
        mcm_unlock(cache, number);
        voc_object_created(&voc, number, superclass);
        return number;
    }
    // Words go to the vocabulary in the same length-prefixed form as strings.
    void add_word(std::uint16_t object, std::uint16_t part, const std::string& text)
    {
        std::vector<std::uint8_t> s(2 + text.size());
        write_u16le(s.data(), static_cast<std::uint16_t>(s.size()));
        std::memcpy(s.data() + 2, text.data(), text.size());
        voc_add_word_at_runtime(&voc, object, part, s.data());
    }
    void delete_word(std::uint16_t object, std::uint16_t part, const std::string& text)
    {
        std::vector<std::uint8_t> s(2 + text.size());
        write_u16le(s.data(), static_cast<std::uint16_t>(s.size()));
        std::memcpy(s.data() + 2, text.data(), text.size());
        voc_delete_words(&voc, object, s.data(), part, false, false, true);
    }
    // The objects that a word (pair) names as `part`.
    std::vector<std::uint16_t> named_by(const std::string& w1, const std::string& w2, std::uint16_t part)
    {
        std::vector<std::uint16_t> out;
        VocCursor cursor;
        auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
        for (WordDefinition* d = voc_find_first(&voc, bytes(w1), w1.size(), w2.empty() ? nullptr : bytes(w2),
                                                w2.size(), part, &cursor);
             d; d = voc_find_next(&voc, &cursor))
            out.push_back(d->object);
        std::sort(out.begin(), out.end());
        return out;
    }
    // A reference straight into the vocabulary's schedule table, so assigning to it changes the
    // running game.
    ScheduleSlot& slot(ScheduleTable table, std::size_t i) { return voc.schedules[table][i]; }

    // Everything a restore may change, for comparing before and after.
    std::string snapshot()
    {
        std::string out;
        // o + 1u makes each call look for the next object after o.
        for (std::uint16_t o = voc_next_inheritance(&voc, 0); o != OBJ_NONE; o = voc_next_inheritance(&voc, o + 1u)) {
            const std::uint8_t* rec = mcm_lock(cache, o);
            std::size_t end = read_u16le(rec + OBJ_FREE_OFFSET);
            if (read_u16le(rec + OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
                end += PROP_INDEX_ENTRY_SIZE * read_u16le(rec + OBJ_PROPERTY_COUNT_OFFSET);
            out += "#" + std::to_string(o) + ":" + std::string(reinterpret_cast<const char*>(rec), end);
            mcm_unlock(cache, o);
        }
        std::map<std::string, int> words;
        voc_iterate(
            &voc, OBJ_NONE,
            [](void* data, WordEntry* w, WordDefinition* d) {
                // The key joins both words' text, then the length of the first word so
                // "lightsource" split differently gives another key.
                std::string key(reinterpret_cast<const char*>(word_text(w)), w->length1 + w->length2);
                key += "/" + std::to_string(w->length1) + "/" + std::to_string(d->object) + "/" +
                       std::to_string(d->part) + "/" + std::to_string(d->flags);
                ++(*static_cast<std::map<std::string, int>*>(data))[key];
            },
            &words);
        for (const auto& [k, n] : words)
            out += k + "*" + std::to_string(n) + ";";
        for (std::size_t t = 0; t < SCHED_TABLE_COUNT; ++t)
            out += std::string(reinterpret_cast<const char*>(voc.schedules[t]),
                               sizeof(ScheduleSlot) * voc.schedule_slots[t]);
        out += "me" + std::to_string(voc.player_actor);
        return out;
    }
};

// Value-initialized first, so fields not set here, and any padding, start as zero.
ScheduleSlot make_slot(std::uint16_t target, std::uint8_t type, std::uint32_t argument, std::uint16_t property,
                       std::uint32_t turns)
{
    ScheduleSlot s{};
    s.target = target;
    s.argument_type = type;
    s.argument = argument;
    s.property = property;
    s.turns = turns;
    return s;
}

// A played game: properties changed and added (also on an indexed object),
// an object created from a class with a property and a word of its own,
// words added and deleted, one entry in each schedule table, another player.
std::uint16_t play_a_little(World& w)
{
    w.set_number(LAMP, WEIGHT, 7);
    w.set_text(LAMP, LABEL, "old lamp");
    w.set_number(CHEST, COLOUR, 9);
    w.set_number(CHEST, LABEL, 11);
    std::uint16_t coin = w.create(COIN);
    w.set_number(coin, LABEL, 42);
    w.add_word(coin, PROP_ADJECTIVE, "gold");
    w.add_word(LAMP, PROP_NOUN, "light source");
    w.delete_word(LAMP, PROP_ADJECTIVE, "brass");
    // Daemon slot 3 calls the pardon function with a nil argument; fuse slot 0 calls init in five
    // turns; notifier slot 7 calls the lamp's WEIGHT property with the chest as argument.
    w.slot(SCHED_DAEMONS, 3) = make_slot(MINIMAL_PARDON, TYPE_NIL, 0, 0, 0);
    w.slot(SCHED_FUSES, 0) = make_slot(MINIMAL_INIT, TYPE_NUMBER, 0xFFFFFFFE, 0, 5);
    w.slot(SCHED_NOTIFIERS, 7) = make_slot(LAMP, TYPE_OBJECT, CHEST, WEIGHT, 0xFFFF);
    w.voc.player_actor = LAMP;
    return coin;
}

// Changes everything play_a_little set, and more; returns the object it
// creates.
std::uint16_t play_on(World& w, std::uint16_t coin)
{
    // Changes values that play_a_little set, and the stone that it left alone, so the restore has
    // something to undo in each kind.
    w.set_number(LAMP, WEIGHT, 99);
    w.set_number(STONE, WEIGHT, 98);
    w.set_number(CHEST, COLOUR, 97);
    w.set_number(coin, LABEL, 96);
    std::uint16_t second = w.create(COIN);
    w.add_word(STONE, PROP_NOUN, "pebble");
    w.delete_word(LAMP, PROP_NOUN, "lamp");
    // Clears the daemon in slot 3 and adds a fuse in slot 1, which the restore must remove again.
    w.slot(SCHED_DAEMONS, 3).target = OBJ_NONE;
    w.slot(SCHED_FUSES, 1) = make_slot(MINIMAL_INIT, TYPE_TRUE, 0, 0, 2);
    w.voc.player_actor = MINIMAL_ME;
    return second;
}

TEST(SaveGame, restore_brings_back_what_play_changed_and_nothing_else)
{
    Folder folder;
    World w;
    std::uint16_t coin = play_a_little(w);
    std::string saved_state = w.snapshot();
    ASSERT_EQ(save_game(&w.voc, folder.file("a.sav").c_str(), the_game().c_str()), SAVE_OK);

    // Play goes on after the save, including a second coin that the restore must remove.
    std::uint16_t second = play_on(w, coin);
    ASSERT_EQ(restore_game(&w.voc, folder.file("a.sav").c_str()), RESTORE_OK);

    EXPECT_EQ(w.value(LAMP, WEIGHT), "7");
    EXPECT_EQ(w.value(LAMP, LABEL), "'old lamp'");
    EXPECT_EQ(w.value(STONE, WEIGHT), "5");
    EXPECT_EQ(w.value(CHEST, COLOUR), "9");
    EXPECT_EQ(w.value(CHEST, LABEL), "11");
    EXPECT_EQ(w.value(CHEST, WEIGHT), "2");
    EXPECT_EQ(w.value(coin, LABEL), "42");
    // The coin has no weight of its own, so 4 comes from COIN.
    EXPECT_EQ(w.value(coin, WEIGHT), "4");  // through its class
    // The object made after the save no longer exists in the cache or in the inheritance table.
    EXPECT_FALSE(mcm_object_exists(w.cache, second));
    EXPECT_EQ(voc_inheritance(&w.voc, second), nullptr);
    EXPECT_EQ(w.named_by("gold", "", PROP_ADJECTIVE), std::vector<std::uint16_t>{coin});
    EXPECT_EQ(w.named_by("coin", "", PROP_NOUN), std::vector<std::uint16_t>{coin});
    EXPECT_EQ(w.named_by("light", "source", PROP_NOUN), std::vector<std::uint16_t>{LAMP});
    EXPECT_EQ(w.named_by("lamp", "", PROP_NOUN), std::vector<std::uint16_t>{LAMP});
    EXPECT_TRUE(w.named_by("brass", "", PROP_ADJECTIVE).empty());
    EXPECT_TRUE(w.named_by("pebble", "", PROP_NOUN).empty());
    // The daemon cleared by play_on is back as play_a_little set it.
    EXPECT_EQ(w.slot(SCHED_DAEMONS, 3).argument_type, TYPE_NIL);
    EXPECT_EQ(w.slot(SCHED_FUSES, 1).target, OBJ_NONE);
    EXPECT_EQ(w.voc.player_actor, LAMP);
    // Byte for byte, apart from the order of definitions inside the dictionary.
    EXPECT_EQ(w.snapshot(), saved_state);
    // The undo log spoke of the replaced state.
    EXPECT_FALSE(undo_has_savepoint(w.undo));
}

TEST(SaveGame, the_file_holds_only_objects_that_play_changed)
{
    Folder folder;
    World w;
    w.value(STONE, WEIGHT);  // read, never changed
    w.set_number(LAMP, WEIGHT, 7);
    ASSERT_EQ(save_game(&w.voc, folder.file("a.sav").c_str(), nullptr), SAVE_OK);
    std::vector<std::uint8_t> bytes = read_file(folder.file("a.sav"));
    // Saved without a game name, so the objects start right after signature, version and
    // timestamp.
    std::size_t objects_at = SAVE_SIGNATURE_SIZE + SAVE_VERSION_SIZE + GAME_TIMESTAMP_SIZE;
    ASSERT_GT(bytes.size(), objects_at + 7);
    EXPECT_EQ(std::memcmp(bytes.data(), SAVE_SIGNATURE, SAVE_SIGNATURE_SIZE), 0);
    // The first record is the lamp's: its one added record of 6 + 4 bytes.
    EXPECT_EQ(bytes[objects_at], 0);
    EXPECT_EQ(read_u16le(&bytes[objects_at + 1]), LAMP);
    // A four-byte number plus its property header: the lamp's new WEIGHT.
    EXPECT_EQ(read_u16le(&bytes[objects_at + 5]), PROP_HEADER_SIZE + 4);
    // Then the end of the objects: the stone was only read.
    std::size_t end_at = objects_at + 7 + PROP_HEADER_SIZE + 4;
    // The end marker has the same layout, with OBJ_NONE at +1; the stone has no record of its own.
    EXPECT_EQ(read_u16le(&bytes[end_at + 1]), OBJ_NONE);
}

TEST(SaveGame, a_game_name_prefix_is_optional_and_names_the_game)
{
    Folder folder;
    World w;
    w.set_number(LAMP, WEIGHT, 7);
    ASSERT_EQ(save_game(&w.voc, folder.file("named.sav").c_str(), "games/saves.gam"), SAVE_OK);
    ASSERT_EQ(save_game(&w.voc, folder.file("plain.sav").c_str(), nullptr), SAVE_OK);

    char name[64];
    // saved_game_name() returns 1 and copies the name when the save carries one.
    EXPECT_EQ(saved_game_name(folder.file("named.sav").c_str(), name, sizeof name), 1);
    EXPECT_STREQ(name, "games/saves.gam");
    char small[6];
    // A six-byte buffer holds five characters and the terminator, so the name is cut to "games".
    EXPECT_EQ(saved_game_name(folder.file("named.sav").c_str(), small, sizeof small), 1);
    EXPECT_STREQ(small, "games");
    // 0 both for a save without a name and for a file that is not there.
    EXPECT_EQ(saved_game_name(folder.file("plain.sav").c_str(), name, sizeof name), 0);
    EXPECT_EQ(saved_game_name(folder.file("missing.sav").c_str(), name, sizeof name), 0);

    // Both forms restore; the name prefix does not stop a restore.
    for (const char* file : {"named.sav", "plain.sav"}) {
        w.set_number(LAMP, WEIGHT, 1);
        EXPECT_EQ(restore_game(&w.voc, folder.file(file).c_str()), RESTORE_OK) << file;
        EXPECT_EQ(w.value(LAMP, WEIGHT), "7") << file;
    }
}

TEST(SaveGame, an_older_version_restores_without_the_player)
{
    Folder folder;
    World w;
    w.set_number(LAMP, WEIGHT, 7);
    w.voc.player_actor = LAMP;
    ASSERT_EQ(save_game(&w.voc, folder.file("a.sav").c_str(), nullptr), SAVE_OK);
    std::vector<std::uint8_t> bytes = read_file(folder.file("a.sav"));
    // Makes the file look like an older version's: the old version string, and two bytes fewer at
    // the end.
    std::memcpy(&bytes[SAVE_SIGNATURE_SIZE], SAVE_VERSION_OLD, SAVE_VERSION_SIZE);
    bytes.resize(bytes.size() - 2);
    write_file(folder.file("old.sav"), bytes);

    w.voc.player_actor = CHEST;
    w.set_number(LAMP, WEIGHT, 1);
    EXPECT_EQ(restore_game(&w.voc, folder.file("old.sav").c_str()), RESTORE_OK);
    EXPECT_EQ(w.value(LAMP, WEIGHT), "7");
    // The old file restores, but the player set before the restore (CHEST) stays.
    EXPECT_EQ(w.voc.player_actor, CHEST);
}

TEST(SaveGame, unusable_files_give_their_result_and_leave_the_game_untouched)
{
    Folder folder;
    // Another timestamp, so its saves belong to another game.
    std::string other_game = game_file("other.gam", "Wed Dec 16 10:00:00 2026");
    std::string good = folder.file("good.sav");
    {
        World other(other_game);
        other.set_number(LAMP, WEIGHT, 7);
        ASSERT_EQ(save_game(&other.voc, folder.file("other.sav").c_str(), other_game.c_str()), SAVE_OK);
        // good.sav has no name prefix, so the byte offsets of signature and version in the
        // variants below hold.
        ASSERT_EQ(save_game(&other.voc, good.c_str(), nullptr), SAVE_OK);
    }
    std::vector<std::uint8_t> bytes = read_file(good);
    // Copies the good save, applies one change, writes it under name and returns its path.
    auto variant = [&](const std::string& name, auto change) {
        std::vector<std::uint8_t> b = bytes;
        change(b);
        write_file(folder.file(name), b);
        return folder.file(name);
    };
    struct Case {
        std::string file;
        int result;
    } cases[] = {
        {folder.file("missing.sav"), RESTORE_CANNOT_OPEN},
        {folder.file(""), RESTORE_CANNOT_OPEN},
        {variant("text.sav", [](auto& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }), RESTORE_NOT_SAVED_GAME},
        {variant("empty.sav", [](auto& b) { b.clear(); }), RESTORE_NOT_SAVED_GAME},
        {variant("signature.sav", [](auto& b) { b[3] = 'x'; }), RESTORE_NOT_SAVED_GAME},
        {variant("version.sav", [](auto& b) { b[SAVE_SIGNATURE_SIZE + 5] = '9'; }), RESTORE_BAD_VERSION},
        {folder.file("other.sav"), RESTORE_OTHER_GAME},
        {variant("short_stamp.sav", [](auto& b) { b.resize(SAVE_SIGNATURE_SIZE + SAVE_VERSION_SIZE + 3); }),
         RESTORE_OTHER_GAME},
    };
    World w;
    w.set_number(LAMP, WEIGHT, 3);
    std::string before = w.snapshot();
    for (const Case& c : cases) {
        EXPECT_EQ(restore_game(&w.voc, c.file.c_str()), c.result) << c.file;
        // Every refused file leaves the game exactly as it was.
        EXPECT_EQ(w.snapshot(), before) << c.file;
    }
}

// Every cut of a good save, and every byte of it garbled, ends in a result;
// a refused file leaves the game exactly as it was.
TEST(SaveGame, damaged_files_are_refused_without_touching_the_game)
{
    Folder folder;
    World w;
    std::uint16_t coin = play_a_little(w);
    std::string saved = folder.file("good.sav");
    ASSERT_EQ(save_game(&w.voc, saved.c_str(), the_game().c_str()), SAVE_OK);
    std::vector<std::uint8_t> bytes = read_file(saved);
    play_on(w, coin);
    std::string before = w.snapshot();
    std::string damaged = folder.file("damaged.sav");

    // Bytes before body are name, signature, version and timestamp, covered by the test above; the
    // cuts and garbles here start at the saved objects.
    std::size_t body = SAVE_NAME_SIGNATURE_SIZE + 2 + the_game().size() + SAVE_SIGNATURE_SIZE +
                       SAVE_VERSION_SIZE + GAME_TIMESTAMP_SIZE;
    // Every cut from the start of the objects to one byte short of the whole file must be refused
    // as corrupt.
    for (std::size_t cut = body; cut < bytes.size(); ++cut) {
        write_file(damaged, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        ASSERT_EQ(restore_game(&w.voc, damaged.c_str()), RESTORE_CORRUPT) << "cut at " << cut;
        ASSERT_EQ(w.snapshot(), before) << "cut at " << cut;
    }

    int refused = 0;
    for (std::size_t at = body; at < bytes.size(); ++at) {
        // Three garbles per byte: all bits, the top bit, the lowest bit.
        for (std::uint8_t garble : {std::uint8_t{0xFF}, std::uint8_t{0x80}, std::uint8_t{0x01}}) {
            std::vector<std::uint8_t> b = bytes;
            b[at] ^= garble;
            write_file(damaged, b);
            int result = restore_game(&w.voc, damaged.c_str());
            ASSERT_TRUE(result == RESTORE_OK || result == RESTORE_CORRUPT) << "byte " << at;
            if (result == RESTORE_CORRUPT) {
                ++refused;
                ASSERT_EQ(w.snapshot(), before) << "byte " << at;
            } else {
                // Accepted: the game must still be whole. Every object is
                // well formed, and play goes back to where the test expects.
                for (std::uint16_t o = voc_next_inheritance(&w.voc, 0); o != OBJ_NONE;
                     o = voc_next_inheritance(&w.voc, o + 1u)) {
                    const std::uint8_t* rec = mcm_lock(w.cache, o);
                    bool valid = object_record_valid(rec, mcm_object_size(w.cache, o));
                    mcm_unlock(w.cache, o);
                    ASSERT_TRUE(valid) << "object " << o << " after byte " << at;
                }
                // An accepted file must restore again the same way; then the good save and play_on
                // bring the game back to a known state, and the baseline is taken anew, since
                // play_on makes another object each time.
                ASSERT_EQ(restore_game(&w.voc, damaged.c_str()), RESTORE_OK);
                write_file(damaged, bytes);
                ASSERT_EQ(restore_game(&w.voc, damaged.c_str()), RESTORE_OK);
                play_on(w, coin);
                before = w.snapshot();
            }
        }
    }
    // At least one garbled byte must be caught.
    EXPECT_GT(refused, 0);
}

// Files that read well but would leave a game in which no turn can run (and
// so nothing can be saved or quit): the player's actor is no object or a
// class, a daemon or fuse calls something that is no function, a notifier
// names no object.
TEST(SaveGame, saves_that_leave_no_playable_game_are_refused_without_touching_it)
{
    struct Case {
        const char* name;
        void (*change)(World&);
    } cases[] = {
        {"no_player", [](World& w) { w.voc.player_actor = OBJ_NONE; }},
        {"player_is_a_class", [](World& w) { w.voc.player_actor = COIN; }},
        {"player_does_not_exist", [](World& w) { w.voc.player_actor = 999; }},
        {"daemon_calls_an_object", [](World& w) { w.slot(SCHED_DAEMONS, 0) = make_slot(LAMP, TYPE_NIL, 0, 0, 0); }},
        {"fuse_calls_nothing", [](World& w) { w.slot(SCHED_FUSES, 2) = make_slot(999, TYPE_NIL, 0, 0, 3); }},
        {"notifier_names_a_function",
         [](World& w) { w.slot(SCHED_NOTIFIERS, 1) = make_slot(MINIMAL_INIT, TYPE_NIL, 0, WEIGHT, 2); }},
    };
    Folder folder;
    World w;
    w.set_number(LAMP, WEIGHT, 3);
    std::string before = w.snapshot();
    for (const Case& c : cases) {
        std::string path = folder.file(std::string(c.name) + ".sav");
        {
            // Each bad save is written from its own World, and that World is gone before the
            // restore.
            World player;
            play_a_little(player);
            c.change(player);
            ASSERT_EQ(save_game(&player.voc, path.c_str(), nullptr), SAVE_OK) << c.name;
        }
        EXPECT_EQ(restore_game(&w.voc, path.c_str()), RESTORE_CORRUPT) << c.name;
        EXPECT_EQ(w.snapshot(), before) << c.name;
    }
}

TEST(SaveGame, a_failed_save_keeps_the_previous_save)
{
    Folder folder;
    World w;
    w.set_number(LAMP, WEIGHT, 7);
    std::string path = folder.file("keep.sav");
    // The front end learns of written saves only: it counts them.
    const std::uint32_t saves = host_games_saved();
    ASSERT_EQ(save_game(&w.voc, path.c_str(), nullptr), SAVE_OK);
    EXPECT_EQ(host_games_saved(), saves + 1);
    std::vector<std::uint8_t> good = read_file(path);

    // An object whose record has gone bad cannot be written.
    w.set_number(LAMP, WEIGHT, 8);
    std::uint8_t* rec = mcm_lock(w.cache, LAMP);
    std::uint16_t free_offset = read_u16le(rec + OBJ_FREE_OFFSET);
    // A free offset past the lamp's record makes the record bad; the real value is put back right
    // after the failed save.
    write_u16le(rec + OBJ_FREE_OFFSET, 0xFFF0);
    mcm_unlock(w.cache, LAMP);
    EXPECT_EQ(save_game(&w.voc, path.c_str(), nullptr), SAVE_FAILED);
    rec = mcm_lock(w.cache, LAMP);
    write_u16le(rec + OBJ_FREE_OFFSET, free_offset);
    mcm_unlock(w.cache, LAMP);

    // The earlier save is unchanged and no other file was left in the folder.
    EXPECT_EQ(read_file(path), good);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.sav"});

    // A name the system cannot create: a folder, a missing folder.
    EXPECT_EQ(save_game(&w.voc, folder.file("").c_str(), nullptr), SAVE_FAILED);
    EXPECT_EQ(save_game(&w.voc, folder.file("none/x.sav").c_str(), nullptr), SAVE_FAILED);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.sav"});
    EXPECT_EQ(host_games_saved(), saves + 1);

    // And a save that works replaces the old one.
    ASSERT_EQ(save_game(&w.voc, path.c_str(), nullptr), SAVE_OK);
    // A save that works replaces the file, and the count goes up once more.
    EXPECT_NE(read_file(path), good);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.sav"});
    EXPECT_EQ(host_games_saved(), saves + 2);
}

// A save past the process's file-size limit: the signal that would kill the
// process (and the unsaved game) is not taken; the save fails, and neither
// the previous save nor a temporary file is left damaged or behind.
TEST(SaveGame, a_save_over_the_file_size_limit_fails_and_play_goes_on)
{
    Folder folder;
    std::string path = folder.file("keep.sav");
    std::vector<std::uint8_t> good;
    {
        World w;
        ASSERT_EQ(save_game(&w.voc, path.c_str(), nullptr), SAVE_OK);
        good = read_file(path);
    }
    // The limit is set in a child process, so the test process keeps its own limit.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        World w;
        play_a_little(w);
        // Soft and hard limits of 16 bytes.
        rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int result = save_game(&w.voc, path.c_str(), nullptr);
        // _Exit skips the test framework's exit handlers in the child; exit code 0 means the save
        // reported SAVE_FAILED.
        std::_Exit(result == SAVE_FAILED ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Ending by a signal means the signal for exceeding the size limit was taken.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save was reported as written";
    EXPECT_EQ(read_file(path), good);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"keep.sav"});
}

// Replacement files of saves that were killed are cleared before the next
// save into that folder, but only old plain files of ours by our own name.
TEST(SaveGame, a_save_clears_what_killed_saves_left_in_its_folder)
{
    Folder folder;
    Folder elsewhere;
    // Writes 100 bytes and sets both times age_seconds in the past; AT_SYMLINK_NOFOLLOW dates a
    // link itself, not its target.
    auto make = [](const std::string& path, long age_seconds) {
        write_file(path, std::vector<std::uint8_t>(100, 1));
        timespec times[2] = {{::time(nullptr) - age_seconds, 0}, {::time(nullptr) - age_seconds, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    const long hour = 3600;
    // Only the hour-old file whose name has our prefix and six letters and digits is removed; the
    // young one, the one with another tail, the player's and the link stay.
    make(folder.file(".quillon-save-Ab12Cd"), hour);        // stale: removed
    make(folder.file(".quillon-save-Zz99Yy"), 5);           // a save running now: kept
    make(folder.file(".quillon-save-notes.txt"), hour);     // not our name: kept
    make(folder.file("game.sav"), hour);                    // the player's: kept
    make(elsewhere.file("target"), hour);
    // A link with our name to a file elsewhere: the link must stay, and its target keep its 100
    // bytes.
    ASSERT_EQ(::symlink(elsewhere.file("target").c_str(), folder.file(".quillon-save-Link00").c_str()), 0);
    timespec old[2] = {{::time(nullptr) - hour, 0}, {::time(nullptr) - hour, 0}};
    ::utimensat(AT_FDCWD, folder.file(".quillon-save-Link00").c_str(), old, AT_SYMLINK_NOFOLLOW);
    std::vector<std::string> kept = {".quillon-save-Zz99Yy", ".quillon-save-notes.txt", "game.sav",
                                     ".quillon-save-Link00", "new.sav"};
    // Someone else's file is theirs to remove (only root can make one here).
    if (::geteuid() == 0) {
        make(folder.file(".quillon-save-Others"), hour);
        // Owned by another user, so it must stay even though it is old and has our name.
        ASSERT_EQ(::chown(folder.file(".quillon-save-Others").c_str(), 4242, 4242), 0);
        kept.push_back(".quillon-save-Others");
    }

    World w;
    ASSERT_EQ(save_game(&w.voc, folder.file("new.sav").c_str(), nullptr), SAVE_OK);
    std::vector<std::string> names = folder.names();
    std::sort(names.begin(), names.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names, kept);
    EXPECT_EQ(read_file(elsewhere.file("target")).size(), 100u);
}

TEST(SaveGame, russian_file_names_are_the_names_the_file_system_shows)
{
    Folder folder;
    World w;
    w.set_number(LAMP, WEIGHT, 7);
    // The run-time uses cp1251 names; the file on disk must have the UTF-8 name.
    std::string name = folder.file(to_cp1251("Тёмный лес.sav"));
    ASSERT_EQ(save_game(&w.voc, name.c_str(), nullptr), SAVE_OK);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"Тёмный лес.sav"});
    w.set_number(LAMP, WEIGHT, 1);
    EXPECT_EQ(restore_game(&w.voc, name.c_str()), RESTORE_OK);
    EXPECT_EQ(w.value(LAMP, WEIGHT), "7");
    // host_system_file_name() turns the cp1251 name into the one the file system shows.
    EXPECT_EQ(host_system_file_name(name.c_str()), folder.file("Тёмный лес.sav"));
}

TEST(SaveGame, restoring_into_a_fresh_run_recreates_objects_made_in_play)
{
    Folder folder;
    std::string path = folder.file("a.sav");
    std::string state;
    std::uint16_t coin;
    {
        World w;
        coin = play_a_little(w);
        state = w.snapshot();
        ASSERT_EQ(save_game(&w.voc, path.c_str(), nullptr), SAVE_OK);
    }
    // A World that has never played: the coin made in play must be created again by the restore.
    World fresh;
    ASSERT_EQ(restore_game(&fresh.voc, path.c_str()), RESTORE_OK);
    EXPECT_EQ(fresh.value(coin, LABEL), "42");
    EXPECT_EQ(fresh.named_by("gold", "", PROP_ADJECTIVE), std::vector<std::uint16_t>{coin});
    EXPECT_EQ(fresh.snapshot(), state);
    // Later additions follow the restored records of the indexed object.
    fresh.set_number(CHEST, WEIGHT, 12);
    EXPECT_EQ(fresh.value(CHEST, WEIGHT), "12");
    EXPECT_EQ(fresh.value(CHEST, LABEL), "11");
}

// quillon-console -rSAVE without a game: the game comes from the save. The
// folder and file names are Russian, so the names make the whole trip from
// the terminal's UTF-8 through the run-time's cp1251 and back.
TEST(SaveGame, a_saved_game_alone_starts_the_game_that_wrote_it)
{
    Folder folder;
    // Russian folder and game names; the World opens the game by its cp1251 name.
    std::filesystem::create_directories(folder.file("Игры"));
    std::string game = folder.file("Игры/приключение.gam");
    std::filesystem::copy_file(the_game(), game);
    std::string game_cp1251 = folder.file(to_cp1251("Игры/приключение.gam"));
    {
        World w(game_cp1251);
        w.set_number(LAMP, WEIGHT, 7);
        // One save names the game it came from, the other names none.
        ASSERT_EQ(save_game(&w.voc, folder.file(to_cp1251("с именем.sav")).c_str(), game_cp1251.c_str()), SAVE_OK);
        ASSERT_EQ(save_game(&w.voc, folder.file(to_cp1251("без имени.sav")).c_str(), nullptr), SAVE_OK);
    }
    auto run = [&](const std::string& save) {
        // The save's path is given in UTF-8 as typed; input from /dev/null so the game ends;
        // output is discarded and only the exit status is checked.
        std::string command = std::string(QUILLON_CONSOLE) + " '-r" + folder.file(save) + "' </dev/null >/dev/null 2>&1";
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("с именем.sav"), 0);
    // Without the name there is no game to load.
    EXPECT_EQ(run("без имени.sav"), 1);
}

} // namespace
