// System memory with a tag; a refusal becomes error 1.
#include "mem_alloc.h"

#include <cstdlib>

#include "errors.h"
#include "tads_encodings.h"

void* mem_try_alloc(std::size_t size, const char* tag)
{
    // A request of 0 bytes still yields a block that can be freed.
    return std::malloc(size ? size : 1);
}

void* mem_alloc(ErrorContext* ec, std::size_t size, const char* tag)
{
    void* block = mem_try_alloc(size, tag);
    if (!block) {
        ErrorContext spare{};
        err_signal(ec ? ec : &spare, ERR_FACILITY_TADS, ERR_NO_MEMORY);
    }
    return block;
}

void mem_free(void* block)
{
    std::free(block);
}
