// Small game files made in memory for unit tests of the run-time and the
// dumper: objects with properties, functions and methods from a tiny
// assembler, vocabulary, inheritance records and required objects, written
// with the real game-file writer.
//
//   GameBuilder game;
//   game.object(10).property(PROP_SHORT_DESC, Value::print_string("lamp")).noun("lamp");
//   game.function(1, "CHECK_ARG_COUNT 0\n ENTER 0\n SAY \"hi\"\n PUSH_NIL\n RETURN_VALUE");
//   game.required(REQ_START_FUNCTION, 1);
//   std::vector<std::uint8_t> bytes = game.bytes();
//
// The assembler reads the notation the disassembler prints (see assemble()),
// so a test can state bytecode the way a dump shows it.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gamefile.h"

namespace testgame {

// UTF-8 to Windows-1251, for writing Russian game text in test sources.
// Characters that cp1251 lacks become '?'.
std::string to_cp1251(std::string_view utf8);

// A value in its stored encoding: a type code and the payload.
struct Value {
    std::uint8_t type = TYPE_NIL;
    std::vector<std::uint8_t> payload;

    static Value number(std::int32_t n);
    static Value object(std::uint16_t number);
    static Value string(std::string_view text);
    static Value print_string(std::string_view text);
    static Value nil();
    static Value truth();
    static Value function(std::uint16_t number);
    static Value property(std::uint16_t number);
    static Value list(const std::vector<Value>& elements);
    static Value demand();
    static Value synonym(std::uint16_t property);
    static Value redirect(std::uint16_t object);
    static Value code(std::vector<std::uint8_t> bytecode);

    bool operator==(const Value&) const = default;
};

// One verb template (property PROP_TEMPLATE2).
struct Template {
    std::uint16_t prep = OBJ_NONE;
    std::uint16_t verify_indirect = 0;
    std::uint16_t action_indirect = 0;
    std::uint16_t verify_direct = 0;
    std::uint16_t action_direct = 0;
    std::uint8_t flags = 0;
};
Value templates(const std::vector<Template>& entries);

// Bytecode assembled call by call, with labels resolved at the end.
class Assembler {
public:
    Assembler& op(std::uint8_t opcode);
    Assembler& u8(std::uint8_t v);
    Assembler& u16(std::uint16_t v);
    Assembler& i16(std::int16_t v);
    Assembler& i32(std::int32_t v);
    Assembler& string_operand(std::string_view text);  // u16 length (counting itself) + text
    Assembler& list_operand(const Value& list);
    Assembler& label(const std::string& name);
    // A 2-byte offset field that reaches `target`, relative to the field.
    Assembler& offset_to(const std::string& target);
    Assembler& jump(std::uint8_t opcode, const std::string& target);
    // SWITCH with its table directly after it: labels are push instructions
    // made from the values (nil, true, numbers, strings, lists, objects,
    // function and property pointers), or PUSH_SELF for `self_case`.
    struct Case {
        Value value;
        std::string target;
        bool self_case = false;
    };
    Assembler& switch_table(const std::vector<Case>& cases, const std::string& default_target);

    std::size_t size() const { return code_.size(); }
    // Resolves the labels; throws std::invalid_argument for an unknown label
    // or an offset that does not fit.
    std::vector<std::uint8_t> finish() const;

private:
    std::vector<std::uint8_t> code_;
    std::map<std::string, std::size_t> labels_;
    std::vector<std::pair<std::size_t, std::string>> fixups_;
};

// Assembles text, one instruction per line, in the disassembler's notation:
//
//   start:  CHECK_ARG_COUNT 1          ; or "at least 1"
//           ENTER 2
//           GET_LOCAL -1
//           PUSH_NUMBER 1
//           EQUAL
//           JUMP_FALSE -> other         ; "->" is optional
//           SAY "one"
//           GET_PROP 0, sdesc           ; properties by source name, propN or number
//           CALL_BUILTIN 1, say         ; built-ins by name or number
//           PUSH_OBJECT #12             ; fn#3 for functions
//           PUSH_LIST [1 'a' #3 nil true &sdesc fn#2 [2 3]]
//           ASSIGN += local 3           ; ASSIGN op destination [operand] [old|new]
//           SWITCH
//             case 1 -> one
//             case 'x' -> two
//             default -> other
//           BYTES 4E 03 00              ; raw bytes
//
// Strings keep their bytes as written, backslash pairs included. Throws
// std::invalid_argument("line N: ...") for anything it does not understand.
std::vector<std::uint8_t> assemble(std::string_view source);

class GameBuilder;

class ObjectBuilder {
public:
    ObjectBuilder& superclass(std::uint16_t number);
    ObjectBuilder& make_class(bool is_class = true);
    ObjectBuilder& indexed(bool on = true);
    ObjectBuilder& property(std::uint16_t number, const Value& value);
    // A method: TYPE_CODE from assembler text or bytes.
    ObjectBuilder& method(std::uint16_t number, std::string_view assembly);
    ObjectBuilder& method(std::uint16_t number, std::vector<std::uint8_t> code);
    // Sets property 13 and the inheritance record's location.
    ObjectBuilder& location(std::uint16_t object);
    // Inheritance record only: location explicitly nil (flag 8).
    ObjectBuilder& location_nil();
    ObjectBuilder& inherited_location(std::uint16_t object);
    // A word of a part of speech (PROP_VERB..PROP_PLURAL). A blank in the
    // text makes a two-word entry. Flags default to VOCFLAG_CLASS on classes.
    ObjectBuilder& word(std::uint16_t part, std::string_view text, int flags = -1);
    ObjectBuilder& noun(std::string_view text) { return word(PROP_NOUN, text); }
    ObjectBuilder& adjective(std::string_view text) { return word(PROP_ADJECTIVE, text); }
    ObjectBuilder& verb(std::string_view text) { return word(PROP_VERB, text); }
    ObjectBuilder& preposition(std::string_view text) { return word(PROP_PREPOSITION, text); }
    ObjectBuilder& article(std::string_view text) { return word(PROP_ARTICLE, text); }
    ObjectBuilder& plural(std::string_view text) { return word(PROP_PLURAL, text); }

    std::uint16_t number() const { return number_; }

private:
    friend class GameBuilder;
    std::uint16_t number_ = 0;
    GameObjectData data_;
    GameInheritance inheritance_;
    std::vector<GameWord> words_;
};

class GameBuilder {
public:
    GameBuilder();

    // The object with this number, created on first use. References stay
    // valid while the builder lives.
    ObjectBuilder& object(std::uint16_t number);
    ObjectBuilder& class_object(std::uint16_t number) { return object(number).make_class(); }
    GameBuilder& function(std::uint16_t number, std::string_view assembly);
    GameBuilder& function(std::uint16_t number, std::vector<std::uint8_t> code);

    // All 27 slots start as 0xFFFF once any slot is set.
    GameBuilder& required(RequiredSlot slot, std::uint16_t number);
    GameBuilder& preinit(std::uint16_t function);
    GameBuilder& property_count(std::uint16_t count);
    GameBuilder& format_string(std::string_view name, std::uint16_t property);
    GameBuilder& compound_word(std::string_view first, std::string_view second, std::string_view replacement);
    GameBuilder& special_word(char code, std::string_view text);

    // Direct access for what the calls above do not cover (charset, extra
    // sections, odd records). Objects are added to it by build().
    GameImage& extra() { return image_; }

    // Objects and functions in number order, each object with an
    // inheritance record, then the words.
    GameImage build() const;
    std::vector<std::uint8_t> bytes(const GameWriteOptions& options = {}) const;
    void write(const std::string& path, const GameWriteOptions& options = {}) const;
    // Writes into a folder of its own under the system's temporary folder
    // (one per test process) and returns the path.
    std::string write_temporary(const std::string& file_name, const GameWriteOptions& options = {}) const;

private:
    GameImage image_;
    std::map<std::uint16_t, ObjectBuilder> objects_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> functions_;
};

// Numbers used by minimal_game(); tests number their own objects from
// FIRST_FREE_NUMBER.
enum MinimalGameNumber : std::uint16_t {
    MINIMAL_ME = 1,          // the player's actor
    MINIMAL_TAKE_VERB = 2,   // accessVerb, with verb 'take'
    MINIMAL_STR_OBJ = 3,
    MINIMAL_NUM_OBJ = 4,
    MINIMAL_PARDON = 5,      // function: prints "Pardon?"
    MINIMAL_AGAIN_VERB = 6,  // repeatVerb, with verb 'again'
    MINIMAL_INIT = 7,        // start function
    MINIMAL_ROOM = 8,        // where Me stands
    FIRST_FREE_NUMBER = 100,
};

// A game that loads and starts: the mandatory required objects 0 to 6 exist,
// Me stands in a room, and `init_assembly` is the start function's code (the
// default prints "Start." and returns).
GameBuilder minimal_game(std::string_view init_assembly = {});

}  // namespace testgame
