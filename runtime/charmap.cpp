// Loading character map files. The file is untrusted: every field is read
// with a length check, so a short or damaged file stops with its result code
// and nothing is read past its end.
//
// Layout (little-endian): 23-byte signature, 4-byte character-set identifier,
// u16 name length n (at most 41) and the name, 256-byte input table, 256-byte
// output table, then 4-byte tags: "SYSI" (u16 length m <= 256, m bytes, next
// tag), "ENTY" (records of u16 length L <= 50, u16 character code, L bytes of
// text; length and code both 0 end the list); any other tag ends the file.
#include "charmap.h"

#include "errors.h"
#include "formatter.h"
#include "host_channel.h"
#include "tads_encodings.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char CHARMAP_NO_MAPPING_NAME[] = "(native/no mapping)";
constexpr char CHARMAP_NATIVE_IDENTIFIER[] = "1251";
constexpr std::size_t CHARMAP_SYSTEM_INFO_MAX = 256;
constexpr std::size_t CHARMAP_ENTITY_TEXT_MAX = 50;
constexpr char CHARMAP_TAG_SYSTEM_INFO[] = "SYSI";
constexpr char CHARMAP_TAG_ENTITIES[] = "ENTY";
constexpr std::size_t CHARMAP_TAG_SIZE = 4;

CharMap identity_map()
{
    CharMap map{};
    for (int i = 0; i < 256; ++i) {
        map.input[i] = static_cast<std::uint8_t>(i);
        map.output[i] = static_cast<std::uint8_t>(i);
    }
    std::memcpy(map.name, CHARMAP_NO_MAPPING_NAME, sizeof CHARMAP_NO_MAPPING_NAME);
    return map;
}

// Identity until the entry sets it, so text passes unchanged from the start.
CharMap charmap = identity_map();

bool read_exact(std::FILE* file, void* buffer, std::size_t size)
{
    return std::fread(buffer, 1, size, file) == size;
}

bool read_u16(std::FILE* file, unsigned* value)
{
    std::uint8_t b[2];
    if (!read_exact(file, b, 2))
        return false;
    *value = b[0] | (b[1] << 8);
    return true;
}

void set_name(const char* name)
{
    std::size_t n = std::strlen(name);
    if (n > CHARMAP_NAME_MAX)
        n = CHARMAP_NAME_MAX;
    std::memcpy(charmap.name, name, n);
    charmap.name[n] = '\0';
}

// Steps 2 onward of loading; the caller owns the file.
int load_from(std::FILE* file)
{
    char signature[CHARMAP_SIGNATURE_SIZE];
    if (!read_exact(file, signature, sizeof signature)
        || std::memcmp(signature, CHARMAP_SIGNATURE, CHARMAP_SIGNATURE_SIZE) != 0)
        return CHARMAP_BAD_SIGNATURE;

    char identifier[CHARMAP_ID_SIZE];
    if (!read_exact(file, identifier, sizeof identifier))
        return CHARMAP_NO_IDENTIFIER;
    std::memcpy(charmap.identifier, identifier, CHARMAP_ID_SIZE);
    charmap.identifier[CHARMAP_ID_SIZE] = '\0';

    unsigned name_length;
    if (!read_u16(file, &name_length) || name_length > CHARMAP_NAME_MAX)
        return CHARMAP_BAD_NAME;
    char name[CHARMAP_NAME_MAX + 1];
    if (!read_exact(file, name, name_length))
        return CHARMAP_BAD_NAME;
    // The stored name should carry its own zero; one that does not is cut
    // at its length rather than read on into the tables.
    name[name_length] = '\0';
    std::memcpy(charmap.name, name, name_length + 1);

    // The tables are loaded in place: a later failure leaves what was read.
    if (!read_exact(file, charmap.input, sizeof charmap.input)
        || !read_exact(file, charmap.output, sizeof charmap.output))
        return CHARMAP_NO_TABLES;

    char tag[CHARMAP_TAG_SIZE];
    if (!read_exact(file, tag, sizeof tag))
        return CHARMAP_NO_TAG;
    if (std::memcmp(tag, CHARMAP_TAG_SYSTEM_INFO, CHARMAP_TAG_SIZE) == 0) {
        // Handed to the host, which has no use for it: read and dropped.
        unsigned length;
        std::uint8_t info[CHARMAP_SYSTEM_INFO_MAX];
        if (!read_u16(file, &length) || length > CHARMAP_SYSTEM_INFO_MAX
            || !read_exact(file, info, length))
            return CHARMAP_BAD_SYSTEM_INFO;
        if (!read_exact(file, tag, sizeof tag))
            return CHARMAP_NO_TAG_AFTER_SYSTEM_INFO;
    }
    if (std::memcmp(tag, CHARMAP_TAG_ENTITIES, CHARMAP_TAG_SIZE) != 0)
        return CHARMAP_OK;

    for (;;) {
        unsigned length, code;
        if (!read_u16(file, &length) || !read_u16(file, &code))
            return CHARMAP_BAD_ENTITY_HEADER;
        if (length == 0 && code == 0)
            return CHARMAP_OK;
        char text[CHARMAP_ENTITY_TEXT_MAX];
        if (length > CHARMAP_ENTITY_TEXT_MAX || !read_exact(file, text, length))
            return CHARMAP_BAD_ENTITY_TEXT;
        out_set_entity_text(static_cast<int>(code), text, length);
    }
}

} // namespace

const CharMap* charmap_state()
{
    return &charmap;
}

void charmap_reset()
{
    charmap = identity_map();
    out_clear_entity_texts();
}

int charmap_load(const char* file_name)
{
    if (!file_name) {
        charmap_reset();
        return CHARMAP_OK;
    }
    std::FILE* file = host_open_file(file_name, "rb", HOST_SHARE_READ);
    if (!file)
        return CHARMAP_CANNOT_OPEN;
    int result = load_from(file);
    std::fclose(file);
    return result;
}

int charmap_load_fixed(const char* file_name)
{
    int result = charmap_load(file_name);
    if (result == CHARMAP_OK && file_name)
        charmap.fixed = true;
    return result;
}

void charmap_disable()
{
    charmap_reset();
    charmap.fixed = true;
}

void charmap_game_request(ErrorContext* ec, const char* identifier, const char* display_name,
                          const char* program_path)
{
    if (charmap.fixed)
        return;
    // The run-time's own text and the display are both Windows-1251: a game
    // made in that code page needs no map at all.
    if (std::strncmp(identifier, CHARMAP_NATIVE_IDENTIFIER, CHARMAP_ID_SIZE) == 0) {
        std::memcpy(charmap.identifier, identifier, CHARMAP_ID_SIZE);
        set_name(display_name);
        return;
    }
    char file_name[HOST_PATH_SIZE];
    host_charmap_file_name(file_name, sizeof file_name, identifier, program_path);
    if (charmap_load(file_name) != CHARMAP_OK) {
        err_set_arg_string(ec, 0, file_name, std::strlen(file_name));
        err_set_arg_string(ec, 1, display_name, std::strlen(display_name));
        err_set_arg_count(ec, 2);
        err_signal_args(ec, ERR_CHARMAP_LOAD, ERR_FACILITY_TADS);
    }
    set_name(display_name);
}

std::uint8_t charmap_input(std::uint8_t c)
{
    return charmap.input[c];
}

std::uint8_t charmap_output(std::uint8_t c)
{
    return charmap.output[c];
}
