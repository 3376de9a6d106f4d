// The interpreter against Lua 5.4 on the same small programs: integer
// arithmetic in a loop, function calls with arguments, method calls through a
// class tree, property reads and writes, list building and indexing, and
// string concatenation. The TADS programs are compiled in memory by our
// compiler and run in a world like a game's (undo log with a savepoint,
// remembered property lookups); the Lua programs run in an embedded Lua state
// in the same process. Rounds alternate TADS and Lua, each timed in processor
// time of this thread, and the ratio TADS/Lua is taken round by round, so a
// shared machine's drift hits both sides alike. The figure quoted is the
// median ratio. Goal: at most 1.5 for every program, and at most 1.2 for the
// integer loop, the one where the interpreter does nothing but dispatch.
//
//   bench_interpreter [--rounds N] [--scale F] [--only NAME] [--tads-only]
//
// --tads-only runs just the TADS side once per round (for callgrind).
// Lines starting "BENCH|" are the rows bench/run puts in its table.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "compile.h"
#include "errors.h"
#include "interpreter.h"
#include "memcache.h"
#include "objects.h"
#include "undo.h"
#include "values.h"

#ifdef QUILLON_BENCH_HAVE_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

const char* const kTadsSource = R"(
Me: object ;
takeVerb: object ;
strObj: object ;
numObj: object ;
againVerb: object ;
pardon: function { }
init: function { }

arith: function(n) {
    local i, s;
    s := 0;
    for (i := 1; i <= n; i++) s := s + i * i % 7 - (i / 3);
    return s;
}

fib: function(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }

class base: object step(k) = { return k + self.inc; } ;
class middle: base ;
class leaf: middle ;
thing: leaf inc = 1 ;
methods: function(n) {
    local i, s;
    s := 0;
    for (i := 1; i <= n; i++) s := thing.step(s);
    return s;
}

counter: object count = 0 delta = 3 ;
props: function(n) {
    local i;
    for (i := 1; i <= n; i++) counter.count := counter.count + counter.delta;
    return counter.count;
}

lists: function(n) {
    local i, s, l;
    s := 0;
    for (i := 1; i <= n; i++) {
        l := [i, i + 1, i + 2];
        s := s + l[i % 3 + 1];
    }
    return s;
}

strings: function(n) {
    local i, j, s;
    s := '';
    j := 0;
    for (i := 1; i <= n; i++) {
        s := s + 'ab';
        j++;
        if (j = 100) { s := ''; j := 0; }
    }
    return j;
}
)";

const char* const kLuaSource = R"(
function arith(n)
  local s = 0
  for i = 1, n do s = s + i * i % 7 - (i // 3) end
  return s
end

function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local base = {}
base.__index = base
function base:step(k) return k + self.inc end
local middle = setmetatable({}, base)
middle.__index = middle
local leaf = setmetatable({}, middle)
leaf.__index = leaf
local thing = setmetatable({inc = 1}, leaf)
function methods(n)
  local s = 0
  for i = 1, n do s = thing:step(s) end
  return s
end

local counter = {count = 0, delta = 3}
function props(n)
  for i = 1, n do counter.count = counter.count + counter.delta end
  return counter.count
end

function lists(n)
  local s = 0
  for i = 1, n do
    local l = {i, i + 1, i + 2}
    s = s + l[i % 3 + 1]
  end
  return s
end

function strings(n)
  local s, j = "", 0
  for i = 1, n do
    s = s .. "ab"
    j = j + 1
    if j == 100 then s = ""; j = 0 end
  end
  return j
end
)";

struct Benchmark {
    const char* name;   // the function in both sources
    const char* what;   // the row's name
    const char* unit;
    std::int32_t argument;
    double units;       // units of work one call does
    double goal = 1.5;  // the highest ratio to Lua that holds
};

// fib(n) makes 2 * F(n + 1) - 1 calls.
constexpr double FIB_CALLS_25 = 2.0 * 121393 - 1;

const Benchmark kBenchmarks[] = {
    {"arith", "integer loop and arithmetic", "iteration", 2000000, 2000000, 1.2},
    {"fib", "function calls with arguments", "call", 25, FIB_CALLS_25},
    {"methods", "method calls through a class tree", "call", 1000000, 1000000},
    {"props", "property reads and writes", "iteration", 1000000, 1000000},
    {"lists", "list building and indexing", "iteration", 1000000, 1000000},
    {"strings", "string concatenation", "iteration", 1000000, 1000000},
};

double thread_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A run-time world as a game has it, without loader and parser.
struct World {
    ErrorContext ec{};
    McmGlobalContext* global = nullptr;
    CacheContext* cache = nullptr;
    UndoContext* undo = nullptr;
    std::vector<StackEntry> stack = std::vector<StackEntry>(512);
    std::vector<std::uint8_t> heap = std::vector<std::uint8_t>(65535);
    RunContext run;

    World()
    {
        global = mcmini(2000000, MCM_DEFAULT_PAGES, 0xFFFFFFFF, nullptr, nullptr, &ec);
        cache = mcm_client_init(global, MCM_DEFAULT_PAGES, nullptr, nullptr, object_revert_callback, nullptr);
        cache->revert_context = cache;
        undo = undo_init(cache, &ec, 60000, nullptr, nullptr, nullptr);
        undo_savepoint(undo);
        run.errors = &ec;
        run.cache = cache;
        run.undo = undo;
        run.lookups = lookup_cache_init(&ec);
        run.stack_base = run.stack_top = run.frame_base = stack.data();
        run.stack_limit = stack.data() + stack.size();
        run.heap_base = run.heap_top = heap.data();
        run.heap_end = heap.data() + heap.size();
    }
    ~World()
    {
        lookup_cache_free(run.lookups);
        undo_free(undo);
        mcm_client_term(cache);
        mcm_term(global);
    }
};

double time_tads(World& world, std::uint16_t function, std::int32_t argument)
{
    push_number(&world.run, argument);
    double start = thread_seconds();
    call_function(&world.run, function, 1);
    double seconds = thread_seconds() - start;
    world.run.stack_top = world.run.stack_base;
    return seconds;
}

#ifdef QUILLON_BENCH_HAVE_LUA
double time_lua(lua_State* L, const char* function, std::int32_t argument)
{
    lua_getglobal(L, function);
    lua_pushinteger(L, argument);
    double start = thread_seconds();
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
    double seconds = thread_seconds() - start;
    lua_pop(L, 1);
    return seconds;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    double scale = 1.0;
    const char* only = nullptr;
    bool tads_only = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--tads-only"))
            tads_only = true;
        else {
            std::fprintf(stderr, "usage: bench_interpreter [--rounds N] [--scale F] [--only NAME] [--tads-only]\n");
            return 2;
        }
    }

    compiler::MemoryFiles files;
    files.add("main.t", kTadsSource);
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
        std::size_t size = std::max<std::size_t>(r.block_size, r.data.size());
        McmObject out = MCM_NONE;
        std::uint8_t* data = mcm_alloc(world.cache, std::max<std::size_t>(size, 4) + 64, r.number, &out);
        std::copy(r.data.begin(), r.data.end(), data);
        mcm_unlock(world.cache, out);
    }

#ifdef QUILLON_BENCH_HAVE_LUA
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLuaSource) != LUA_OK) {
        std::fprintf(stderr, "lua: %s\n", lua_tostring(L, -1));
        return 1;
    }
    const bool have_lua = !tads_only;
#else
    const bool have_lua = false;
#endif

    int status = 0;
    for (const Benchmark& b : kBenchmarks) {
        if (only && std::strcmp(only, b.name))
            continue;
        auto argument = static_cast<std::int32_t>(b.argument * (std::strcmp(b.name, "fib") ? scale : 1.0));
        double units = std::strcmp(b.name, "fib") ? b.units * scale : b.units;
        std::vector<double> tads, lua, ratios;
        try {
            for (int r = 0; r < rounds; ++r) {
                tads.push_back(time_tads(world, numbers[b.name], argument));
#ifdef QUILLON_BENCH_HAVE_LUA
                if (have_lua) {
                    lua.push_back(time_lua(L, b.name, argument));
                    ratios.push_back(tads.back() / lua.back());
                }
#endif
            }
        } catch (const TadsError& e) {
            std::fprintf(stderr, "%s: run-time error %d\n", b.name, e.number);
            return 1;
        }
        double tads_ns = median(tads) * 1e9 / units;
        if (have_lua) {
            double lua_ns = median(lua) * 1e9 / units;
            double ratio = median(ratios);
            std::printf("%-34s tads %7.1f ns/%s  lua %6.1f ns/%s  ratio %.2f (%.2f-%.2f)\n", b.what, tads_ns,
                        b.unit, lua_ns, b.unit, ratio, *std::min_element(ratios.begin(), ratios.end()),
                        *std::max_element(ratios.begin(), ratios.end()));
            std::printf("BENCH|VM %s|%.2f x Lua (%.1f vs %.1f ns/%s)|<= %.1f x Lua|%s\n", b.what, ratio, tads_ns,
                        lua_ns, b.unit, b.goal, ratio <= b.goal ? "yes" : "no");
        } else {
            std::printf("%-34s tads %7.1f ns/%s\n", b.what, tads_ns, b.unit);
            if (!tads_only)
                std::printf("BENCH|VM %s|%.1f ns/%s|<= %.1f x Lua|n/a (no Lua library: tools/deps bench)\n",
                            b.what, tads_ns, b.unit, b.goal);
        }
        std::fflush(stdout);
    }
#ifdef QUILLON_BENCH_HAVE_LUA
    lua_close(L);
#endif
    return status;
}
