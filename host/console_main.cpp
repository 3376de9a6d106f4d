// quillon-console: plays a game in a terminal through the same channel as
// the window shell, the interpreter running on the console's own thread.
//
//   quillon-console GAME [runtime options]
//   quillon-console [runtime options] GAME
//
// Each hand-over is printed (cp1251 to UTF-8), each line of standard input is
// handed over as the shell's Enter would (UTF-8 to cp1251). File requests and
// standard dialogs are asked on the terminal. At the end of the input the game
// reads end of input and quits. The exit status is the run-time's.
//
// It speaks only for the game: prompts of its own ("> ", file questions)
// appear only when standard input is a terminal, so scripted runs print the
// game's text and nothing else.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__) && defined(__GLIBC__)
#include <cstdint>
#include <sys/mman.h>
#endif

#include "cp1251.h"
#include "host_channel.h"

namespace {

bool interactive = false;

// The game text of one turn (one hand-over, or several when the turn printed
// more than the channel holds); blank lines at its start and end are dropped,
// those inside it kept.
void print_output(const std::string& pending)
{
    std::string text = host_output_text(pending);
    std::size_t first = text.find_first_not_of('\n');
    if (first == std::string::npos)
        return;
    std::size_t last = text.find_last_not_of('\n');
    std::string shown = host_text_utf8(text.substr(first, last - first + 1));
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// One line of standard input without its line end; false at end of input.
// (Through stdio: iostreams would cost every start their set-up.)
bool read_input_line(std::string& line)
{
    line.clear();
    bool any = false;
    for (int c; (c = std::getc(stdin)) != EOF;) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!any)
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

void ask(const char* question)
{
    if (interactive) {
        std::fputs(question, stdout);
        std::fflush(stdout);
    }
}

// Whether a UTF-8 name survives the trip to cp1251, the run-time's only
// spelling of file names; one that does not would name another file.
bool fits_cp1251(const std::string& utf8)
{
    return cp1251_to_utf8(utf8_to_cp1251(utf8)) == utf8;
}

const char* const NAME_NOT_USABLE =
    "Имя файла «%s» содержит символы, которых нет в кодировке Windows-1251: игра не может его использовать.\n";

void answer_file_request(bool for_saving, bool& input_open)
{
    ask(for_saving ? "Сохранить в файл: " : "Открыть файл: ");
    std::string name;
    if (!input_open || !read_input_line(name)) {
        // The end of the input ends the game too, even when it comes here:
        // the game's next line wait must not be left unanswered.
        input_open = false;
        host_close_input();
        host_answer_file(nullptr);
        return;
    }
    // The run-time's names are cp1251; the host spells them in UTF-8 again
    // when it opens the file. A name that cannot be spelled so is refused as
    // the window refuses it: said, then answered as a cancelled choice.
    if (!name.empty() && !fits_cp1251(name)) {
        std::printf(NAME_NOT_USABLE, name.c_str());
        std::fflush(stdout);
        name.clear();
    }
    host_answer_file(name.empty() ? nullptr : utf8_to_cp1251(name).c_str());
}

HostButton button_for(const std::string& utf8_answer, int buttons, int default_button)
{
    static const HostButton sets[5][3] = {
        {},
        {HOST_BUTTON_OK},
        {HOST_BUTTON_OK, HOST_BUTTON_CANCEL},
        {HOST_BUTTON_YES, HOST_BUTTON_NO},
        {HOST_BUTTON_YES, HOST_BUTTON_NO, HOST_BUTTON_CANCEL},
    };
    auto offered = [&](HostButton b) {
        for (HostButton o : sets[buttons])
            if (o == b)
                return true;
        return false;
    };
    std::string answer = utf8_to_cp1251(utf8_answer);
    std::size_t start = answer.find_first_not_of(" \t");
    HostButton chosen = HOST_BUTTON_NONE;
    if (start != std::string::npos) {
        unsigned char c = cp1251_lower(static_cast<unsigned char>(answer[start]));
        std::string word = answer.substr(start);
        for (char& ch : word)
            ch = static_cast<char>(cp1251_lower(static_cast<unsigned char>(ch)));
        if (word == "ok" || word == utf8_to_cp1251("ок"))
            chosen = HOST_BUTTON_OK;
        else if (c == 'y' || c == 0xE4)  // д(а)
            chosen = HOST_BUTTON_YES;
        else if (c == 'n' || c == 0xED)  // н(ет)
            chosen = HOST_BUTTON_NO;
        else if (c == 'c' || c == 0xEE)  // о(тмена)
            chosen = HOST_BUTTON_CANCEL;
        else if (c == 'o')
            chosen = HOST_BUTTON_OK;
    }
    if (chosen != HOST_BUTTON_NONE && offered(chosen))
        return chosen;
    int index = default_button - 1;
    int count = buttons == 1 ? 1 : buttons == 4 ? 3 : 2;
    return sets[buttons][index < count ? index : 0];
}

void answer_dialog(const HostDialogRequest& request, bool& input_open)
{
    static const char* const labels[5] = {"", "[ОК]", "[ОК/Отмена]", "[Да/Нет]", "[Да/Нет/Отмена]"};
    std::string question = cp1251_to_utf8(request.prompt) + " " + labels[request.buttons];
    std::printf("%s\n", question.c_str());
    std::fflush(stdout);
    std::string line;
    if (!input_open || !read_input_line(line)) {
        input_open = false;
        host_close_input();
        host_answer_dialog(HOST_BUTTON_NONE);
        return;
    }
    host_answer_dialog(button_for(line, request.buttons, request.default_button));
}

void hand_over_input(bool& input_open)
{
    ask("> ");
    std::string line;
    if (!read_input_line(line)) {
        input_open = false;
        host_close_input();
        return;
    }
    host_hand_over_line(utf8_to_cp1251(line).c_str());
}

// Whether standard input is still open, and the output of the turn so far.
bool input_open = true;
std::string turn;

// What the console does whenever the game waits for it: print a finished
// turn's output, answer a file or dialog request, hand over the next line of
// input (or close the input at its end).
void front_end_work()
{
    HostOutput output;
    if (host_take_output(output)) {
        turn += output.text;
        if (!output.continues) {
            print_output(turn);
            turn.clear();
        }
    }
    bool for_saving = false;
    if (host_file_request_pending(&for_saving))
        answer_file_request(for_saving, input_open);
    HostDialogRequest request;
    if (host_dialog_request_pending(&request))
        answer_dialog(request, input_open);
    switch (host_line_wanted()) {
    case HOST_WANT_END:
        // The finished game waits for one more Enter: give it at once.
        host_hand_over_line("");
        break;
    case HOST_WANT_LINE:
    case HOST_WANT_KEY:
        if (input_open)
            hand_over_input(input_open);
        break;
    case HOST_WANT_NOTHING:
        break;
    }
}

// The vector the run-time sees: the shell's fixed options first, then the
// player's options, the game last; in cp1251 like every run-time text (file
// names included).
std::vector<std::string> runtime_arguments(int argc, char** argv)
{
    std::vector<std::string> args = {utf8_to_cp1251(argv[0]), "-m700000", "-double-", "-t-", "-plain"};
    int first = 1;
    std::string game;
    if (argc > 1 && argv[1][0] != '-') {
        game = utf8_to_cp1251(argv[1]);
        first = 2;
    }
    for (int i = first; i < argc; ++i)
        args.push_back(utf8_to_cp1251(argv[i]));
    if (!game.empty())
        args.push_back(game);
    return args;
}

// The heap the run-time allocates from. The interpreter thread is the only
// one that allocates much, and never beside another: it shares the main heap
// instead of setting up one of its own (a reservation, then a system call at
// every growth). On Linux that heap grows in large steps and, from a 2 MB
// boundary on, asks for huge pages: a start touches some hundreds of fresh
// pages, and taking each as a fault of its own costs a start more than a
// tenth of its time. Where huge pages are off, pages come singly as before.
void prepare_heap()
{
#if defined(__GLIBC__) && defined(M_ARENA_MAX)
    mallopt(M_ARENA_MAX, 1);
#endif
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE) && defined(M_TOP_PAD) && \
    __GLIBC_PREREQ(2, 33)
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    constexpr std::size_t STEP = 2 * HUGE_PAGE;
    // Blocks up to the step come from the heap too, not from mappings of
    // their own, and the heap keeps the step free at its top.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(STEP));
    mallopt(M_TOP_PAD, static_cast<int>(STEP));
    // A block that is never freed fills the heap's free top up to just
    // before the next boundary (its pages beyond the first are never
    // touched): what is allocated next has its data from the boundary on,
    // and nothing beyond the boundary is touched before the advice is given
    // (a page touched first would keep the small pages). The top's size is
    // mallinfo2's keepcost; a block of n bytes takes n + 8 rounded up to 16,
    // and the 8 bytes before a block's data hold its size.
    std::free(std::malloc(1));  // the allocator's own first block is made by now
    auto* top = static_cast<char*>(sbrk(0)) - mallinfo2().keepcost;
    auto at = reinterpret_cast<std::uintptr_t>(top);
    std::size_t gap = ((at + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)) - at;
    if (gap < 64)
        gap += HUGE_PAGE;
    // (Kept where leak checkers see it.)
    static void* filler = std::malloc(gap - 24);
    if (!filler)
        return;
    auto* end = static_cast<char*>(sbrk(0));
    char* boundary = top + gap;
    if (end > boundary)
        madvise(boundary, static_cast<std::size_t>(end - boundary), MADV_HUGEPAGE);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    prepare_heap();
    interactive = ::isatty(STDIN_FILENO) != 0;
    for (int i = 1; i < argc; ++i) {
        if (!fits_cp1251(argv[i])) {
            std::fprintf(stderr, NAME_NOT_USABLE, argv[i]);
            return 1;
        }
    }
    host_reset_channel();
    // The game runs on this thread: whenever it waits, the console's part
    // is done in between (one thread fewer to start and to wake at each turn).
    return host_run_interpreter_here(runtime_arguments(argc, argv), front_end_work);
}
