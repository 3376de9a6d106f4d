// Any bytes as a message catalogue: every message number gives a text that
// fits its buffer, and each text expands with arguments, never reading past
// the file or the buffers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "errors.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::start_process();
    std::string path = fuzz::write_file("tadserr.msg", data, size);
    ErrorContext ec;
    err_load_catalogue(&ec, std::fopen(path.c_str(), "rb"));
    // The numbers the index names, and a few that it may lack.
    int numbers[64];
    int count = 0;
    for (std::uint32_t i = 0; i < ec.catalogue_count && count < 48; ++i)
        numbers[count++] = static_cast<int>(ec.catalogue[i].number);
    for (int n : {0, 1, 601, 1013, 1500, 2020, -1})
        numbers[count++] = n;
    ErrorArg args[3];
    args[0].number = 42;
    args[1].text = "word";
    args[2].number = -7;
    for (int i = 0; i < count; ++i) {
        char text[ERR_MESSAGE_SIZE];
        err_message(&ec, text, sizeof text, numbers[i]);
        if (std::memchr(text, '\0', sizeof text) == nullptr)
            __builtin_trap();
        char out[ERR_MESSAGE_SIZE];
        for (int arg_count = 0; arg_count <= 3; ++arg_count)
            err_format(out, sizeof out, text, arg_count, args);
    }
    err_close_catalogue(&ec);
    return 0;
}
