// quillon-compile as a program: options, exit status, messages on standard
// error, and the file it writes.
#include "compiler_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the process id and the test name so separate runs and tests do not
        // share files; any leftover copy is removed first, and inc/ is created for the -I tests.
        dir_ = fs::temp_directory_path() / ("quillon_compile_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "inc");
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps the text bytes exactly as given, so line endings and non-ASCII bytes
        // reach the compiler unchanged.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // Runs the compiler in the temporary folder; returns its exit status.
    int run(const std::string& args)
    {
        // The shell changes into the folder first, so relative paths in args and the default
        // output name resolve there; standard error goes to a file that is read back into errors_
        // for failure messages.
        std::string cmd = "cd '" + dir_.string() + "' && '" QUILLON_COMPILE_PROGRAM "' " + args +
                          " 2> stderr.txt > stdout.txt";
        int status = std::system(cmd.c_str());
        std::ifstream in(dir_ / "stderr.txt");
        errors_.assign(std::istreambuf_iterator<char>(in), {});
        // An abnormal end, such as death by a signal, maps to -1, which matches none of the exit
        // codes 0, 1 or 2 that the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string errors_;
};

TEST_F(Driver, writes_a_readable_game_with_include_dirs_and_definitions)
{
    write("inc/lib.t", kPrelude);
    write("game.t", "#include <lib.t>\nx: object n = VALUE ;\n");
    // Every option here is checked below: -seed 5 and -increment 9 are read back from the layout,
    // and -D VALUE=7 supplies the macro used in game.t.
    ASSERT_EQ(run("-I inc -D VALUE=7 -scramble -seed 5 -increment 9 -fast-load -o out.gam game.t"), 0) << errors_;
    GameFileLayout layout;
    GameImage image = read_game_file((dir_ / "out.gam").string(), &layout);
    EXPECT_TRUE(layout.scrambled);
    EXPECT_TRUE(layout.fast_load);
    EXPECT_EQ(layout.seed, 5);
    EXPECT_EQ(layout.increment, 9);
    EXPECT_FALSE(image.records.empty());
}

TEST_F(Driver, dependency_file_lists_every_source)
{
    write("inc/lib.t", kPrelude);
    write("game.t", "#include <lib.t>\n");
    ASSERT_EQ(run("-I inc -depfile game.d game.t"), 0) << errors_;
    std::ifstream in(dir_ / "game.d");
    std::string rule((std::istreambuf_iterator<char>(in)), {});
    // rfind starting at position 0 only matches at the very start, so the rule must begin with the
    // output name derived from game.t.
    EXPECT_EQ(rule.rfind("game.gam:", 0), 0u) << rule;
    EXPECT_NE(rule.find("game.t"), std::string::npos) << rule;
    EXPECT_NE(rule.find("inc/lib.t"), std::string::npos) << rule;
}

TEST_F(Driver, default_output_name_replaces_the_extension)
{
    write("game.t", kPrelude);
    ASSERT_EQ(run("game.t"), 0) << errors_;
    EXPECT_TRUE(fs::exists(dir_ / "game.gam"));
}

TEST_F(Driver, utf8_sources_on_request)
{
    // The property text is UTF-8, and with -source-charset utf-8 it must arrive converted to the
    // single-byte form compared below.
    write("game.t", std::string(kPrelude) + "x: object sdesc = \"\xD0\x94\xD0\xBE\xD0\xBC\" ;\n");
    ASSERT_EQ(run("-source-charset utf-8 -symbols game.sym game.t"), 0) << errors_;
    GameImage image = read_game_file((dir_ / "game.gam").string());
    bool found = false;
    for (const GameRecord& r : image.records)
        if (r.type == OBJREC_OBJECT)
            for (const GameProperty& p : decode_object(r.data.data(), r.data.size()).properties)
                if (p.type == TYPE_PRINT_STRING &&
                    std::string(p.value.begin() + 2, p.value.end()) == "\xC4\xEE\xEC")
                    found = true;
    EXPECT_TRUE(found);
    std::ifstream sym(dir_ / "game.sym");
    std::string listing((std::istreambuf_iterator<char>(sym)), {});
    // Me is the first name in the prelude, and the symbol listing must show it as object 1.
    EXPECT_NE(listing.find("object 1 Me\n"), std::string::npos) << listing;
}

TEST_F(Driver, errors_go_to_standard_error_and_nothing_is_written)
{
    write("game.t", std::string(kPrelude) + "f: function {\n  return missing;\n}\n");
    EXPECT_EQ(run("-o out.gam game.t"), 1);
    EXPECT_NE(errors_.find("game.t:9: undefined symbol 'missing'"), std::string::npos) << errors_;
    EXPECT_NE(errors_.find("1 error"), std::string::npos) << errors_;
    EXPECT_FALSE(fs::exists(dir_ / "out.gam"));
}

TEST_F(Driver, usage_errors)
{
    // Status 2 is expected for usage errors: no source, a seed out of range, an unknown option or
    // an unknown charset. A source file that cannot be opened is an ordinary error with status 1.
    EXPECT_EQ(run(""), 2);
    EXPECT_EQ(run("-seed 300 game.t"), 2);
    EXPECT_EQ(run("-bogus game.t"), 2);
    EXPECT_EQ(run("-source-charset koi8 game.t"), 2);
    EXPECT_EQ(run("missing.t"), 1);
    EXPECT_NE(errors_.find("cannot open source file 'missing.t'"), std::string::npos) << errors_;
}

} // namespace
