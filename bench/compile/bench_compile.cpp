// Compile speed: about 1 MB of generated TADS 2 source (classes, objects
// with words and methods, functions with loops, switches and embedded
// expressions), preprocessed, parsed, resolved, compiled and written in
// memory. Goal: at most 1 s for the whole compile.
#include "compile.h"
#include "parser.h"
#include "program.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>

namespace {

// Appends a fixed prelude, then one block per step until the text reaches target_bytes, so the
// result overshoots the target by at most one block.
std::string generate(std::size_t target_bytes)
{
    std::string s;
    // The extra room is for that last block, so the string seldom has to reallocate while it grows
    // past the target.
    s.reserve(target_bytes + 4096);
    // The prelude defines MAXWEIGHT, which every class's verDoTake uses, and the Me and withPrep
    // objects that every generated object refers to.
    s += "#define MAXWEIGHT 100\n"
         "Me: object sdesc = \"yourself\" ;\ntakeVerb: object verb = 'take' 'pick up' doAction = 'Take' ;\n"
         "strObj: object ;\nnumObj: object ;\nagainVerb: object verb = 'again' 'g' ;\n"
         "pardon: function { \"Pardon?\\n\"; }\ninit: function { \"Start.\\n\"; }\n"
         "withPrep: object preposition = 'with' ;\n";
    int classes = 0;
    for (int i = 0; s.size() < target_bytes; ++i) {
        std::string n = std::to_string(i);
        // Every tenth step opens a new class. At i = 0, classes becomes 1 before the object line,
        // so obj0 to obj9 derive from thing0, obj10 to obj19 from thing1, and so on. classes - 1
        // is never negative.
        if (i % 10 == 0) {
            std::string c = std::to_string(classes++);
            s += "class thing" + c + ": object\n  noun = 'thing" + c + "'\n  weight = " + c +
                 " * 2 + 1\n  verDoTake(actor) = {\n    if (self.weight > MAXWEIGHT)\n"
                 "      \"That is too heavy for <<actor.thedesc>>. \";\n  }\n"
                 "  doTake(actor) = { self.location := actor; inherited.doTake(actor); }\n;\n";
        }
        std::string c = std::to_string(classes - 1);
        // Each step adds an object and a helper function. The object has vocabulary, a list mixing
        // an object, a number, a string, nil and a property pointer, and a method with for, switch
        // and embedded expressions. The helper function takes variable arguments.
        s += "obj" + n + ": thing" + c + "\n  sdesc = \"object number " + n + "\"\n"
             "  noun = 'object" + n + "' 'item" + n + "'\n  adjective = 'small' 'red" + n + "'\n"
             "  location = Me\n  exits = [obj" + n + " " + n + " 'text' nil &sdesc]\n"
             "  ldesc = {\n    local i, total := 0;\n    for (i := 1; i <= 10; i++) {\n"
             "      switch (i % 3) {\n        case 0: total += i; break;\n        case 1: total -= 1; break;\n"
             "        default: total := total * 2;\n      }\n    }\n"
             "    \"It is object " + n + ", total <<total>>, weight <<self.weight>>. \";\n"
             "    if (total > 100 and self.location = Me) \"Heavy. \"; else \"Light. \";\n  }\n"
             "  ioAction(withPrep) = 'TakeWith'\n;\n"
             "helper" + n + ": function(a, b, ...)\n{\n  local l := [a, b, " + n + "];\n"
             "  while (length(l) > 0) {\n    if (car(l) = nil) break;\n    l := cdr(l);\n  }\n"
             "  return argcount > 2 ? getarg(3) : a + b * " + n + ";\n}\n";
    }
    return s;
}

} // namespace

int main()
{
    std::string source = generate(1 << 20);
    compiler::MemoryFiles files;
    files.add("bench.t", source);
    compiler::CompileOptions options;
    options.build.timestamp = "Tue Dec 15 08:00:00 2026";

    using clock = std::chrono::steady_clock;
    auto seconds_since = [](clock::time_point t) {
        return std::chrono::duration<double>(clock::now() - t).count();
    };
    auto start = clock::now();
    // std::clock gives the processor time of the whole process. The goal is judged on this value,
    // not on wall time.
    std::clock_t cpu_start = std::clock();
    compiler::Diagnostics diagnostics;
    // Each stage is timed on its own, with t reset first. Each stage feeds the next: tokens, then
    // program, then resolved, then image, then bytes.
    auto t = clock::now();
    std::vector<compiler::Token> tokens = compiler::preprocess("bench.t", options.preprocess, files, diagnostics);
    double t_pre = seconds_since(t);
    t = clock::now();
    compiler::Program program = compiler::parse(tokens, diagnostics);
    double t_parse = seconds_since(t);
    t = clock::now();
    compiler::ResolvedProgram resolved = compiler::resolve(program, diagnostics);
    double t_resolve = seconds_since(t);
    t = clock::now();
    GameImage image;
    compiler::build_image(resolved, diagnostics, options.build, image);
    double t_build = seconds_since(t);
    t = clock::now();
    std::vector<std::uint8_t> bytes;
    // When there are errors, nothing is written and bytes stays empty. The diagnostics are printed
    // below instead of any timings, and the program returns 1.
    if (!diagnostics.has_errors())
        bytes = write_game_image(image);
    double t_write = seconds_since(t);
    double seconds = seconds_since(start);
    double cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;

    if (diagnostics.has_errors()) {
        std::fprintf(stderr, "%s", diagnostics.format_all().c_str());
        return 1;
    }
    std::printf("compile: %zu bytes of source, %zu tokens, %zu records, %zu words -> %zu bytes of game\n"
                "  preprocess %.3f s, parse %.3f s, resolve %.3f s, generate %.3f s, write %.3f s\n"
                "  total %.3f s wall, %.3f s processor time (goal <= 1 s; judged on processor time, as the\n"
                "  machine may be shared): %s\n",
                source.size(), tokens.size(), image.records.size(), image.vocabulary.size(), bytes.size(),
                t_pre, t_parse, t_resolve, t_build, t_write, seconds, cpu, cpu <= 1.0 ? "met" : "MISSED");
    // Scales processor time to one MiB of source. The source slightly overshoots 1 << 20 bytes;
    // for example, 0.9 s for 1.1 MiB gives 0.9 / 1.1 ≈ 0.82 s.
    double per_mb = cpu * double(1 << 20) / double(source.size());
    // The BENCH row has four fields separated by '|': the name, the measured value, the goal and
    // whether the goal was met.
    std::printf("BENCH|compiler, %.2f MB of source|%.3f s CPU per MB (%.3f s wall)|<= 1 s per MB|%s\n",
                double(source.size()) / double(1 << 20), per_mb, seconds, per_mb <= 1.0 ? "yes" : "no");
    return 0;
}
