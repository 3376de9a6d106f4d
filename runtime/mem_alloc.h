// System memory for the run-time: every allocation outside the object cache
// goes through mem_alloc, which turns an exhausted heap into error 1 instead
// of a null pointer that someone forgets to test.
#pragma once

#include <cstddef>

struct ErrorContext;


// Takes `size` bytes from the system heap; the tag names the use ("mcmini",
// "runtime stack", ...) for whoever reads a dump and has no other effect.
// Signals error 1 when the heap has nothing left.
void* mem_alloc(ErrorContext* ec, std::size_t size, const char* tag);
void mem_free(void* block);

// The same without the signal, for the few callers that treat a refusal as
// an ordinary outcome (a cache chunk or header page that cannot be had).
void* mem_try_alloc(std::size_t size, const char* tag);
