// Any command line against a fixed game's dictionary: tokenizing, typing the
// words, the unknown-word check and the noun-phrase reader stay inside the
// line and the scratch area. Input: the line (cut at a NUL and to the line
// size, as the command reader hands it over).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "parser.h"
#include "parser_internal.h"

namespace {

fuzz::Run* world()
{
    static std::unique_ptr<fuzz::Run> run = fuzz::load_fixed_game(QUILLON_FUZZ_GAME);
    return run.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    fuzz::Run* w = world();
    bool one_ones = data[0] & 1;
    bool of_special = data[0] & 2;
    std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    line = line.substr(0, std::min(line.find('\0'), VOC_LINE_SIZE - 1));

    voc_scratch_reset(&w->voc);
    w->attempt([&] {
        // A buffer just too small for many lines: the overflow answer.
        char small[24];
        char* small_tokens[5];
        voc_tokenize(&w->voc, line.c_str(), small, sizeof small, small_tokens, 4, true, one_ones, false);

        TokenList list;
        if (voc_tokenize_line(&w->voc, line.c_str(), &list, true, one_ones, true) < 0)
            return;
        for (int i = 0; i < list.count; ++i)
            list.types[i] = voc_word_types(&w->voc, list.tokens[i], voc_token_length(list.tokens[i]), of_special);
        for (int start = 0; start < list.count; ++start) {
            VocScratchMark mark(&w->voc);
            ObjectListEntry* out = voc_new_object_list(&w->voc);
            int next = 0;
            bool no_match = false;
            voc_noun_list(&w->voc, list.tokens, list.types, start, &next, true, out, true, start % 2, &no_match);
        }
        char replacement[VOC_LINE_SIZE] = {};
        voc_check_words(&w->voc, &list, replacement);
    });
    w->voc.unknown_left = 0;
    w->voc.redo = false;
    return 0;
}
