// The interpreter loop on four small programs: arithmetic in a loop,
// recursive function calls, method calls that read and set a property, and
// list indexing. Prints nanoseconds per unit of work, then runs the same
// programs in Lua 5.4 (interpreter.lua) when lua5.4 is installed. The goal
// is to stay within 1.5 times Lua's times.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "compile.h"
#include "errors.h"
#include "interpreter.h"
#include "memcache.h"
#include "objects.h"
#include "values.h"

namespace {

const char* const kSource = R"(
Me: object ;
takeVerb: object ;
strObj: object ;
numObj: object ;
againVerb: object ;
pardon: function { }
init: function { }
loop: function(n) { local i, s; s := 0; for (i := 1; i <= n; i++) s := s + i * i % 7; return s; }
fib: function(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
counter: object n = 0 step(k) = { self.n := self.n + k; return self.n; } ;
calls: function(n) { local i; for (i := 1; i <= n; i++) counter.step(1); return counter.n; }
lists: function(n) { local i, s, l; s := 0; l := [1 2 3 4 5]; for (i := 1; i <= n; i++) s := s + l[i % 5 + 1]; return s; }
)";

struct World {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    std::vector<StackEntry> stack = std::vector<StackEntry>(512);
    std::vector<std::uint8_t> heap = std::vector<std::uint8_t>(65535);
    RunContext run;

    World()
    {
        global = mcmini(2000000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, nullptr, &ec);
        cache = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, object_revert_callback, nullptr);
        cache->revert_context = cache;
        run.errors = &ec;
        run.cache = cache;
        run.stack_base = run.stack_top = run.frame_base = stack.data();
        run.stack_limit = stack.data() + stack.size();
        run.heap_base = run.heap_top = heap.data();
        run.heap_end = heap.data() + heap.size();
    }
    ~World()
    {
        mcm_client_term(cache);
        mcm_term(global);
    }
};

double best_seconds(World& world, std::uint16_t function, std::int32_t argument)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        push_number(&world.run, argument);
        // Processor time, as Lua's os.clock measures it: the machine is shared.
        std::clock_t start = std::clock();
        call_function(&world.run, function, 1);
        std::clock_t end = std::clock();
        world.run.stack_top = world.run.stack_base;
        best = std::min(best, static_cast<double>(end - start) / CLOCKS_PER_SEC);
    }
    return best;
}

} // namespace

int main()
{
    compiler::MemoryFiles files;
    files.add("main.t", kSource);
    compiler::CompileOptions options;
    compiler::Diagnostics diagnostics;
    GameImage image;
    std::unordered_map<std::string, std::uint16_t> numbers;
    if (!compiler::compile_program("main.t", options, files, diagnostics, image, &numbers)) {
        std::fprintf(stderr, "%s", diagnostics.format_all().c_str());
        return 1;
    }
    World world;
    for (const GameRecord& r : image.records) {
        if (r.type != OBJREC_FUNCTION && r.type != OBJREC_OBJECT)
            continue;
        McmObject out = MCM_NONE;
        std::uint8_t* data = mcm_alloc(world.cache, std::max<std::size_t>(r.data.size(), 4) + 64, r.number, &out);
        std::copy(r.data.begin(), r.data.end(), data);
        mcm_unlock(world.cache, out);
    }

    const int n = 3000000;
    try {
        std::printf("tads loop:   %6.1f ns/iteration\n", best_seconds(world, numbers["loop"], n) * 1e9 / n);
        const double fib_calls = 2 * 242785 - 1;
        std::printf("tads fib:    %6.1f ns/call\n", best_seconds(world, numbers["fib"], 25) * 1e9 / fib_calls);
        std::printf("tads method: %6.1f ns/call\n", best_seconds(world, numbers["calls"], n) * 1e9 / n);
        std::printf("tads lists:  %6.1f ns/iteration\n", best_seconds(world, numbers["lists"], n) * 1e9 / n);
    } catch (const TadsError& e) {
        std::fprintf(stderr, "error %d\n", e.number);
        return 1;
    }
    std::fflush(stdout);
    if (std::system("command -v lua5.4 >/dev/null 2>&1") == 0)
        return std::system("lua5.4 " QUILLON_BENCH_LUA) == 0 ? 0 : 1;
    std::printf("(lua5.4 not installed: tools/deps bench)\n");
    return 0;
}
