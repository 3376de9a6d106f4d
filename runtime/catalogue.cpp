// The message catalogue: error texts by number, from tadserr.msg or from a
// game's "ERRMSG" section, their expansion with arguments, and the line that
// shows an error.
//
// Catalogue layout, little-endian, from the position where it starts:
//   u16 count; count x (u16 number, u32 offset of the text); texts, one line
//   each ending in a line feed. Offsets count from the start of the file.
// The file is outside the program, so every read is checked against the
// file's real size: a short index leaves the catalogue absent, an offset past
// the end reads "error not found", a last line without its line feed ends at
// the end of the file.
#include <cinttypes>
#include <cstring>

#include "console.h"
#include "errors.h"
#include "run_context.h"
#include "tads_encodings.h"

namespace {

constexpr char NO_CATALOGUE[] = "unknown: no error message file";
constexpr char NOT_FOUND[] = "error not found";

void set_text(char* buffer, std::size_t size, const char* text)
{
    if (size == 0)
        return;
    std::size_t n = std::strlen(text);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

bool file_size(std::FILE* file, std::uint64_t* size)
{
    long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return false;
    long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0)
        return false;
    *size = static_cast<std::uint64_t>(end);
    return true;
}

// The index entry for `number`, or null.
const CatalogueEntry* find_entry(const ErrorContext* ec, std::uint32_t number)
{
    std::uint32_t low = 0;
    std::uint32_t high = ec->catalogue_count;  // one past the last candidate
    while (low < high) {
        std::uint32_t middle = low + (high - low) / 2;
        const CatalogueEntry& entry = ec->catalogue[middle];
        if (entry.number == number)
            return &entry;
        if (entry.number < number)
            low = middle + 1;
        else
            high = middle;
    }
    return nullptr;
}

} // namespace

bool err_load_catalogue(ErrorContext* ec, std::FILE* file)
{
    if (!file)
        return false;
    if (ec->message_file) {
        // The catalogue found at start-up wins over a game's own.
        std::fclose(file);
        return false;
    }
    err_close_catalogue(ec);

    std::uint64_t size = 0;
    long start = std::ftell(file);
    std::uint8_t count_bytes[2];
    if (start < 0 || !file_size(file, &size) || std::fread(count_bytes, 1, 2, file) != 2) {
        std::fclose(file);
        return false;
    }
    std::uint32_t count = read_u16le(count_bytes);
    if (static_cast<std::uint64_t>(start) + 2 + 6ull * count > size) {
        std::fclose(file);
        return false;
    }
    auto* entries = new CatalogueEntry[count ? count : 1];
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t raw[6];
        if (std::fread(raw, 1, 6, file) != 6) {
            delete[] entries;
            std::fclose(file);
            return false;
        }
        entries[i] = CatalogueEntry{read_u16le(raw), read_u32le(raw + 2)};
    }
    ec->catalogue = entries;
    ec->catalogue_count = count;
    ec->catalogue_base = 0;
    ec->catalogue_file_size = size;
    ec->message_file = file;
    return true;
}

void err_close_catalogue(ErrorContext* ec)
{
    delete[] ec->catalogue;
    ec->catalogue = nullptr;
    ec->catalogue_count = 0;
    ec->catalogue_base = 0;
    ec->catalogue_file_size = 0;
    if (ec->message_file)
        std::fclose(ec->message_file);
    ec->message_file = nullptr;
}

void err_message(ErrorContext* ec, char* buffer, std::size_t size, int number)
{
    if (size == 0)
        return;
    if (!ec || !ec->message_file || !ec->catalogue) {
        set_text(buffer, size, NO_CATALOGUE);
        return;
    }
    const CatalogueEntry* entry = number < 0 ? nullptr : find_entry(ec, static_cast<std::uint32_t>(number));
    std::uint64_t offset = entry ? std::uint64_t{ec->catalogue_base} + entry->offset : 0;
    if (!entry || offset >= ec->catalogue_file_size ||
        std::fseek(ec->message_file, static_cast<long>(offset), SEEK_SET) != 0) {
        set_text(buffer, size, NOT_FOUND);
        return;
    }
    std::size_t n = 0;
    int c;
    while (n + 1 < size && (c = std::fgetc(ec->message_file)) != EOF) {
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = '\0';
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r'))
        buffer[--n] = '\0';
}

std::size_t err_format(char* out, std::size_t size, const char* text, int arg_count, const ErrorArg* args)
{
    std::size_t total = 0;
    std::size_t used = 0;
    bool full = size == 0;
    // Each piece is copied whole when it fits, else cut; the count goes on.
    auto put = [&](const char* piece, std::size_t n) {
        total += n;
        if (full)
            return;
        std::size_t room = size - 1 - used;
        if (n > room) {
            n = room;
            full = true;
        }
        std::memcpy(out + used, piece, n);
        used += n;
    };
    if (arg_count > ERR_MAX_ARGS)
        arg_count = ERR_MAX_ARGS;
    if (!args)
        arg_count = 0;

    int next = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\\') {
            // A backslash at the very end has nothing to make literal.
            if (p[1] == '\0')
                break;
            ++p;
            put(p, 1);
            continue;
        }
        if (*p != '%') {
            put(p, 1);
            continue;
        }
        char code = p[1];
        if (code == '\0')
            break;
        ++p;
        if (next >= arg_count)
            continue;  // no argument left: the code counts as unknown
        char number[16];
        switch (code) {
        case 'd':
            std::snprintf(number, sizeof number, "%" PRId32, args[next++].number);
            put(number, std::strlen(number));
            break;
        case 'u':
            std::snprintf(number, sizeof number, "%" PRIu32, static_cast<std::uint32_t>(args[next++].number));
            put(number, std::strlen(number));
            break;
        case 's': {
            const char* s = args[next++].text;
            if (s)
                put(s, std::strlen(s));
            break;
        }
        case '%':
            ++next;
            put("%", 1);
            break;
        default:
            break;
        }
    }
    if (size > 0)
        out[used] = '\0';
    return total;
}

void log_error(void* callback_context, const char* facility, int number, int arg_count,
               const ErrorArg* args)
{
    auto* ec = static_cast<ErrorContext*>(callback_context);
    char message[ERR_MESSAGE_SIZE];
    char expanded[ERR_MESSAGE_SIZE];
    err_message(ec, message, sizeof message, number);
    err_format(expanded, sizeof expanded, message, arg_count, args);
    // One piece, so the error reads as one line on the display and in the
    // transcript (which the display writes to).
    char line[ERR_MESSAGE_SIZE + 32];
    std::snprintf(line, sizeof line, "\n[%.*s-%d: %s]\n", ERR_FACILITY_MAX, facility ? facility : "", number,
                  expanded);
    console_write(line);
}

void runtime_signal(RunContext* run, int number)
{
    err_signal_args(run->errors, number, ERR_FACILITY_TADS);
}
