// String concatenation in a loop with the value heap at capacity: only the
// latest result is referenced, so every compaction drops the earlier ones and
// moves the live string down. Prints the time per concatenation for a few
// string lengths. Compare with heap_concat.lua under lua5.4.
#include <chrono>
#include <cstdio>
#include <vector>

#include "errors.h"
#include "values.h"

int main()
{
    ErrorContext ec{};
    RunContext run{};
    std::vector<StackEntry> stack(512);
    std::vector<std::uint8_t> heap(65535);
    run.errors = &ec;
    run.stack_base = run.stack_top = run.frame_base = stack.data();
    run.stack_limit = stack.data() + stack.size();
    run.heap_base = run.heap_top = heap.data();
    run.heap_end = heap.data() + heap.size();

    for (std::size_t limit : {100u, 1000u, 10000u, 30000u}) {
        const int count = limit >= 10000 ? 200000 : 2000000;
        run.stack_top = run.stack_base;
        run.heap_top = run.heap_base;
        push_text(&run, "", 0);
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            // s := s + 'abc', starting again when s reaches the limit.
            push_text(&run, "abc", 3);
            StackEntry right = pop_value(&run);
            StackEntry left = pop_value(&run);
            if (read_u16le(left.bytes) >= limit) {
                push_text(&run, "", 0);
                left = pop_value(&run);
            }
            add_values(&run, &left, &right, 2);
            push_raw(&run, left);
        }
        auto end = std::chrono::steady_clock::now();
        std::printf("concatenation up to %5zu bytes: %7.1f ns/op\n", limit,
                    std::chrono::duration<double, std::nano>(end - start).count() / count);
    }
    return 0;
}
