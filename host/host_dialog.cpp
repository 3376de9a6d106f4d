// Choice dialogs and the host's string table. Standard button sets are shown
// by the front end (host_channel.cpp); a list of labels becomes a text menu
// asked through the formatter, again and again until one label is chosen.
#include <cctype>
#include <cstring>
#include <string>

#include "cp1251.h"
#include "host_channel.h"

#include "host_internal.h"

namespace {

constexpr std::size_t MENU_ANSWER_SIZE = 256;

unsigned char upper(char c)
{
    return cp1251_upper(static_cast<unsigned char>(c));
}

// "&Yes" reads "(Y)es": the letter after "&" is the label's shortcut.
std::string menu_label(const char* label)
{
    const char* amp = std::strchr(label, '&');
    if (!amp || amp[1] == '\0')
        return label;
    std::string out(label, amp);
    out += '(';
    out += amp[1];
    out += ')';
    out += amp + 2;
    return out;
}

// Whether `answer` is a prefix of `label`, upper-cased, stepping over one "&".
bool is_prefix_of_label(const char* answer, const char* label)
{
    bool skipped = false;
    for (; *answer; ++answer, ++label) {
        if (*label == '&' && !skipped) {
            skipped = true;
            ++label;
        }
        if (*label == '\0' || upper(*answer) != upper(*label))
            return false;
    }
    return true;
}

// Prints through the formatter when it has registered; without it the menu
// goes straight to the display as one line.
void menu_print(std::string& pending, const char* text)
{
    if (host_runtime_hooks.print)
        host_runtime_hooks.print(text);
    else
        pending += text;
}

bool menu_read(std::string& pending, char* answer)
{
    if (host_runtime_hooks.read_line)
        return host_runtime_hooks.read_line(answer, MENU_ANSWER_SIZE, " >") == 0;
    if (!pending.empty())
        host_display(pending.c_str());
    pending.clear();
    return host_read_line(answer, MENU_ANSWER_SIZE) != nullptr;
}

int text_menu(const char* prompt, const char* const* labels, int count)
{
    for (;;) {
        std::string pending;
        if (host_runtime_hooks.print)
            menu_print(pending, "\n");
        menu_print(pending, prompt ? prompt : "");
        menu_print(pending, " ");
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                menu_print(pending, "/");
            menu_print(pending, menu_label(labels[i] ? labels[i] : "").c_str());
        }
        bool html = host_runtime_hooks.html_mode && host_runtime_hooks.html_mode();
        if (html)
            menu_print(pending, "<font face='TADS-Input'>");
        char buffer[MENU_ANSWER_SIZE] = {};
        bool got = menu_read(pending, buffer);
        if (html)
            menu_print(pending, "</font>");
        if (!got)
            return 0;  // no more input: nobody is left to answer

        const char* answer = buffer;
        while (*answer && std::isspace(static_cast<unsigned char>(*answer)))
            ++answer;
        if (answer[0] != '\0' && answer[1] == '\0') {
            for (int i = 0; i < count; ++i) {
                const char* amp = labels[i] ? std::strchr(labels[i], '&') : nullptr;
                if (amp && amp[1] && upper(amp[1]) == upper(answer[0]))
                    return i + 1;
            }
        }
        int matches = 0;
        int chosen = 0;
        for (int i = 0; i < count; ++i) {
            if (labels[i] && is_prefix_of_label(answer, labels[i])) {
                ++matches;
                chosen = i + 1;
            }
        }
        if (matches == 1)
            return chosen;
    }
}

} // namespace

int host_choice_dialog(int icon, const char* prompt, int standard_set, const char* const* labels,
                       int label_count, int default_button)
{
    if (standard_set != 0) {
        if (standard_set < 1 || standard_set > 4)
            return 0;
        return host_ask_front_end_dialog(icon, prompt, standard_set, default_button);
    }
    if (label_count <= 0 || !labels)
        return 0;
    return text_menu(prompt, labels, label_count);
}

int host_load_string(int number, char* buffer, std::size_t size)
{
    static const char* const strings[] = {"&Ok", "&Cancel", "&Yes", "&No", "[Yy].*", "[Nn].*"};
    if (number < 1 || number > 6 || size == 0)
        return 1;
    std::size_t n = std::strlen(strings[number - 1]);
    if (n > size - 1)
        n = size - 1;
    std::memcpy(buffer, strings[number - 1], n);
    buffer[n] = '\0';
    return 0;
}
