// A scratch folder of the process's own, gone when the process ends: a
// campaign starts a process per job. Header-only, so targets that do not
// link the fuzz support library (and the run-time with it) share it too.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

// Outlives the exit handler below, which would not hold for a local static.
inline std::string scratch_folder_path;

inline const std::string& make_scratch_folder(const char* prefix)
{
    if (!scratch_folder_path.empty())
        return scratch_folder_path;
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("fuzz: no scratch folder");
        std::abort();
    }
    scratch_folder_path = pattern;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        std::filesystem::remove_all(scratch_folder_path, ec);
    });
    return scratch_folder_path;
}

}  // namespace fuzz
