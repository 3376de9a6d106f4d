// A run-time just large enough to load games: error context, cache,
// undo log, vocabulary and run context, built and torn down around one load.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entry.h"
#include "errors.h"
#include "loader.h"
#include "mem_alloc.h"
#include "memcache.h"
#include "objects.h"
#include "run_context.h"
#include "tads_encodings.h"
#include "undo.h"
#include "vocabulary.h"

// The cache's load callback is load_object with load as its context, so objects are read from the
// open game file on first lock unless preloading is asked for.
struct Runtime {
    ErrorContext ec;
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    VocabularyContext voc;
    RunContext run;
    LoadContext load;
    std::uint16_t preinit = 0;
    std::uint16_t flags = 0;
    ErrorFrame caught;  // the last error attempt() saw, with its arguments

    // The undo log exists only for a non-zero size, and it is then wired to the vocabulary's undo
    // hooks. The vocabulary context is set up last because it takes the error context, cache, run
    // context and undo log.
    explicit Runtime(std::size_t undo_size = 0)
    {
        global = mcmini(0xFFFFFFFF, MCM_DEFAULT_PAGES, 0, nullptr, nullptr, &ec);
        cache = mcm_client_init(global, MCM_DEFAULT_PAGES, load_object, &load, object_revert_callback, nullptr);
        cache->revert_context = cache;
        if (undo_size)
            undo = undo_init(cache, &ec, undo_size, voc_undo_apply, voc_undo_size, &voc);
        run.errors = &ec;
        run.cache = cache;
        run.undo = undo;
        run.vocabulary = &voc;
        voc_ctx_init(&voc, &ec, cache, &run, undo, 100, 100, 200);
    }
    ~Runtime()
    {
        // Teardown closes the game file and frees the external function table first. The
        // vocabulary goes before the cache it refers to, and the undo log only if one was made.
        // The catalogue is closed last.
        close_game_file(&load);
        mem_free(run.external_functions);
        voc_ctx_term(&voc);
        if (undo)
            undo_free(undo);
        mcm_client_term(cache);
        mcm_term(global);
        err_close_catalogue(&ec);
    }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `body` in a frame; the error number it ended with, 0 for none.
    template <class Body>
    int attempt(Body&& body)
    {
        // Stays 0 when body finishes without error. The handler copies the whole frame, so its
        // arguments can be inspected after the frame is gone.
        int error = 0;
        err_try(&ec, body, [&](ErrorFrame& frame) {
            error = frame.number;
            caught = frame;
        });
        return error;
    }

    int load_file(const std::string& path, int loader_flags = 0, HostAppContext* host = nullptr,
                  const char* program_path = "Quillon")
    {
        // Load failures come back as error numbers through attempt, and success as 0.
        return attempt([&] {
            load_game(cache, &voc, path.c_str(), "Quillon", &load, &preinit, &flags, loader_flags, host, program_path);
        });
    }

    // The object number that a word pair names with `part`, or OBJ_NONE.
    std::uint16_t lookup(const std::string& w1, const std::string& w2, std::uint16_t part)
    {
        VocCursor cursor;
        // An empty second word is passed as null rather than as a zero-length word. Only the first
        // matching definition's object is returned.
        WordDefinition* d = voc_find_first(&voc, bytes(w1), w1.size(), w2.empty() ? nullptr : bytes(w2), w2.size(),
                                           part, &cursor);
        return d ? d->object : OBJ_NONE;
    }
    std::uint16_t lookup(const std::string& word, std::uint16_t part) { return lookup(word, "", part); }

    static const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
};

// A length-prefixed word string, as the built-ins pass them.
inline std::vector<std::uint8_t> word_string(const std::string& text)
{
    // The prefix counts itself, so "abc" gives {5, 0, 'a', 'b', 'c'}.
    std::vector<std::uint8_t> s(2 + text.size());
    write_u16le(s.data(), static_cast<std::uint16_t>(s.size()));
    std::copy(text.begin(), text.end(), s.begin() + 2);
    return s;
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& data)
{
    // trunc means rewriting a path with shorter data leaves none of the old content behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file. A path that cannot be opened gives an empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A folder of its own for one test, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillon-loader-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the pattern's own buffer and creates the folder.
        // The result is then copied into path_.
        path_ = mkdtemp(pattern.data());
    }
    // Removes the folder together with everything the test wrote in it.
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
