// Every number a game file, a saved game or a running game can see, in one
// place: the run-time reads these encodings and the compiler writes them, so
// neither side may spell a bare number of its own. Header-only and free of
// run-time types, so the compiler and the dumper can use it without the
// run-time library.
//
// What lives here: file signatures and versions, the game file header and its
// flags, section names, record layouts (object, property, inheritance,
// vocabulary, templates), value type codes, opcodes with their operand layouts,
// the assignment-opcode family, property numbers with fixed meanings,
// required-object slots, special-word codes, built-in numbers and names, and
// the error numbers. All multi-byte numbers in every format are little-endian
// and unaligned; the read/write helpers at the end are the one way to touch them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Signatures and versions
// ---------------------------------------------------------------------------

// Game file: "TADS2 bin\n\r", 0x1A, 0x00.
inline constexpr std::size_t GAME_SIGNATURE_SIZE = 13;
inline constexpr char GAME_SIGNATURE[GAME_SIGNATURE_SIZE + 1] = "TADS2 bin\n\r\x1a";
// External resource file: same header layout, other signature.
inline constexpr char RESOURCE_SIGNATURE[GAME_SIGNATURE_SIZE + 1] = "TADS2 rsc\n\r\x1a";

// Format versions, each stored as 7 bytes with its terminating zero.
inline constexpr std::size_t GAME_VERSION_SIZE = 7;
inline constexpr char GAME_VERSION_CURRENT[GAME_VERSION_SIZE] = "v2.2.0";
// The two older versions read deleted property records differently.
inline constexpr char GAME_VERSION_OLD_0[GAME_VERSION_SIZE] = "v2.0.0";
inline constexpr char GAME_VERSION_OLD_1[GAME_VERSION_SIZE] = "v2.0.1";

// Game file header (48 bytes).
inline constexpr std::size_t GAME_HEADER_SIGNATURE_OFFSET = 0;
inline constexpr std::size_t GAME_HEADER_VERSION_OFFSET = 13;
inline constexpr std::size_t GAME_HEADER_FLAGS_OFFSET = 20;
inline constexpr std::size_t GAME_HEADER_TIMESTAMP_OFFSET = 22;
inline constexpr std::size_t GAME_TIMESTAMP_SIZE = 26;
// The loader reads the first 22 bytes as one piece, then the timestamp.
inline constexpr std::size_t GAME_HEADER_FIXED_SIZE = 22;
inline constexpr std::size_t GAME_HEADER_SIZE = 48;

// Header flags.
inline constexpr std::uint16_t HDR_FLAG_SCRAMBLED = 0x0008;
inline constexpr std::uint16_t HDR_FLAG_FAST_LOAD = 0x0020;

// Scrambling: each block is XORed with a key that starts at the seed and grows
// by the increment. The blocks: the data of each type-1 and type-2 object
// record (not its header), the L1 + L2 text bytes of each vocabulary record,
// and the L bytes that follow the u16 length of "FMTSTR", "CMPD" and
// "SPECWORD". Every block starts again with the seed.
inline constexpr std::uint8_t SCRAMBLE_DEFAULT_SEED = 0x11;
inline constexpr std::uint8_t SCRAMBLE_DEFAULT_INCREMENT = 0x1D;

// Applying the XOR twice restores the data, so one routine both scrambles and
// unscrambles.
inline void scramble_block(std::uint8_t* data, std::size_t length, std::uint8_t seed,
                           std::uint8_t increment) {
    std::uint8_t key = seed;
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::uint8_t>(data[i] ^ key);
        key = static_cast<std::uint8_t>(key + increment);
    }
}

// Saved games: an optional game-name prefix, then the header proper.
inline constexpr std::size_t SAVE_NAME_SIGNATURE_SIZE = 16;
inline constexpr char SAVE_NAME_SIGNATURE[SAVE_NAME_SIGNATURE_SIZE + 1] = "TADS2 save/g\n\r\x1a";
inline constexpr std::size_t SAVE_SIGNATURE_SIZE = 14;
inline constexpr char SAVE_SIGNATURE[SAVE_SIGNATURE_SIZE + 1] = "TADS2 save\n\r\x1a";
inline constexpr std::size_t SAVE_VERSION_SIZE = 7;
inline constexpr char SAVE_VERSION_CURRENT[SAVE_VERSION_SIZE] = "v2.2.1";
inline constexpr char SAVE_VERSION_OLD[SAVE_VERSION_SIZE] = "v2.2.0";

// Character map file: 20 bytes of text, then 0x01 0x61 0x00.
inline constexpr std::size_t CHARMAP_SIGNATURE_SIZE = 23;
inline constexpr char CHARMAP_SIGNATURE[CHARMAP_SIGNATURE_SIZE + 1] =
    "TADS2 charmap S100\n\r\x01\x61";

// ---------------------------------------------------------------------------
// Sections
// ---------------------------------------------------------------------------
// Section header: 1-byte name length, the name (no terminator), u32 absolute
// position of the next section's header. Names match exactly, case included.

inline constexpr char SECTION_XSI[] = "XSI";
inline constexpr char SECTION_OBJ[] = "OBJ";
inline constexpr char SECTION_FST[] = "FST";
inline constexpr char SECTION_INH[] = "INH";
inline constexpr char SECTION_VOC[] = "VOC";
inline constexpr char SECTION_REQ[] = "REQ";
inline constexpr char SECTION_FMTSTR[] = "FMTSTR";
inline constexpr char SECTION_CMPD[] = "CMPD";
inline constexpr char SECTION_SPECWORD[] = "SPECWORD";
inline constexpr char SECTION_PREINIT[] = "PREINIT";
inline constexpr char SECTION_PRPCNT[] = "PRPCNT";
inline constexpr char SECTION_EXTCNT[] = "EXTCNT";
inline constexpr char SECTION_XFCN[] = "XFCN";
inline constexpr char SECTION_CHRSET[] = "CHRSET";
inline constexpr char SECTION_ERRMSG[] = "ERRMSG";
inline constexpr char SECTION_HTMLRES[] = "HTMLRES";
inline constexpr char SECTION_SYMTAB[] = "SYMTAB";
inline constexpr char SECTION_SRC[] = "SRC";
inline constexpr char SECTION_SRC2[] = "SRC2";
inline constexpr char SECTION_TADSPP[] = "TADSPP";
inline constexpr char SECTION_EOF[] = "$EOF";

// Section header size without the name.
inline constexpr std::size_t SECTION_HEADER_FIXED_SIZE = 5;

// "XSI": seed byte, increment byte.
inline constexpr std::size_t XSI_SIZE = 2;

// "CHRSET": 4-byte identifier, u16 length, display name of at most 40 bytes.
inline constexpr std::size_t CHRSET_ID_SIZE = 4;
inline constexpr std::size_t CHRSET_NAME_MAX = 40;

// ---------------------------------------------------------------------------
// Object section records ("OBJ") and fast-load records ("FST")
// ---------------------------------------------------------------------------

inline constexpr std::uint8_t OBJREC_FUNCTION = 1;
inline constexpr std::uint8_t OBJREC_OBJECT = 2;
// Types 7 and 8 create their object at load time; their data is never scrambled.
inline constexpr std::uint8_t OBJREC_IMMEDIATE_7 = 7;
inline constexpr std::uint8_t OBJREC_IMMEDIATE_8 = 8;
inline constexpr std::uint8_t OBJREC_EXTERNAL_NAME = 10;

// Types 1 and 2: type, u16 object, u16 block size S, u16 stored size D.
inline constexpr std::size_t OBJREC_HEADER_SIZE = 7;
// Types 7 and 8: type, u16 object, u16 size S.
inline constexpr std::size_t OBJREC_IMMEDIATE_HEADER_SIZE = 5;
// Type 10: type, u16 number, 1-byte length, name.
inline constexpr std::size_t OBJREC_EXTERNAL_HEADER_SIZE = 4;

// Fast-load record of types 1 and 2: type, u16 object, u16 size S,
// u16 unused, u32 position of the object's record in an "OBJ" section.
inline constexpr std::size_t FSTREC_SIZE = 11;

// ---------------------------------------------------------------------------
// Object record (the data of a type-2 record, and an object in memory)
// ---------------------------------------------------------------------------

inline constexpr std::size_t OBJ_WORK_OFFSET = 0;
inline constexpr std::size_t OBJ_FLAGS_OFFSET = 2;
inline constexpr std::size_t OBJ_SUPERCLASS_COUNT_OFFSET = 4;
inline constexpr std::size_t OBJ_PROPERTY_COUNT_OFFSET = 6;
inline constexpr std::size_t OBJ_FREE_OFFSET = 8;
inline constexpr std::size_t OBJ_STATIC_COUNT_OFFSET = 10;
inline constexpr std::size_t OBJ_STATIC_FREE_OFFSET = 12;
// Superclass numbers (u16 each) start here; property records follow them.
inline constexpr std::size_t OBJ_HEADER_SIZE = 14;

inline constexpr std::uint16_t OBJ_FLAG_CLASS = 0x0001;
inline constexpr std::uint16_t OBJ_FLAG_INDEXED = 0x0002;

// Property record: u16 number, type byte, u16 payload size, flags byte, payload.
inline constexpr std::size_t PROP_NUMBER_OFFSET = 0;
inline constexpr std::size_t PROP_TYPE_OFFSET = 2;
inline constexpr std::size_t PROP_SIZE_OFFSET = 3;
inline constexpr std::size_t PROP_FLAGS_OFFSET = 5;
inline constexpr std::size_t PROP_HEADER_SIZE = 6;

inline constexpr std::uint8_t PROP_FLAG_INITIAL = 0x01;
inline constexpr std::uint8_t PROP_FLAG_SUPERSEDED = 0x02;
inline constexpr std::uint8_t PROP_FLAG_DELETED = 0x04;

// Property index entry: u16 property number, u16 record offset.
inline constexpr std::size_t PROP_INDEX_ENTRY_SIZE = 4;

// Object and property numbers are 16-bit; 0xFFFF means "no object".
inline constexpr std::uint16_t OBJ_NONE = 0xFFFF;
// Property 0 means "no property" (functions run with current property 0).
inline constexpr std::uint16_t PROP_NONE = 0;
// The run-time's object numbers stay below this.
inline constexpr std::uint32_t OBJ_NUMBER_LIMIT = 32768;

// ---------------------------------------------------------------------------
// Value type codes
// ---------------------------------------------------------------------------

inline constexpr std::uint8_t TYPE_NUMBER = 1;
inline constexpr std::uint8_t TYPE_OBJECT = 2;
inline constexpr std::uint8_t TYPE_STRING = 3;
inline constexpr std::uint8_t TYPE_FRAME_LINK = 4;
inline constexpr std::uint8_t TYPE_NIL = 5;
inline constexpr std::uint8_t TYPE_CODE = 6;
inline constexpr std::uint8_t TYPE_LIST = 7;
inline constexpr std::uint8_t TYPE_TRUE = 8;
inline constexpr std::uint8_t TYPE_PRINT_STRING = 9;
inline constexpr std::uint8_t TYPE_FUNCTION = 10;
inline constexpr std::uint8_t TYPE_TEMPLATE = 11;
inline constexpr std::uint8_t TYPE_PROPERTY = 13;
inline constexpr std::uint8_t TYPE_DEMAND = 14;
inline constexpr std::uint8_t TYPE_SYNONYM = 15;
inline constexpr std::uint8_t TYPE_REDIRECT = 16;
inline constexpr std::uint8_t TYPE_TEMPLATE2 = 17;

// Names for dumps and traces; nullptr for the unused codes 0 and 12 and
// anything above 17.
inline constexpr const char* type_name(std::uint8_t type) {
    switch (type) {
    case TYPE_NUMBER: return "number";
    case TYPE_OBJECT: return "object";
    case TYPE_STRING: return "string";
    case TYPE_FRAME_LINK: return "frame-link";
    case TYPE_NIL: return "nil";
    case TYPE_CODE: return "code";
    case TYPE_LIST: return "list";
    case TYPE_TRUE: return "true";
    case TYPE_PRINT_STRING: return "print-string";
    case TYPE_FUNCTION: return "function";
    case TYPE_TEMPLATE: return "template";
    case TYPE_PROPERTY: return "property";
    case TYPE_DEMAND: return "demand";
    case TYPE_SYNONYM: return "synonym";
    case TYPE_REDIRECT: return "redirect";
    case TYPE_TEMPLATE2: return "template2";
    default: return nullptr;
    }
}

// Strings and lists begin with a u16 length that counts its own two bytes.
inline constexpr std::size_t LENGTH_PREFIX_SIZE = 2;
// Fixed payload sizes.
inline constexpr std::size_t NUMBER_PAYLOAD_SIZE = 4;
inline constexpr std::size_t NUMBER16_PAYLOAD_SIZE = 2;  // object, function, property, synonym, redirect

// Template entries: a count byte, then the entries.
inline constexpr std::size_t TEMPLATE_ENTRY_SIZE = 10;
inline constexpr std::size_t TEMPLATE2_ENTRY_SIZE = 16;
// Fields of both kinds (u16 each); a new-style entry adds a flags byte and
// five reserved bytes.
inline constexpr std::size_t TPL_PREP_OFFSET = 0;              // 0xFFFF: no preposition
inline constexpr std::size_t TPL_VERIFY_INDIRECT_OFFSET = 2;
inline constexpr std::size_t TPL_ACTION_INDIRECT_OFFSET = 4;
inline constexpr std::size_t TPL_VERIFY_DIRECT_OFFSET = 6;
inline constexpr std::size_t TPL_ACTION_DIRECT_OFFSET = 8;
inline constexpr std::size_t TPL_FLAGS_OFFSET = 10;
// The direct object is resolved first and the indirect verification receives it.
inline constexpr std::uint8_t TPL_FLAG_DOBJ_FIRST = 0x01;

// ---------------------------------------------------------------------------
// Opcodes
// ---------------------------------------------------------------------------

inline constexpr std::uint8_t OP_PUSH_NUMBER = 1;
inline constexpr std::uint8_t OP_PUSH_OBJECT = 2;
inline constexpr std::uint8_t OP_NEGATE = 3;
inline constexpr std::uint8_t OP_NOT = 4;
inline constexpr std::uint8_t OP_ADD = 5;
inline constexpr std::uint8_t OP_SUBTRACT = 6;
inline constexpr std::uint8_t OP_MULTIPLY = 7;
inline constexpr std::uint8_t OP_DIVIDE = 8;
inline constexpr std::uint8_t OP_EQUAL = 11;
inline constexpr std::uint8_t OP_NOT_EQUAL = 12;
inline constexpr std::uint8_t OP_GREATER = 13;
inline constexpr std::uint8_t OP_GREATER_EQUAL = 14;
inline constexpr std::uint8_t OP_LESS = 15;
inline constexpr std::uint8_t OP_LESS_EQUAL = 16;
inline constexpr std::uint8_t OP_CALL = 17;
inline constexpr std::uint8_t OP_GET_PROP = 18;
inline constexpr std::uint8_t OP_GET_PROP_DATA = 19;
inline constexpr std::uint8_t OP_GET_LOCAL = 20;
inline constexpr std::uint8_t OP_PTR_GET_PROP_DATA = 21;
inline constexpr std::uint8_t OP_RETURN = 22;
inline constexpr std::uint8_t OP_RETURN_VALUE = 23;
inline constexpr std::uint8_t OP_ENTER = 24;
inline constexpr std::uint8_t OP_DISCARD = 25;
inline constexpr std::uint8_t OP_JUMP = 26;
inline constexpr std::uint8_t OP_JUMP_FALSE = 27;
inline constexpr std::uint8_t OP_PUSH_SELF = 28;
inline constexpr std::uint8_t OP_SAY = 29;
inline constexpr std::uint8_t OP_CALL_BUILTIN = 30;
inline constexpr std::uint8_t OP_PUSH_STRING = 31;
inline constexpr std::uint8_t OP_PUSH_LIST = 32;
inline constexpr std::uint8_t OP_PUSH_NIL = 33;
inline constexpr std::uint8_t OP_PUSH_TRUE = 34;
inline constexpr std::uint8_t OP_PUSH_FUNCTION = 35;
inline constexpr std::uint8_t OP_GET_SELF_PROP_DATA = 36;
inline constexpr std::uint8_t OP_PTR_CALL = 38;
inline constexpr std::uint8_t OP_PTR_INHERIT = 39;
inline constexpr std::uint8_t OP_PTR_GET_PROP = 40;
inline constexpr std::uint8_t OP_PASS = 41;
inline constexpr std::uint8_t OP_EXIT = 42;
inline constexpr std::uint8_t OP_ABORT = 43;
inline constexpr std::uint8_t OP_ASK_DO = 44;
inline constexpr std::uint8_t OP_ASK_IO = 45;
inline constexpr std::uint8_t OP_EXPLICIT_INHERIT = 46;
inline constexpr std::uint8_t OP_EXPLICIT_PTR_INHERIT = 47;
inline constexpr std::uint8_t OP_JUMP_EQUAL = 51;
inline constexpr std::uint8_t OP_JUMP_NOT_EQUAL = 52;
inline constexpr std::uint8_t OP_JUMP_GREATER = 53;
inline constexpr std::uint8_t OP_JUMP_GREATER_EQUAL = 54;
inline constexpr std::uint8_t OP_JUMP_LESS = 55;
inline constexpr std::uint8_t OP_JUMP_LESS_EQUAL = 56;
inline constexpr std::uint8_t OP_JUMP_NAND = 57;
inline constexpr std::uint8_t OP_JUMP_NOR = 58;
inline constexpr std::uint8_t OP_JUMP_TRUE = 59;
inline constexpr std::uint8_t OP_GET_SELF_PROP = 60;
inline constexpr std::uint8_t OP_GET_OBJ_PROP = 62;
inline constexpr std::uint8_t OP_INDEX = 64;
inline constexpr std::uint8_t OP_PUSH_PROPERTY = 67;
inline constexpr std::uint8_t OP_JUMP_SAVE_TRUE = 68;
inline constexpr std::uint8_t OP_JUMP_SAVE_FALSE = 69;
inline constexpr std::uint8_t OP_INHERIT = 71;
inline constexpr std::uint8_t OP_CALL_EXTERNAL = 72;
inline constexpr std::uint8_t OP_DEBUG_RETURN = 73;
inline constexpr std::uint8_t OP_BUILD_LIST = 74;
inline constexpr std::uint8_t OP_SWITCH = 75;
inline constexpr std::uint8_t OP_ARG_COUNT = 76;
inline constexpr std::uint8_t OP_CHECK_ARG_COUNT = 77;
inline constexpr std::uint8_t OP_LINE = 78;
inline constexpr std::uint8_t OP_FRAME_INFO = 79;
inline constexpr std::uint8_t OP_BREAKPOINT = 80;
inline constexpr std::uint8_t OP_GET_DEBUG_LOCAL = 81;
inline constexpr std::uint8_t OP_PTR_GET_SELF_PROP = 82;
inline constexpr std::uint8_t OP_MODULO = 83;
inline constexpr std::uint8_t OP_BIT_AND = 84;
inline constexpr std::uint8_t OP_BIT_OR = 85;
inline constexpr std::uint8_t OP_XOR = 86;
inline constexpr std::uint8_t OP_BIT_NOT = 87;
inline constexpr std::uint8_t OP_SHIFT_LEFT = 88;
inline constexpr std::uint8_t OP_SHIFT_RIGHT = 89;
inline constexpr std::uint8_t OP_NEW_OBJECT = 90;
inline constexpr std::uint8_t OP_DELETE_OBJECT = 91;

// CHECK_ARG_COUNT operand: high bit set means "at least (operand & 0x7F)".
inline constexpr std::uint8_t ARGC_VARIADIC_FLAG = 0x80;
inline constexpr std::uint8_t ARGC_COUNT_MASK = 0x7F;

// Assignment family, 192 to 255:
//   opcode = 192 + 32 * valueIsNew + 4 * operation + destination.
// An extended operation (7) is followed by a kind byte that comes before any
// variable or property operand.
inline constexpr std::uint8_t OP_ASSIGN_FIRST = 192;
inline constexpr std::uint8_t ASSIGN_DEST_MASK = 0x03;
inline constexpr std::uint8_t ASSIGN_DEST_LOCAL = 0;     // operand n
inline constexpr std::uint8_t ASSIGN_DEST_PROPERTY = 1;  // operand w; pops the object
inline constexpr std::uint8_t ASSIGN_DEST_LIST = 2;      // pops index, then list; pushes the new list
inline constexpr std::uint8_t ASSIGN_DEST_POINTER = 3;   // pops property pointer, then object
inline constexpr std::uint8_t ASSIGN_OP_SHIFT = 2;
inline constexpr std::uint8_t ASSIGN_OP_MASK = 0x07;     // after the shift
inline constexpr std::uint8_t ASSIGN_OP_PLAIN = 0;
inline constexpr std::uint8_t ASSIGN_OP_ADD = 1;
inline constexpr std::uint8_t ASSIGN_OP_SUBTRACT = 2;
inline constexpr std::uint8_t ASSIGN_OP_MULTIPLY = 3;
inline constexpr std::uint8_t ASSIGN_OP_DIVIDE = 4;
inline constexpr std::uint8_t ASSIGN_OP_INCREMENT = 5;
inline constexpr std::uint8_t ASSIGN_OP_DECREMENT = 6;
inline constexpr std::uint8_t ASSIGN_OP_EXTENDED = 7;
inline constexpr std::uint8_t ASSIGN_VALUE_IS_NEW = 0x20;
// Kind byte of an extended assignment.
inline constexpr std::uint8_t ASSIGN_EXT_MODULO = 1;
inline constexpr std::uint8_t ASSIGN_EXT_AND = 2;
inline constexpr std::uint8_t ASSIGN_EXT_OR = 3;
inline constexpr std::uint8_t ASSIGN_EXT_XOR = 4;
inline constexpr std::uint8_t ASSIGN_EXT_SHIFT_LEFT = 5;
inline constexpr std::uint8_t ASSIGN_EXT_SHIFT_RIGHT = 6;

// Handy names for the commonest forms.
inline constexpr std::uint8_t OP_ASSIGN_LOCAL = 192;
inline constexpr std::uint8_t OP_ASSIGN_PROPERTY = 193;
inline constexpr std::uint8_t OP_ASSIGN_LIST = 194;
inline constexpr std::uint8_t OP_ASSIGN_POINTER = 195;

inline constexpr std::uint8_t assign_opcode(bool value_is_new, std::uint8_t operation,
                                            std::uint8_t destination) {
    return static_cast<std::uint8_t>(OP_ASSIGN_FIRST + (value_is_new ? ASSIGN_VALUE_IS_NEW : 0) +
                                     ((operation & ASSIGN_OP_MASK) << ASSIGN_OP_SHIFT) +
                                     (destination & ASSIGN_DEST_MASK));
}
inline constexpr bool is_assign_opcode(std::uint8_t op) { return op >= OP_ASSIGN_FIRST; }
inline constexpr std::uint8_t assign_destination(std::uint8_t op) { return op & ASSIGN_DEST_MASK; }
inline constexpr std::uint8_t assign_operation(std::uint8_t op) {
    return (op >> ASSIGN_OP_SHIFT) & ASSIGN_OP_MASK;
}
inline constexpr bool assign_value_is_new(std::uint8_t op) { return (op & ASSIGN_VALUE_IS_NEW) != 0; }

// Operand kinds, for the disassembler, the compiler's emitter and the
// interpreter's skipping of debugger records. The 2-byte kinds say what the
// number means so that a disassembly can name it; operand_size() gives the
// size of every kind with a fixed size.
enum OperandKind : std::uint8_t {
    OPND_NONE = 0,
    OPND_BYTE,        // b: u8 (argument counts)
    OPND_WORD,        // w: u16 without further meaning (local count, list count)
    OPND_LOCAL,       // n: s16 variable number; > 0 local, < 0 argument
    OPND_LONG,        // l: s32 number
    OPND_OFFSET,      // o: s16 jump, relative to the offset field itself
    OPND_STRING,      // inline string: u16 length counting itself, then text
    OPND_LIST,        // inline list: u16 length counting itself, then elements
    OPND_SWITCH,      // w: unsigned distance from the operand to the case table
    OPND_SKIP_BYTE,   // u8 length counting itself, then data (LINE, BREAKPOINT)
    OPND_SKIP_WORD,   // u16 length counting itself, then data (FRAME_INFO)
    OPND_ASSIGN_EXT,  // u8 kind of an extended assignment
    OPND_OBJECT,      // w: object number
    OPND_PROPERTY,    // w: property number
    OPND_FUNCTION,    // w: function (object) number
    OPND_BUILTIN,     // w: built-in number
    OPND_EXTERNAL,    // w: external function index
};

// Size of an operand of a fixed-size kind; 0 for OPND_NONE and for the
// variable-length kinds (string, list, skip records), whose size is read from
// their length field.
inline constexpr std::size_t operand_size(std::uint8_t kind) {
    switch (kind) {
    case OPND_BYTE:
    case OPND_ASSIGN_EXT: return 1;
    case OPND_WORD:
    case OPND_LOCAL:
    case OPND_OFFSET:
    case OPND_SWITCH:
    case OPND_OBJECT:
    case OPND_PROPERTY:
    case OPND_FUNCTION:
    case OPND_BUILTIN:
    case OPND_EXTERNAL: return 2;
    case OPND_LONG: return 4;
    default: return 0;
    }
}

inline constexpr std::size_t OPCODE_MAX_OPERANDS = 3;

struct OpcodeInfo {
    const char* name;  // nullptr: invalid opcode
    std::uint8_t operands[OPCODE_MAX_OPERANDS];
};

namespace tads_encodings_detail {
inline constexpr std::array<OpcodeInfo, 192> make_opcode_table() {
    std::array<OpcodeInfo, 192> t{};
    auto set = [&t](std::uint8_t op, const char* name, std::uint8_t a = OPND_NONE,
                    std::uint8_t b = OPND_NONE, std::uint8_t c = OPND_NONE) {
        t[op] = OpcodeInfo{name, {a, b, c}};
    };
    set(OP_PUSH_NUMBER, "PUSH_NUMBER", OPND_LONG);
    set(OP_PUSH_OBJECT, "PUSH_OBJECT", OPND_OBJECT);
    set(OP_NEGATE, "NEGATE");
    set(OP_NOT, "NOT");
    set(OP_ADD, "ADD");
    set(OP_SUBTRACT, "SUBTRACT");
    set(OP_MULTIPLY, "MULTIPLY");
    set(OP_DIVIDE, "DIVIDE");
    set(OP_EQUAL, "EQUAL");
    set(OP_NOT_EQUAL, "NOT_EQUAL");
    set(OP_GREATER, "GREATER");
    set(OP_GREATER_EQUAL, "GREATER_EQUAL");
    set(OP_LESS, "LESS");
    set(OP_LESS_EQUAL, "LESS_EQUAL");
    set(OP_CALL, "CALL", OPND_BYTE, OPND_FUNCTION);
    set(OP_GET_PROP, "GET_PROP", OPND_BYTE, OPND_PROPERTY);
    set(OP_GET_PROP_DATA, "GET_PROP_DATA", OPND_PROPERTY);
    set(OP_GET_LOCAL, "GET_LOCAL", OPND_LOCAL);
    set(OP_PTR_GET_PROP_DATA, "PTR_GET_PROP_DATA");
    set(OP_RETURN, "RETURN");
    set(OP_RETURN_VALUE, "RETURN_VALUE");
    set(OP_ENTER, "ENTER", OPND_WORD);
    set(OP_DISCARD, "DISCARD");
    set(OP_JUMP, "JUMP", OPND_OFFSET);
    set(OP_JUMP_FALSE, "JUMP_FALSE", OPND_OFFSET);
    set(OP_PUSH_SELF, "PUSH_SELF");
    set(OP_SAY, "SAY", OPND_STRING);
    set(OP_CALL_BUILTIN, "CALL_BUILTIN", OPND_BYTE, OPND_BUILTIN);
    set(OP_PUSH_STRING, "PUSH_STRING", OPND_STRING);
    set(OP_PUSH_LIST, "PUSH_LIST", OPND_LIST);
    set(OP_PUSH_NIL, "PUSH_NIL");
    set(OP_PUSH_TRUE, "PUSH_TRUE");
    set(OP_PUSH_FUNCTION, "PUSH_FUNCTION", OPND_FUNCTION);
    set(OP_GET_SELF_PROP_DATA, "GET_SELF_PROP_DATA", OPND_PROPERTY);
    set(OP_PTR_CALL, "PTR_CALL", OPND_BYTE);
    set(OP_PTR_INHERIT, "PTR_INHERIT", OPND_BYTE);
    set(OP_PTR_GET_PROP, "PTR_GET_PROP", OPND_BYTE);
    set(OP_PASS, "PASS", OPND_PROPERTY);
    set(OP_EXIT, "EXIT");
    set(OP_ABORT, "ABORT");
    set(OP_ASK_DO, "ASK_DO");
    set(OP_ASK_IO, "ASK_IO", OPND_OBJECT);
    set(OP_EXPLICIT_INHERIT, "EXPLICIT_INHERIT", OPND_BYTE, OPND_PROPERTY, OPND_OBJECT);
    set(OP_EXPLICIT_PTR_INHERIT, "EXPLICIT_PTR_INHERIT", OPND_BYTE, OPND_OBJECT);
    set(OP_JUMP_EQUAL, "JUMP_EQUAL", OPND_OFFSET);
    set(OP_JUMP_NOT_EQUAL, "JUMP_NOT_EQUAL", OPND_OFFSET);
    set(OP_JUMP_GREATER, "JUMP_GREATER", OPND_OFFSET);
    set(OP_JUMP_GREATER_EQUAL, "JUMP_GREATER_EQUAL", OPND_OFFSET);
    set(OP_JUMP_LESS, "JUMP_LESS", OPND_OFFSET);
    set(OP_JUMP_LESS_EQUAL, "JUMP_LESS_EQUAL", OPND_OFFSET);
    set(OP_JUMP_NAND, "JUMP_NAND", OPND_OFFSET);
    set(OP_JUMP_NOR, "JUMP_NOR", OPND_OFFSET);
    set(OP_JUMP_TRUE, "JUMP_TRUE", OPND_OFFSET);
    set(OP_GET_SELF_PROP, "GET_SELF_PROP", OPND_BYTE, OPND_PROPERTY);
    set(OP_GET_OBJ_PROP, "GET_OBJ_PROP", OPND_BYTE, OPND_OBJECT, OPND_PROPERTY);
    set(OP_INDEX, "INDEX");
    set(OP_PUSH_PROPERTY, "PUSH_PROPERTY", OPND_PROPERTY);
    set(OP_JUMP_SAVE_TRUE, "JUMP_SAVE_TRUE", OPND_OFFSET);
    set(OP_JUMP_SAVE_FALSE, "JUMP_SAVE_FALSE", OPND_OFFSET);
    set(OP_INHERIT, "INHERIT", OPND_BYTE, OPND_PROPERTY);
    set(OP_CALL_EXTERNAL, "CALL_EXTERNAL", OPND_BYTE, OPND_EXTERNAL);
    set(OP_DEBUG_RETURN, "DEBUG_RETURN");
    set(OP_BUILD_LIST, "BUILD_LIST", OPND_WORD);
    set(OP_SWITCH, "SWITCH", OPND_SWITCH);
    set(OP_ARG_COUNT, "ARG_COUNT");
    set(OP_CHECK_ARG_COUNT, "CHECK_ARG_COUNT", OPND_BYTE);
    set(OP_LINE, "LINE", OPND_SKIP_BYTE);
    set(OP_FRAME_INFO, "FRAME_INFO", OPND_SKIP_WORD);
    set(OP_BREAKPOINT, "BREAKPOINT", OPND_SKIP_BYTE);
    set(OP_GET_DEBUG_LOCAL, "GET_DEBUG_LOCAL");
    set(OP_PTR_GET_SELF_PROP, "PTR_GET_SELF_PROP", OPND_BYTE);
    set(OP_MODULO, "MODULO");
    set(OP_BIT_AND, "BIT_AND");
    set(OP_BIT_OR, "BIT_OR");
    set(OP_XOR, "XOR");
    set(OP_BIT_NOT, "BIT_NOT");
    set(OP_SHIFT_LEFT, "SHIFT_LEFT");
    set(OP_SHIFT_RIGHT, "SHIFT_RIGHT");
    set(OP_NEW_OBJECT, "NEW_OBJECT");
    set(OP_DELETE_OBJECT, "DELETE_OBJECT");
    return t;
}
inline constexpr std::array<OpcodeInfo, 192> OPCODE_TABLE = make_opcode_table();
}  // namespace tads_encodings_detail

// Operand layout of opcodes 0 to 191; nullptr for an invalid opcode and for
// the assignment family (see assign_operands).
inline constexpr const OpcodeInfo* opcode_info(std::uint8_t op) {
    if (op >= OP_ASSIGN_FIRST) return nullptr;
    const OpcodeInfo& info = tads_encodings_detail::OPCODE_TABLE[op];
    return info.name ? &info : nullptr;
}

// Operands of an assignment opcode, in stream order: the extended kind byte
// first when present, then the destination's operand if it has one.
inline constexpr OpcodeInfo assign_operands(std::uint8_t op) {
    OpcodeInfo info{"ASSIGN", {OPND_NONE, OPND_NONE, OPND_NONE}};
    int k = 0;
    if (assign_operation(op) == ASSIGN_OP_EXTENDED) info.operands[k++] = OPND_ASSIGN_EXT;
    if (assign_destination(op) == ASSIGN_DEST_LOCAL) info.operands[k++] = OPND_LOCAL;
    else if (assign_destination(op) == ASSIGN_DEST_PROPERTY) info.operands[k++] = OPND_PROPERTY;
    return info;
}

inline constexpr const char* assign_operation_name(std::uint8_t operation) {
    switch (operation) {
    case ASSIGN_OP_PLAIN: return ":=";
    case ASSIGN_OP_ADD: return "+=";
    case ASSIGN_OP_SUBTRACT: return "-=";
    case ASSIGN_OP_MULTIPLY: return "*=";
    case ASSIGN_OP_DIVIDE: return "/=";
    case ASSIGN_OP_INCREMENT: return "++";
    case ASSIGN_OP_DECREMENT: return "--";
    default: return "ext";
    }
}
inline constexpr const char* assign_extended_name(std::uint8_t kind) {
    switch (kind) {
    case ASSIGN_EXT_MODULO: return "%=";
    case ASSIGN_EXT_AND: return "&=";
    case ASSIGN_EXT_OR: return "|=";
    case ASSIGN_EXT_XOR: return "^=";
    case ASSIGN_EXT_SHIFT_LEFT: return "<<=";
    case ASSIGN_EXT_SHIFT_RIGHT: return ">>=";
    default: return nullptr;
    }
}

// Switch table (at the SWITCH operand's position plus the operand): u16 case
// count; per case a push instruction as label and a u16 offset relative to
// that offset field; finally a u16 default offset relative to itself.

// ---------------------------------------------------------------------------
// Property numbers with fixed meanings
// ---------------------------------------------------------------------------

// Parts of speech (also the part field of vocabulary records).
inline constexpr std::uint16_t PROP_VERB = 2;
inline constexpr std::uint16_t PROP_NOUN = 3;
inline constexpr std::uint16_t PROP_ADJECTIVE = 4;
inline constexpr std::uint16_t PROP_PREPOSITION = 5;
inline constexpr std::uint16_t PROP_ARTICLE = 6;
inline constexpr std::uint16_t PROP_PLURAL = 7;
inline constexpr std::uint16_t PROP_FIRST_PART_OF_SPEECH = PROP_VERB;
inline constexpr std::uint16_t PROP_LAST_PART_OF_SPEECH = PROP_PLURAL;

// Run-time roles. Source-language names in comments.
inline constexpr std::uint16_t PROP_SHORT_DESC = 8;            // sdesc
inline constexpr std::uint16_t PROP_DEFINITE_DESC = 9;         // thedesc
inline constexpr std::uint16_t PROP_DEFAULT_DIRECT = 10;       // doDefault
inline constexpr std::uint16_t PROP_DEFAULT_INDIRECT = 11;     // ioDefault
inline constexpr std::uint16_t PROP_LOCATION = 13;             // location
inline constexpr std::uint16_t PROP_VALUE = 14;                // value
inline constexpr std::uint16_t PROP_ROOM_PREVIEW = 15;         // roomAction
inline constexpr std::uint16_t PROP_ACTOR_PREVIEW = 16;        // actorAction
inline constexpr std::uint16_t PROP_CONTENTS = 17;             // contents (demand-computed)
inline constexpr std::uint16_t PROP_TEMPLATE = 18;             // old-style templates
inline constexpr std::uint16_t PROP_DEFAULT_PREP = 19;         // prepDefault
inline constexpr std::uint16_t PROP_VERIFY_ACTOR = 20;         // verActor
inline constexpr std::uint16_t PROP_IS_VALID_DIRECT = 21;      // validDo
inline constexpr std::uint16_t PROP_IS_VALID_INDIRECT = 22;    // validIo
inline constexpr std::uint16_t PROP_ALLOWS_VERB = 24;          // roomCheck
inline constexpr std::uint16_t PROP_STATUS_LINE = 25;          // statusLine
inline constexpr std::uint16_t PROP_VISIBLE_TO = 27;           // isVisible
inline constexpr std::uint16_t PROP_CANNOT_REACH = 28;         // cantReach
inline constexpr std::uint16_t PROP_TAKES_HIM = 29;            // isHim
inline constexpr std::uint16_t PROP_TAKES_HER = 30;            // isHer
inline constexpr std::uint16_t PROP_OBJECTLESS_ACTION = 31;    // action
inline constexpr std::uint16_t PROP_SCOPE_DIRECT = 32;         // validDoList
inline constexpr std::uint16_t PROP_SCOPE_INDIRECT = 33;       // validIoList
inline constexpr std::uint16_t PROP_INDIRECT_GENERIC = 34;     // iobjGen
inline constexpr std::uint16_t PROP_DIRECT_GENERIC = 35;       // dobjGen
inline constexpr std::uint16_t PROP_IMPLIED_PREP = 36;         // nilPrep
inline constexpr std::uint16_t PROP_REJECT_MULTIPLE = 37;      // rejectMultiDobj
inline constexpr std::uint16_t PROP_CONSTRUCT = 39;            // construct
inline constexpr std::uint16_t PROP_DESTRUCT = 40;             // destruct
inline constexpr std::uint16_t PROP_IS_VALID_ACTOR = 41;       // validActor
inline constexpr std::uint16_t PROP_IS_PREFERRED_ACTOR = 42;   // preferredActor
inline constexpr std::uint16_t PROP_IS_INTERCHANGEABLE = 43;   // isEquivalent
inline constexpr std::uint16_t PROP_INDEFINITE_DESC = 44;      // adesc
inline constexpr std::uint16_t PROP_LIST_DESC = 45;            // multisdesc
inline constexpr std::uint16_t PROP_TEMPLATE2 = 46;            // new-style templates
inline constexpr std::uint16_t PROP_INSTANCE_NUMBER = 47;      // anyvalue
inline constexpr std::uint16_t PROP_NUMBERED_INSTANCE = 48;    // newNumbered
inline constexpr std::uint16_t PROP_UNKNOWN_WORD_INTERNAL = 49;
inline constexpr std::uint16_t PROP_UNKNOWN_DIRECT = 50;       // parseUnknownDobj
inline constexpr std::uint16_t PROP_UNKNOWN_INDIRECT = 51;     // parseUnknownIobj
inline constexpr std::uint16_t PROP_DIRECT_CHECK = 52;         // dobjCheck
inline constexpr std::uint16_t PROP_INDIRECT_CHECK = 53;       // iobjCheck
inline constexpr std::uint16_t PROP_VERB_PREVIEW = 54;         // verbAction
inline constexpr std::uint16_t PROP_DISAMBIGUATE_DIRECT = 55;  // disambigDobj
inline constexpr std::uint16_t PROP_DISAMBIGUATE_INDIRECT = 56;// disambigIobj
inline constexpr std::uint16_t PROP_MULTI_PREFIX = 57;         // prefixdesc
inline constexpr std::uint16_t PROP_TAKES_THEM = 58;           // isThem
// The highest number with a fixed meaning; a compiler numbers its own
// properties from the next one.
inline constexpr std::uint16_t PROP_LAST_FIXED = 58;

// Source-language names of the fixed numbers 1 to 58, indexed by number;
// nullptr where the number has no source name (0, 18, 46, 49). "doAction" and
// "ioAction" (1, 12) name template pseudo-properties that are never stored.
inline constexpr const char* FIXED_PROPERTY_SOURCE_NAMES[PROP_LAST_FIXED + 1] = {
    nullptr,       "doAction",     "verb",          "noun",         "adjective",
    "preposition", "article",      "plural",        "sdesc",        "thedesc",
    "doDefault",   "ioDefault",    "ioAction",      "location",     "value",
    "roomAction",  "actorAction",  "contents",      nullptr,        "prepDefault",
    "verActor",    "validDo",      "validIo",       "lookAround",   "roomCheck",
    "statusLine",  "locationOK",   "isVisible",     "cantReach",    "isHim",
    "isHer",       "action",       "validDoList",   "validIoList",  "iobjGen",
    "dobjGen",     "nilPrep",      "rejectMultiDobj", "moveInto",   "construct",
    "destruct",    "validActor",   "preferredActor", "isEquivalent", "adesc",
    "multisdesc",  nullptr,        "anyvalue",      "newNumbered",  nullptr,
    "parseUnknownDobj", "parseUnknownIobj", "dobjCheck", "iobjCheck", "verbAction",
    "disambigDobj", "disambigIobj", "prefixdesc",   "isThem",
};

// ---------------------------------------------------------------------------
// Vocabulary and inheritance records
// ---------------------------------------------------------------------------

// "VOC" record: u16 L1, u16 L2, u16 part, u16 object, u16 flags, then the
// L1 + L2 text bytes (scrambled as one block).
inline constexpr std::size_t VOCREC_HEADER_SIZE = 10;

// Word-definition flags.
inline constexpr std::uint16_t VOCFLAG_CLASS = 1;      // defined on a class: never matched
inline constexpr std::uint16_t VOCFLAG_INHERITED = 2;  // from a superclass
inline constexpr std::uint16_t VOCFLAG_ADDED = 4;      // added while the game runs
inline constexpr std::uint16_t VOCFLAG_DELETED = 8;    // deleted while the game runs

// "INH" record: flags byte, u16 object, u16 location, u16 inherited location,
// u16 superclass count N, then N u16 superclasses.
inline constexpr std::size_t INHREC_HEADER_SIZE = 9;

inline constexpr std::uint8_t INHFLAG_CLASS = 1;
inline constexpr std::uint8_t INHFLAG_HAS_VOCABULARY = 2;
// Added by the loader only: the superclass list comes in file byte order.
inline constexpr std::uint8_t INHFLAG_FROM_FILE = 4;
inline constexpr std::uint8_t INHFLAG_LOCATION_NIL = 8;
// Objects created while the game runs; never in a game file.
inline constexpr std::uint8_t INHFLAG_CREATED = 16;

// Word-type bits of the tokenizer.
inline constexpr std::uint8_t WT_ARTICLE = 1;
inline constexpr std::uint8_t WT_ADJECTIVE = 2;
inline constexpr std::uint8_t WT_NOUN = 4;
inline constexpr std::uint8_t WT_PREP = 8;
inline constexpr std::uint8_t WT_VERB = 16;
inline constexpr std::uint8_t WT_SPECIAL = 32;
inline constexpr std::uint8_t WT_PLURAL = 64;
inline constexpr std::uint8_t WT_UNKNOWN = 128;

// Dictionary limits: definitions come in pages of 2000, at most 16 pages.
inline constexpr std::uint32_t VOC_DEFINITIONS_PER_PAGE = 2000;
inline constexpr std::uint32_t VOC_DEFINITION_PAGES = 16;
// Superclasses one object may name.
inline constexpr std::uint32_t MAX_SUPERCLASSES = 54;

// ---------------------------------------------------------------------------
// Special words ("SPECWORD": code byte, length byte, text)
// ---------------------------------------------------------------------------

inline constexpr char SPECWORD_OF = 'O';
inline constexpr char SPECWORD_AND = ',';
inline constexpr char SPECWORD_THEN = '.';
inline constexpr char SPECWORD_ALL = 'A';
inline constexpr char SPECWORD_BOTH = 'B';
inline constexpr char SPECWORD_BUT = 'X';
inline constexpr char SPECWORD_ONE = 'N';
inline constexpr char SPECWORD_ONES = 'P';
inline constexpr char SPECWORD_IT = 'I';
inline constexpr char SPECWORD_THEM = 'T';
inline constexpr char SPECWORD_HIM = 'M';
inline constexpr char SPECWORD_HER = 'R';
inline constexpr char SPECWORD_ANY = 'Y';
// Slot order of the source-language specialWords statement.
inline constexpr std::size_t SPECWORD_SLOT_COUNT = 13;
inline constexpr char SPECWORD_SLOT_CODES[SPECWORD_SLOT_COUNT] = {
    SPECWORD_OF,  SPECWORD_AND,  SPECWORD_THEN, SPECWORD_ALL, SPECWORD_BOTH,
    SPECWORD_BUT, SPECWORD_ONE,  SPECWORD_ONES, SPECWORD_IT,  SPECWORD_THEM,
    SPECWORD_HIM, SPECWORD_HER,  SPECWORD_ANY,
};

// ---------------------------------------------------------------------------
// Required objects ("REQ": consecutive u16 slots)
// ---------------------------------------------------------------------------

enum RequiredSlot : std::uint8_t {
    REQ_PLAYER_ACTOR = 0,
    REQ_ACCESS_VERB = 1,
    REQ_STRING_OBJECT = 2,
    REQ_NUMBER_OBJECT = 3,
    REQ_EMPTY_COMMAND_HOOK = 4,
    REQ_REPEAT_VERB = 5,
    REQ_START_FUNCTION = 6,
    REQ_PREPARSE_HOOK = 7,
    REQ_MESSAGE_HOOK = 8,
    REQ_PROMPT_HOOK = 9,
    REQ_ASK_WHICH_HOOK = 10,
    REQ_CANNOT_HOOK = 11,
    REQ_DEFAULT_NOTICE_HOOK = 12,
    REQ_ASK_OBJECT_HOOK = 13,
    REQ_PREPARSE_CMD = 14,
    REQ_ASK_OBJECT_ACTOR_HOOK = 15,
    REQ_MESSAGE_PARAM_HOOK = 16,
    REQ_AFTER_READ_HOOK = 17,
    REQ_RESTORE_START_HOOK = 18,
    REQ_UNKNOWN_VERB_HOOK = 19,
    REQ_NOUN_PHRASE_HOOK = 20,
    REQ_AFTER_ACTION_HOOK = 21,
    REQ_END_COMMAND_HOOK = 22,
    REQ_BEFORE_COMMAND_HOOK = 23,
    REQ_ASK_INDIRECT_HOOK = 24,
    REQ_PREPARSE_EXT_HOOK = 25,
    REQ_DEFAULT_NOTICE_EXT_HOOK = 26,
};
inline constexpr std::size_t REQ_SLOT_COUNT = 27;
// Slots 0 to 8 are in every game file.
inline constexpr std::size_t REQ_MIN_SECTION_SIZE = 18;
inline constexpr std::size_t REQ_MAX_SECTION_SIZE = 2 * REQ_SLOT_COUNT;

// Smallest section length (bytes) that makes the loader take each slot. Not
// simply 2 * (slot + 1): slots 10 to 12, 17 to 18 and 19 to 26 came in groups.
inline constexpr std::uint8_t REQ_SLOT_MIN_SECTION_SIZE[REQ_SLOT_COUNT] = {
    2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 26, 26, 26, 28,
    30, 32, 34, 38, 38, 42, 42, 48, 48, 48, 50, 54, 54,
};

// Run-time role names, for dumps.
inline constexpr const char* REQ_SLOT_NAMES[REQ_SLOT_COUNT] = {
    "playerActor",       "accessVerb",         "stringObject",       "numberObject",
    "emptyCommandHook",  "repeatVerb",         "startFunction",      "preparseHook",
    "messageHook",       "promptHook",         "askWhichHook",       "cannotHook",
    "defaultNoticeHook", "askObjectHook",      "preparseCmd",        "askObjectActorHook",
    "messageParamHook",  "afterReadHook",      "restoreStartHook",   "unknownVerbHook",
    "nounPhraseHook",    "afterActionHook",    "endCommandHook",     "beforeCommandHook",
    "askIndirectHook",   "preparseExtHook",    "defaultNoticeExtHook",
};

// The source-language names a compiler binds to each slot.
inline constexpr const char* REQ_SLOT_SOURCE_NAMES[REQ_SLOT_COUNT] = {
    "Me",               "takeVerb",        "strObj",           "numObj",
    "pardon",           "againVerb",       "init",             "preparse",
    "parseError",       "commandPrompt",   "parseDisambig",    "parseError2",
    "parseDefault",     "parseAskobj",     "preparseCmd",      "parseAskobjActor",
    "parseErrorParam",  "commandAfterRead", "initRestore",     "parseUnknownVerb",
    "parseNounPhrase",  "postAction",      "endCommand",       "preCommand",
    "parseAskobjIndirect", "preparseExt",  "parseDefaultExt",
};

// Slots 0 to 3 and 5 hold objects; every other slot holds a function.
inline constexpr bool req_slot_is_object(std::size_t slot) {
    return slot <= REQ_NUMBER_OBJECT || slot == REQ_REPEAT_VERB;
}

// ---------------------------------------------------------------------------
// Built-in functions (CALL_BUILTIN numbers)
// ---------------------------------------------------------------------------

inline constexpr std::size_t BUILTIN_TABLE_SIZE = 100;
// Numbers 0 to 93 are defined; 94 to 99 are empty slots.
inline constexpr std::size_t BUILTIN_COUNT = 94;

enum BuiltinNumber : std::uint16_t {
    BI_SAY = 0, BI_CAR, BI_CDR, BI_LENGTH, BI_RANDOMIZE, BI_RAND, BI_SUBSTR, BI_CVTSTR,
    BI_CVTNUM, BI_UPPER, BI_LOWER, BI_CAPS, BI_FIND, BI_GETARG, BI_DATATYPE, BI_SETDAEMON,
    BI_SETFUSE, BI_SETVERSION, BI_NOTIFY, BI_UNNOTIFY, BI_YORN, BI_REMFUSE, BI_REMDAEMON,
    BI_INCTURN, BI_QUIT, BI_SAVE, BI_RESTORE, BI_LOGGING, BI_INPUT, BI_SETIT, BI_ASKFILE,
    BI_SETSCORE, BI_FIRSTOBJ, BI_NEXTOBJ, BI_ISCLASS, BI_RESTART, BI_DEBUG_TRACE, BI_UNDO,
    BI_DEFINED, BI_PROPTYPE, BI_OUTHIDE, BI_RUNFUSES, BI_RUNDAEMONS, BI_GETTIME, BI_GETFUSE,
    BI_INTERSECT, BI_INPUTKEY, BI_OBJWORDS, BI_ADDWORD, BI_DELWORD, BI_GETWORDS, BI_NOCAPS,
    BI_SKIPTURN, BI_CLEARSCREEN, BI_FIRSTSC, BI_VERBINFO, BI_FOPEN, BI_FCLOSE, BI_FWRITE,
    BI_FREAD, BI_FSEEK, BI_FSEEKEOF, BI_FTELL, BI_OUTCAPTURE, BI_SYSTEM_INFO, BI_MORE_PROMPT,
    BI_PARSER_SET_ME, BI_PARSER_GET_ME, BI_RE_SEARCH, BI_RE_GET_GROUP, BI_INPUTEVENT,
    BI_TIME_DELAY, BI_SET_OUTPUT_FILTER, BI_EXEC_COMMAND, BI_PARSER_GET_OBJ,
    BI_PARSE_NOUN_LIST, BI_PARSER_TOKENIZE, BI_PARSER_GET_TOK_TYPES, BI_PARSER_DICT_LOOKUP,
    BI_PARSER_RESOLVE_OBJECTS, BI_PARSER_REPLACE_COMMAND, BI_EXITOBJ, BI_INPUTDIALOG,
    BI_RESOURCE_EXISTS,
    BI_RESERVED_FIRST = 84,  // 84 to 93 do nothing
    BI_RESERVED_LAST = 93,
};

inline constexpr const char* BUILTIN_NAMES[BUILTIN_COUNT] = {
    "say", "car", "cdr", "length", "randomize", "rand", "substr", "cvtstr",
    "cvtnum", "upper", "lower", "caps", "find", "getarg", "datatype", "setdaemon",
    "setfuse", "setversion", "notify", "unnotify", "yorn", "remfuse", "remdaemon",
    "incturn", "quit", "save", "restore", "logging", "input", "setit", "askfile",
    "setscore", "firstobj", "nextobj", "isclass", "restart", "debugTrace", "undo",
    "defined", "proptype", "outhide", "runfuses", "rundaemons", "gettime", "getfuse",
    "intersect", "inputkey", "objwords", "addword", "delword", "getwords", "nocaps",
    "skipturn", "clearscreen", "firstsc", "verbinfo", "fopen", "fclose", "fwrite",
    "fread", "fseek", "fseekeof", "ftell", "outcapture", "systemInfo", "morePrompt",
    "parserSetMe", "parserGetMe", "reSearch", "reGetGroup", "inputevent",
    "timeDelay", "setOutputFilter", "execCommand", "parserGetObj",
    "parseNounList", "parserTokenize", "parserGetTokTypes", "parserDictLookup",
    "parserResolveObjects", "parserReplaceCommand", "exitobj", "inputdialog",
    "resourceExists",
    "__reserved_func_10", "__reserved_func_11", "__reserved_func_12", "__reserved_func_13",
    "__reserved_func_14", "__reserved_func_15", "__reserved_func_16", "__reserved_func_17",
    "__reserved_func_18", "__reserved_func_19",
};

// The run-time's version as systemInfo reports it and as sources test it
// with __TADS_VERSION_MAJOR and __TADS_VERSION_MINOR.
inline constexpr char TADS_VERSION_TEXT[] = "2.5.16";
inline constexpr int TADS_VERSION_MAJOR = 2;
inline constexpr int TADS_VERSION_MINOR = 5;

// Codes of systemInfo's first argument; sources name them __SYSINFO_<name>.
struct SystemInfoCode {
    const char* name;
    int code;
};
inline constexpr SystemInfoCode SYSINFO_CODES[] = {
    {"SYSINFO", 1}, {"VERSION", 2}, {"OS_NAME", 3}, {"JPEG", 4}, {"PNG", 5}, {"WAV", 6},
    {"MIDI", 7}, {"WAV_MIDI_OVL", 8}, {"WAV_OVL", 9}, {"PREF_IMAGES", 10}, {"PREF_SOUNDS", 11},
    {"PREF_MUSIC", 12}, {"PREF_LINKS", 13}, {"MPEG", 14}, {"MPEG1", 15}, {"MPEG2", 16},
    {"MPEG3", 17}, {"HTML", 18}, {"HTML_MODE", 19}, {"LINKS_HTTP", 20}, {"LINKS_FTP", 21},
    {"LINKS_NEWS", 22}, {"LINKS_MAILTO", 23}, {"LINKS_TELNET", 24}, {"PNG_TRANS", 25},
    {"PNG_ALPHA", 26}, {"OGG", 27}, {"MNG", 28}, {"MNG_TRANS", 29}, {"MNG_ALPHA", 30},
    {"TEXT_HILITE", 31}, {"TEXT_COLORS", 32}, {"BANNERS", 33}, {"INTERP_CLASS", 34},
};

// ---------------------------------------------------------------------------
// Error numbers (facility "TADS")
// ---------------------------------------------------------------------------

inline constexpr char ERR_FACILITY_TADS[] = "TADS";

// Memory cache and swap file.
inline constexpr int ERR_NO_MEMORY = 1;
inline constexpr int ERR_SWAP_SEEK = 2;
inline constexpr int ERR_SWAP_READ = 3;
inline constexpr int ERR_REALLOC_LOCKED = 5;
inline constexpr int ERR_SWAP_FULL = 6;
inline constexpr int ERR_SWAP_WRITE = 7;
inline constexpr int ERR_SWAP_SLOTS = 8;
inline constexpr int ERR_CLIENT_MAPPED = 9;
inline constexpr int ERR_NO_CLIENT_NUMBER = 10;
inline constexpr int ERR_NO_OBJECT_MEMORY = 11;
inline constexpr int ERR_NO_MOVE_MEMORY = 12;
inline constexpr int ERR_SWAP_CREATE = 13;
inline constexpr int ERR_NO_HEADER = 14;
inline constexpr int ERR_NO_LOAD_SOURCE = 15;
inline constexpr int ERR_FREE_LOCKED = 16;
inline constexpr int ERR_LOCK_UNMAPPED = 17;
inline constexpr int ERR_OBJECT_TOO_BIG = 18;

// Undo log.
inline constexpr int ERR_UNDO_RECORD_TOO_BIG = 200;
inline constexpr int ERR_UNDO_EMPTY = 201;
inline constexpr int ERR_UNDO_NO_SAVEPOINT = 202;

// Vocabulary set-up.
inline constexpr int ERR_INHERITANCE_DUPLICATE = 450;
inline constexpr int ERR_VOCABULARY_FULL = 451;

// Built-in registration.
inline constexpr int ERR_BUILTIN_TABLE_FULL = 505;

// Game file and resource loading.
inline constexpr int ERR_GAME_OPEN = 606;
inline constexpr int ERR_GAME_READ = 607;
inline constexpr int ERR_GAME_SIGNATURE = 608;
inline constexpr int ERR_GAME_SECTION = 609;
inline constexpr int ERR_GAME_RECORD_TYPE = 610;
inline constexpr int ERR_GAME_VERSION = 611;
inline constexpr int ERR_OBJECT_LOAD = 612;
inline constexpr int ERR_OBJECT_BLOCK = 613;
inline constexpr int ERR_EXTERNAL_ORDER = 614;
inline constexpr int ERR_FAST_LOAD_TABLE = 615;
inline constexpr int ERR_RESOURCE_SIGNATURE = 617;
inline constexpr int ERR_RESOURCE_READ = 618;

// Character map.
inline constexpr int ERR_CHARMAP_LOAD = 700;

// Interpreter, values, built-ins and parser.
inline constexpr int ERR_USER_BREAK = 990;
inline constexpr int ERR_STACK_OVERFLOW = 1001;
inline constexpr int ERR_HEAP_OVERFLOW = 1002;
inline constexpr int ERR_NUMBER_REQUIRED = 1003;
inline constexpr int ERR_STACK_UNDERFLOW = 1004;
inline constexpr int ERR_LOGICAL_REQUIRED = 1005;
inline constexpr int ERR_INVALID_COMPARISON = 1006;
inline constexpr int ERR_STRING_REQUIRED = 1007;
inline constexpr int ERR_INVALID_ADD = 1008;
inline constexpr int ERR_INVALID_SUBTRACT = 1009;
inline constexpr int ERR_OBJECT_REQUIRED = 1010;
inline constexpr int ERR_FUNCTION_REQUIRED = 1011;
inline constexpr int ERR_PROPERTY_REQUIRED = 1012;
// Control signals caught by command execution and the play loop.
inline constexpr int ERR_SIGNAL_EXIT = 1013;
inline constexpr int ERR_SIGNAL_ABORT = 1014;
inline constexpr int ERR_SIGNAL_ASK_DO = 1015;
inline constexpr int ERR_SIGNAL_ASK_IO = 1016;
inline constexpr int ERR_SIGNAL_QUIT = 1017;
inline constexpr int ERR_SIGNAL_RESTART = 1018;
inline constexpr int ERR_SIGNAL_EXIT_OBJECT = 1019;
inline constexpr int ERR_LIST_REQUIRED = 1020;
inline constexpr int ERR_INDEX_TOO_LOW = 1021;
inline constexpr int ERR_INDEX_TOO_HIGH = 1022;
inline constexpr int ERR_BUILTIN_TYPE = 1023;
inline constexpr int ERR_BUILTIN_VALUE = 1024;
inline constexpr int ERR_BUILTIN_ARG_COUNT = 1025;
inline constexpr int ERR_ARG_COUNT = 1026;
inline constexpr int ERR_SCHEDULE_ARGUMENT = 1027;
inline constexpr int ERR_TOO_MANY_FUSES = 1029;
inline constexpr int ERR_TOO_MANY_DAEMONS = 1030;
inline constexpr int ERR_TOO_MANY_NOTIFIERS = 1031;
inline constexpr int ERR_DEMAND_LOOP = 1036;
inline constexpr int ERR_NO_ANCESTOR_RECORD = 1037;
inline constexpr int ERR_TEXT_TOO_LONG = 1038;
inline constexpr int ERR_INVALID_OPCODE = 1039;
inline constexpr int ERR_PROPERTY_OF_NOTHING = 1040;
inline constexpr int ERR_EXTERNAL_CALL = 1042;
inline constexpr int ERR_SYNONYM_LOOP = 1043;
inline constexpr int ERR_DIVIDE_BY_ZERO = 1044;
inline constexpr int ERR_DELETE_STATIC_OBJECT = 1045;
inline constexpr int ERR_NEW_FROM_DYNAMIC = 1046;
inline constexpr int ERR_SCRATCH_FULL = 1047;
inline constexpr int ERR_BAD_FILE_HANDLE = 1048;
inline constexpr int ERR_EXIT_IN_BEFORE_COMMAND = 1049;
inline constexpr int ERR_DELETE_DELETED_OBJECT = 1050;
inline constexpr int ERR_CLASS_CYCLE = 1051;

// Statuses of executing one object of a command.
inline constexpr int STATUS_NO_NESTED_TEMPLATE = 1200;
inline constexpr int STATUS_DIRECT_VERIFY_FAILED = 1201;
inline constexpr int STATUS_INDIRECT_VERIFY_FAILED = 1202;
inline constexpr int STATUS_DIRECT_NO_VERIFIER = 1203;
inline constexpr int STATUS_INDIRECT_NO_VERIFIER = 1204;
inline constexpr int STATUS_DIRECT_INACCESSIBLE = 1205;
inline constexpr int STATUS_INDIRECT_INACCESSIBLE = 1206;

// Start-up.
inline constexpr int ERR_USAGE = 1500;
inline constexpr int ERR_CTAB_LOAD = 1507;

// Interpreter and value operations.
inline constexpr int ERR_DEBUGGER_INSTRUCTION = 2013;
inline constexpr int ERR_DATA_PROPERTY_IS_CODE = 2020;

// ---------------------------------------------------------------------------
// Little-endian access
// ---------------------------------------------------------------------------

inline constexpr std::uint16_t read_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline constexpr std::int16_t read_i16le(const std::uint8_t* p) {
    return static_cast<std::int16_t>(read_u16le(p));
}
inline constexpr std::uint32_t read_u32le(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline constexpr std::int32_t read_i32le(const std::uint8_t* p) {
    return static_cast<std::int32_t>(read_u32le(p));
}
inline constexpr void write_u16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline constexpr void write_u32le(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline constexpr void write_i32le(std::uint8_t* p, std::int32_t v) {
    write_u32le(p, static_cast<std::uint32_t>(v));
}
