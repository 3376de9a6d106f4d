// Disassembler and dumper: bytecode shows as the instructions it encodes, with
// jump targets and switch tables resolved, and damaged code never stops the
// dump. The assembler of the test support reads the same notation, so the
// encoding tables here check both directions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dump.h"
#include "test_game.h"

using testgame::assemble;
using testgame::GameBuilder;
using testgame::to_cp1251;
using testgame::Value;

namespace {

// Tests the disassembler, which turns bytecode into listing lines, and the test assembler, which
// turns the same notation into bytes, through shared tables of encodings. Bytes are given as
// whitespace-separated hex text, which this function parses. The listing helper disassembles
// without the byte column, so expected lines hold only the offset, an optional "=>" jump-target
// marker and the instruction. Further tables and loops check that damaged or arbitrary bytes still
// produce lines. Whole games are then built, written, read back and dumped, with and without a
// symbol file of source names.
std::vector<std::uint8_t> hex(const std::string& text) {
    std::vector<std::uint8_t> v;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) v.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
    return v;
}

std::string listing(const std::vector<std::uint8_t>& code) {
    DumpOptions options;
    options.show_bytes = false;
    // Bytes are left out so each line carries only the offset, the target marker and the text. The
    // empty last argument leaves the listing unnamed.
    return disassemble(code.data(), code.size(), options, "");
}

// Instructions and their exact encodings, including the worked examples of
// the compiler's reference.
struct EncodingCase {
    const char* source;
    const char* bytes;
};

// The first two rows are the programs whose bytes the first two listing cases disassemble. Labels
// are resolved to relative jump offsets. ASSIGN rows show each operator, each target kind and the
// "old" form encoded in different leading bytes.
const EncodingCase encoding_cases[] = {
    {R"(CHECK_ARG_COUNT 1
        ENTER 0
        GET_LOCAL -1
        PUSH_NUMBER 1
        EQUAL
        JUMP_FALSE -> other
        SAY "one"
        JUMP end
 other: SAY "other"
 end:   PUSH_NIL
        RETURN_VALUE)",
     "4D 01 18 00 00 14 FF FF 01 01 00 00 00 0B 1B 0B 00 1D 05 00 6F 6E 65 1A 0A 00 "
     "1D 07 00 6F 74 68 65 72 21 17"},
    {R"(SWITCH
          case 1 -> a
          case 'x' -> b
          default -> c
     a: SAY "a"
     b: SAY "b"
     c: PUSH_NIL)",
     "4B 02 00 02 00 01 01 00 00 00 0A 00 1F 03 00 78 08 00 0A 00 1D 03 00 61 1D 03 00 62 21"},
    {"ASSIGN := local 3", "C0 03 00"},
    {"ASSIGN += prop 300", "E5 2C 01"},
    {"ASSIGN ++ local 1", "F4 01 00"},
    {"ASSIGN ++ local 1 old", "D4 01 00"},
    {"ASSIGN %= local 3", "FC 01 03 00"},
    {"ASSIGN := index", "C2"},
    {"ASSIGN >>= ptrprop", "FF 06"},
    {"PUSH_NUMBER -5", "01 FB FF FF FF"},
    {"CHECK_ARG_COUNT at least 2", "4D 82"},
    {"CALL_BUILTIN 2, say", "1E 02 00 00"},
    {"GET_PROP 0, sdesc", "12 00 08 00"},
    {"GET_OBJ_PROP 1, #12, prop60", "3E 01 0C 00 3C 00"},
    {"EXPLICIT_INHERIT 2, prop70, #7", "2E 02 46 00 07 00"},
    {"PUSH_LIST [1 'a' #3 nil true &sdesc fn#2 [2]]",
     "20 1E 00 01 01 00 00 00 03 03 00 61 02 03 00 05 08 0D 08 00 0A 02 00 07 07 00 01 02 00 00 00"},
    {"CALL 2, fn#5", "11 02 05 00"},
    {"BYTES 4E 03 00", "4E 03 00"},
};

TEST(Assembler, encodes_each_instruction_as_the_run_time_reads_it) {
    // assemble is compared byte for byte, and the source text labels any row that fails.
    for (const EncodingCase& c : encoding_cases) EXPECT_EQ(assemble(c.source), hex(c.bytes)) << c.source;
}

// Bytes and the disassembly line (or lines) they must produce.
struct ListingCase {
    const char* bytes;
    const char* expected;
};

// Jump operands are relative to the operand's own offset. JUMP_FALSE's operand is at 000F, and
// 000F + 000B gives 001A. JUMP's operand at 0018 plus 000A gives 0022. Each target is marked "=>".
// In the switch row the table offset is 0002 from the operand at 0001, so the table is at 0003.
const ListingCase listing_cases[] = {
    {"4D 01 18 00 00 14 FF FF 01 01 00 00 00 0B 1B 0B 00 1D 05 00 6F 6E 65 1A 0A 00 "
     "1D 07 00 6F 74 68 65 72 21 17",
     "   0000  CHECK_ARG_COUNT 1\n"
     "   0002  ENTER 0\n"
     "   0005  GET_LOCAL -1\n"
     "   0008  PUSH_NUMBER 1\n"
     "   000D  EQUAL\n"
     "   000E  JUMP_FALSE -> 001A\n"
     "   0011  SAY \"one\"\n"
     "   0017  JUMP -> 0022\n"
     "=> 001A  SAY \"other\"\n"
     "=> 0022  PUSH_NIL\n"
     "   0023  RETURN_VALUE\n"},
    {"4B 02 00 02 00 01 01 00 00 00 0A 00 1F 03 00 78 0B 00 0D 00 1D 03 00 61 1D 03 00 62 21 21 21",
     "   0000  SWITCH table at 0003\n"
     "   0003  table of 2 cases\n"
     "   0005    case 1 -> 0014\n"
     "   000C    case 'x' -> 001B\n"
     "   0012    default -> 001F\n"
     "=> 0014  SAY \"a\"\n"
     "   0018  SAY \"b\"\n"
     "   001C  PUSH_NIL\n"
     "   001D  PUSH_NIL\n"
     "   001E  PUSH_NIL\n"},
    {"C0 03 00", "   0000  ASSIGN := local 3\n"},
    {"E5 2C 01", "   0000  ASSIGN += prop prop300\n"},
    {"D4 01 00", "   0000  ASSIGN ++ local 1 old\n"},
    {"FC 01 03 00", "   0000  ASSIGN %= local 3\n"},
    {"E2", "   0000  ASSIGN := index new\n"},
    {"4D 82", "   0000  CHECK_ARG_COUNT at least 2\n"},
    {"1E 01 00 51", "   0000  CALL_BUILTIN 1, builtin20736?\n"},
    {"1E 00 51 00", "   0000  CALL_BUILTIN 0, exitobj\n"},
    {"3E 00 0C 00 08 00", "   0000  GET_OBJ_PROP 0, #12, sdesc\n"},
    {"02 FF FF", "   0000  PUSH_OBJECT #none\n"},
    {"1A FF FF", "=> 0000  JUMP -> 0000\n"},
    {"43 2E 00", "   0000  PUSH_PROPERTY prop46\n"},
    {"4E 02 AA 17", "   0000  LINE 2 bytes\n   0003  RETURN_VALUE\n"},
    {"1F 05 00 61 0A 62", "   0000  PUSH_STRING 'a\\x0Ab'\n"},
};

TEST(Disassembler, shows_instructions_with_resolved_targets) {
    for (const ListingCase& c : listing_cases) EXPECT_EQ(listing(hex(c.bytes)), c.expected) << c.bytes;
}

TEST(Disassembler, shows_cp1251_text_as_utf8) {
    std::string text = to_cp1251("Комната ёЁ №");
    // The assembler's string operand takes the CP1251 bytes, and the listing must show them as
    // UTF-8.
    std::vector<std::uint8_t> code = testgame::Assembler().op(OP_SAY).string_operand(text).finish();
    EXPECT_EQ(listing(code), "   0000  SAY \"Комната ёЁ №\"\n");
}

// Damaged code: each shows a "??" line and the dump goes on.
const ListingCase damaged_cases[] = {
    {"09 21", "   0000  ?? invalid opcode 9 (0x09)\n   0001  PUSH_NIL\n"},
    {"01 01 00", "   0000  PUSH_NUMBER ?? truncated\n"},
    {"1D 09 00 61", "   0000  SAY ?? truncated\n"},
    {"1D 01 00 61", "   0000  SAY ?? truncated\n"},
    {"1A 00 10", "   0000  JUMP -> 1001 ?? outside the code\n"},
    {"1A F0 FF", "   0000  JUMP -> -000F ?? outside the code\n"},
    {"4B 02 00 05 00 01", "   0000  SWITCH table at 0003\n   0003  table of 5 cases\n"
                          "   0005    ?? switch case label is not a push\n"},
    {"4B 40 00 21", "   0000  SWITCH table at 0041\n   0003  PUSH_NIL\n"},
    {"20 04 00 09 00", "   0000  PUSH_LIST [ ?? malformed element]\n"},
    {"4E 00", "   0000  LINE ?? truncated\n"},
    {"FF", "   0000  ASSIGN ?? truncated\n"},
};

TEST(Disassembler, marks_damaged_code_and_keeps_going) {
    for (const ListingCase& c : damaged_cases) EXPECT_EQ(listing(hex(c.bytes)), c.expected) << c.bytes;
}

TEST(Disassembler, survives_every_byte_pattern) {
    // Every opcode followed by short runs of filler: nothing may read past the end.
    for (int op = 0; op < 256; ++op)
        for (std::size_t length = 1; length <= 8; ++length)
            for (std::uint8_t filler : {0x00, 0x01, 0x7F, 0xFF}) {
                std::vector<std::uint8_t> code(length, filler);
                code[0] = static_cast<std::uint8_t>(op);
                // 256 opcodes by 8 lengths by 4 fillers gives 8192 runs. Each must end with some
                // output, and none may read outside the buffer.
                EXPECT_FALSE(disassemble(code.data(), code.size()).empty());
            }
}

TEST(Assembler, reports_the_line_of_a_mistake) {
    struct Case {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"PUSH_NIL\nFROB 1", "line 2: unknown instruction FROB"},
        {"JUMP nowhere", "unknown label nowhere"},
        {"PUSH_NUMBER x", "line 1: \"x\" is not a number"},
        {"CALL 300, fn#1", "line 1: 300 does not fit its operand"},
        {"SAY \"open", "line 1: unterminated string"},
        {"SWITCH\ncase 1 -> a", "switch table without a default"},
        {"PUSH_NIL PUSH_NIL", "line 1: unexpected PUSH_NIL"},
    };
    // Each mistake must throw std::invalid_argument whose message contains the expected text. Most
    // messages include a line number, and label and table errors name the problem.
    for (const Case& c : cases) {
        try {
            assemble(c.source);
            ADD_FAILURE() << "accepted: " << c.source;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// A whole game through writer, reader and dumper.
TEST(Dump, shows_objects_tables_and_code_readably) {
    GameBuilder game;
    game.function(1, "CHECK_ARG_COUNT 0\nENTER 0\nSAY \"hi\"\nPUSH_NIL\nRETURN_VALUE");
    // The class carries contents as a demand value, which the dump shows as computed on demand.
    game.class_object(5).noun("thing").property(PROP_CONTENTS, Value::demand());
    game.object(9).property(PROP_SHORT_DESC, Value::print_string(to_cp1251("комната")));
    game.object(10)
        .superclass(5)
        .location(9)
        .property(PROP_SHORT_DESC, Value::print_string("brass lamp"))
        .property(60, Value::list({Value::number(3), Value::string("x"), Value::object(9)}))
        .method(61, "ENTER 0\nPUSH_SELF\nRETURN_VALUE")
        .noun(to_cp1251("лампа"))
        .verb("pick up");
    // Two templates: the first has no preposition and only the do pair, and the second has every
    // property and the dobj-first flag.
    game.object(11).property(PROP_TEMPLATE2,
                             testgame::templates({{OBJ_NONE, 0, 0, 70, 71, 0}, {12, 72, 73, 74, 75, TPL_FLAG_DOBJ_FIRST}}));
    // These required slots make object 10 appear as Me and function 1 as init throughout the dump.
    game.required(REQ_PLAYER_ACTOR, 10).required(REQ_START_FUNCTION, 1);
    game.special_word(SPECWORD_ALL, "all").special_word(SPECWORD_ALL, "everything");
    game.format_string("you", 62);
    GameWriteOptions options;
    // The file is scrambled, so the reader must undo it before dumping. The header then reports
    // the scrambled flag, the seed and the increment.
    options.scramble = true;
    std::vector<std::uint8_t> bytes = game.bytes(options);
    GameFileLayout layout;
    GameImage image = read_game_image(bytes.data(), bytes.size(), &layout);
    std::ostringstream out;
    dump_game(out, image, layout);
    std::string dump = out.str();
    // Each fragment must occur somewhere in the dump. Object #9's CP1251 short description is
    // shown in UTF-8 wherever #9 is mentioned.
    const char* fragments[] = {
        "version     v2.2.0",
        "0x0008 scrambled",
        "seed 0x11, increment 0x1D (default)",
        "   0 playerActor (Me)",
        " 6 startFunction (init)",
        "function #1 (init)  12 bytes",
        "SAY \"hi\"",
        "class #5 noun 'thing'",
        "contents (17)           demand       computed on demand",
        "object #10 (Me) \"brass lamp\"",
        "  superclasses #5\n",
        "location (13)           object       #9 \"комната\"",
        "prop60                  list         [3 'x' #9 \"комната\"]",
        "prop61                  code         5 bytes\n",
        "PUSH_SELF",
        "#10 (Me) \"brass lamp\"  [vocabulary]  in #9 \"комната\"  superclasses #5",
        "#10: noun 'лампа'; verb 'pick up';",
        "#5: noun 'thing' (class);",
        "object #9 \"комната\"",
        "2 templates\n      prep - verDo prop70 do prop71 verIo - io -\n",
        "prep #12 verDo prop74 do prop75 verIo prop72 io prop73 dobj-first",
        "A  'all' = 'everything'",
        "%you%  -> prop62",
    };
    for (const char* f : fragments) EXPECT_NE(dump.find(f), std::string::npos) << f << "\n---\n" << dump;
}

TEST(Dump, shows_source_names_from_a_symbol_file) {
    GameBuilder game;
    game.object(9).property(PROP_SHORT_DESC, Value::print_string("Hall"));
    game.object(10).location(9).property(200, Value::property(201)).method(202, "ENTER 0\nGET_SELF_PROP 0, prop201\nRETURN_VALUE");
    std::vector<std::uint8_t> bytes = game.bytes();
    GameFileLayout layout;
    GameImage image = read_game_image(bytes.data(), bytes.size(), &layout);

    std::string path = (std::filesystem::temp_directory_path() / "quillon-dump-test.sym").string();
    {
        std::ofstream out(path);
        // Symbol lines have the form "kind number name". A line starting with # is skipped, and a
        // line ending in \r\n is read like one ending in \n.
        out << "# names\nobject 9 hall\nobject 10 lamp\nproperty 200 handler\r\nproperty 201 weight\n";
    }
    SymbolNames symbols = read_symbol_file(path);
    // Writing the names and reading them back must give the same object and property maps.
    write_symbol_file(path, symbols, {9});
    SymbolNames again = read_symbol_file(path);
    EXPECT_EQ(again.objects, symbols.objects);
    EXPECT_EQ(again.properties, symbols.properties);
    std::ostringstream out;
    dump_game(out, image, layout, {}, &symbols);
    std::string dump = out.str();
    // With symbols, names replace raw numbers: weight for prop201 in both property values and
    // code, and hall next to #9 together with its description.
    for (const char* f : {"object #10 lamp  ", "location (13)           object       #9 hall \"Hall\"",
                          "handler                 property     &weight", "GET_SELF_PROP 0, weight"})
        EXPECT_NE(dump.find(f), std::string::npos) << f << "\n---\n" << dump;

    {
        std::ofstream bad(path);
        bad << "object 9 hall\nconstant 3 x\n";
    }
    try {
        read_symbol_file(path);
        ADD_FAILURE() << "malformed symbol file accepted";
    } catch (const GameFileError& e) {
        EXPECT_NE(std::string(e.what()).find("quillon-dump-test.sym:2:"), std::string::npos) << e.what();
    }
    std::filesystem::remove(path);
}

}  // namespace
