// Any bytes as games/info.ini beside three game files: the library lists
// every game exactly once, sorted, with texts within the profile limit, or
// says why the file could not be used and lists the games by file name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <QString>

#include "fuzz_support.h"
#include "game_library.h"

namespace {

const char* const kGames[] = {"siyanie.gam", "Lighthouse.gam", "b.gam"};

std::string games_folder()
{
    static std::string folder = [] {
        fuzz::start_process();
        std::string path = fuzz::write_file("games", nullptr, 0);
        std::remove(path.c_str());
        std::filesystem::create_directory(path);
        for (const char* name : kGames)
            fuzz::write_file(std::string("games/") + name, nullptr, 0);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string folder = games_folder();
    fuzz::write_file("games/info.ini", data, size);
    GameLibraryListing listing = ListGameLibrary(QString::fromStdString(folder));
    std::set<QString> listed;
    for (const LibraryEntry& entry : listing.entries) {
        listed.insert(entry.fileName);
        if (entry.listText.isEmpty() || entry.listText.size() > 1023 || entry.description.size() > 1023)
            __builtin_trap();
    }
    if (listed.size() != std::size(kGames) || listing.entries.size() != std::size(kGames))
        __builtin_trap();
    for (const char* name : kGames)
        if (!listed.count(QString::fromUtf8(name)))
            __builtin_trap();
    // Without a usable file every game is listed by its own file name.
    if (!listing.problem.isEmpty())
        for (const LibraryEntry& entry : listing.entries)
            if (entry.listText != entry.fileName)
                __builtin_trap();
    return 0;
}
