// Runs the built romweld on small fixture trees and checks the whole image,
// standard output, standard error and exit status.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <chrono>
#include <ctime>
#include <functional>
#include <sstream>
#include <thread>

#include "image/image_format.h"
#include "support/fixture_tree.h"
#include "support/packed_image.h"
#include "support/process.h"

namespace {

using namespace test_support;

constexpr std::uint32_t BASE = 0x08000000;
constexpr std::uint32_t LIMIT = 0x02000000;

class Romweld : public ::testing::Test {
protected:
    void SetUp() override {
        // Builds here stamp directories with the time of writing unless a
        // test fixes the time itself.
        unset_environment("SOURCE_DATE_EPOCH");
        fs::create_directories(root());
        write_file(system(), pattern(1000, 3));
    }
    fs::path root() const { return dir_ / "root"; }
    fs::path system() const { return dir_ / "system.gba"; }
    fs::path output() const { return dir_ / "out.gba"; }

    // Runs romweld in the test directory with the given words.
    process_result run(std::vector<std::string> words, process_options options = {}) {
        words.insert(words.begin(), ROMWELD_BINARY);
        if (options.directory.empty()) options.directory = dir_.path().string();
        return run_process(words, options);
    }
    // The usual build: -s system.gba -o out.gba root.
    process_result build(process_options options = {}) {
        return run({"-s", "system.gba", "-o", "out.gba", "root"}, std::move(options));
    }
    void make_sparse(const fs::path& path, std::uint64_t size) {
        write_file(path, std::string());
        fs::resize_file(path, size);
    }

    temp_dir dir_;
};

// Header placement for system images of several lengths, with an empty root.
TEST_F(Romweld, HeaderFollowsTheSystemImageAtTheNextBoundary) {
    struct {
        std::size_t system_size, header_offset;
    } cases[] = {{0, 0}, {1, 16}, {15, 16}, {16, 16}, {17, 32}, {1000, 0x3F0}};
    for (const auto& c : cases) {
        bytes system = pattern(c.system_size, 5);
        write_file(this->system(), system);
        process_result result = build();
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
        bytes image = read_file(output());
        ASSERT_EQ(image.size(), c.header_offset + 32) << c.system_size;
        std::int32_t time = static_cast<std::int32_t>(load32(image, c.header_offset + 28));
        bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(image, layout(image.size(),
                                {{0, system},
                                 {c.header_offset, header},
                                 {c.header_offset + 16, record(0x80, 0, BASE + c.header_offset + 32, 0, time)}}));
    }
}

// Failures in the checks before the output is created: each leaves an
// existing output file as it was and never touches the system image.
TEST_F(Romweld, RefusedRunsLeaveFilesAlone) {
    fs::create_hard_link(system(), dir_ / "hard.gba");
    write_file(dir_ / "p.h", std::string("#define OLD_HEADER\n"));
    // Without symbolic links (Windows) the cases through soft.gba are left out.
    const bool soft = make_symlink("system.gba", dir_ / "soft.gba");
    struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"-s", "nosys.gba", "-o", "out.gba", "missing"}, "missing: No such file or directory\n"},
        {{"-o", "out.gba", ""}, "No such file or directory\n"},
        {{"-s", "system.gba", "-o", "out.gba", "system.gba"}, "romweld: system.gba: is not a directory.\n"},
        {{"-s", "root", "-o", "out.gba", "root"}, "romweld: root: is not a file.\n"},
        {{"-s", "nosys.gba", "-o", "out.gba", "root"}, "nosys.gba: No such file or directory\n"},
        {{"-s", "system.gba", "-o", "system.gba", "root"}, "romweld: system.gba: is the system image.\n"},
        {{"-s", "system.gba", "-o", "hard.gba", "root"}, "romweld: hard.gba: is the system image.\n"},
        {{"-s", "system.gba", "-o", "soft.gba", "root"}, "romweld: soft.gba: is the system image.\n"},
        {{"-s", "soft.gba", "-o", "./system.gba", "root"}, "romweld: ./system.gba: is the system image.\n"},
        {{"-s", "system.gba", "-o", "nodir/out.gba", "root"}, "nodir/out.gba: No such file or directory\n"},
        {{"-s", "system.gba", "-o", "root", "root"}, "root: Is a directory\n"},
        // The dependency file, written after the header, would replace it.
        {{"-o", "out.gba", "-H", "p.h", "-d", "p.h", "root"}, "romweld: p.h: is the -H header.\n"},
        {{"-n", "-H", "p.h", "-d", "./p.h", "root"}, "romweld: ./p.h: is the -H header.\n"},
        {{}, "Usage: romweld [options] {file system root}\noptions:\t-s {system GBA file}\n\t\t-o {output GBA file}\n"},
    };
    for (const auto& c : cases) {
        if (!soft && std::find(c.words.begin(), c.words.end(), "soft.gba") != c.words.end()) continue;
        write_file(output(), std::string("keep"));
        process_result result = run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(read_file(output()), bytes({'k', 'e', 'e', 'p'}));
        EXPECT_EQ(read_file(system()), pattern(1000, 3));
    }
}

// Packing onto an image that already carries a file system would hide the
// new one from the console; with -s and -o swapped it would also overwrite
// the program. Both are refused before the output is touched, as are an
// earlier output cut short or followed by other bytes, which the console's
// scan from the end of the program would also meet first.
TEST_F(Romweld, SystemImageThatHoldsAFileSystemIsRefused) {
    for (int i = 0; i < 20; ++i) write_file(root() / ("f" + std::to_string(10 + i)), std::string("x"));
    ASSERT_EQ(build().status, 0);
    bytes packed = read_file(output());
    bytes padded = packed;
    padded.resize(64 * 1024, 0xFF);
    write_file(dir_ / "padded.gba", padded);
    auto write_variant = [&](const char* name, std::size_t keep, const bytes& extra) {
        bytes variant(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep));
        variant.insert(variant.end(), extra.begin(), extra.end());
        write_file(dir_ / name, variant);
    };
    write_variant("last_record_cut.gba", packed.size() - 16, {});
    write_variant("table_cut.gba", packed.size() - 20 * 16 + 40, {});
    write_variant("one_more.gba", packed.size(), {0x2A});
    write_variant("many_more.gba", packed.size(), pattern(30000, 4));
    struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"-s", "out.gba", "-o", "again.gba", "root"}, "romweld: out.gba: already holds a file system.\n"},
        {{"-s", "out.gba", "-o", "system.gba", "root"}, "romweld: out.gba: already holds a file system.\n"},
        {{"-s", "padded.gba", "-o", "again.gba", "root"}, "romweld: padded.gba: already holds a file system.\n"},
        {{"-s", "last_record_cut.gba", "-o", "again.gba", "root"},
         "romweld: last_record_cut.gba: already holds a file system.\n"},
        {{"-s", "table_cut.gba", "-o", "again.gba", "root"}, "romweld: table_cut.gba: already holds a file system.\n"},
        {{"-s", "one_more.gba", "-o", "again.gba", "root"}, "romweld: one_more.gba: already holds a file system.\n"},
        {{"-s", "many_more.gba", "-o", "again.gba", "root"}, "romweld: many_more.gba: already holds a file system.\n"},
    };
    for (const auto& c : cases) {
        write_file(dir_ / "again.gba", std::string("keep"));
        process_result result = run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(read_file(dir_ / "again.gba"), bytes({'k', 'e', 'e', 'p'}));
        EXPECT_EQ(read_file(system()), pattern(1000, 3));
        EXPECT_EQ(read_file(output()), packed);
    }

    // The same output well inside a program's data, its root table ending
    // 64 KiB or more before the new header: the console's scan starts past
    // it, so it is the program's own business.
    write_variant("inside.gba", packed.size(), pattern(64 * 1024, 4));
    process_result inside = run({"-s", "inside.gba", "-o", "again.gba", "root"});
    EXPECT_EQ(inside.status, 0) << inside.err;
    bytes again = read_file(dir_ / "again.gba");
    bytes program = read_file(dir_ / "inside.gba");
    ASSERT_GT(again.size(), program.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), again.begin()));
}

TEST_F(Romweld, LongOptionWordsAndDefaultOutput) {
    write_file(root() / "f", std::string("x"));
    process_result result = run({"-system", "system.gba", "root"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::file_size(dir_ / "output.gba"), 0x3F0u + 32 + 16 + 16 + 16);
}

// An option after the root used to be dropped silently, and output.gba
// written in place of the file asked for: now it is a usage error.
TEST_F(Romweld, WordsAfterTheRootWriteNothing) {
    write_file(root() / "f", std::string("x"));
    process_result result = run({"-s", "system.gba", "root", "-o", "mine.gba"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("Usage: romweld", 0), 0u) << result.err;
    EXPECT_FALSE(fs::exists(dir_ / "output.gba"));
    EXPECT_FALSE(fs::exists(dir_ / "mine.gba"));
}

// The three usage lines, as ever: all a bad command line prints, and the
// start of help, where scripts may read them.
const std::string usage =
    "Usage: romweld [options] {file system root}\n"
    "options:\t-s {system GBA file}\n"
    "\t\t-o {output GBA file}\n";

// Help: the usage lines, then one line for every option, each starting with
// the option's words and saying something after them.
TEST_F(Romweld, HelpListsEveryOption) {
    process_result result = run({"--help"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    ASSERT_EQ(result.out.rfind(usage, 0), 0u) << result.out;
    std::vector<std::string> lines;
    std::istringstream rest(result.out.substr(usage.size()));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    const std::vector<std::string> options = {"-s FILE", "-o FILE", "-d FILE",  "-x PATTERN",  "-z METHOD:PATTERN",
                                              "-H FILE", "-n",      "-q",       "-h, --help", "--version"};
    ASSERT_EQ(lines.size(), options.size()) << result.out;
    for (std::size_t i = 0; i < options.size(); ++i) {
        ASSERT_EQ(lines[i].rfind("  " + options[i] + "  ", 0), 0u) << lines[i];
        std::string text = lines[i].substr(2 + options[i].size());
        EXPECT_NE(text.find_first_not_of(' '), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[4].find("lz77, rle, huff4, huff8, auto or none"), std::string::npos) << "the methods -z takes";
}

// Help and version asked for: standard output and status 0, even where the
// words around them would be a bad command line; nothing is built.
TEST_F(Romweld, HelpAndVersionGoToStandardOutput) {
    const std::string help = run({"--help"}).out;
    ASSERT_EQ(help.rfind(usage, 0), 0u) << help;
    const std::string version = std::string("romweld ") + ROMWELD_VERSION + "\n";
    struct {
        std::vector<std::string> words;
        const std::string& out;
    } cases[] = {
        {{"-h"}, help},
        {{"-help"}, help},
        {{"-s", "system.gba", "-h", "root"}, help},
        {{"-h", "-x"}, help},
        {{"--version"}, version},
        {{"-o", "out.gba", "--version"}, version},
    };
    for (const auto& c : cases) {
        process_result result = run(c.words);
        EXPECT_EQ(result.status, 0) << c.words[0];
        EXPECT_EQ(result.out, c.out) << c.words[0];
        EXPECT_EQ(result.err, "") << c.words[0];
    }
    EXPECT_FALSE(fs::exists(output()));
    EXPECT_FALSE(fs::exists(dir_ / "output.gba"));

    // Help that cannot be written is a failure, not a silent success.
    std::string no_full_device;
    if (full_device(&no_full_device).empty()) GTEST_SKIP() << no_full_device;
    process_options lost;
    lost.stdout_path = "/dev/full";
    for (const char* word : {"--help", "--version"}) {
        process_result result = run({word}, lost);
        EXPECT_EQ(result.status, 1) << word;
        EXPECT_EQ(result.err, "stdout: No space left on device\n") << word;
    }
}

// Faults in the tree: each stops the run with one line naming the entry,
// and -n, which writes only the header, stops on exactly the same entries
// with the same words: a header must never name what the image refuses.
TEST_F(Romweld, TreeFaultsAreReported) {
    // The refused entry's listing line is the last one printed.
    struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string out, err;
    } cases[] = {
#ifndef _WIN32
        // FIFOs, devices and symbolic links: POSIX fixtures.
        {"fifo", [](const fs::path& r) { ASSERT_EQ(mkfifo((r / "pipe").c_str(), 0644), 0); }, "  pipe \n",
         "romweld: root/pipe: is not a file.\n"},
        {"device", [](const fs::path& r) { fs::create_symlink("/dev/null", r / "null"); }, "  null \n",
         "romweld: root/null: is not a file.\n"},
        {"loop to parent",
         [](const fs::path& r) {
             fs::create_directories(r / "d");
             fs::create_directory_symlink("..", r / "d" / "up");
         },
         "  d\\\n    up\\\n", "romweld: root/d/up: directory loop.\n"},
        {"loop to itself", [](const fs::path& r) { fs::create_directory_symlink(".", r / "self"); }, "  self\\\n",
         "romweld: root/self: directory loop.\n"},
        {"dangling link", [](const fs::path& r) { fs::create_symlink("nowhere", r / "gone"); }, "",
         "root/gone: No such file or directory\n"},
#endif
        {"name of 240 bytes", [](const fs::path& r) { write_file(r / std::string(240, 'n'), std::string("x")); },
         "  " + std::string(240, 'n') + " \n",
         "romweld: " + native_path("root/" + std::string(240, 'n')) + ": name too long.\n"},
#ifndef _WIN32
        // Permissions do not hold back root.
        {"unreadable file",
         [](const fs::path& r) {
             write_file(r / "secret", std::string("x"));
             fs::permissions(r / "secret", fs::perms::none);
         },
         "  secret \n", geteuid() == 0 ? "" : "root/secret: Permission denied\n"},
        {"unreadable directory",
         [](const fs::path& r) {
             fs::create_directories(r / "locked");
             fs::permissions(r / "locked", fs::perms::none);
         },
         "  locked\\\n", geteuid() == 0 ? "" : "root/locked: Permission denied\n"},
#endif
    };
    const std::vector<std::string> modes[] = {{"-s", "system.gba", "-o", "out.gba", "root"},
                                              {"-n", "-H", "paths.h", "root"}};
    for (const auto& c : cases) {
        if (c.err.empty()) continue;  // not a fault for this user
        for (const auto& words : modes) {
            fs::remove_all(root());
            fs::create_directories(root());
            c.make(root());
            process_result result = run(words);
            EXPECT_EQ(result.status, 1) << c.what << " " << words[0];
            EXPECT_EQ(result.out, c.out) << c.what << " " << words[0];
            EXPECT_EQ(result.err, c.err) << c.what << " " << words[0];
            EXPECT_FALSE(fs::exists(dir_ / "paths.h")) << c.what;
            // What the fixture locked is opened again for the next one
            // (never through a link: one leads to /dev/null).
            for (const auto& entry : fs::directory_iterator(root()))
                if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
        }
    }
}

TEST_F(Romweld, LinksAreFollowed) {
    std::string no_links;
    if (!symlinks_work(dir_.path(), &no_links)) GTEST_SKIP() << no_links;
    write_file(dir_ / "outside.txt", std::string("linked file"));
    write_file(dir_ / "elsewhere" / "inner", std::string("in a linked directory"));
    fs::create_symlink("../outside.txt", root() / "file");
    fs::create_directory_symlink("../elsewhere", root() / "dir");
    process_result result = build();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  file \n"), std::string::npos);
    EXPECT_NE(result.out.find("  dir\\\n    inner \n"), std::string::npos);
    bytes image = read_file(output());
    std::string text(image.begin(), image.end());
    EXPECT_NE(text.find("linked file"), std::string::npos);
    EXPECT_NE(text.find("in a linked directory"), std::string::npos);
}

// -d: the output depends on the system image and on every directory and file
// read, by the path it was read through (links followed), in packing order.
TEST_F(Romweld, DependencyFileListsEverythingRead) {
    std::string no_links;
    if (!symlinks_work(dir_.path(), &no_links)) GTEST_SKIP() << no_links;
    write_file(root() / "a b.txt", std::string("a"));
    write_file(root() / "sub" / "c", std::string("c"));
    write_file(dir_ / "elsewhere" / "inner", std::string("i"));
    fs::create_directory_symlink("../elsewhere", root() / "dir");
    process_result result = run({"-s", "system.gba", "-o", "out.gba", "-d", "out.d", "root"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const char* expected =
        "out.gba: \\\n system.gba \\\n root \\\n root/a\\ b.txt \\\n root/dir \\\n root/dir/inner \\\n"
        " root/sub \\\n root/sub/c\n"
        "system.gba:\nroot:\nroot/a\\ b.txt:\nroot/dir:\nroot/dir/inner:\nroot/sub:\nroot/sub/c:\n";
    bytes depfile = read_file(dir_ / "out.d");
    EXPECT_EQ(std::string(depfile.begin(), depfile.end()), expected);
    EXPECT_FALSE(fs::exists(dir_ / "out.d.tmp"));
}

// A path the build tools could misread is left out of the dependency file,
// and the image depends instead on a path below the output file, which can
// never exist: Make and Ninja then rebuild it every time.
TEST_F(Romweld, DependencyFileLeavesOutNamesItCannotSpell) {
    write_file(root() / "ok.txt", std::string("a"));
    write_file(root() / "x!=touch${IFS}pwned", std::string("b"));
    write_file(root() / "a;b" / "c", std::string("c"));
    process_result result = run({"-s", "system.gba", "-o", "out.gba", "-d", "out.d", "root"});
    ASSERT_EQ(result.status, 0) << result.err;
    const char* expected =
        "out.gba: \\\n system.gba \\\n root \\\n root/ok.txt \\\n out.gba/romweld-unlisted-inputs\n"
        "system.gba:\nroot:\nroot/ok.txt:\nout.gba/romweld-unlisted-inputs:\n";
    bytes depfile = read_file(dir_ / "out.d");
    EXPECT_EQ(std::string(depfile.begin(), depfile.end()), expected);
}

// The output is the dependency file's target: one it cannot spell is refused
// before anything is written. Without -d the same name is fine.
TEST_F(Romweld, DependencyFileNeedsAnOutputItCanSpell) {
    for (const char* output : {"out$.gba", "out;x.gba", "out#.gba", "-lout", "out.gba ", "lib(m)"}) {
        process_result result = run({"-s", "system.gba", "-o", output, "-d", "out.d", "root"});
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_EQ(result.err, std::string("romweld: ") + output + ": cannot be named in a dependency file.\n");
        EXPECT_FALSE(fs::exists(dir_ / output)) << output;
        EXPECT_FALSE(fs::exists(dir_ / "out.d")) << output;
    }
    EXPECT_EQ(run({"-s", "system.gba", "-o", "out$.gba", "root"}).status, 0);
}

// A dependency file inside the tree, or a temporary one a failed run left
// there, is not packed: the next run's image is the same.
TEST_F(Romweld, DependencyFileInsideTheTreeIsNotPacked) {
    write_file(root() / "f", std::string("data"));
    process_options options;
    options.environment = {{"SOURCE_DATE_EPOCH", "1600000000"}};
    std::vector<std::string> words = {"-s", "system.gba", "-o", "out.gba", "-d", "root/out.d", "root"};
    process_result first = run(words, options);
    ASSERT_EQ(first.status, 0) << first.err;
    bytes first_image = read_file(output());
    ASSERT_TRUE(fs::exists(root() / "out.d"));
    write_file(root() / "out.d.tmp", std::string("left by a failed run"));
    process_result second = run(words, options);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.out, "  f \n");
    EXPECT_EQ(second.out, "  f \n");
    EXPECT_EQ(read_file(output()), first_image);
}

// A failed build leaves the dependency file it found: a new one would vouch
// for an image that is not complete.
TEST_F(Romweld, DependencyFileOnlyAfterSuccess) {
    std::string no_links;
    if (!symlinks_work(dir_.path(), &no_links)) GTEST_SKIP() << no_links;
    fs::create_symlink("nowhere", root() / "dangling");
    write_file(dir_ / "out.d", std::string("old"));
    process_result result = run({"-s", "system.gba", "-o", "out.gba", "-d", "out.d", "root"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(read_file(dir_ / "out.d"), bytes({'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(dir_ / "out.d.tmp"));

    fs::remove(root() / "dangling");
    result = run({"-s", "system.gba", "-o", "out.gba", "-d", "nodir/out.d", "root"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "nodir/out.d.tmp: No such file or directory\n");
}

// A dependency file named after the system image or the output would replace
// it once the image is complete: refused before any of it is written.
TEST_F(Romweld, DependencyFileNeverReplacesTheImages) {
    struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"-s", "system.gba", "-o", "out.gba", "-d", "system.gba", "root"},
         "romweld: system.gba: is the system image.\n"},
        {{"-s", "system.gba", "-o", "out.gba", "-d", "./system.gba", "root"},
         "romweld: ./system.gba: is the system image.\n"},
        {{"-s", "system.gba", "-o", "new.gba", "-d", "new.gba", "root"}, "romweld: new.gba: is the output image.\n"},
        {{"-s", "system.gba", "-o", "new.gba", "-d", "root/../new.gba", "root"},
         "romweld: root/../new.gba: is the output image.\n"},
    };
    for (const auto& c : cases) {
        fs::remove(dir_ / "new.gba");
        process_result result = run(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(read_file(system()), pattern(1000, 3));
        EXPECT_FALSE(fs::exists(dir_ / "new.gba.tmp"));
        EXPECT_FALSE(fs::exists(dir_ / "system.gba.tmp"));
    }
}

// Names holding bytes a terminal acts on (ESC, BEL, a newline) reach the
// listing and the messages escaped, as romweld-ls prints them; printable
// UTF-8 is printed as it is.
TEST_F(Romweld, PrintsControlBytesInNamesEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#else
    write_file(root() / "\x1b]0;pwned\x07", std::string("x"));
    write_file(root() / "new\nline", std::string("y"));
    write_file(root() / "caf\xC3\xA9", std::string("z"));
    fs::create_directories(root() / "d\x1b[2J");
    process_result result = build();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "  \\033]0;pwned\\a \n  caf\xC3\xA9 \n  d\\033[2J\\\n  new\\nline \n");

    fs::remove_all(root());
    fs::create_directories(root());
    fs::create_symlink("nowhere", root() / "gone\x1b[31m\x07");
    result = build();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "root/gone\\033[31m\\a: No such file or directory\n");

    fs::remove_all(root());
    fs::create_directories(root());
    ASSERT_EQ(mkfifo((root() / "pipe\n\x1b[2J").c_str(), 0644), 0);
    result = build();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld: root/pipe\\n\\033[2J: is not a file.\n");
#endif
}

TEST_F(Romweld, NameOf239BytesAndHiddenFilesArePacked) {
    std::string name(239, 'q');
    write_file(root() / name, std::string("long"));
    write_file(root() / ".hidden", std::string());
    process_result result = build();
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  " + name + " \n"), std::string::npos);
    EXPECT_NE(result.out.find("  .hidden \n"), std::string::npos);
}

// The output image below the root ("." with the default name) is not packed
// into itself, whether or not it existed before the run.
TEST_F(Romweld, OutputInsideTheTreeIsSkipped) {
    write_file(root() / "f", std::string("data"));
    for (int round = 0; round < 2; ++round) {
        process_options options;
        options.directory = root().string();
        process_result result = run({"-s", "../system.gba", "."}, options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "  f \n");
        bytes image = read_file(root() / "output.gba");
        EXPECT_EQ(image.size(), 0x3F0u + 32 + 16 + 16 + 16);
        EXPECT_EQ(load32(image, 0x3F0 + 24), 16u);  // root table: one record
    }
}

TEST_F(Romweld, OutputFailuresAreNeverSuccess) {
#ifdef _WIN32
    GTEST_SKIP() << "no /dev/full and no file size limit (setrlimit) on Windows";
#else
    std::string no_full_device;
    if (full_device(&no_full_device).empty()) GTEST_SKIP() << no_full_device;
    write_file(root() / "f", pattern(5000));
    process_result full = run({"-s", "system.gba", "-o", "/dev/full", "root"});
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "/dev/full: No space left on device\n");

    process_options small_files;
    small_files.before_exec = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            2000, 2000
        };
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    process_result short_write = build(small_files);
    EXPECT_EQ(short_write.status, 1);
    EXPECT_EQ(short_write.err, "out.gba: File too large\n");
    bytes image = read_file(output());
    ASSERT_EQ(image.size(), 2000u);
    EXPECT_EQ(bytes(image.begin(), image.begin() + 1000), pattern(1000, 3));

    process_options listing_lost;
    listing_lost.stdout_path = "/dev/full";
    process_result lost = build(listing_lost);
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err, "stdout: No space left on device\n");
#endif
}

TEST_F(Romweld, UnreadableDirectoryIsNotPackedEmpty) {
#ifdef _WIN32
    GTEST_SKIP() << "no limit on open descriptors (setrlimit) on Windows";
#else
    write_file(root() / "a" / "b" / "c" / "d" / "e" / "f" / "g" / "file", std::string("x"));
    process_options few_files;
    few_files.before_exec = [] {
        // The leak checker of a sanitizer build needs descriptors at exit.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // Only the standard streams count against the limit, whatever the
        // test runner (or a lock around it) left open.
        for (int fd = 3; fd < 256; ++fd) close(fd);
        struct rlimit limit {
            8, 8
        };
        setrlimit(RLIMIT_NOFILE, &limit);
    };
    process_result result = build(few_files);
    EXPECT_EQ(result.status, 1);
    // How deep the walk gets depends on the descriptors already open.
    const std::string suffix = ": Too many open files\n";
    ASSERT_GT(result.err.size(), suffix.size());
    EXPECT_EQ(result.err.substr(result.err.size() - suffix.size()), suffix);
    std::string directory = result.err.substr(0, result.err.size() - suffix.size());
    EXPECT_EQ(std::string("root/a/b/c/d/e/f/g").rfind(directory, 0), 0u) << result.err;
    EXPECT_GE(directory.size(), 6u) << "root/a at least";
#endif
}

// One directory is open per level: 1,100 levels need more descriptors than a
// soft limit of 1,024, which romweld raises to the hard limit.
TEST_F(Romweld, PacksTreesDeeperThanTheDefaultDescriptorLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "no limit on open descriptors (setrlimit) on Windows";
#else
    int fd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 1100; ++level) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        int child = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
    }
    close(fd);
    process_options options;
    options.before_exec = soft_descriptor_limit(1024);
    process_result result = build(options);
    ASSERT_EQ(result.status, 0) << result.err;
    process_result check = run_process({ROMWELD_LS_BINARY, "--check", output().string()});
    EXPECT_EQ(check.status, 0) << check.err;
#endif
}

TEST_F(Romweld, PathTooLongNamesWhatFits) {
#ifdef _WIN32
    GTEST_SKIP() << "builds a path past 4095 bytes with POSIX *at calls; the Windows limit is 32767";
#else
    // Twenty-one levels of 200-byte names go past the 4095 characters a path
    // may have; created relative to each parent, as no absolute path would do.
    std::string component(200, 'p');
    std::string full = "root";
    int fd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 21; ++level) {
        ASSERT_EQ(mkdirat(fd, component.c_str(), 0755), 0);
        int child = openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = child;
        full += "/" + component;
    }
    close(fd);
    process_result result = build();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld: " + full.substr(0, 4095) + ": path too long.\n");
    // Every directory was listed, the one whose name no longer fits last.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 21);
    // Clean up bottom-up: the tree is too deep for an absolute path.
    std::string relative;
    for (int level = 0; level < 21; ++level) relative += component + "/";
    while (!relative.empty()) {
        fd = open(root().c_str(), O_RDONLY | O_DIRECTORY);
        relative.pop_back();
        std::size_t cut = relative.rfind('/');
        std::string parent = cut == std::string::npos ? "." : relative.substr(0, cut);
        std::string name = cut == std::string::npos ? relative : relative.substr(cut + 1);
        int parent_fd = parent == "." ? dup(fd) : openat(fd, parent.c_str(), O_RDONLY | O_DIRECTORY);
        unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
        close(parent_fd);
        close(fd);
        relative = cut == std::string::npos ? "" : relative.substr(0, cut + 1);
    }
#endif
}

// The 32 MiB limit, with sparse files so the fixtures cost no disk.
TEST_F(Romweld, RomLimit) {
    struct {
        const char* what;
        std::uint64_t system_size, file_size;
        int status;
        std::uint64_t output_size;
    } cases[] = {
        // header, name 16, contents, root table 16: exactly the limit.
        {"exactly the limit", LIMIT - 80, 16, 0, LIMIT},
        {"one byte over", LIMIT - 80, 17, 1, LIMIT - 80 + 32 + 16 + 17},
        {"system image over the limit", LIMIT + 1ull, 0, 1, 0},
        {"no room for the header", LIMIT - 5, 0, 1, LIMIT - 5},
        {"file beyond 32 bits", 1000, 0x100000010ull, 1, 0x3F0 + 32 + 16},
    };
    for (const auto& c : cases) {
        make_sparse(system(), c.system_size);
        // A program's last byte: a system image ending in 32 MiB of zeros
        // would also be warned of as padding.
        if (c.system_size > 0 && c.system_size <= LIMIT) {
            std::FILE* file = std::fopen(system().string().c_str(), "r+b");
            ASSERT_NE(file, nullptr);
            std::fseek(file, -1, SEEK_END);
            std::fputc('p', file);
            std::fclose(file);
        }
        fs::remove_all(root());
        fs::create_directories(root());
        if (c.file_size > 0) make_sparse(root() / "f", c.file_size);
        process_result result = build();
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.err, c.status == 0 ? "" : "romweld: No space.\n") << c.what;
        EXPECT_EQ(fs::file_size(output()), c.output_size) << c.what;
    }
}

}  // namespace

namespace {

// A sysfs attribute claims 4096 bytes but reads only a few: the same as a
// file that shrank between enumeration and copy.
TEST_F(Romweld, FileShorterThanListedStopsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "no sysfs on Windows to stand in for a shrinking file";
#else
    const fs::path attribute = "/sys/kernel/profiling";
    struct stat status;
    if (stat(attribute.c_str(), &status) != 0 || status.st_size != 4096)
        GTEST_SKIP() << "no sysfs attribute to stand in for a shrinking file";
    fs::create_symlink(attribute, root() / "shrinking");
    process_result result = build();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "root/shrinking: file is shorter than its listed length\n");
    // The stored name was written; no header completes the image.
    bytes image = read_file(output());
    EXPECT_EQ(image[0x3F0], 0);
#endif
}

// Reproducible images: one tree, one image.

// Sets SOURCE_DATE_EPOCH in the child only.
process_options with_epoch(const std::string& value) {
    process_options options;
    options.environment = {{"SOURCE_DATE_EPOCH", value}};
    return options;
}

// Creates the same tree of names in the given order of creation: names that
// differ in case, by a prefix, and by bytes above 0x7F.
void make_named_tree(const fs::path& root, const std::vector<std::string>& order) {
    fs::create_directories(root);
    for (const std::string& name : order) {
        if (name.back() == '/') {
            fs::create_directories(root / name / "inner");
            write_file(root / name / "inner" / "f", name);
        } else {
            write_file(root / name, name + " contents");
        }
    }
}

const std::vector<std::string> NAMES = {"b", "B", "a",    "ab",   "a.b", "a-b", "\xC3\xA9t\xC3\xA9",
                                        "z", "0", "dir/", "Dir/", "~"};
const std::vector<std::string> SORTED_NAMES = {"0",  "B", "Dir", "a", "a-b", "a.b",
                                               "ab", "b", "dir", "z", "~",   "\xC3\xA9t\xC3\xA9"};

// The name of the record at image offset `record`, read back from its stored name.
std::string record_name(const bytes& image, std::uint32_t record) {
    return reinterpret_cast<const char*>(image.data() + load32(image, record + 4) - BASE);
}

// The names of a directory's table, read back from an image.
std::vector<std::string> table_names(const bytes& image, std::uint32_t table, std::uint32_t size) {
    std::vector<std::string> names;
    for (std::uint32_t at = table; at < table + size; at += 16) names.push_back(record_name(image, at));
    return names;
}

TEST_F(Romweld, TablesAndListingFollowTheByteOrderOfNames) {
    if (folds_case(dir_.path())) GTEST_SKIP() << "this file system folds case: \"b\" and \"B\" cannot both exist";
    std::vector<std::string> reversed(NAMES.rbegin(), NAMES.rend());
    make_named_tree(root(), reversed);
    process_result result = build(with_epoch("1000"));
    ASSERT_EQ(result.status, 0) << result.err;
    bytes image = read_file(output());
    std::uint32_t root_table = load32(image, 0x3F0 + 16 + 4) - BASE;
    EXPECT_EQ(table_names(image, root_table, load32(image, 0x3F0 + 16 + 8)), SORTED_NAMES);

    // The listing shows the top-level names in table order.
    std::vector<std::string> listed;
    std::size_t start = 0;
    for (std::size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = result.out.substr(start, end - start);
        if (line.size() > 3 && line[2] != ' ') listed.push_back(line.substr(2, line.size() - 3));
    }
    EXPECT_EQ(listed, SORTED_NAMES);
}

// The same tree built in opposite creation orders, on this file system and
// on another (tmpfs lists in reverse creation order), seconds apart: the
// images are identical, whatever the files' own times.
TEST_F(Romweld, SameTreeGivesTheSameImage) {
    // A file system that folds case would take "B" and "Dir" for "b" and
    // "dir": there they are left out.
    const bool folding = folds_case(dir_.path());
    std::vector<std::string> names;
    for (const std::string& name : NAMES)
        if (!folding || (name != "B" && name != "Dir/")) names.push_back(name);
    // A second file system when one is at hand (tmpfs), else this one again.
    fs::path other = dir_ / "second";
    const fs::path shm = "/dev/shm";
    const bool on_shm = fs::is_directory(shm) && fs::create_directory(shm / dir_.path().filename());
    if (on_shm) other = shm / dir_.path().filename();
    make_named_tree(dir_ / "first", names);
    make_named_tree(other, std::vector<std::string>(names.rbegin(), names.rend()));

    process_result first = run({"-s", "system.gba", "-o", "first.gba", "first"}, with_epoch("1000"));
    ASSERT_EQ(first.status, 0) << first.err;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    process_result second = run({"-s", "system.gba", "-o", "second.gba", other.string()}, with_epoch("1000"));
    if (on_shm) fs::remove_all(other);
    ASSERT_EQ(second.status, 0) << second.err;

    EXPECT_EQ(first.out, second.out);
    EXPECT_EQ(read_file(dir_ / "first.gba"), read_file(dir_ / "second.gba"));
}

// Under a fixed build time every directory carries it and no file is dated
// later; older files keep their own time.
TEST_F(Romweld, BuildTimeStampsDirectoriesAndClampsLaterFiles) {
    const std::int32_t epoch = 1600000000;
    struct {
        const char* name;
        long long mtime;
        std::int32_t stored;
    } files[] = {{"at", epoch, epoch},
                 {"before", epoch - 1, epoch - 1},
                 {"after", epoch + 1, epoch},
                 {"far", 4000000000LL, epoch},
                 {"old", -5, -5}};
    for (const auto& f : files) {
        write_file(root() / "d" / f.name, std::string("x"));
        set_mtime(root() / "d" / f.name, f.mtime);
    }
    process_result result = build(with_epoch(std::to_string(epoch)));
    ASSERT_EQ(result.status, 0) << result.err;
    bytes image = read_file(output());

    std::uint32_t header = 0x3F0;
    EXPECT_EQ(static_cast<std::int32_t>(load32(image, header + 28)), epoch) << "root";
    std::uint32_t d_record = load32(image, header + 20) - BASE;
    EXPECT_EQ(static_cast<std::int32_t>(load32(image, d_record + 12)), epoch) << "d";
    std::uint32_t d_table = load32(image, d_record + 4) - BASE + image[d_record + 1];
    for (std::uint32_t at = d_table; at < d_table + load32(image, d_record + 8); at += 16) {
        std::string name = record_name(image, at);
        auto file = std::find_if(std::begin(files), std::end(files), [&](const auto& f) { return name == f.name; });
        ASSERT_NE(file, std::end(files)) << name;
        EXPECT_EQ(static_cast<std::int32_t>(load32(image, at + 12)), file->stored) << name;
    }
}

TEST_F(Romweld, InvalidBuildTimeIsRefusedBeforeTheOutputIsTouched) {
    const char* values[] = {"", "soon", "12a", "1.5", "2147483648", "-2147483649", "99999999999999999999"};
    write_file(root() / "f", std::string("x"));
    for (const char* value : values) {
        write_file(output(), std::string("keep"));
        process_result result = build(with_epoch(value));
        EXPECT_EQ(result.status, 1) << value;
        EXPECT_EQ(result.out, "") << value;
        EXPECT_EQ(result.err, "romweld: SOURCE_DATE_EPOCH: not a valid time.\n") << value;
        EXPECT_EQ(read_file(output()), bytes({'k', 'e', 'e', 'p'})) << value;
    }
}

// The committed golden image is what this packer writes for its recipe: a
// change to the bytes romweld writes must be a deliberate format change.
TEST_F(Romweld, ReproducesTheGoldenImage) {
    fs::remove_all(root());
    make_golden_tree(root());
    write_file(system(), golden_system_image());
    process_result result = build(with_epoch(std::to_string(GOLDEN_BUILD_TIME)));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(output()), read_file(golden_image_path()));
}

// -x: what a pattern leaves out is not listed, packed, named in -H nor read
// (the dependency file names every directory and file the walk opens).
TEST_F(Romweld, ExcludedPathsAreNeitherPackedNorRead) {
    for (const char* file : {".DS_Store", "a.map", "gfx/.DS_Store", "gfx/a.png", "gfx/sub/b.map", "music/title.bin"})
        write_file(root() / file, std::string(file));
    const std::string everything =
        "  .DS_Store \n  a.map \n  gfx\\\n    .DS_Store \n    a.png \n    sub\\\n      b.map \n"
        "  music\\\n    title.bin \n";
    const struct {
        std::vector<std::string> patterns;
        std::string listing;
    } cases[] = {
        {{}, everything},
        {{"nothing*"}, everything},
        {{"out.gba"}, everything},
        {{"**/.DS_Store"}, "  a.map \n  gfx\\\n    a.png \n    sub\\\n      b.map \n  music\\\n    title.bin \n"},
        {{".DS_Store"},
         "  a.map \n  gfx\\\n    .DS_Store \n    a.png \n    sub\\\n      b.map \n  music\\\n    title.bin \n"},
        {{"gfx"}, "  .DS_Store \n  a.map \n  music\\\n    title.bin \n"},
        // Everything below gfx, but gfx itself stays, empty.
        {{"gfx/**"}, "  .DS_Store \n  a.map \n  gfx\\\n  music\\\n    title.bin \n"},
        {{"gfx/*"}, "  .DS_Store \n  a.map \n  gfx\\\n  music\\\n    title.bin \n"},
        {{"**/*.map"}, "  .DS_Store \n  gfx\\\n    .DS_Store \n    a.png \n    sub\\\n  music\\\n    title.bin \n"},
        {{"**/sub"}, "  .DS_Store \n  a.map \n  gfx\\\n    .DS_Store \n    a.png \n  music\\\n    title.bin \n"},
        {{"**/.DS_Store", "music", "[!g]*"}, "  gfx\\\n    a.png \n    sub\\\n      b.map \n"},
        {{"*"}, ""},
        {{"**"}, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words = {"-s", "system.gba", "-o", "out.gba", "-d", "out.d", "-H", "paths.h"};
        for (const std::string& pattern : c.patterns) words.insert(words.end(), {"-x", pattern});
        words.push_back("root");
        process_result result = run(words, with_epoch("1000"));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.listing) << c.patterns.size();

        // One line of the listing per path in the header and per path read.
        const auto lines = [](const std::string& text, const std::string& start) {
            std::size_t count = 0;
            for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos; ++at) ++count;
            return count;
        };
        const std::size_t listed = lines(c.listing, "\n");
        const bytes header = read_file(dir_ / "paths.h");
        EXPECT_EQ(lines(std::string(header.begin(), header.end()), "#define ROMWELD_PATH_"), listed);
        const bytes depfile = read_file(dir_ / "out.d");
        EXPECT_EQ(lines(std::string(depfile.begin(), depfile.end()), "\n root/"), listed);
        if (c.listing == everything) {
            process_result plain = run({"-s", "system.gba", "-o", "plain.gba", "root"}, with_epoch("1000"));
            ASSERT_EQ(plain.status, 0) << plain.err;
            EXPECT_EQ(read_file(output()), read_file(dir_ / "plain.gba"));
        }
    }
    // A pattern that matches the output inside the tree changes nothing: it
    // is left out either way.
    process_options inside;
    inside.directory = root().string();
    process_result result = run({"-s", "../system.gba", "-x", "output.gba", "-x", "*.map", "."}, inside);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "  .DS_Store \n  gfx\\\n    .DS_Store \n    a.png \n    sub\\\n      b.map \n"
              "  music\\\n    title.bin \n");
}

// An excluded entry is not even looked at: a dangling link or a FIFO, which
// would stop the run, is no trouble once left out, nor is anything inside an
// excluded directory.
TEST_F(Romweld, ExcludedEntriesAreNeverExamined) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs, and links need a privilege";
#else
    write_file(root() / "keep", std::string("k"));
    fs::create_symlink("nowhere", root() / "dangling");
    fs::create_directories(root() / "tmp");
    fs::create_symlink("nowhere", root() / "tmp" / "dangling");
    ASSERT_EQ(mkfifo((root() / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(build().status, 1);
    process_result result =
        run({"-s", "system.gba", "-o", "out.gba", "-x", "dangling", "-x", "pipe", "-x", "tmp", "root"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "  keep \n");
#endif
}

TEST_F(Romweld, MalformedPatternIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* pattern;
        const char* err;
    } cases[] = {
        {"[a", "romweld: -x [a: '[' without a closing ']'.\n"},
        {"", "romweld: -x : empty pattern.\n"},
        {"gfx/", "romweld: -x gfx/: empty component (a '/' at the start or the end, or two together).\n"},
    };
    for (const auto& c : cases) {
        process_result result = run({"-s", "system.gba", "-o", "out.gba", "-x", "**", "-x", c.pattern, "root"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
        EXPECT_FALSE(fs::exists(output()));
    }
}

// A -x or -z rule that changed nothing is warned of, rule by rule (every -x
// first, then every -z), under -q too; the run still succeeds.
TEST_F(Romweld, RulesWithoutEffectAreWarnedOf) {
    for (const char* file : {"gfx/a.4bpp", "gfx/b.4bpp", "art/x.psd", "readme.txt"})
        write_file(root() / file, pattern(300, 1));
    const std::string warning = "romweld: warning: ";
    const struct {
        const char* what;
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {"case differs", {"-x", "**/*.PSD"}, warning + "-x **/*.PSD: matched nothing.\n"},
        {"matches", {"-x", "**/*.psd"}, ""},
        {"inside a directory left out", {"-x", "art", "-x", "art/*.psd"}, warning + "-x art/*.psd: matched nothing.\n"},
        {"two patterns, one directory", {"-x", "a*", "-x", "art"}, ""},
        {"misspelt extension", {"-z", "lz77:gfx/*.4bp"}, warning + "-z lz77:gfx/*.4bp: matched no file.\n"},
        {"a directory only", {"-z", "lz77:gfx"}, warning + "-z lz77:gfx: matched no file.\n"},
        {"after a broader rule",
         {"-z", "auto:**", "-z", "lz77:gfx/**"},
         warning + "-z lz77:gfx/**: every file it matches is taken by an earlier rule.\n"},
        {"an exception first", {"-z", "none:gfx/a.4bpp", "-z", "lz77:gfx/**"}, ""},
        {"files left out", {"-x", "gfx", "-z", "rle:gfx/**"}, warning + "-z rle:gfx/**: matched no file.\n"},
        {"-x before -z",
         {"-z", "rle:*.map", "-x", "*.tmp", "-z", "auto:**"},
         warning + "-x *.tmp: matched nothing.\n" + warning + "-z rle:*.map: matched no file.\n"},
        // -n stores no file: its -z rules are not applied, and not reported.
        {"header only",
         {"-n", "-H", "paths.h", "-x", "**/*.PSD", "-z", "lz77:nothing"},
         warning + "-x **/*.PSD: matched nothing.\n"},
    };
    for (const auto& c : cases) {
        fs::remove(output());
        std::vector<std::string> words = {"-q", "-s", "system.gba", "-o", "out.gba"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        words.push_back("root");
        process_result result = run(words);
        EXPECT_EQ(result.status, 0) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(result.err, c.err) << c.what;
        EXPECT_EQ(fs::exists(output()), c.words[0] != "-n") << c.what;
    }
}

// A system image that ends in more 0x00 or 0xFF padding than the console's
// scan looks past the program's end: the program could not find the file
// system. Packed all the same, with a warning saying how to mend it.
TEST_F(Romweld, PaddingBeyondTheConsoleScanIsWarnedOf) {
    // The header goes at the next 16-byte boundary: 1008 program bytes and
    // 65,520 of padding put it 65,520 bytes past the program's end, in
    // reach; one byte more puts it 65,536 past, out of reach.
    const struct {
        std::uint8_t byte;
        std::size_t length;
        bool warned;
    } cases[] = {{0xFF, 16, false},   {0xFF, 65520, false}, {0xFF, 65521, true},
                 {0x00, 65520, false}, {0x00, 65521, true},  {0x00, 200000, true}};
    for (const auto& c : cases) {
        bytes system(1008, 'p');
        system.resize(1008 + c.length, c.byte);
        write_file(this->system(), system);
        process_result result = run({"-q", "-s", "system.gba", "-o", "out.gba", "root"});
        char expected[256] = "";
        if (c.warned)
            std::snprintf(expected, sizeof expected,
                          "romweld: warning: system.gba: ends in %zu bytes of 0x%02x, more than romweld_mount_after() "
                          "looks past the program (65536): pack before padding, or define a larger "
                          "ROMWELD_MOUNT_WINDOW.\n",
                          c.length, unsigned{c.byte});
        EXPECT_EQ(result.status, 0) << c.length;
        EXPECT_EQ(result.err, expected) << c.length;
        bytes image = read_file(output());
        EXPECT_TRUE(std::equal(system.begin(), system.end(), image.begin())) << c.length;
    }
}

TEST_F(Romweld, QuietPrintsNoListingAndPacksTheSame) {
    write_file(root() / "d" / "f", std::string("data"));
    process_result quiet = run({"-q", "-s", "system.gba", "-o", "quiet.gba", "root"}, with_epoch("1000"));
    process_result loud = run({"-s", "system.gba", "-o", "loud.gba", "root"}, with_epoch("1000"));
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(loud.out, "  d\\\n    f \n");
    EXPECT_EQ(read_file(dir_ / "quiet.gba"), read_file(dir_ / "loud.gba"));
}

// Two paths with one identifier cannot both be in the header: the run stops
// naming both, and the header is not written.
TEST_F(Romweld, PathsWithOneIdentifierAreRefused) {
    fs::create_directories(root() / "gfx" / "a.b");
    write_file(root() / "gfx" / "a_b", std::string("x"));
    process_result result = run({"-s", "system.gba", "-o", "out.gba", "-H", "paths.h", "root"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld: gfx/a.b, gfx/a_b: same name ROMWELD_PATH_GFX_A_B in the header.\n");
    EXPECT_FALSE(fs::exists(dir_ / "paths.h"));
    // Without -H, or with one of them excluded, the names are no trouble.
    EXPECT_EQ(build().status, 0);
    result = run({"-s", "system.gba", "-o", "out.gba", "-H", "paths.h", "-x", "**/a_b", "root"});
    EXPECT_EQ(result.status, 0) << result.err;
}

// The header is written again only when its text changes, so that code that
// includes it recompiles when a path comes or goes, never when only the
// contents of an asset change. A header inside the tree is not packed.
TEST_F(Romweld, HeaderIsRewrittenOnlyWhenItsTextChanges) {
    write_file(root() / "music" / "title.bin", std::string("one"));
    const fs::path header = root() / "paths.h";
    const std::vector<std::string> words = {"-s", "system.gba", "-o", "out.gba", "-H", "root/paths.h", "root"};
    const long long old_time = 1000000000;
    const auto header_text = [&] {
        bytes text = read_file(header);
        return std::string(text.begin(), text.end());
    };
    // Whether a build wrote the header: its time is set far back before.
    const auto rebuild = [&] {
        set_mtime(header, old_time);
        const fs::file_time_type before = fs::last_write_time(header);
        process_result result = run(words);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out.find("paths.h"), std::string::npos) << result.out;
        EXPECT_FALSE(fs::exists(dir_ / "root" / "paths.h.tmp"));
        return fs::last_write_time(header) != before;
    };
    ASSERT_EQ(run(words).status, 0);
    const std::string first = header_text();
    EXPECT_NE(first.find("#define ROMWELD_PATH_MUSIC_TITLE_BIN \"music/title.bin\"\n"), std::string::npos);
    EXPECT_EQ(first.find("PATHS_H \""), std::string::npos) << "the header names itself";

    EXPECT_FALSE(rebuild()) << "nothing changed";
    write_file(root() / "music" / "title.bin", std::string("a longer title"));
    EXPECT_FALSE(rebuild()) << "an asset's contents changed";
    EXPECT_EQ(header_text(), first);

    write_file(root() / "music" / "theme.bin", std::string("x"));
    EXPECT_TRUE(rebuild()) << "a file added";
    EXPECT_NE(header_text().find("ROMWELD_PATH_MUSIC_THEME_BIN"), std::string::npos);
    fs::rename(root() / "music" / "theme.bin", root() / "music" / "theme2.bin");
    EXPECT_TRUE(rebuild()) << "a file renamed";
    EXPECT_EQ(header_text().find("ROMWELD_PATH_MUSIC_THEME_BIN "), std::string::npos);
    fs::remove(root() / "music" / "theme2.bin");
    EXPECT_TRUE(rebuild()) << "a file removed";
    EXPECT_EQ(header_text(), first);
}

// -n: only the header (and the dependency file, whose target is the header),
// from the tree alone: there is no system image to read yet when the program
// that includes the header is compiled.
TEST_F(Romweld, NamesOnlyWritesTheHeaderWithoutAnImage) {
    write_file(root() / "d" / "f", std::string("data"));
    fs::remove(system());
    process_result result = run({"-n", "-q", "-H", "paths.h", "-d", "paths.d", "-o", "out.gba", "root"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(output()));
    const bytes header = read_file(dir_ / "paths.h");
    EXPECT_NE(std::string(header.begin(), header.end()).find("#define ROMWELD_PATH_D_F \"d/f\"\n"), std::string::npos);
    // Only the directories are read: the names are all the header needs.
    const bytes depfile = read_file(dir_ / "paths.d");
    // Dependency files write every separator as '/', on every host.
    const std::string d = "root/d";
    EXPECT_EQ(std::string(depfile.begin(), depfile.end()), "paths.h: \\\n root \\\n " + d + "\nroot:\n" + d + ":\n");
    // Without -H there is nothing to write.
    EXPECT_EQ(run({"-n", "root"}).status, 1);
}

TEST_F(Romweld, HeaderNeverReplacesTheImages) {
    process_result result = run({"-s", "system.gba", "-o", "out.gba", "-H", "system.gba", "root"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld: system.gba: is the system image.\n");
    EXPECT_EQ(read_file(system()), pattern(1000, 3));
    result = run({"-s", "system.gba", "-o", "out.gba", "-H", "out.gba", "root"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld: out.gba: is the output image.\n");
}

}  // namespace
