// A run-time with a real vocabulary for parser tests: a small TADS game
// compiled in memory and loaded, the formatter's display captured in a
// string, and a scripted front end answering every line the parser reads
// (input closes, which quits, when its lines run out).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "errors.h"
#include "fake_front_end.h"
#include "loader.h"
#include "memcache.h"
#include "parser.h"
#include "run_context.h"
#include "undo.h"
#include "values.h"
#include "vocabulary.h"

struct ParserWorld {
    ErrorContext ec;
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    VocabularyContext voc;
    RunContext run;
    LoadContext load;
    std::unordered_map<std::string, std::uint16_t> numbers;
    FakeFrontEnd front;
    std::string path;

    ParserWorld();
    ~ParserWorld();
    ParserWorld(const ParserWorld&) = delete;
    ParserWorld& operator=(const ParserWorld&) = delete;

    // Compiles `source` after a small library (Me, room, thing, takeVerb,
    // strObj, numObj, againVerb, pardon, init) and loads it. Source text is
    // UTF-8; strings are turned into cp1251. Fails the test on errors.
    bool build(const std::string& source);
    std::uint16_t operator[](const std::string& name) const;

    // Lines the front end hands over, one per read.
    void replies(std::vector<std::string> lines);
    // Everything displayed since the last call.
    std::string take_output();

    // Tokenizes (lower-case, report on) and types a line; empty on failure.
    TokenList tokens(const std::string& line, bool one_ones = false);
    // Runs `body` in an error frame; the error number, 0 for none.
    template <class Body>
    int attempt(Body&& body)
    {
        int error = 0;
        err_try(&ec, body, [&](ErrorFrame& frame) { error = frame.number; });
        return error;
    }
};

// UTF-8 test text as cp1251 bytes, and back for messages.
std::string cp(const std::string& utf8);
std::vector<std::string> words(const TokenList& list);
