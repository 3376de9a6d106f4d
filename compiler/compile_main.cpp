// quillon-compile: TADS 2 source to a game file.
#include "compile.h"
#include "preinit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// Printed to stdout for -h or --help, and to stderr after every usage error.
const char kUsage[] =
    "usage: quillon-compile [options] SOURCE.t\n"
    "  -o FILE                  write the game to FILE (default: SOURCE with .gam)\n"
    "  -I DIR                   search DIR for #include files (may be repeated)\n"
    "  -D NAME[=TEXT]           define a preprocessor macro\n"
    "  -scramble                scramble the game data (default key 17/29)\n"
    "  -seed N, -increment N    scramble with this key (0-255; implies -scramble)\n"
    "  -fast-load, -no-fast-load  write a fast-load table or not (default: not)\n"
    "  -source-charset NAME     cp1251 (default) or utf-8: convert UTF-8 sources to cp1251\n"
    "  -include-every-time      do not skip a second #include of the same file\n"
    "  -allow-missing-required  a missing Me, init, ... is a warning, not an error\n"
    "  -keep-preinit            do not run preinit while compiling: the game file keeps it and\n"
    "                           the run-time calls it at every start and restart (for debugging\n"
    "                           preinit itself; by default the game file holds the state after it)\n"
    "  -timestamp TEXT          compile time stamp to store (default: now)\n"
    "  -symbols FILE            list the numbers of objects, functions and properties in FILE\n"
    "                           (for quillon-dump --symbols)\n"
    "  -depfile FILE            list the game's source files in FILE as a make rule\n";

// strtol with base 0 accepts decimal, 0x hex and leading-0 octal, so "0x1F" gives 31 and "017"
// gives 15. Trailing text such as "12a" and values outside 0..255 are rejected.
bool parse_byte(const char* text, std::uint8_t& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!end || *end || v < 0 || v > 255)
        return false;
    out = static_cast<std::uint8_t>(v);
    return true;
}

// Exit status 2 marks a bad command line; compile and write failures return 1.
int usage_error(const std::string& message)
{
    std::cerr << "quillon-compile: " << message << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    compiler::CompileOptions options;
    GameWriteOptions write;
    bool keep_preinit = false;
    std::string source, output, symbols_path, depfile_path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument by advancing i, so the loop skips it; returns null when the
        // option is last.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)name;
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "-o") {
            const char* v = value("-o");
            if (!v) return usage_error("-o needs a file name");
            output = v;
        } else if (arg.rfind("-I", 0) == 0) {
            // Accepts both the attached form "-Idir" (text after the two-character prefix) and the
            // separate form "-I dir".
            const char* v = arg.size() > 2 ? argv[i] + 2 : value("-I");
            if (!v) return usage_error("-I needs a directory");
            options.preprocess.include_dirs.push_back(v);
        } else if (arg.rfind("-D", 0) == 0) {
            const char* v = arg.size() > 2 ? argv[i] + 2 : value("-D");
            if (!v) return usage_error("-D needs NAME[=TEXT]");
            // Splits at the first '=': "-DX" defines X as "1", "-DX=a=b" defines X as "a=b", and
            // "-DX=" defines X as empty text.
            std::string def = v;
            std::size_t eq = def.find('=');
            if (eq == std::string::npos)
                options.preprocess.defines.push_back({def, "1"});
            else
                options.preprocess.defines.push_back({def.substr(0, eq), def.substr(eq + 1)});
        } else if (arg == "-scramble") {
            write.scramble = true;
        } else if (arg == "-seed" || arg == "-increment") {
            const char* v = value(arg.c_str());
            std::uint8_t byte;
            if (!v || !parse_byte(v, byte))
                return usage_error(arg + " needs a number from 0 to 255");
            (arg == "-seed" ? write.seed : write.increment) = byte;
            write.scramble = true;
        } else if (arg == "-fast-load") {
            write.fast_load = true;
        } else if (arg == "-no-fast-load") {
            write.fast_load = false;
        } else if (arg == "-source-charset") {
            const char* v = value(arg.c_str());
            // A missing value becomes an empty string, which matches neither charset and so ends
            // in a usage error. The name is lowercased first, so "UTF-8" is accepted.
            std::string cs = v ? v : "";
            for (char& c : cs) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (cs == "utf-8" || cs == "utf8")
                options.preprocess.utf8_sources = true;
            else if (cs == "cp1251" || cs == "windows-1251")
                options.preprocess.utf8_sources = false;
            else
                return usage_error("-source-charset takes utf-8 or cp1251");
        } else if (arg == "-include-every-time") {
            options.preprocess.include_once = false;
        } else if (arg == "-allow-missing-required") {
            options.build.allow_missing_required = true;
        } else if (arg == "-keep-preinit") {
            keep_preinit = true;
        } else if (arg == "-timestamp") {
            const char* v = value(arg.c_str());
            if (!v) return usage_error("-timestamp needs a text");
            options.build.timestamp = v;
        } else if (arg == "-depfile") {
            const char* v = value(arg.c_str());
            if (!v) return usage_error("-depfile needs a file name");
            depfile_path = v;
        } else if (arg == "-symbols") {
            const char* v = value(arg.c_str());
            if (!v) return usage_error("-symbols needs a file name");
            symbols_path = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage_error("unknown option '" + arg + "'");
        } else if (source.empty()) {
            source = arg;
        } else {
            return usage_error("only one source file can be compiled at a time");
        }
    }
    if (source.empty())
        return usage_error("no source file given");
    // Default output swaps the extension, for example "games/cave.t" becomes "games/cave.gam"; a
    // name without an extension gets ".gam" added.
    if (output.empty())
        output = std::filesystem::path(source).replace_extension(".gam").string();

    compiler::DiskFiles files;
    compiler::Diagnostics diagnostics;
    GameImage image;
    std::string listing;
    // The listing is always requested, even without -symbols, because preinit is handed it.
    bool ok = compiler::compile_program(source, options, files, diagnostics, image, nullptr, &listing);
    // Preinit runs only after a compile without errors and when -keep-preinit was not given. Its
    // result replaces ok, so a failing preinit also stops the game file from being written.
    if (ok && !keep_preinit) {
        compiler::PreinitOptions preinit;
        preinit.symbol_listing = &listing;
        ok = compiler::run_preinit_or_keep(image, preinit, diagnostics);
    }
    // Messages are printed whether or not the compile succeeded, so warnings show on success too.
    std::cerr << diagnostics.format_all(true);
    if (!ok) {
        std::cerr << diagnostics.error_count() << " error" << (diagnostics.error_count() == 1 ? "" : "s")
                  << "; no game file written\n";
        return 1;
    }
    // write_game_file reports failure by throwing; this is turned into exit status 1.
    try {
        write_game_file(image, output, write);
    } catch (const std::exception& e) {
        std::cerr << "quillon-compile: cannot write '" << output << "': " << e.what() << "\n";
        return 1;
    }
    if (!depfile_path.empty()) {
        // A make rule, so build tools recompile when an included file changes.
        auto escape = [](const std::string& path) {
            std::string out;
            for (char c : path) {
                if (c == ' ' || c == '#' || c == '\\')
                    out += '\\';
                if (c == '$')
                    out += '$';
                out += c;
            }
            return out;
        };
        std::ofstream out(depfile_path, std::ios::binary);
        // The game file is the target, and each source file goes on its own backslash-continued
        // line.
        out << escape(output) << ":";
        for (const std::string& file : diagnostics.source_files())
            out << " \\\n  " << escape(file);
        out << "\n";
        // The stream state is checked once, after writing, so a failure to open or to write is
        // caught here; the game file has already been written by then.
        if (!out) {
            std::cerr << "quillon-compile: cannot write '" << depfile_path << "'\n";
            return 1;
        }
    }
    // Written last, from the listing that compile_program produced.
    if (!symbols_path.empty()) {
        std::ofstream out(symbols_path, std::ios::binary);
        out << listing;
        if (!out) {
            std::cerr << "quillon-compile: cannot write '" << symbols_path << "'\n";
            return 1;
        }
    }
    return 0;
}
