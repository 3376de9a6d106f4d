// quillon-dump: shows what a game file holds, for debugging the compiler and
// the run-time. Reads the file with the checking reader in lenient mode: the
// faults it finds are listed and the status is 1; a file whose section chain
// is broken ends with the reader's message and status 1.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <iostream>

#include "dump.h"

namespace {

int usage() {
    std::cerr << "usage: quillon-dump [--raw] [--no-bytes] [--no-code] [--symbols FILE] [--object N|NAME]... GAME\n"
                 "  --raw       print game text as stored (cp1251) instead of UTF-8\n"
                 "  --no-bytes  leave out instruction bytes in disassembly\n"
                 "  --no-code   leave out disassembly\n"
                 "  --symbols FILE  show source names from FILE (lines \"object|function|property N name\")\n"
                 "  --object N|NAME show only this object or function (names need --symbols)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    DumpOptions options;
    const char* path = nullptr;
    const char* symbol_path = nullptr;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raw") == 0) options.utf8 = false;
        else if (std::strcmp(argv[i], "--no-bytes") == 0) options.show_bytes = false;
        else if (std::strcmp(argv[i], "--no-code") == 0) options.code = false;
        else if (std::strcmp(argv[i], "--symbols") == 0 && i + 1 < argc) symbol_path = argv[++i];
        else if (std::strcmp(argv[i], "--object") == 0 && i + 1 < argc) only.push_back(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1] != '\0') return usage();
        else if (path) return usage();
        else path = argv[i];
    }
    if (!path) return usage();
    SymbolNames symbols;
    if (symbol_path) {
        try {
            symbols = read_symbol_file(symbol_path);
        } catch (const GameFileError& e) {
            std::cerr << "quillon-dump: " << e.what() << "\n";
            return 1;
        }
    }
    for (const std::string& wanted : only) {
        bool found = false;
        for (const auto& [number, name] : symbols.objects)
            if (name == wanted) options.only.insert(number), found = true;
        if (!found) {
            char* end = nullptr;
            unsigned long n = std::strtoul(wanted.c_str() + (wanted[0] == '#'), &end, 10);
            if (*end != '\0' || n > 0xFFFF || wanted.empty()) {
                std::cerr << "quillon-dump: no object named " << wanted << "\n";
                return 2;
            }
            options.only.insert(static_cast<std::uint16_t>(n));
        }
    }
    try {
        // Lenient: a damaged object or table is shown as far as it goes, with
        // the faults listed first; only a broken section chain stops the dump.
        GameFileLayout layout;
        GameImage image = read_game_file(path, &layout, GameReadMode::lenient);
        dump_game(std::cout, image, layout, options, symbol_path ? &symbols : nullptr);
        if (!layout.problems.empty()) {
            std::cout.flush();
            std::cerr << "quillon-dump: " << path << ": " << layout.problems.size()
                      << (layout.problems.size() == 1 ? " problem" : " problems") << ", listed at the top\n";
            return 1;
        }
    } catch (const GameFileError& e) {
        std::cout.flush();
        std::cerr << "quillon-dump: " << path << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
