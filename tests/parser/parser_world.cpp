/*
 * Builds a run-time for parser tests. The constructor wires a memory cache, undo log, value stack
 * and vocabulary into one RunContext and sends the formatter's display into a string. build
 * compiles the fixed library plus the test's source, writes it to a temporary game file and loads
 * it into that cache. The destructor tears everything down in reverse and deletes the file. Text
 * goes in through cp, tokens come back out through words, and every call that can raise an
 * interpreter error runs inside attempt.
 */
#include "parser_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "compile.h"
#include "formatter.h"
#include "gamefile.h"
#include "interpreter.h"
#include "mem_alloc.h"
#include "objects.h"
#include "parser_internal.h"
#include "test_game.h"

namespace {

// Every world's display lands in this one string: the constructor clears it and take_output drains
// it.
std::string displayed;

// Display callback that appends each chunk the formatter emits, whichever stream sent it.
void capture(OutputStream*, const char* text)
{
    displayed += text;
}

// Library placed before every test source. isVisible and validDo both compare locations, so
// objects in room are seen and reached by Me. Resolving a quoted string or a number yields strObj
// or numObj.
const char* const LIBRARY = R"(
#pragma C-
room: object sdesc = "room" ;
class thing: object
    isVisible(actor) = { return self.location = actor.location; }
    thedesc = { "the "; self.sdesc; }
    adesc = { "a "; self.sdesc; }
;
Me: object sdesc = "yourself" location = room ;
takeVerb: object
    verb = 'take'
    sdesc = "take"
    validDo(actor, obj, seqno) = { return obj.location = actor.location; }
    validIo(actor, obj, seqno) = { return obj.location = actor.location; }
    doDefault(actor, prep, io) = { return []; }
;
strObj: object value = '' ;
numObj: object value = 0 ;
againVerb: object verb = 'again' ;
pardon: function { "Pardon? "; }
init: function { }
)";

} // namespace

// Every string handed to the compiler, the tokenizer or the front end passes through here.
std::string cp(const std::string& utf8)
{
    return testgame::to_cp1251(utf8);
}

// Quoted tokens are read by their stored length and shown wrapped in double quotes; other tokens
// are copied as they are.
std::vector<std::string> words(const TokenList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.count; ++i) {
        const char* t = list.tokens[i];
        if (voc_is_quoted(t))
            out.push_back("\"" + std::string(voc_quoted_text(t), voc_quoted_length(t)) + "\"");
        else
            out.emplace_back(t);
    }
    return out;
}

ParserWorld::ParserWorld()
{
    // Each context is built after the ones it takes: the cache client needs the global context,
    // undo needs the cache, and the vocabulary needs the cache, run and undo.
    global = mcmini(0xFFFFFFFF, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
    cache = mcm_client_init(global, MCM_DEFAULT_PAGES, load_object, &load, object_revert_callback, nullptr);
    cache->revert_context = cache;
    undo = undo_init(cache, &ec, 30000, voc_undo_apply, voc_undo_size, &voc);
    run.errors = &ec;
    run.cache = cache;
    run.undo = undo;
    run.vocabulary = &voc;
    values_init(&run, 1000, 60000);
    voc_ctx_init(&voc, &ec, cache, &run, undo, 100, 100, 200);
    interp_use_vocabulary(&run);
    out_init();
    // The display is redirected first, and only then is the shared capture string emptied.
    out_display_stream()->display = capture;
    displayed.clear();
    host_reset_channel();
    front.start();
}

ParserWorld::~ParserWorld()
{
    // Teardown reverses setup: the front end stops, the game file closes, then the vocabulary,
    // values, undo, cache client and global context are freed.
    front.stop();
    script_close();
    close_game_file(&load);
    voc_ctx_term(&voc);
    values_free(&run);
    undo_free(undo);
    mcm_client_term(cache);
    mcm_term(global);
    // path stays empty unless build got as far as creating the file.
    if (!path.empty())
        std::filesystem::remove(path);
}

bool ParserWorld::build(const std::string& source)
{
    compiler::MemoryFiles files;
    files.add("main.t", cp(std::string(LIBRARY) + source));
    compiler::CompileOptions options;
    // A fixed timestamp keeps the compiled image the same on every run.
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";
    compiler::Diagnostics diagnostics;
    GameImage image;
    // numbers receives each symbol name with its object number, which operator[] reads.
    bool ok = compiler::compile_program("main.t", options, files, diagnostics, image, &numbers);
    EXPECT_TRUE(ok) << diagnostics.format_all();
    if (!ok)
        return false;
    // mkstemp creates a file with a unique name. Only the name is needed, so the descriptor is
    // closed at once.
    char name[] = "/tmp/quillon-parser-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
    write_game_file(image, path);
    std::uint16_t preinit = 0, flags = 0;
    // load_game reports failure by raising an error, so it runs inside attempt; any error number
    // fails the test.
    int error = attempt([&] {
        load_game(cache, &voc, path.c_str(), "Quillon", &load, &preinit, &flags, 0, nullptr, "Quillon");
    });
    EXPECT_EQ(error, 0);
    voc_scratch_reset(&voc);
    return error == 0;
}

std::uint16_t ParserWorld::operator[](const std::string& name) const
{
    auto it = numbers.find(name);
    EXPECT_NE(it, numbers.end()) << "no symbol " << name;
    // A missing symbol fails the test but still returns OBJ_NONE, so the caller can go on.
    return it == numbers.end() ? OBJ_NONE : it->second;
}

void ParserWorld::replies(std::vector<std::string> lines)
{
    for (std::string& l : lines)
        front.lines.push_back(cp(l));
}

std::string ParserWorld::take_output()
{
    // The pending line is flushed so buffered text reaches the capture string. Trailing newlines
    // and blanks are then trimmed, e.g. "Pardon? \n" becomes "Pardon?".
    out_flush(OUT_FLUSH_LINE_END);
    std::string out = displayed;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    displayed.clear();
    return out;
}

TokenList ParserWorld::tokens(const std::string& line, bool one_ones)
{
    TokenList list;
    std::string text = cp(line);
    int error = attempt([&] {
        // Word types are filled in only when the tokenizer accepts the line. With of_special
        // false, "of" gets type 0.
        if (voc_tokenize_line(&voc, text.c_str(), &list, true, one_ones, true) >= 0)
            for (int i = 0; i < list.count; ++i)
                list.types[i] = voc_word_types(&voc, list.tokens[i], voc_token_length(list.tokens[i]), false);
    });
    EXPECT_EQ(error, 0);
    return list;
}
