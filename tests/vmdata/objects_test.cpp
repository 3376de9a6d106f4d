// Objects, property lookup through the class tree, setting properties, the
// undo log and reverting. Object records are built by hand into the cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "errors.h"
#include "interpreter_internal.h"
#include "memcache.h"
#include "objects.h"
#include "undo.h"
#include "values.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Four-byte little-endian payload for a TYPE_NUMBER record, the value bytes that set_property and
// object_record take.
Bytes num(std::int32_t n)
{
    Bytes b(4);
    write_i32le(b.data(), n);
    return b;
}
// Two-byte little-endian payload, used for object numbers (TYPE_OBJECT) and for the property a
// synonym names.
Bytes id(std::uint16_t n)
{
    Bytes b(2);
    write_u16le(b.data(), n);
    return b;
}

// One property record to be laid out by object_record. The payload holds only the value bytes, and
// its size goes into the record header. Flags default to initial, as for a loaded record; tests
// add the deleted or superseded bits, or pass 0 for a record made during play.
struct Prop {
    std::uint16_t number;
    std::uint8_t type;
    Bytes payload;
    std::uint8_t flags = PROP_FLAG_INITIAL;
};

// An object record as a game file delivers it: every record initial, the
// static count and end equal to the loaded ones.
Bytes object_record(const std::vector<std::uint16_t>& supers, const std::vector<Prop>& props, bool indexed = false)
{
    // The header comes first, then one two-byte number per superclass in the given order. With two
    // superclasses the first property record starts at OBJ_HEADER_SIZE + 4.
    Bytes rec(OBJ_HEADER_SIZE + 2 * supers.size());
    for (std::size_t i = 0; i < supers.size(); ++i)
        write_u16le(&rec[OBJ_HEADER_SIZE + 2 * i], supers[i]);
    // Pairs of property number and record offset, collected while the records are laid out so that
    // an index can be appended when one is asked for.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> index;
    for (const Prop& p : props) {
        // The offset is taken before the record is appended, so it points at the record's own
        // header, counted from the start of the object.
        index.emplace_back(p.number, static_cast<std::uint16_t>(rec.size()));
        Bytes r(PROP_HEADER_SIZE);
        write_u16le(&r[0], p.number);
        r[PROP_TYPE_OFFSET] = p.type;
        write_u16le(&r[PROP_SIZE_OFFSET], static_cast<std::uint16_t>(p.payload.size()));
        r[PROP_FLAGS_OFFSET] = p.flags;
        rec.insert(rec.end(), r.begin(), r.end());
        rec.insert(rec.end(), p.payload.begin(), p.payload.end());
    }
    // The free offset is the end of the last property record. An index, when there is one, lies
    // after it and is not counted in it.
    auto free = static_cast<std::uint16_t>(rec.size());
    write_u16le(&rec[OBJ_FLAGS_OFFSET], indexed ? OBJ_FLAG_INDEXED : 0);
    write_u16le(&rec[OBJ_SUPERCLASS_COUNT_OFFSET], static_cast<std::uint16_t>(supers.size()));
    write_u16le(&rec[OBJ_PROPERTY_COUNT_OFFSET], static_cast<std::uint16_t>(props.size()));
    write_u16le(&rec[OBJ_FREE_OFFSET], free);
    // Static count and static free equal the loaded ones, so every record built here counts as
    // part of the loaded image. Tests that want a run-time record append it afterwards and leave
    // these two alone.
    write_u16le(&rec[OBJ_STATIC_COUNT_OFFSET], static_cast<std::uint16_t>(props.size()));
    write_u16le(&rec[OBJ_STATIC_FREE_OFFSET], free);
    if (indexed) {
        // The index is ordered by the number with its bytes swapped, low byte first. 0x0201 sorts
        // as 0x0102 and 0x0102 as 0x0201, so 0x0201 comes first although it is numerically larger.
        // stable_sort keeps two records of one number in record order.
        auto key = [](std::uint16_t p) { return (p & 0xFF) << 8 | p >> 8; };
        std::stable_sort(index.begin(), index.end(),
                         [&](const auto& a, const auto& b) { return key(a.first) < key(b.first); });
        // Each entry is four bytes: the property number, then the record offset, both
        // little-endian.
        for (const auto& [number, offset] : index) {
            Bytes e(4);
            write_u16le(&e[0], number);
            write_u16le(&e[2], offset);
            rec.insert(rec.end(), e.begin(), e.end());
        }
    }
    return rec;
}

// A memory cache, one client of it and an undo log, made for each test and torn down in reverse
// order. Every object a test uses lives in this client cache.
struct World {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;

    explicit World(std::size_t undo_size = 60000)
    {
        global = mcmini(700000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, nullptr, &ec);
        cache = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, object_revert_callback, nullptr);
        // No revert context was passed to mcm_client_init, so the client cache itself is set as
        // the context afterwards.
        cache->revert_context = cache;
        // A size of 0 leaves undo null, so a test can make its own log with client callbacks, as
        // the client-record test does.
        if (undo_size)
            undo = undo_init(cache, &ec, undo_size, nullptr, nullptr, nullptr);
    }
    // Teardown runs in the reverse of the order of creation: undo log, then client, then global
    // context.
    ~World()
    {
        undo_free(undo);
        mcm_client_term(cache);
        mcm_term(global);
    }

    // Copies a prepared record into a new block under the requested number and returns the number
    // the cache reports. Spare bytes after the record leave room to add properties without moving
    // the block.
    std::uint16_t add(std::uint16_t number, const Bytes& rec, std::size_t spare = 0)
    {
        McmObject out = MCM_NONE;
        std::uint8_t* data = mcm_alloc(cache, rec.size() + spare, number, &out);
        std::copy(rec.begin(), rec.end(), data);
        // The block is unlocked once filled, so no object stays locked between the test's calls.
        mcm_unlock(cache, out);
        return out;
    }

    // The value of a property found through the class tree: "-" when absent,
    // else "number@definer" for numbers and the type code otherwise.
    std::string get(std::uint16_t object, std::uint16_t property, bool inherited_only = false)
    {
        std::uint16_t definer = 0;
        std::uint8_t type = 0;
        // Offset 0 means nothing was found. The definer then tells plain absence (OBJ_NONE, shown
        // as "-") from any other outcome, shown as "?".
        std::uint16_t offset = lookup_property(cache, object, property, &definer, inherited_only, &type);
        if (!offset)
            return definer == OBJ_NONE ? "-" : "?";
        // The offset lies in the definer's record, not in the object's, so the definer is the
        // block locked to read the value.
        const std::uint8_t* rec = mcm_lock(cache, definer);
        // Numbers are read from the payload after the property header. Any other type is shown
        // only by its code, as "type" followed by the number, then "@" and the definer.
        std::string out = type == TYPE_NUMBER ? std::to_string(read_i32le(rec + offset + PROP_HEADER_SIZE))
                                              : "type" + std::to_string(type);
        mcm_unlock(cache, definer);
        return out + "@" + std::to_string(definer);
    }

    // Stores a number. With with_undo false a null log is passed, so the change leaves no undo
    // record; tests use this before savepoints and in the revert tests.
    void set(std::uint16_t object, std::uint16_t property, std::int32_t value, bool with_undo = true)
    {
        Bytes b = num(value);
        set_property(cache, object, property, TYPE_NUMBER, b.data(), with_undo ? undo : nullptr);
    }

    // Reads a 16-bit field at any byte offset of the object: header fields and property record
    // fields alike, for example offset + PROP_SIZE_OFFSET.
    std::uint16_t header(std::uint16_t object, std::size_t offset)
    {
        const std::uint8_t* rec = mcm_lock(cache, object);
        std::uint16_t v = read_u16le(rec + offset);
        mcm_unlock(cache, object);
        return v;
    }

    // The byte at undo->latest is read as the kind of the newest log record.
    std::uint8_t latest_kind() const { return undo->buffer[undo->latest]; }
};

// Runs the body and returns the number of a thrown TadsError, or 0 when the body finishes. Other
// exceptions pass through.
int error_of(const std::function<void()>& body)
{
    try {
        body();
    } catch (const TadsError& error) {
        return error.number;
    }
    return 0;
}

constexpr std::uint16_t P = 50;  // a property number with a byte each side
constexpr std::uint16_t Q = 0x0133;

} // namespace

TEST(ObjectLookup, later_superclass_wins_only_when_more_specific)
{
    // O has superclasses A then B; both define P.
    for (bool b_inherits_a : {true, false}) {
        SCOPED_TRACE(b_inherits_a);
        World w;
        w.add(1, object_record({}, {{P, TYPE_NUMBER, num(10)}}));                         // A
        w.add(2, object_record(b_inherits_a ? std::vector<std::uint16_t>{1} : std::vector<std::uint16_t>{},
                               {{P, TYPE_NUMBER, num(20)}}));                                // B
        w.add(3, object_record({1, 2}, {}));                                                 // O
        // When B inherits A, B is the more specific definer and its 20 wins. Without that link the
        // earlier superclass A answers with 10, even though B is also a superclass of O.
        EXPECT_EQ(w.get(3, P), b_inherits_a ? "20@2" : "10@1");
    }
}

TEST(ObjectLookup, three_levels_and_inherited_only)
{
    World w;
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(1)}, {Q, TYPE_NUMBER, num(100)}}));
    w.add(2, object_record({1}, {{P, TYPE_NUMBER, num(2)}}));
    w.add(3, object_record({2}, {{P, TYPE_NUMBER, num(3)}}));
    EXPECT_EQ(w.get(3, P), "3@3");
    // With inherited_only the object's own record is skipped, and the next definer up, object 2,
    // answers.
    EXPECT_EQ(w.get(3, P, true), "2@2");
    // Q is defined only on the root, so the search passes through two levels to reach it.
    EXPECT_EQ(w.get(3, Q), "100@1");
    // Property 77 is defined nowhere, so the definer comes back as OBJ_NONE and get gives "-".
    EXPECT_EQ(w.get(3, 77), "-");
    EXPECT_EQ(first_superclass(w.cache, 3), 2);
    EXPECT_EQ(first_superclass(w.cache, 1), OBJ_NONE);
    EXPECT_TRUE(object_inherits_from(w.cache, 3, 1));
    EXPECT_FALSE(object_inherits_from(w.cache, 1, 3));
}

TEST(ObjectLookup, indexed_and_scanned_objects_agree)
{
    // Same properties, in both forms; numbers chosen so that low-byte-first
    // order differs from numeric order, and one property has two records.
    std::vector<Prop> props = {
        {0x0201, TYPE_NUMBER, num(1)},
        {0x0102, TYPE_NUMBER, num(2)},
        {0x0103, TYPE_NUMBER, num(3), PROP_FLAG_INITIAL | PROP_FLAG_SUPERSEDED},
        {0x0301, TYPE_NUMBER, num(4)},
        {0x0103, TYPE_NUMBER, num(5)},
        {7, TYPE_NIL, {}},
    };
    World w;
    w.add(1, object_record({}, props, false));
    w.add(2, object_record({}, props, true));
    // 0x0101 and 0x0302 are in neither object, so the two searches must also agree on a miss, not
    // only on hits.
    for (std::uint16_t prop : {0x0201, 0x0102, 0x0103, 0x0301, 7, 0x0101, 0x0302}) {
        SCOPED_TRACE(prop);
        std::uint8_t t1 = 0, t2 = 0;
        std::uint16_t a = find_property(w.cache, 1, prop, &t1);
        std::uint16_t b = find_property(w.cache, 2, prop, &t2);
        // The records of both objects were laid out from the same props, so their offsets are
        // equal; only the index appended to object 2 differs.
        EXPECT_EQ(a, b);
        EXPECT_EQ(t1, t2);
    }
    // The first 0x0103 record is superseded, so the later record holding 5 is the answer.
    EXPECT_EQ(w.get(2, 0x0103), "5@2");
    // Setting rebuilds the index: old and new properties stay reachable.
    w.set(2, 0x0401, 44);
    w.set(2, 0x0102, 22);
    EXPECT_EQ(w.get(2, 0x0401), "44@2");
    EXPECT_EQ(w.get(2, 0x0102), "22@2");
    EXPECT_EQ(w.get(2, 0x0301), "4@2");
}

TEST(ObjectLookup, synonyms_are_followed_and_self_reference_is_an_error)
{
    World w;
    // On object 1, Q is a synonym naming P.
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(9)}, {Q, TYPE_SYNONYM, id(P)}}));
    w.add(2, object_record({1}, {{60, TYPE_SYNONYM, id(60)}, {61, TYPE_SYNONYM, id(62)}, {62, TYPE_SYNONYM, id(61)}}));
    // Looked up from subclass 2, Q resolves to P, and P's value is found on object 1.
    EXPECT_EQ(w.get(2, Q), "9@1");
    // Property 60 names itself, while 61 and 62 name each other, a loop of two. Both lookups must
    // end in ERR_SYNONYM_LOOP instead of searching forever.
    EXPECT_EQ(error_of([&] { w.get(2, 60); }), ERR_SYNONYM_LOOP);
    EXPECT_EQ(error_of([&] { w.get(2, 61); }), ERR_SYNONYM_LOOP);
}

TEST(ObjectLookup, deleted_and_superseded_records)
{
    std::vector<Prop> props = {
        {P, TYPE_NUMBER, num(1), PROP_FLAG_INITIAL | PROP_FLAG_DELETED},
        {Q, TYPE_NUMBER, num(2), PROP_FLAG_INITIAL | PROP_FLAG_SUPERSEDED},
    };
    // Both the scanned and the indexed layout must treat the flags alike.
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        World w;
        w.add(1, object_record({}, props, indexed));
        // A deleted record counts as absent.
        EXPECT_EQ(w.get(1, P), "-");
        // A superseded record with no later one is still the answer.
        EXPECT_EQ(w.get(1, Q), "2@1");
        // With the client marked as a V20 game, the test expects the deleted record's value 1 to
        // be found.
        w.cache->flags |= MCM_CLIENT_V20_GAME;
        EXPECT_EQ(w.get(1, P), "1@1");
    }
}

TEST(ObjectLookup, damaged_class_graph_ends_in_an_error)
{
    World w;
    // Each object lists the other twice as its superclass, so the search can never reach a root.
    w.add(1, object_record({2, 2}, {}));
    w.add(2, object_record({1, 1}, {}));
    EXPECT_EQ(error_of([&] { w.get(1, P); }), ERR_CLASS_CYCLE);
    EXPECT_EQ(error_of([&] { w.get(1, P); }), ERR_CLASS_CYCLE);  // nothing left locked
    // Bytecode (or any damaged header) named as a superclass: the free offset
    // points far beyond the block.
    w.add(5, Bytes{0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0, 0, 0, 0, 0x16, 0x17});
    w.add(6, object_record({5}, {}));
    // Reading through object 6 reaches 5 as a superclass and ends in ERR_OBJECT_LOAD. Setting a
    // property on 5 directly fails the same way.
    EXPECT_EQ(error_of([&] { w.get(6, P); }), ERR_OBJECT_LOAD);
    EXPECT_EQ(error_of([&] { w.set(5, P, 1, false); }), ERR_OBJECT_LOAD);
    // An unknown superclass is the cache's error.
    w.add(3, object_record({999}, {}));
    EXPECT_EQ(error_of([&] { w.get(3, P); }), ERR_LOCK_UNMAPPED);
}

TEST(Properties, added_record_is_reused_in_place_only_when_large_enough)
{
    World w;
    // 200 spare bytes let the added records fit without moving the block, so the offsets compared
    // below stay meaningful.
    w.add(1, object_record({}, {}), 200);
    // A string payload starts with a two-byte length that counts itself. 12 is 2 bytes of length
    // and 10 letters; 4 is 2 bytes and "xy".
    const std::uint8_t text_long[] = {12, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    const std::uint8_t text_short[] = {4, 0, 'x', 'y'};
    set_property(w.cache, 1, P, TYPE_STRING, text_long, nullptr);
    std::uint16_t offset = find_property(w.cache, 1, P, nullptr);
    // Taken after the first set: P's record is at offset, and the object ends at free.
    std::uint16_t free = w.header(1, OBJ_FREE_OFFSET);

    // The 4-byte value fits the 12-byte record, so it is expected at the same offset with the free
    // offset unchanged.
    set_property(w.cache, 1, P, TYPE_STRING, text_short, nullptr);
    EXPECT_EQ(find_property(w.cache, 1, P, nullptr), offset);
    EXPECT_EQ(w.header(1, OBJ_FREE_OFFSET), free);
    EXPECT_EQ(w.header(1, offset + PROP_SIZE_OFFSET), 12);  // the size field stays

    // Q is added after P, so P's record is no longer the last one.
    w.set(1, Q, 5, false);
    set_property(w.cache, 1, P, TYPE_STRING, text_long, nullptr);  // fits the old record again
    EXPECT_EQ(find_property(w.cache, 1, P, nullptr), offset);
    const std::uint8_t text_longer[] = {14, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    // 14 bytes exceed the 12 that P's record holds, so a new record goes after Q, yet the property
    // count stays 2.
    set_property(w.cache, 1, P, TYPE_STRING, text_longer, nullptr);
    EXPECT_GT(find_property(w.cache, 1, P, nullptr), offset);  // appended after Q
    EXPECT_EQ(w.header(1, OBJ_PROPERTY_COUNT_OFFSET), 2);
    EXPECT_EQ(w.get(1, Q), "5@1");
}

TEST(Properties, initial_record_is_superseded_not_overwritten)
{
    World w;
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(1)}}));
    // Set without undo over an initial record. The count of 2 shows a run-time record was added
    // rather than the loaded one overwritten, and revert_object drops the added record so the
    // loaded value 1 returns.
    w.set(1, P, 2, false);
    EXPECT_EQ(w.get(1, P), "2@1");
    EXPECT_EQ(w.header(1, OBJ_PROPERTY_COUNT_OFFSET), 2);
    revert_object(w.cache, 1);
    EXPECT_EQ(w.get(1, P), "1@1");
    EXPECT_EQ(w.header(1, OBJ_PROPERTY_COUNT_OFFSET), 1);
}

TEST(Properties, new_object_grows_as_properties_are_added)
{
    World w;
    w.add(7, object_record({}, {}));
    std::uint16_t number = OBJ_NONE;
    // Asked for one superclass slot, the new record's free offset is OBJ_HEADER_SIZE + 2, room for
    // one superclass number that the caller writes in. A static free of 0 means it has no loaded
    // records.
    std::uint8_t* rec = new_object(w.cache, 1, OBJ_NEW_SPARE, &number, false);
    write_u16le(rec + OBJ_HEADER_SIZE, 7);
    EXPECT_EQ(read_u16le(rec + OBJ_FREE_OFFSET), OBJ_HEADER_SIZE + 2);
    EXPECT_EQ(read_u16le(rec + OBJ_STATIC_FREE_OFFSET), 0);
    mcm_unlock(w.cache, number);
    // 300 properties, far more than OBJ_NEW_SPARE holds, so the object must grow many times. Each
    // value is p * 3; for example property 250 holds 750.
    for (std::uint16_t p = 100; p < 400; ++p)
        ASSERT_EQ(error_of([&] { w.set(number, p, p * 3, false); }), 0) << p;
    for (std::uint16_t p = 100; p < 400; ++p)
        ASSERT_EQ(w.get(number, p), std::to_string(p * 3) + "@" + std::to_string(number));
    EXPECT_EQ(first_superclass(w.cache, number), 7);
    // Reverting an object made during play leaves it without properties.
    revert_object(w.cache, number);
    // The free offset is back to the header plus the one superclass, so none of the 300 records is
    // left.
    EXPECT_EQ(w.header(number, OBJ_FREE_OFFSET), OBJ_HEADER_SIZE + 2);
    EXPECT_EQ(w.get(number, 100), "-");
}

// An object can fill the largest block the cache has; past that a property
// is refused at once, without taking every chunk the limit allows first (with
// the default limit of 4 GB that was a hang).
TEST(Properties, an_object_grows_to_the_largest_block_and_then_is_refused)
{
    World w;
    std::uint16_t number = OBJ_NONE;
    // No superclass slot this time. The loop below sets numbers until the first error.
    new_object(w.cache, 0, OBJ_NEW_SPARE, &number, false);
    mcm_unlock(w.cache, number);
    int error = 0;
    std::uint16_t p = 100;
    // The loop stops at the first error or after 9900 properties.
    for (; p < 10000 && error == 0; ++p)
        error = error_of([&] { w.set(number, p, p, false); });
    EXPECT_EQ(error, ERR_OBJECT_TOO_BIG);
    // The object was refused only once it was nearly MCM_CHUNK_FREE in size. The global allowance
    // still exceeds fifteen chunk accounts, so the refusal did not use up the limit first.
    EXPECT_GT(w.header(number, OBJ_FREE_OFFSET), MCM_CHUNK_FREE - 64);
    EXPECT_GT(w.global->allowance, 15u * MCM_CHUNK_ACCOUNT);
    // The refusal leaves the earlier properties readable.
    EXPECT_EQ(w.get(number, 100), "100@" + std::to_string(number));
}

TEST(Properties, value_taken_from_the_same_object_survives_its_move)
{
    World w;
    Bytes big(300, 'q');
    // The first two bytes become the length 300, which counts the length field itself.
    write_u16le(big.data(), 300);
    w.add(1, object_record({}, {{P, TYPE_STRING, big}}));
    w.add(2, object_record({}, {}));  // right behind it: growing must move it
    std::uint8_t* rec = mcm_lock(w.cache, 1);
    mcm_unlock(w.cache, 1);  // the pointer stays good until something allocates
    std::uint16_t offset = find_property(w.cache, 1, P, nullptr);
    // The source pointer lies inside object 1's own record, and adding Q must move that block. The
    // test expects Q to hold an exact copy even so.
    set_property(w.cache, 1, Q, TYPE_STRING, rec + offset + PROP_HEADER_SIZE, nullptr);
    std::uint8_t* moved = mcm_lock(w.cache, 1);
    EXPECT_NE(moved, rec);
    std::uint16_t copy = find_property(w.cache, 1, Q, nullptr);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), moved + copy + PROP_HEADER_SIZE));
    mcm_unlock(w.cache, 1);
}

TEST(ObjectRecord, validity_check_rejects_damaged_records)
{
    // A valid indexed record with one superclass and two properties. Each case below damages it in
    // one place.
    Bytes good = object_record({1}, {{P, TYPE_NUMBER, num(1)}, {Q, TYPE_NIL, {}}}, true);
    EXPECT_TRUE(object_record_valid(good.data(), good.size()));
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint16_t value;
        std::size_t size_cut;
    } cases[] = {
        {"free offset beyond the block", OBJ_FREE_OFFSET, 500, 0},
        {"superclasses beyond the free offset", OBJ_SUPERCLASS_COUNT_OFFSET, 40, 0},
        {"record size past the free offset", 16 + PROP_SIZE_OFFSET, 200, 0},
        {"count disagrees with the records", OBJ_PROPERTY_COUNT_OFFSET, 3, 0},
        {"static end inside a record", OBJ_STATIC_FREE_OFFSET, 17, 0},
        {"index entry names no record", 0, 0, 0},
        {"index cut off by the block", 0, 0, 4},
    };
    // The index starts at the free offset, so free + 2 is the offset field of the first index
    // entry.
    std::size_t free = read_u16le(&good[OBJ_FREE_OFFSET]);
    // Each case copies the good record. A nonzero offset overwrites a header or record field;
    // offset 0 with no cut points the first index entry at offset 3; a cut of 4 drops the last
    // index entry from the block size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        if (c.offset)
            write_u16le(&bad[c.offset], c.value);
        else if (!c.size_cut)
            write_u16le(&bad[free + 2], 3);
        EXPECT_FALSE(object_record_valid(bad.data(), bad.size() - c.size_cut));
    }
}

TEST(Undo, initial_property_set_twice_rolls_back_to_its_loaded_value)
{
    World w;
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(1)}}));
    // The savepoint comes first, so the sets that follow are logged.
    undo_savepoint(w.undo);
    w.set(1, P, 2);
    // The first change of an initial property is logged as UNDO_OVERRIDDEN; the second, which
    // changes the run-time record the first one added, as UNDO_CHANGED.
    EXPECT_EQ(w.latest_kind(), UNDO_OVERRIDDEN);
    w.set(1, P, 3);
    EXPECT_EQ(w.latest_kind(), UNDO_CHANGED);
    undo_to_savepoint(w.undo);
    // One undo takes back both changes and the added record, so the count is 1 again.
    EXPECT_EQ(w.get(1, P), "1@1");
    EXPECT_EQ(w.header(1, OBJ_PROPERTY_COUNT_OFFSET), 1);
    // Only one savepoint existed, so a second undo gets ERR_UNDO_EMPTY.
    EXPECT_EQ(error_of([&] { undo_to_savepoint(w.undo); }), ERR_UNDO_EMPTY);
}

TEST(Undo, each_undo_rolls_back_one_turn)
{
    World w;
    // The object is indexed, so the property added each turn goes through an indexed object.
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(0)}}, true));
    w.set(1, P, 99);  // before the first savepoint: not recorded
    EXPECT_FALSE(undo_has_savepoint(w.undo));
    for (int turn = 1; turn <= 4; ++turn) {
        undo_savepoint(w.undo);
        w.set(1, P, turn * 10);
        // Q + turn is a new property in each turn, 0x0134 to 0x0137, so each undo must also remove
        // an added record.
        w.set(1, Q + turn, turn);
        w.set(1, P, turn * 10 + 1);
    }
    for (int turn = 4; turn >= 1; --turn) {
        // Before turn t is undone, P holds that turn's second value, t * 10 + 1; for turn 4 that
        // is 41.
        EXPECT_EQ(w.get(1, P), std::to_string(turn * 10 + 1) + "@1");
        EXPECT_EQ(w.get(1, Q + turn), std::to_string(turn) + "@1");
        undo_to_savepoint(w.undo);
        EXPECT_EQ(w.get(1, Q + turn), "-");
    }
    // After four undos P is back to 99, the value set before any savepoint.
    EXPECT_EQ(w.get(1, P), "99@1");
    EXPECT_EQ(error_of([&] { undo_to_savepoint(w.undo); }), ERR_UNDO_EMPTY);
}

TEST(Undo, history_is_bounded_by_the_log_size)
{
    World w(200);
    w.add(1, object_record({}, {}), 0);
    undo_savepoint(w.undo);
    w.set(1, P, 1);
    // Q is set three times in the first turn, ending at 3.
    for (int i = 1; i <= 3; ++i)
        w.set(1, Q, i);
    undo_savepoint(w.undo);
    // Enough changes in the second turn to push the first savepoint (and the
    // oldest changes) out, but not the second savepoint.
    for (int i = 0; i < 9; ++i)
        w.set(1, P, 100 + i);
    // The second savepoint is still in the log, so this undo succeeds and P goes back to 1, its
    // value at that savepoint.
    undo_to_savepoint(w.undo);
    EXPECT_EQ(w.get(1, P), "1@1");
    // The first savepoint has been pushed out, so this undo fails with ERR_UNDO_NO_SAVEPOINT
    // rather than undoing part of the turn.
    EXPECT_EQ(error_of([&] { undo_to_savepoint(w.undo); }), ERR_UNDO_NO_SAVEPOINT);
    EXPECT_EQ(w.get(1, Q), "3@1");  // nothing undone by the failed attempt

    // A single record larger than the whole log.
    Bytes big(300, 'z');
    write_u16le(big.data(), 300);
    // Installed without undo. The set of 4 that follows must then fail with
    // ERR_UNDO_RECORD_TOO_BIG in the 200-byte log.
    set_property(w.cache, 1, Q, TYPE_STRING, big.data(), nullptr);
    undo_savepoint(w.undo);
    EXPECT_EQ(error_of([&] { w.set(1, Q, 4); }), ERR_UNDO_RECORD_TOO_BIG);
}

TEST(Undo, log_wraps_many_times_and_stays_consistent)
{
    // Turns of varying size through a small log: whatever is still reachable
    // must undo exactly to the state at its savepoint.
    World w(300);
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(0)}}));
    // A stack with one entry pushed per savepoint and one popped per undo, so states.back() is the
    // value the next undo must give.
    std::vector<std::int32_t> states;  // P at each savepoint
    std::int32_t value = 0;
    for (int turn = 0; turn < 200; ++turn) {
        undo_savepoint(w.undo);
        states.push_back(value);
        // Each turn makes turn % 7 + 1 sets, from one to seven. Turn 12, for example, sets P to
        // 1200 through 1205.
        for (int k = 0; k <= turn % 7; ++k)
            w.set(1, P, value = turn * 100 + k);
        // Turns 12, 25, 38 and so on undo up to two turns right after their own changes.
        if (turn % 13 == 12) {
            // Undo a few turns in the middle of the run.
            for (int u = 0; u < 2 && undo_has_savepoint(w.undo); ++u) {
                undo_to_savepoint(w.undo);
                // The first undo returns P to this turn's savepoint value, the second to the
                // previous turn's.
                value = states.back();
                states.pop_back();
                ASSERT_EQ(w.get(1, P), std::to_string(value) + "@1");
            }
        }
    }
    int undone = 0;
    // Every savepoint still reachable must give back its recorded value, and the test expects more
    // than three of them.
    while (undo_has_savepoint(w.undo)) {
        undo_to_savepoint(w.undo);
        ASSERT_EQ(w.get(1, P), std::to_string(states.back()) + "@1");
        states.pop_back();
        ++undone;
    }
    EXPECT_GT(undone, 3);
}

TEST(Undo, client_records_are_sized_and_applied_by_the_client)
{
    struct Client {
        std::vector<std::uint8_t> applied;
    } client;
    World w(0);
    // The apply callback records the second byte of each client record, and the size callback
    // reads the record's first byte as its size.
    w.undo = undo_init(
        w.cache, &w.ec, 40,
        [](void* c, std::uint8_t* record) { static_cast<Client*>(c)->applied.push_back(record[1]); },
        [](void*, const std::uint8_t* record) { return std::size_t{record[0]}; }, &client);
    undo_savepoint(w.undo);
    for (std::uint8_t i = 0; i < 10; ++i) {
        // Each reserve asks for 5 bytes; the first byte holds that size and the second the
        // sequence number i.
        std::uint8_t* r = undo_reserve(w.undo, UNDO_CLIENT, 5);
        r[0] = 5;
        r[1] = i;
    }
    // 40 bytes hold only the newest records of 8 bytes: the savepoint is gone.
    EXPECT_FALSE(undo_has_savepoint(w.undo));
    EXPECT_EQ(error_of([&] { undo_to_savepoint(w.undo); }), ERR_UNDO_NO_SAVEPOINT);
    // undo_one applies one record at a time, newest first: 9, then 8.
    undo_one(w.undo);
    undo_one(w.undo);
    EXPECT_EQ(client.applied, (std::vector<std::uint8_t>{9, 8}));
}

TEST(Revert, objects_return_to_their_loaded_state)
{
    World w;
    // Indexed, with 64 spare bytes for the run-time records added below.
    w.add(1, object_record({}, {{P, TYPE_NUMBER, num(1)}, {Q, TYPE_NUMBER, num(2)}}, true), 64);
    w.set(1, P, 10, false);
    w.set(1, 77, 7, false);
    remove_property(w.cache, 1, Q);
    EXPECT_EQ(w.get(1, Q), "2@1");  // only superseded: still the fallback
    // After the revert, P has its loaded value, Q is back, and the run-time property 77 is gone.
    mcm_revert_object(w.cache, 1);
    EXPECT_EQ(w.get(1, P), "1@1");
    EXPECT_EQ(w.get(1, Q), "2@1");
    EXPECT_EQ(w.get(1, 77), "-");
    const std::uint8_t* rec = mcm_lock(w.cache, 1);
    std::size_t size = mcm_object_size(w.cache, 1);
    // The reverted record, index included, must pass the validity check within its block's size.
    EXPECT_TRUE(object_record_valid(rec, size));
    mcm_unlock(w.cache, 1);
}

TEST(Revert, restored_records_supersede_their_static_ones)
{
    World w;
    // Built with a static count of 2 and a static free at the end of P and Q; both stay as they
    // are below.
    Bytes rec = object_record({}, {{P, TYPE_NUMBER, num(1)}, {Q, TYPE_NUMBER, num(2)}});
    // A restored run-time record for P after the static end.
    Prop later{P, TYPE_NUMBER, num(5), 0};
    Bytes r(PROP_HEADER_SIZE);
    write_u16le(&r[0], P);
    r[PROP_TYPE_OFFSET] = TYPE_NUMBER;
    write_u16le(&r[PROP_SIZE_OFFSET], 4);
    rec.insert(rec.end(), r.begin(), r.end());
    rec.insert(rec.end(), later.payload.begin(), later.payload.end());
    // Count and free now cover the appended record, while the static values still mark only the
    // two loaded ones.
    write_u16le(&rec[OBJ_PROPERTY_COUNT_OFFSET], 3);
    write_u16le(&rec[OBJ_FREE_OFFSET], static_cast<std::uint16_t>(rec.size()));
    w.add(1, rec);
    // Before the marking, the static record for P is found first and gives 1.
    EXPECT_EQ(w.get(1, P), "1@1");
    // After marking, the later run-time record answers for P. Q has no run-time record and keeps
    // 2.
    mark_superseded_statics(w.cache, 1);
    EXPECT_EQ(w.get(1, P), "5@1");
    EXPECT_EQ(w.get(1, Q), "2@1");
    // The object is now indexed, and a lookup through the index must give the same 5.
    build_index(w.cache, 1);
    EXPECT_EQ(w.get(1, P), "5@1");
}

TEST(Undo, random_turns_undo_to_the_state_at_their_savepoint)
{
    // Several objects (scanned and indexed, with initial properties), values
    // of varying size, and logs of several sizes: every undo that succeeds
    // must give back exactly the state seen at its savepoint, and one that
    // fails must change nothing.
    for (std::size_t log_size : {60u, 157u, 400u, 1500u}) {
        SCOPED_TRACE(log_size);
        World w(log_size);
        const std::uint16_t objects[] = {1, 2, 3};
        w.add(1, object_record({}, {{10, TYPE_NUMBER, num(1)}, {11, TYPE_NUMBER, num(2)}}));
        w.add(2, object_record({}, {{10, TYPE_NUMBER, num(3)}, {12, TYPE_NIL, {}}}, true));
        w.add(3, object_record({1}, {}));
        const std::uint16_t props[] = {10, 11, 12, 13};

        // A snapshot of every object and property as find_property sees them. It holds the type
        // code, then the raw value bytes measured by value_size, or only the type when no record
        // was found.
        auto state = [&] {
            std::string s;
            for (std::uint16_t o : objects)
                for (std::uint16_t p : props) {
                    std::uint8_t type = 0;
                    std::uint16_t offset = find_property(w.cache, o, p, &type);
                    s += std::to_string(type) + ":";
                    if (offset) {
                        const std::uint8_t* rec = mcm_lock(w.cache, o);
                        std::size_t size = value_size(type, rec + offset + PROP_HEADER_SIZE);
                        s.append(reinterpret_cast<const char*>(rec + offset + PROP_HEADER_SIZE), size);
                        mcm_unlock(w.cache, o);
                    }
                    s += ";";
                }
            return s;
        };

        // Seeded with the log size, so each size replays the same sequence on every run.
        std::mt19937 random(static_cast<unsigned>(log_size));
        std::vector<std::string> snapshots;
        int undone = 0;
        for (int step = 0; step < 20000; ++step) {
            // One step in ten is a savepoint, one in ten an undo, and the rest set a value.
            int action = static_cast<int>(random() % 10);
            if (action == 0) {
                snapshots.push_back(state());
                undo_savepoint(w.undo);
            } else if (action == 1) {
                std::string before = state();
                // A successful undo must match the newest snapshot; a failed one must leave the
                // state exactly as before.
                int error = error_of([&] { undo_to_savepoint(w.undo); });
                if (error == 0) {
                    ASSERT_FALSE(snapshots.empty());
                    ASSERT_EQ(state(), snapshots.back()) << "step " << step;
                    snapshots.pop_back();
                    ++undone;
                } else {
                    ASSERT_TRUE(error == ERR_UNDO_EMPTY || error == ERR_UNDO_NO_SAVEPOINT) << error;
                    ASSERT_EQ(state(), before);
                    // After a failure no older savepoint can be reached, so the saved snapshots
                    // are dropped.
                    snapshots.clear();  // everything older is out of reach
                }
            } else {
                std::uint16_t o = objects[random() % 3];
                std::uint16_t p = props[random() % 4];
                // One draw in three picks a length below 30. A nonzero length makes a string;
                // otherwise a number is stored.
                std::size_t length = random() % 3 == 0 ? random() % 30 : 0;
                if (length) {
                    Bytes text(length + 2, static_cast<std::uint8_t>('a' + step % 26));
                    // The length field counts itself, so a length of 10 gives a 12-byte value.
                    write_u16le(text.data(), static_cast<std::uint16_t>(length + 2));
                    int error = error_of([&] { set_property(w.cache, o, p, TYPE_STRING, text.data(), w.undo); });
                    ASSERT_TRUE(error == 0 || error == ERR_UNDO_RECORD_TOO_BIG) << error;
                    if (error) {
                        snapshots.clear();  // the change was made without a record
                        // The log is emptied too, so no later undo passes over the unrecorded
                        // change.
                        undo_discard_all(w.undo);
                    }
                } else {
                    w.set(o, p, static_cast<std::int32_t>(random() % 1000));
                }
            }
        }
        EXPECT_GT(undone, 100);
    }
}

TEST(ObjectLookup, remembered_lookups_always_match_a_fresh_search)
{
    // Random changes of every kind between lookups of a small class tree with
    // multiple inheritance; the remembered answer must equal the search's.
    World w;
    // World knows nothing of this lookup cache, so it is freed by hand at the end.
    LookupCache* lookups = lookup_cache_init(&w.ec);
    w.add(1, object_record({}, {{10, TYPE_NUMBER, num(1)}, {11, TYPE_NUMBER, num(2)}}));
    // Object 2 is indexed and maps 12 to 10 by a synonym. Object 4 inherits from 2 and 3, and both
    // lead back to 1.
    w.add(2, object_record({1}, {{12, TYPE_SYNONYM, id(10)}}, true));
    w.add(3, object_record({1}, {{10, TYPE_NUMBER, num(3)}}));
    w.add(4, object_record({2, 3}, {}));
    std::vector<std::uint16_t> live = {1, 2, 3, 4};
    std::vector<std::uint16_t> created;
    std::mt19937 random(11);
    undo_savepoint(w.undo);
    for (int step = 0; step < 20000; ++step) {
        std::uint16_t object = live[random() % live.size()];
        std::uint16_t property = static_cast<std::uint16_t>(10 + random() % 4);
        bool inherited_only = random() % 4 == 0;
        // Twelve choices: cases 0 to 5 change the world, and the other six compare a remembered
        // lookup with a fresh search.
        switch (random() % 12) {
        case 0:
            // Numbers, and now and then another type over a record that was
            // set while playing (stored in place, its type changed).
            if (step % 3 == 0)
                set_property(w.cache, object, property, step % 2 ? TYPE_TRUE : TYPE_NIL, nullptr, w.undo);
            else
                w.set(object, property, step);
            break;
        case 1:
            remove_property(w.cache, object, property);
            break;
        case 2:
            undo_savepoint(w.undo);
            break;
        case 3:
            if (undo_has_savepoint(w.undo))
                undo_to_savepoint(w.undo);
            break;
        case 4:
            revert_object(w.cache, object);
            break;
        case 5: {
            // Objects made and deleted during play, their numbers reused.
            if (created.size() < 3) {
                std::uint16_t number = OBJ_NONE;
                std::uint8_t* rec = new_object(w.cache, 1, OBJ_NEW_SPARE, &number, false);
                // Each new object's only superclass is 4, the object with two superclasses.
                write_u16le(rec + OBJ_HEADER_SIZE, 4);
                mcm_unlock(w.cache, number);
                created.push_back(number);
                live.push_back(number);
            } else {
                // The oldest made object is freed, so a later new_object can hand its number out
                // again.
                std::uint16_t gone = created.front();
                created.erase(created.begin());
                live.erase(std::find(live.begin(), live.end(), gone));
                mcm_free(w.cache, gone);
                undo_discard_all(w.undo);  // its records would name a freed object
                // A lookup of the freed number must fail in the cache instead of answering from
                // what was remembered.
                EXPECT_EQ(error_of([&] { lookup_property_cached(lookups, w.cache, gone, 10, nullptr, false, nullptr); }),
                          ERR_LOCK_UNMAPPED);
            }
            break;
        }
        default: {
            std::uint16_t d1 = 0, d2 = 0;
            std::uint8_t t1 = 0, t2 = 0;
            // The same object, property and inherited_only go both ways; offset, definer and type
            // must all agree.
            std::uint16_t a = lookup_property_cached(lookups, w.cache, object, property, &d1, inherited_only, &t1);
            std::uint16_t b = lookup_property(w.cache, object, property, &d2, inherited_only, &t2);
            ASSERT_EQ(a, b) << "step " << step;
            ASSERT_EQ(d1, d2);
            ASSERT_EQ(t1, t2);
        }
        }
    }
    lookup_cache_free(lookups);
}

TEST(ObjectLookup, remembered_reads_and_stores_act_as_the_full_way)
{
    // Two worlds take the same random turns; in one every plain value is read
    // and stored through the remembered lookups where they allow it, in the
    // other always the full way. The objects' bytes, every undo and every
    // value read must stay the same in both.
    World fast, plain;
    // Only the fast world uses remembered lookups; the plain world takes the full way for every
    // read and store.
    LookupCache* lookups = lookup_cache_init(&fast.ec);
    for (World* w : {&fast, &plain}) {
        w->add(1, object_record({}, {{10, TYPE_NUMBER, num(1)}, {11, TYPE_OBJECT, id(2)}}));
        w->add(2, object_record({1}, {{12, TYPE_SYNONYM, id(10)}, {13, TYPE_TRUE, {}}}, true));
        w->add(3, object_record({2}, {{11, TYPE_NUMBER, num(5)}, {14, TYPE_CODE, {1, 2}}}), 200);
        undo_savepoint(w->undo);
    }
    // Compares the record up to its free offset, plus the index entries when the object is
    // indexed.
    auto bytes = [](World& w, std::uint16_t o) {
        // The record and its index; the spare bytes after them are not set.
        const std::uint8_t* rec = mcm_lock(w.cache, o);
        std::size_t size = read_u16le(rec + OBJ_FREE_OFFSET);
        if (read_u16le(rec + OBJ_FLAGS_OFFSET) & OBJ_FLAG_INDEXED)
            size += PROP_INDEX_ENTRY_SIZE * read_u16le(rec + OBJ_PROPERTY_COUNT_OFFSET);
        Bytes b(rec, rec + size);
        mcm_unlock(w.cache, o);
        return b;
    };
    std::mt19937 random(5);
    int fast_stores = 0, fast_reads = 0;
    // A subclass of 3 made during play and freed again (the cache's own
    // free: nothing tells the lookups), its number reused.
    std::uint16_t dynamic = OBJ_NONE;
    for (int step = 0; step < 20000; ++step) {
        // Draw 4 stands for the dynamic object when it exists, otherwise for object 3. Property 15
        // is defined on no object.
        auto object = static_cast<std::uint16_t>(1 + random() % 4);
        if (object == 4)
            object = dynamic != OBJ_NONE ? dynamic : 3;
        auto property = static_cast<std::uint16_t>(10 + random() % 6);
        // Seventeen cases: 16 makes or frees the dynamic object, 0 to 5 store, 6 is a savepoint, 7
        // an undo, 8 a removal, and 9 to 15 read.
        switch (random() % 17) {
        case 16:
            if (dynamic == OBJ_NONE) {
                for (World* w : {&fast, &plain}) {
                    // dynamic is written by each world's call, and the later comparisons use that
                    // one number for both worlds.
                    std::uint8_t* rec = new_object(w->cache, 1, OBJ_NEW_SPARE, &dynamic, false);
                    write_u16le(rec + OBJ_HEADER_SIZE, 3);
                    mcm_unlock(w->cache, dynamic);
                }
            } else {
                for (World* w : {&fast, &plain})
                    undo_discard_all(w->undo);  // its records would name a freed object
                // Remembered just before: the lookups must not outlive the object.
                lookup_property_cached(lookups, fast.cache, dynamic, property, nullptr, false, nullptr);
                for (World* w : {&fast, &plain})
                    mcm_free(w->cache, dynamic);
                std::uint8_t type = 0;
                std::int32_t value = 0;
                // After the free, neither a fast read nor a fast store may use the remembered
                // lookup, and a fresh lookup must fail with ERR_LOCK_UNMAPPED.
                ASSERT_FALSE(read_remembered_value(lookups, fast.cache, dynamic, property, &type, &value));
                ASSERT_FALSE(store_remembered_value(lookups, fast.cache, dynamic, property, TYPE_NUMBER, 1, fast.undo));
                ASSERT_EQ(error_of([&] {
                              lookup_property_cached(lookups, fast.cache, dynamic, property, nullptr, false, nullptr);
                          }),
                          ERR_LOCK_UNMAPPED);
                dynamic = OBJ_NONE;
            }
            break;
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5: {
            // Mostly numbers, so that records often keep their type and
            // remembered lookups live long enough to be used.
            static const std::uint8_t types[] = {TYPE_NUMBER, TYPE_NUMBER, TYPE_NUMBER, TYPE_NUMBER,
                                                 TYPE_NUMBER, TYPE_NUMBER, TYPE_OBJECT, TYPE_NIL, TYPE_TRUE};
            // Six draws in nine are numbers.
            std::uint8_t type = types[random() % 9];
            auto value = static_cast<std::int32_t>(random() % 70000);
            Bytes payload = type == TYPE_NUMBER ? num(value) : id(static_cast<std::uint16_t>(value));
            const std::uint8_t* p = type == TYPE_NUMBER || type == TYPE_OBJECT ? payload.data() : nullptr;
            // An object value is stored as two bytes, so the value given to the fast store is cut
            // to 16 bits to match the payload; 65537 becomes 1.
            if (type == TYPE_OBJECT)
                value = static_cast<std::uint16_t>(value);
            // When the fast store declines, the full set_property makes the change instead, so
            // both worlds always make the same change.
            if (store_remembered_value(lookups, fast.cache, object, property, type, value, fast.undo))
                ++fast_stores;
            else
                set_property(fast.cache, object, property, type, p, fast.undo);
            set_property(plain.cache, object, property, type, p, plain.undo);
            break;
        }
        case 6:
            undo_savepoint(fast.undo);
            undo_savepoint(plain.undo);
            break;
        case 7: {
            int e1 = error_of([&] { undo_to_savepoint(fast.undo); });
            int e2 = error_of([&] { undo_to_savepoint(plain.undo); });
            // Both worlds must succeed or fail alike.
            ASSERT_EQ(e1, e2) << "step " << step;
            break;
        }
        case 8:
            remove_property(fast.cache, object, property);
            remove_property(plain.cache, object, property);
            break;
        default: {
            std::uint8_t type = 0;
            std::int32_t value = 0;
            // When the fast read answers, the plain world's full lookup must agree. Absence is
            // expected as TYPE_NIL with value 0, and any type other than number or object as value
            // 0.
            if (read_remembered_value(lookups, fast.cache, object, property, &type, &value)) {
                ++fast_reads;
                std::uint16_t definer = 0;
                std::uint8_t t = 0;
                std::uint16_t offset = lookup_property(plain.cache, object, property, &definer, false, &t);
                std::int32_t v = 0;
                if (offset) {
                    const std::uint8_t* rec = mcm_lock(plain.cache, definer);
                    v = t == TYPE_NUMBER ? read_i32le(rec + offset + PROP_HEADER_SIZE)
                        : t == TYPE_OBJECT ? read_u16le(rec + offset + PROP_HEADER_SIZE) : 0;
                    mcm_unlock(plain.cache, definer);
                }
                ASSERT_EQ(type, offset ? t : TYPE_NIL) << "step " << step;
                ASSERT_EQ(value, v) << "step " << step;
            } else {
                // A declined read makes a remembered lookup, so later reads and stores of this
                // pair can use it.
                lookup_property_cached(lookups, fast.cache, object, property, nullptr, false, nullptr);
            }
        }
        }
        // After every step, each live object's bytes must be identical in both worlds.
        for (std::uint16_t o : {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3}, dynamic})
            if (o != OBJ_NONE) {
                ASSERT_EQ(bytes(fast, o), bytes(plain, o)) << "step " << step << " object " << o;
            }
    }
    EXPECT_GT(fast_stores, 100);
    EXPECT_GT(fast_reads, 300);
    lookup_cache_free(lookups);
}

TEST(ObjectLookup, remembered_strings_and_lists_are_read_in_place_by_their_own_length)
{
    // A string or list property is read through its remembered lookup by a
    // caller that takes the value in place (its length first); one whose
    // length does not fit its record, or a record changed behind the lookup's
    // back, takes the full way (to its error). It is never stored in place.
    Bytes text = {5, 0, 'a', 'b', 'c'};
    struct Case {
        const char* name;
        std::uint8_t type;
        std::function<void(std::uint8_t* rec, std::size_t offset)> change;
        bool read;
    };
    const std::vector<Case> cases = {
        {"string", TYPE_STRING, nullptr, true},
        {"list", TYPE_LIST, nullptr, true},
        {"length past the record",
         TYPE_STRING, [](std::uint8_t* rec, std::size_t at) { write_u16le(rec + at + PROP_HEADER_SIZE, 6); }, false},
        {"length below two",
         TYPE_LIST, [](std::uint8_t* rec, std::size_t at) { write_u16le(rec + at + PROP_HEADER_SIZE, 1); }, false},
        {"record type", TYPE_STRING, [](std::uint8_t* rec, std::size_t at) { rec[at + PROP_TYPE_OFFSET] = TYPE_LIST; },
         false},
        {"free offset before the record's end", TYPE_LIST,
         [](std::uint8_t* rec, std::size_t at) { write_u16le(rec + OBJ_FREE_OFFSET, static_cast<std::uint16_t>(at + 8)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        LookupCache* lookups = lookup_cache_init(&w.ec);
        w.add(1, object_record({}, {{P, c.type, text}}));
        w.add(2, object_record({1}, {}));
        std::uint16_t definer = 0;
        // The lookup is made through subclass 2, so the remembered definer is 1.
        std::uint16_t offset = lookup_property_cached(lookups, w.cache, 2, P, &definer, false, nullptr);
        ASSERT_EQ(definer, 1);
        std::uint8_t type = 0;
        std::int32_t value = 0;
        const std::uint8_t* payload = nullptr;
        // A caller that takes plain values only is declined, as ever.
        EXPECT_FALSE(read_remembered_value(lookups, w.cache, 2, P, &type, &value));
        EXPECT_FALSE(store_remembered_value(lookups, w.cache, 2, P, c.type, 0, w.undo));
        std::uint8_t* rec = mcm_lock(w.cache, 1);
        if (c.change)
            c.change(rec, offset);
        mcm_unlock(w.cache, 1);
        // Locking object 2 last makes it the most recently used, so the LRU check below shows that
        // the read itself touched object 1.
        mcm_lock(w.cache, 2);
        mcm_unlock(w.cache, 2);
        // With a payload pointer the read must succeed only for records left untouched.
        ASSERT_EQ(read_remembered_value(lookups, w.cache, 2, P, &type, &value, &payload), c.read);
        if (c.read) {
            EXPECT_EQ(type, c.type);
            // The payload points into object 1's block, at the value just after the property
            // header.
            EXPECT_EQ(payload, mcm_lock(w.cache, 1) + offset + PROP_HEADER_SIZE);
            mcm_unlock(w.cache, 1);
            // As a lock and an unlock of the definer: it is the most recently used.
            EXPECT_EQ(w.global->lru_tail, mcm_mapped_number(w.cache, 1));
        }
        lookup_cache_free(lookups);
    }
}

TEST(ObjectLookup, remembered_reads_and_stores_check_the_record_they_were_made_for)
{
    // A remembered lookup keeps what the object's header and the record
    // looked like. A change nobody announced (no generation counted, no free)
    // must make the fast read or store decline rather than use the record
    // as it was remembered; a move of the object must not.
    struct Case {
        const char* name;
        std::function<void(World&, std::uint8_t* rec, std::size_t offset)> change;
        bool read_declines;
    };
    const std::vector<Case> cases = {
        {"record type", [](World&, std::uint8_t* rec, std::size_t at) { rec[at + PROP_TYPE_OFFSET] = TYPE_OBJECT; },
         true},
        {"record size",
         [](World&, std::uint8_t* rec, std::size_t at) { write_u16le(rec + at + PROP_SIZE_OFFSET, 2); }, true},
        {"record flags",
         [](World&, std::uint8_t* rec, std::size_t at) { rec[at + PROP_FLAGS_OFFSET] = PROP_FLAG_DELETED; }, true},
        {"free offset before the record's end",
         [](World&, std::uint8_t* rec, std::size_t at) {
             write_u16le(rec + OBJ_FREE_OFFSET, static_cast<std::uint16_t>(at + 8));
         },
         true},
        {"record number", [](World&, std::uint8_t* rec, std::size_t at) { write_u16le(rec + at, Q); }, false},
        {"superclass count",
         [](World&, std::uint8_t* rec, std::size_t) { write_u16le(rec + OBJ_SUPERCLASS_COUNT_OFFSET, 1); }, false},
        {"static end past the record",
         [](World&, std::uint8_t* rec, std::size_t) { write_u16le(rec + OBJ_STATIC_FREE_OFFSET, 200); }, false},
        {"block grown", [](World& w, std::uint8_t*, std::size_t) { mcm_realloc(w.cache, 2, 400); }, false},
        {"moved, unchanged", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        LookupCache* lookups = lookup_cache_init(&w.ec);
        // Object 1 sits in front of object 2 with 100 spare bytes.
        w.add(1, object_record({}, {}), 100);  // a filler in front of it
        w.add(2, object_record({}, {{P, TYPE_NUMBER, num(1)}}), 64);
        w.set(2, P, 5);  // a record of the game's own: stored in place from now on
        std::uint16_t definer = 0;
        std::uint16_t offset = lookup_property_cached(lookups, w.cache, 2, P, &definer, false, nullptr);
        ASSERT_EQ(definer, 2);
        std::uint8_t type = 0;
        std::int32_t value = 0;
        ASSERT_TRUE(read_remembered_value(lookups, w.cache, 2, P, &type, &value));
        ASSERT_EQ(value, 5);
        // A fast store of 6 before any change must succeed; each case starts from this.
        ASSERT_TRUE(store_remembered_value(lookups, w.cache, 2, P, TYPE_NUMBER, 6, w.undo));
        if (c.change) {
            std::uint8_t* rec = mcm_lock(w.cache, 2);
            c.change(w, rec, offset);
            mcm_unlock(w.cache, 2);
            // A changed type, size or flags, or a free offset that cuts into the record, must make
            // the read decline. A changed number, superclass count, static end or block size
            // leaves it answering. The store declines after every change.
            EXPECT_EQ(read_remembered_value(lookups, w.cache, 2, P, &type, &value), !c.read_declines);
            EXPECT_FALSE(store_remembered_value(lookups, w.cache, 2, P, TYPE_NUMBER, 7, w.undo));
        } else {
            // The filler grows away and leaves a hole; compaction slides the
            // object down without a free.
            const std::uint8_t* before = mcm_lock(w.cache, 2);
            mcm_unlock(w.cache, 2);
            mcm_realloc(w.cache, 1, 2000);
            mcm_unlock(w.cache, 1);
            mcm_compact(w.global);
            const std::uint8_t* after = mcm_lock(w.cache, 2);
            mcm_unlock(w.cache, 2);
            // The block must really have moved, or this case would test nothing.
            ASSERT_NE(before, after);
            ASSERT_TRUE(read_remembered_value(lookups, w.cache, 2, P, &type, &value));
            // After the move the fast read gives the 6 stored before it, and the fast store of 7
            // is then seen by a full lookup.
            EXPECT_EQ(value, 6);
            ASSERT_TRUE(store_remembered_value(lookups, w.cache, 2, P, TYPE_NUMBER, 7, w.undo));
            EXPECT_EQ(w.get(2, P), "7@2");
        }
        lookup_cache_free(lookups);
    }
}
