// Files and paths for the run-time: opening files, deciding whether a file
// lies inside a folder, the character-map file name.
//
// Paths from games use Windows conventions: backslash, slash and colon all
// separate components when reading a path. Where a real file name is built,
// this system uses "/".
//
// The run-time's file names are 8-bit cp1251 like all its text; the file
// system spells names in UTF-8. Every name is converted here, at the one
// place where it meets the system, so that a save called "Игра" is the file
// the file manager shows as "Игра".
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cp1251.h"
#include "host_channel.h"
#include "host_internal.h"

namespace {

constexpr std::size_t PATH_COMPONENT_LIMIT = 259;

bool is_separator(char c)
{
    return c == '\\' || c == '/' || c == ':';
}

// One component and the separators that follow it.
struct PathPart {
    std::string name;
    std::string separators;
};

// Drops "." components, lets ".." remove the component before it, strips
// trailing separators (but never turns a root into a plain name).
std::string normalise(const char* path)
{
    std::string text(path, strnlen(path, PATH_COMPONENT_LIMIT));
    std::size_t i = 0;
    while (i < text.size() && is_separator(text[i]))
        ++i;
    std::string leading = text.substr(0, i);

    std::vector<PathPart> parts;
    bool removed = false;
    while (i < text.size()) {
        PathPart part;
        while (i < text.size() && !is_separator(text[i]))
            part.name += text[i++];
        while (i < text.size() && is_separator(text[i]))
            part.separators += text[i++];
        if (part.name == ".") {
            removed = true;
            continue;
        }
        if (part.name == ".." && !parts.empty() && parts.back().name != "..") {
            parts.pop_back();
            removed = true;
            continue;
        }
        parts.push_back(part);
    }

    std::string out = leading;
    for (const PathPart& part : parts)
        out += part.name + part.separators;
    if (out.empty())
        return removed ? "." : "";
    std::string stripped = out;
    while (stripped.size() > leading.size() && is_separator(stripped.back()))
        stripped.pop_back();
    // "C:\" stays a root; "C:\games\" loses its separator.
    if (stripped != out && host_is_root_directory(out.c_str()) && !host_is_root_directory(stripped.c_str()))
        return out;
    return stripped;
}

bool same_char(char a, char b)
{
    if ((a == '/' || a == '\\') && (b == '/' || b == '\\'))
        return true;
    return cp1251_lower(static_cast<unsigned char>(a)) == cp1251_lower(static_cast<unsigned char>(b));
}

int open_flags_for(const char* mode)
{
    bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r':
        return plus ? O_RDWR : O_RDONLY;
    case 'w':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
        return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
        return -1;
    }
}

// A write past the process's file-size limit kills it by default, taking
// the unsaved game along; ignored, the write fails and the caller says so.
void ignore_file_size_signal()
{
    static const bool ignored = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)ignored;
}

constexpr char REPLACEMENT_PREFIX[] = ".quillon-save-";
constexpr std::size_t REPLACEMENT_SUFFIX = 6;  // mkostemp's XXXXXX
// Older than this, a replacement file is left over from a save that was
// killed: no save takes minutes.
constexpr std::time_t STALE_REPLACEMENT_SECONDS = 10 * 60;

// Removes the replacement files that interrupted saves left in `folder`:
// only our own names, only plain files that we own, only old ones (a save
// running at this moment in another window keeps its file).
void remove_stale_replacements(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    std::time_t now = std::time(nullptr);
    std::size_t prefix = sizeof REPLACEMENT_PREFIX - 1;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, REPLACEMENT_PREFIX, prefix) != 0 || std::strlen(name) != prefix + REPLACEMENT_SUFFIX)
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < STALE_REPLACEMENT_SECONDS)
            continue;
        ::unlinkat(::dirfd(dir), name, 0);
    }
    ::closedir(dir);
}

} // namespace

std::string host_system_file_name(const char* name)
{
    return cp1251_to_utf8(name ? name : "");
}

std::FILE* host_open_file(const char* name, const char* mode, HostSharing)
{
    if (!name || !mode || !name[0])
        return nullptr;
    int flags = open_flags_for(mode);
    if (flags < 0)
        return nullptr;
    ignore_file_size_signal();
    // Child processes (none today) must not inherit the run-time's files.
    int fd = ::open(host_system_file_name(name).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        // A folder opens on this system but is no file to read.
        ::close(fd);
        errno = EISDIR;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (!file)
        ::close(fd);
    return file;
}

bool host_open_replacement(const char* name, HostReplacement* out)
{
    *out = HostReplacement{};
    if (!name || !name[0])
        return false;
    out->target = host_system_file_name(name);
    // A hidden name in the target's own folder: rename is atomic only within
    // one file system, and a short fixed name never runs past the length a
    // folder allows for one name.
    std::size_t slash = out->target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : out->target.substr(0, slash);
    if (folder.empty())
        folder = "/";
    ignore_file_size_signal();
    remove_stale_replacements(folder);
    std::string pattern = folder + (folder.back() == '/' ? "" : "/") + REPLACEMENT_PREFIX + "XXXXXX";
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    out->file = ::fdopen(fd, "wb");
    if (!out->file) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return false;
    }
    out->temporary = pattern;
    return true;
}

int host_close_replacement(HostReplacement* replacement, bool commit)
{
    if (!replacement->file)
        return 1;
    bool written = commit && std::fflush(replacement->file) == 0 && !std::ferror(replacement->file) &&
                   ::fsync(fileno(replacement->file)) == 0;
    bool closed = std::fclose(replacement->file) == 0;
    replacement->file = nullptr;
    if (written && closed && ::rename(replacement->temporary.c_str(), replacement->target.c_str()) == 0)
        return 0;
    ::unlink(replacement->temporary.c_str());
    return 1;
}

bool host_is_root_directory(const char* path)
{
    if (!path || !path[0])
        return false;
    std::size_t n = std::strlen(path);
    // "C:" or "C:\".
    if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return n == 2 || (n == 3 && (path[2] == '\\' || path[2] == '/'));
    bool all_separators = true;
    for (std::size_t i = 0; i < n; ++i)
        all_separators = all_separators && (path[i] == '/' || path[i] == '\\');
    if (all_separators)
        return true;  // "/" on this system
    // "\\server" or "\\server\share": fewer than two further separators that
    // are each followed by a name.
    if (n >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        int named = 0;
        for (std::size_t i = 2; i < n; ++i)
            if ((path[i] == '\\' || path[i] == '/') && i + 1 < n && path[i + 1] != '\\' && path[i + 1] != '/')
                ++named;
        return named < 2;
    }
    return false;
}

int host_file_in_directory(const char* file_name, const char* directory, int include_subdirectories,
                           int match_self)
{
    std::string file = normalise(file_name ? file_name : "");
    std::string dir = normalise(directory ? directory : "");
    if (!dir.empty() && is_separator(dir.back()) && !host_is_root_directory(dir.c_str()))
        dir.pop_back();

    auto equal_prefix = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (!same_char(file[i], dir[i]))
                return false;
        return true;
    };
    if (file.size() == dir.size() && equal_prefix(dir.size()))
        return match_self;
    if (file.size() <= dir.size() + 1 || !equal_prefix(dir.size()))
        return 0;
    std::size_t rest = dir.size();
    if (dir.empty() || !is_separator(dir.back())) {
        if (!is_separator(file[rest]))
            return 0;
        ++rest;
    }
    if (include_subdirectories)
        return 1;
    for (std::size_t i = rest; i < file.size(); ++i)
        if (is_separator(file[i]))
            return 0;
    return 1;
}

int host_absolute_file_name(char* result, std::size_t size, const char* name)
{
    host_copy_cut(result, size, name ? name : "");
    return 1;
}

void host_lowercase(char* text)
{
    for (; text && *text; ++text)
        *text = static_cast<char>(cp1251_lower(static_cast<unsigned char>(*text)));
}

void host_charmap_file_name(char* buffer, std::size_t size, const char* identifier,
                            const char* program_path)
{
    // A map is looked for in the program's folder (the current directory,
    // where a player puts maps of their own), then beside the program file
    // as the run-time was started and as it runs. The name of the first map
    // found is the answer; without one it is the program folder's, which
    // then appears in the error report as the place to put the map.
    std::string file = std::string("win_") + (identifier ? identifier : "") + ".tcp";
    std::vector<std::string> candidates = {file};
    std::string path = program_path ? program_path : "";
    std::size_t last = path.find_last_of("/\\:");
    if (last != std::string::npos)
        candidates.push_back(path.substr(0, last + 1) + file);
    std::string folder = host_program_folder();
    if (!folder.empty())
        candidates.push_back(utf8_to_cp1251(folder) + file);
    const std::string* chosen = &candidates.front();
    for (const std::string& candidate : candidates) {
        struct stat info {};
        if (::stat(host_system_file_name(candidate.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            chosen = &candidate;
            break;
        }
    }
    host_copy_cut(buffer, size, chosen->c_str());
}
