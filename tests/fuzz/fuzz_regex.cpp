// Any pattern against any subject: compiling, searching, matching at the
// start and reading groups stay inside the pattern, the subject and the
// step bound. Input: pattern, a NUL byte, subject (no NUL: a fixed subject).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "errors.h"
#include "regex_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(text, '\0', size));
    std::string pattern(text, nul ? static_cast<std::size_t>(nul - text) : size);
    std::string subject = nul ? std::string(nul + 1, text + size)
                              : std::string("take the brass lamp \xE2\xE7\xFF\xF2\xFC \xEB\xE0\xEC\xEF\xF3 42");
    ErrorContext ec;
    RegexContext re;
    regex_init(&re, &ec);
    int length = 0;
    int at = regex_search(&re, pattern.data(), pattern.size(), subject.data(), subject.size(), &length);
    if (at >= 0 && (static_cast<std::size_t>(at) + static_cast<std::size_t>(length) > subject.size() || length < 0))
        __builtin_trap();
    for (int g = 0; g < RE_GROUP_RECORDS; ++g) {
        const char* group = nullptr;
        std::size_t group_length = 0;
        if (regex_group_text(&re, g, &group, &group_length) &&
            (group < re.subject || group + group_length > re.subject + re.subject_length))
            __builtin_trap();
    }
    regex_match_at_start(&re, pattern.data(), pattern.size(), subject.data(), subject.size());
    int start = 0, end = 0;
    regex_compile(&re, pattern.data(), pattern.size(), &start, &end);
    regex_free(&re);
    return 0;
}
