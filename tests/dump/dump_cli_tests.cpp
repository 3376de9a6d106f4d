// quillon-dump as a program: a good file dumps with status 0, a damaged one
// ends with the reader's message on standard error and status 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include "gamefile.h"
#include "test_game.h"

namespace {

// Runs the built quillon-dump program through the shell and checks its output, its error stream
// and its exit status. A test game is written to a temporary file and dumped whole, without code
// and as one object. One bit of its first object record is then flipped to show that the dump goes
// on and lists the problem first. Finally the file is truncated, and bad arguments are given, to
// check the failure statuses.
struct DumpRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output and error streams are redirected to files named with the process id, read back and
// removed. The status is -1 when the program did not exit normally, for example if a signal killed
// it. The arguments are pasted into the shell command unquoted, so callers quote anything the
// shell would otherwise interpret.
DumpRun run_dump(const std::string& arguments) {
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::filesystem::path out = dir / ("quillon-dump-out-" + std::to_string(::getpid()));
    std::filesystem::path err = dir / ("quillon-dump-err-" + std::to_string(::getpid()));
    std::string command = std::string(QUILLON_DUMP_PATH) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    int raw = std::system(command.c_str());
    DumpRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

TEST(DumpProgram, dumps_a_game_and_refuses_a_damaged_one) {
    testgame::GameBuilder game = testgame::minimal_game();
    std::string path = game.write_temporary("cli.gam");
    DumpRun good = run_dump(path);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("function #7 (init)"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("SAY \"Start.\""), std::string::npos);
    EXPECT_TRUE(good.err.empty());

    DumpRun no_code = run_dump("--no-code " + path);
    EXPECT_EQ(no_code.out.find("SAY"), std::string::npos);

    // '#7' is quoted because, unquoted, a shell word starting with # begins a comment. rfind(x, 0)
    // == 0 is a starts-with test.
    DumpRun one = run_dump("--object '#7' " + path);
    EXPECT_EQ(one.status, 0);
    EXPECT_EQ(one.out.rfind("inheritance", 0), 0u) << one.out;
    EXPECT_NE(one.out.find("function #7 (init)"), std::string::npos);
    EXPECT_EQ(one.out.find("function #5"), std::string::npos);
    // Status 2 marks a bad request: here an object that is not found. Further down, an empty or
    // unknown option also gives 2.
    EXPECT_EQ(run_dump("--object lamp " + path).status, 2);

    // A damaged object is listed as a problem and the rest still shows.
    {
        std::vector<std::uint8_t> bytes = game.bytes();
        GameFileLayout layout;
        read_game_image(bytes.data(), bytes.size(), &layout);
        // The layout from reading the intact file gives where the first record starts. Flipping
        // one bit of that record's free-offset field damages only that object.
        bytes[layout.record_offsets[0] + OBJREC_HEADER_SIZE + OBJ_FREE_OFFSET] ^= 0x40;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    DumpRun partial = run_dump(path);
    EXPECT_EQ(partial.status, 1);
    // The problem count and the first problem lead the output, and the undamaged code is still
    // dumped after them.
    EXPECT_EQ(partial.out.rfind("problems (1)\n  ?? section OBJ at 0x38: object 1: object record: static end", 0), 0u)
        << partial.out;
    EXPECT_NE(partial.out.find("SAY \"Start.\""), std::string::npos);
    EXPECT_NE(partial.err.find("1 problem, listed at the top"), std::string::npos) << partial.err;

    // Truncating to 100 bytes cuts off the object section. The whole read then fails, with a
    // message on standard error that names the file and the section offset.
    std::filesystem::resize_file(path, 100);
    DumpRun damaged = run_dump(path);
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err.rfind("quillon-dump: " + path + ": section OBJ at 0x30:", 0), 0u) << damaged.err;

    EXPECT_EQ(run_dump("").status, 2);
    EXPECT_EQ(run_dump("--bogus " + path).status, 2);
    std::filesystem::remove(path);
}

}  // namespace
