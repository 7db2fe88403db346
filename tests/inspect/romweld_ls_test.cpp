// Runs the built romweld and romweld-ls together: pack, check, list, extract.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>  // makedev; in <sys/types.h> elsewhere
#endif
#include <unistd.h>
#endif

#include "host/host.h"

#include "support/bios_streams.h"
#include "support/hostile_images.h"
#include "support/image_builder.h"
#include "support/packed_image.h"
#include "support/process.h"

namespace {

using namespace test_support;

// Gives each test a fresh temp_dir. The tests rely on pack_with_romweld(dir_.path(), ...) leaving
// its output at image_path(), which ls and the hand-built images then read or overwrite.
class RomweldLs : public ::testing::Test {
protected:
    // The words are taken by value, so prepending the binary path leaves the caller's list
    // untouched; the result carries the exit status and the captured stdout and stderr.
    process_result ls(std::vector<std::string> words) {
        words.insert(words.begin(), ROMWELD_LS_BINARY);
        return run_process(words);
    }
    std::string image_path() const { return (dir_ / "packed.gba").string(); }
    temp_dir dir_;
};

// Reads the time through the host layer rather than std::filesystem, after converting the path to
// UTF-8, so the same time representation is compared that romweld-ls sets. A failed lookup is a
// non-fatal failure naming the path.
long long mtime_of(const fs::path& path) {
    romweld::host::status status;
    EXPECT_TRUE(romweld::host::path_status(utf8_string(path).c_str(), status)) << path;
    return status.mtime;
}

// The cases cover a one-byte file, an empty file, a 70000-byte file three levels deep, a 239-byte
// name and a 200-byte name inside a directory. The times include a negative one, before 1970, and
// a large one.
TEST_F(RomweldLs, RoundTripRestoresNamesContentsAndTimes) {
    fs::path source = dir_ / "source";
    struct {
        std::string path;
        bytes contents;
        long long mtime;
    } files[] = {
        {"a", pattern(1), 100},
        {"empty.bin", {}, 1700000000},
        {"nested/deeper/still/data.bin", pattern(70000, 4), 1234567890},
        {std::string(239, 'L'), pattern(33, 5), 42},
        {"nested/" + std::string(200, 'm'), pattern(16, 6), -5},
    };
    for (const auto& f : files) {
        // The time is set after writing, since writing the contents would move it again.
        write_file(source / f.path, f.contents);
        set_mtime(source / f.path, f.mtime);
    }
    // Empty directories carry no file, so these two check that directories alone survive the round
    // trip.
    fs::create_directories(source / "empty_dir");
    fs::create_directories(source / "nested" / "empty_too");
    // The last argument is the program the file system is packed after.
    pack_with_romweld(dir_.path(), source, pattern(4000, 1));

    process_result check = ls({"--check", image_path()});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.out, image_path() + ": ok\n");

    fs::path out = dir_ / "out";
    process_result extract = ls({"--extract", out.string(), image_path()});
    ASSERT_EQ(extract.status, 0) << extract.err;
    // Contents and times are compared for each file, and every mismatch is reported with its path.
    for (const auto& f : files) {
        EXPECT_EQ(read_file(out / f.path), f.contents) << f.path;
        EXPECT_EQ(mtime_of(out / f.path), f.mtime) << f.path;
    }
    // The trees are compared as sorted lists of relative paths, with a trailing slash marking
    // directories. Iteration order is unspecified, and this also catches entries extraction added
    // or dropped.
    std::vector<std::string> expected, actual;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        expected.push_back(fs::relative(entry.path(), source).string() + (entry.is_directory() ? "/" : ""));
    for (const auto& entry : fs::recursive_directory_iterator(out))
        actual.push_back(fs::relative(entry.path(), out).string() + (entry.is_directory() ? "/" : ""));
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
}

// Every entry is checked: an existing file stops extraction with status 1 and keeps its contents
// until --force is given.
TEST_F(RomweldLs, ExtractNeverReplacesOrEscapes) {
    make_example_tree(dir_ / "root");
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));
    fs::path out = dir_ / "out";
    write_file(out / "a.txt", std::string("mine"));
    process_result refused = ls({"-x", out.string(), image_path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "romweld-ls: a.txt: exists; --force replaces it\n");
    EXPECT_EQ(read_file(out / "a.txt"), bytes({'m', 'i', 'n', 'e'}));

    process_result forced = ls({"-x", out.string(), "--force", image_path()});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(out / "a.txt"), bytes({'h', 'e', 'l', 'l', 'o'}));

    // Links already in the target are never followed: without --force they
    // stop the entry, with --force the links themselves are replaced.
    std::string no_links;
    // Creating links may need privileges the host lacks, so this part is skipped with the reason
    // symlinks_work gives.
    if (!symlinks_work(dir_.path(), &no_links)) GTEST_SKIP() << no_links;
    fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    fs::path linked = dir_ / "linked";
    fs::create_directories(linked);
    // d links to a directory outside the target, and a.txt links to a file that does not exist
    // there. If extraction followed either link, it would write into elsewhere.
    fs::create_directory_symlink(elsewhere, linked / "d");
    fs::create_symlink(elsewhere / "victim", linked / "a.txt");
    process_result kept = ls({"-x", linked.string(), image_path()});
    EXPECT_EQ(kept.status, 1);
    // A link to a directory counts as "not a directory", so the image's d is not merged into the
    // linked one.
    EXPECT_EQ(kept.err,
              "romweld-ls: a.txt: exists; --force replaces it\n"
              "romweld-ls: d: exists and is not a directory; --force replaces it\n");
    EXPECT_TRUE(fs::is_symlink(linked / "a.txt"));
    process_result replaced = ls({"-x", linked.string(), "-f", image_path()});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // elsewhere staying empty proves nothing was written through either link, and the links
    // themselves became a real file and directory.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_FALSE(fs::is_symlink(linked / "a.txt"));
    EXPECT_FALSE(fs::is_symlink(linked / "d"));
    EXPECT_EQ(read_file(linked / "d" / "b"), pattern(20));
}

TEST_F(RomweldLs, ListsTheTreeAndSubtrees) {
    write_file(dir_ / "root" / "d" / "b", pattern(20));
    // Time 0 prints as 1970-01-01 00:00:00, so listing times are in UTC.
    set_mtime(dir_ / "root" / "d" / "b", 0);
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(1000));
    // A path argument limits the listing to that entry. The header address is the offset plus
    // 0x08000000: offset 1008 is 0x3f0, giving 0x080003f0.
    process_result listing = ls({image_path(), "d/b"});
    EXPECT_EQ(listing.status, 0);
    EXPECT_EQ(listing.out,
              "system image: 1008 bytes; file system header at 0x080003f0, 128 bytes\n"
              "-         20 0x08000410 1970-01-01 00:00:00 d/b\n");
}

// The committed image of an earlier packer lists, checks and extracts as it
// always did.
TEST_F(RomweldLs, ReadsTheGoldenImage) {
    // The listing must match the committed image exactly, so any change to how an existing image
    // is read or printed shows up here. The root directory is listed first as "/".
    std::string golden = golden_image_path().string();
    process_result listing = ls({golden});
    EXPECT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.out,
              "system image: 1008 bytes; file system header at 0x080003f0, 176 bytes\n"
              "d         32 0x08000480 2023-11-14 22:13:20 /\n"
              "-          5 0x08000410 2020-09-13 12:26:40 a.txt\n"
              "d         16 0x08000460 2023-11-14 22:13:20 d/\n"
              "-         20 0x08000430 2020-09-13 12:28:20 d/b\n");
    process_result check = ls({"--check", golden});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    fs::path out = dir_ / "out";
    process_result extract = ls({"--extract", out.string(), golden});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(read_file(out / "a.txt"), bytes({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(read_file(out / "d" / "b").size(), 20u);
    // The extracted time must equal the stored one exactly, not rounded.
    EXPECT_EQ(mtime_of(out / "d" / "b"), GOLDEN_B_TIME);
}

// Help and version asked for go to standard output with status 0; the help
// is the same text a usage error prints on standard error.
TEST_F(RomweldLs, HelpAndVersionGoToStandardOutput) {
    // With no arguments romweld-ls fails with usage status 2. Its stderr is then used as the
    // expected help text for -h and --help.
    process_result usage_error = ls({});
    ASSERT_EQ(usage_error.status, 2);
    ASSERT_EQ(usage_error.err.rfind("Usage: romweld-ls ", 0), 0u) << usage_error.err;
    const std::string version = std::string("romweld-ls ") + ROMWELD_VERSION + "\n";
    struct {
        std::vector<std::string> words;
        // A reference is safe here because usage_error and version outlive the array.
        const std::string& out;
    } cases[] = {
        {{"-h"}, usage_error.err},
        {{"--help"}, usage_error.err},
        {{"-V"}, version},
        {{"--version"}, version},
    };
    for (const auto& c : cases) {
        process_result result = ls(c.words);
        EXPECT_EQ(result.status, 0) << c.words[0];
        EXPECT_EQ(result.out, c.out) << c.words[0];
        EXPECT_EQ(result.err, "") << c.words[0];
    }

    // A write to the full device must fail with status 1 and an error message, so lost help or
    // version output is reported rather than silently exiting 0. full_device gives the reason when
    // the host has no such device.
    std::string no_full_device;
    if (full_device(&no_full_device).empty()) GTEST_SKIP() << no_full_device;
    process_options lost;
    lost.stdout_path = "/dev/full";
    for (const char* word : {"--help", "--version"}) {
        process_result result = run_process({ROMWELD_LS_BINARY, word}, lost);
        EXPECT_EQ(result.status, 1) << word;
        EXPECT_EQ(result.err, "romweld-ls: stdout: No space left on device\n") << word;
    }
}

TEST_F(RomweldLs, StatusCodes) {
    make_example_tree(dir_ / "root");
    bytes image = pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));
    image[image.size() - 16] = 0x40;  // kind of the last root record
    write_file(dir_ / "broken.gba", image);
    struct {
        std::vector<std::string> words;
        int status;
    } cases[] = {
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{image_path()}, 0},
        {{"--check", (dir_ / "broken.gba").string()}, 1},
        {{(dir_ / "missing.gba").string()}, 1},
        {{image_path(), "no/such/path"}, 1},
        {{}, 2},
        {{"--bogus", image_path()}, 2},
        {{"--check", "--extract", "x", image_path()}, 2},
        {{"--force", image_path()}, 2},
    };
    for (const auto& c : cases) {
        process_result result = ls(c.words);
        EXPECT_EQ(result.status, c.status) << (c.words.empty() ? "" : c.words[0]) << result.err;
        // Every status-1 failure is reported as exactly one line on stderr.
        if (c.status == 1) {
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
    }
}

}  // namespace

namespace {

// Images built to exhaust memory, disk or time are refused quickly, by all
// three commands, before anything is written.
TEST_F(RomweldLs, RefusesHostileImagesBeforeWritingAnything) {
    // A host directory cannot hold two entries with the same name, so this image is laid out by
    // hand.
    image_builder same_name;
    bytes first = same_name.file("same", pattern(3));
    bytes second = same_name.file("same", pattern(5));
    bytes duplicate = same_name.finish({first, second});
    struct {
        const char* file;
        bytes image;
        std::string problem;
    } cases[] = {
        {"deep.gba", deep_image(100000), "path longer than 4096 bytes"},
        {"bomb.gba", shared_file_image(1000, 1 << 20), "file f1 overlaps another item"},
        {"dag.gba", shared_directory_image(40), "reached twice"},
        {"duplicate.gba", duplicate, "name \"same\" appears twice in the root directory"},
    };
    for (const auto& c : cases) {
        fs::path image = dir_ / c.file;
        write_file(image, c.image);
        // Each hostile image goes through check, text listing, JSON listing and forced extraction.
        // Every one must fail with status 1 and a single line containing the expected problem.
        for (std::vector<std::string> words : {std::vector<std::string>{"--check", image.string()},
                                               {image.string()},
                                               {"--json", image.string()},
                                               {"-x", (dir_ / "out").string(), "-f", image.string()}}) {
            process_result result = ls(words);
            EXPECT_EQ(result.status, 1) << c.file << " " << words[0];
            EXPECT_NE(result.err.find(c.problem), std::string::npos) << c.file << " " << words[0] << ": " << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
        // out is never created, even with -f, which shows the image was refused before extraction
        // started writing.
        EXPECT_FALSE(fs::exists(dir_ / "out")) << c.file;
    }
}

// 65,536 false headers sharing one root table with a bad last record: each
// command says there is no file system, and why.
TEST_F(RomweldLs, CrowdOfFalseHeadersIsSearchedOnceAndExplained) {
    bytes image = many_headers_image(65536, 512);
    write_file(image_path(), image);
    char where[32];
    // Root records are 16 bytes each, as elsewhere in these tests, so the last one starts 16 bytes
    // before the end.
    std::snprintf(where, sizeof where, "offset 0x%zx: bad kind", image.size() - 16);
    std::string reason = "romweld-ls: " + image_path() + ": no romweld file system found: " + where + "\n";
    struct {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"--check", image_path()}, "romweld-ls: " + image_path() + ": " + where + "\n"},
        {{image_path()}, reason},
        {{"-x", (dir_ / "out").string(), image_path()}, reason},
    };
    for (const auto& c : cases) {
        process_result result = ls(c.words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(RomweldLs, CheckAcceptsPadding) {
    make_example_tree(dir_ / "root");
    bytes image = pack_with_romweld(dir_.path(), dir_ / "root", pattern(1000));
    struct {
        std::size_t extra;
        std::uint8_t fill;
        int status;
        std::string out;
    } cases[] = {
        {0, 0x00, 0, ": ok\n"},
        {4096, 0xFF, 0, ": ok, padded after the file system with 4096 bytes of 0xff\n"},
        {7, 0x00, 0, ": ok, padded after the file system with 7 bytes of 0x00\n"},
        {16, 0x20, 1, ""},
    };
    for (const auto& c : cases) {
        bytes padded = image;
        padded.resize(padded.size() + c.extra, c.fill);
        write_file(dir_ / "padded.gba", padded);
        std::string path = (dir_ / "padded.gba").string();
        process_result check = ls({"--check", path});
        EXPECT_EQ(check.status, c.status) << c.extra << check.err;
        // On failure nothing is printed on stdout; the reason goes only to stderr.
        EXPECT_EQ(check.out, c.status == 0 ? path + c.out : "");
        if (c.status == 0) {
            EXPECT_EQ(check.err, "");
            process_result listing = ls({path});
            // The header line is the same as without padding, so the padding is not counted in the
            // system image or the file system.
            EXPECT_EQ(listing.out.substr(0, listing.out.find('\n')),
                      "system image: 1008 bytes; file system header at 0x080003f0, 176 bytes");
            process_result extract = ls({"-x", (dir_ / ("out" + std::to_string(c.extra))).string(), path});
            EXPECT_EQ(extract.status, 0) << extract.err;
        } else {
            // Offset 0x4a0 is where the padding starts: header 0x3f0 plus the 176-byte file system
            // (0xb0) gives 0x4a0.
            EXPECT_EQ(check.err, "romweld-ls: " + path +
                                     ": offset 0x4a0: the file system at 0x3f0 is followed by "
                                     "bytes that are neither 0x00 nor 0xFF padding\n");
        }
    }
}

// An image whose first file system is an earlier one the console's scan from
// the end of the program meets before the one that ends the image (romweld
// itself refuses to pack onto such a system image, so these are built by
// hand): --check fails with the reason, listing warns. A file system well
// inside the program's data is only named in a warning.
TEST_F(RomweldLs, CheckFailsWhereTheConsoleFindsAnEarlierFileSystem) {
    // Twenty files give the root directory twenty 16-byte records. The table offset assumes those
    // records end the packed image.
    for (int i = 0; i < 20; ++i) write_file(dir_ / "root" / ("f" + std::to_string(10 + i)), pattern(5, i));
    const bytes earlier = pack_with_romweld(dir_.path(), dir_ / "root", pattern(1000));
    const std::size_t table = earlier.size() - 20 * 16;
    // Builds a system image from the first keep bytes of the earlier output, followed by extra.
    auto variant = [&](std::size_t keep, const bytes& extra) {
        bytes system(earlier.begin(), earlier.begin() + static_cast<std::ptrdiff_t>(keep));
        system.insert(system.end(), extra.begin(), extra.end());
        return system;
    };
    // whole: the earlier file system is still complete, so listing counts two.
    struct {
        const char* what;
        bytes system;
        bool found_first, whole;
    } cases[] = {
        {"the whole earlier output", earlier, true, true},
        {"its last root record cut off", variant(earlier.size() - 16, {}), true, false},
        {"cut after its 3rd root record", variant(table + 3 * 16, {}), true, false},
        {"one byte after it", variant(earlier.size(), {0x2A}), true, true},
        {"many bytes after it", variant(earlier.size(), pattern(30000, 4)), true, true},
        {"padding after it", variant(earlier.size(), bytes(100000, 0xFF)), true, true},
        {"well inside the program's data", variant(earlier.size(), pattern(64 * 1024, 4)), false, true},
    };
    for (const auto& c : cases) {
        // The second builder lays out a new file system after a region the size of c.system.
        // Copying c.system over the start then places the earlier bytes before the new file
        // system.
        image_builder second(c.system.size());
        bytes new_file = second.file("new.txt", bytes{'n', 'e', 'w'});
        bytes both = second.finish({new_file});
        std::copy(c.system.begin(), c.system.end(), both.begin());
        write_file(dir_ / "both.gba", both);
        std::string path = (dir_ / "both.gba").string();
        char ending[16];
        // The second header's offset is printed in hex, as romweld-ls prints it in its messages.
        std::snprintf(ending, sizeof ending, "0x%zx", second.header_offset());
        // The warning lists every complete file system; this form applies only when the earlier
        // one is still whole.
        std::string two = std::string("2 file systems, with headers at offsets 0x3f0, ") + ending +
                          "; romweld-ls reads the one at " + ending;

        process_result check = ls({"--check", path});
        process_result listing = ls({path});
        // The listing always reads the file system that ends the image and succeeds, whatever lies
        // before it.
        EXPECT_EQ(listing.status, 0) << c.what << listing.err;
        EXPECT_NE(listing.out.find("new.txt"), std::string::npos) << c.what;
        // When a console scan meets the earlier file system first, --check fails with status 1 and
        // prints nothing on stdout. The listing instead warns, naming both headers only if the
        // earlier one is still complete.
        if (c.found_first) {
            EXPECT_EQ(check.status, 1) << c.what;
            EXPECT_EQ(check.out, "") << c.what;
            EXPECT_EQ(check.err, "romweld-ls: " + path +
                                     ": offset 0x3f0: a console scan from the end of the program "
                                     "finds this file system before the one at " +
                                     ending + ", which ends the image\n")
                << c.what;
            std::string reads = c.whole ? two : std::string("romweld-ls reads the file system at ") + ending;
            EXPECT_EQ(listing.err, "romweld-ls: " + path + ": warning: " + reads +
                                       ", a console scan from the end of the program finds the one at 0x3f0\n")
                << c.what;
        } else {
            // When the earlier file system lies beyond the scan, --check still succeeds and prints
            // "ok". It also writes the same warning the listing gives, naming both file systems.
            EXPECT_EQ(check.status, 0) << c.what << check.err;
            EXPECT_EQ(check.out, path + ": ok\n") << c.what;
            std::string warning =
                "romweld-ls: " + path + ": warning: " + two + ", as does a console scan from the end of the program\n";
            EXPECT_EQ(check.err, warning) << c.what;
            EXPECT_EQ(listing.err, warning) << c.what;
        }
    }
}

// With --force an existing entry is removed and created anew, never written
// through: a hard link's other name, a device, a FIFO and a setuid file are
// left alone or replaced by a plain new file. Without --force nothing
// existing changes.
TEST_F(RomweldLs, ForceReplacesEntriesInsteadOfWritingThroughThem) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs, setuid files, devices and symbolic links are POSIX fixtures";
#else
    // Every name is packed as a regular file holding "image", so each replacement can be checked
    // by its contents.
    write_file(dir_ / "root" / "hard", std::string("image"));
    write_file(dir_ / "root" / "fifo", std::string("image"));
    write_file(dir_ / "root" / "setuid", std::string("image"));
    write_file(dir_ / "root" / "dangling", std::string("image"));
    write_file(dir_ / "root" / "device", std::string("image"));
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));

    fs::path out = dir_ / "out";
    fs::create_directories(out);
    write_file(dir_ / "outside", std::string("outside"));
    // Each existing entry is one that writing through would misuse. The hard link shares its data
    // with a file outside the target, the FIFO would block an open, the setuid file would keep its
    // mode bits, and the dangling link would create its target.
    fs::create_hard_link(dir_ / "outside", out / "hard");
    ASSERT_EQ(mkfifo((out / "fifo").c_str(), 0644), 0);
    write_file(out / "setuid", std::string("old"));
    ASSERT_EQ(chmod((out / "setuid").c_str(), 04755), 0);
    fs::create_symlink(dir_ / "nowhere", out / "dangling");
    bool device = mknod((out / "device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // /dev/null, root only
    // Without root the device cannot be made, so a plain file stands in and the device check is
    // reported as skipped at the end.
    if (!device) write_file(out / "device", std::string("old"));

    // Without --force every one of the five entries is refused. The shared file is unchanged, and
    // the FIFO is still a FIFO and was not opened.
    process_result kept = ls({"-x", out.string(), image_path()});
    EXPECT_EQ(kept.status, 1);
    for (const char* name : {"hard", "fifo", "setuid", "dangling", "device"})
        EXPECT_NE(kept.err.find(std::string("romweld-ls: ") + name + ": exists; --force replaces it\n"),
                  std::string::npos)
            << kept.err;
    EXPECT_EQ(read_file(dir_ / "outside"), bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    EXPECT_TRUE(fs::is_fifo(out / "fifo"));

    process_result forced = ls({"-x", out.string(), "--force", image_path()});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(read_file(dir_ / "outside"), bytes({'o', 'u', 't', 's', 'i', 'd', 'e'}));
    // After --force each entry is a new regular file: one link, no setuid, setgid or sticky bits
    // (mask 07000), and the image's contents.
    for (const char* name : {"hard", "fifo", "setuid", "dangling", "device"}) {
        struct stat status;
        ASSERT_EQ(lstat((out / name).c_str(), &status), 0) << name;
        EXPECT_TRUE(S_ISREG(status.st_mode)) << name;
        EXPECT_EQ(status.st_nlink, 1u) << name;
        EXPECT_EQ(status.st_mode & 07000, 0u) << name;
        EXPECT_EQ(read_file(out / name), bytes({'i', 'm', 'a', 'g', 'e'})) << name;
    }
    // The dangling link's target was not created, so the link was removed rather than written
    // through.
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    // The skip comes last, so every other check above has already counted.
    if (!device) GTEST_SKIP() << "character device not tested: mknod needs root";
#endif
}

// Names a host would turn into something else are refused one by one: the
// rest is written, and the status says something was left out.
TEST_F(RomweldLs, RefusesNamesThatCollideOnACaseInsensitiveTarget) {
    // On a case-folding file system Readme and README would be one file, so the colliding source
    // tree could not be packed.
    if (folds_case(dir_.path()))
        GTEST_SKIP() << "this file system folds case: the colliding source tree cannot be made";
    write_file(dir_ / "root" / "Readme", std::string("one"));
    write_file(dir_ / "root" / "README", std::string("two"));
    write_file(dir_ / "root" / "Dir" / "x", std::string("three"));
    write_file(dir_ / "root" / "dir" / "y", std::string("four"));
    write_file(dir_ / "root" / "other", std::string("five"));
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));
    fs::path out = dir_ / "out";
    // Two collisions, Readme/README and Dir/dir, give exactly two error lines and status 1, while
    // the unrelated file is still written.
    process_result result = ls({"-x", out.string(), image_path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2) << result.err;
    EXPECT_NE(result.err.find("differs only in case from"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(out / "other"), bytes({'f', 'i', 'v', 'e'}));
    // Exactly one name of each pair is written, whichever comes first.
    EXPECT_NE(fs::exists(out / "Readme"), fs::exists(out / "README"));
    EXPECT_NE(fs::exists(out / "Dir"), fs::exists(out / "dir"));
    // The refused directory's children are not written into the one that was kept.
    EXPECT_FALSE(fs::exists(out / "Dir" / "y") || fs::exists(out / "dir" / "x"));
}

TEST_F(RomweldLs, PrintsControlBytesInNamesEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters";
#else
    // This name holds an escape sequence and a bell byte, and the next name holds a newline.
    // Printed raw, they would act on the terminal or split a listing line.
    write_file(dir_ / "root" / "\x1b]0;pwned\x07", std::string("x"));
    write_file(dir_ / "root" / "new\nline", std::string("y"));
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(16));
    process_result listing = ls({image_path()});
    EXPECT_EQ(listing.status, 0);
    // Control bytes are printed as C-style escapes (\033, \a, \n), and no raw escape byte reaches
    // stdout.
    EXPECT_NE(listing.out.find(" \\033]0;pwned\\a\n"), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(" new\\nline\n"), std::string::npos) << listing.out;
    EXPECT_EQ(listing.out.find('\x1b'), std::string::npos);
    fs::create_directories(dir_ / "out");
    write_file(dir_ / "out" / "new\nline", std::string("mine"));
    process_result extract = ls({"-x", (dir_ / "out").string(), image_path()});
    // Error messages escape names the same way the listing does.
    EXPECT_EQ(extract.err, "romweld-ls: new\\nline: exists; --force replaces it\n");
#endif
}

TEST_F(RomweldLs, ImageThatIsAFifoIsRefusedWithoutWaiting) {
#ifdef _WIN32
    GTEST_SKIP() << "no FIFOs on Windows";
#else
    // Opening a FIFO for reading blocks until a writer appears, so this test would hang if the
    // file's type were not checked before it is opened.
    ASSERT_EQ(mkfifo(image_path().c_str(), 0644), 0);
    process_result result = ls({"--check", image_path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld-ls: " + image_path() + ": not a regular file\n");
#endif
}

// 1,100 levels need more descriptors than a default soft limit of 1,024.
TEST_F(RomweldLs, ExtractsTreesDeeperThanTheDefaultDescriptorLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "no limit on open descriptors (setrlimit) on Windows";
#else
    write_file(image_path(), deep_image(1100));
    process_options options;
    // The limit is lowered in the child before exec, so a tool holding one descriptor per
    // directory level would run out partway down.
    options.before_exec = soft_descriptor_limit(1024);
    process_result result = run_process({ROMWELD_LS_BINARY, "-x", (dir_ / "out").string(), image_path()}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    std::string deepest = (dir_ / "out").string();
    // Builds the path of the innermost directory, one "a" for each of the 1100 levels.
    for (int level = 0; level < 1100; ++level) deepest += "/a";
    EXPECT_TRUE(fs::is_directory(deepest));
#endif
}

// The image is laid out by hand: no host file system need hold a name with
// '"' for its JSON escape to be tested.
TEST_F(RomweldLs, JsonListing) {
    // Times are whole days in seconds, so the JSON time_utc values can be read off directly: 86400
    // is 1970-01-02T00:00:00Z.
    image_builder builder(1000);
    bytes file = builder.file("b\"q", pattern(20), 86400);
    bytes d = builder.directory("d", {file}, 172800);
    write_file(image_path(), builder.finish({d}, 259200));
    std::string json_image_path;
    // Backslashes in the temporary path, as on Windows, are doubled to match how the image path
    // appears in JSON.
    for (char c : image_path()) json_image_path += c == '\\' ? std::string("\\\\") : std::string(1, c);

    process_result listing = ls({"--json", image_path(), "d/b\"q"});
    EXPECT_EQ(listing.status, 0) << listing.err;
    // Addresses are in decimal in JSON: header_address 134218736 is 0x080003f0, and data_address
    // 134218784 is 0x08000420, matching data_offset 1056 (0x420).
    EXPECT_EQ(listing.out,
              "{\"image\": \"" + json_image_path +
                  "\", \"header_offset\": 1008, \"header_address\": 134218736, "
                  "\"file_system_size\": 128, \"entries\": [\n"
                  "    {\"path\": \"d/b\\\"q\", \"kind\": \"file\", \"size\": 20, \"time\": 86400, "
                  "\"time_utc\": \"1970-01-02T00:00:00Z\", \"name_address\": 134218768, \"data_address\": 134218784, "
                  "\"data_offset\": 1056, \"encoding\": \"raw\", \"stored_size\": 20, \"decoded_size\": 20}\n]}\n");
    process_result whole = ls({"-j", image_path()});
    EXPECT_EQ(whole.status, 0);
    EXPECT_NE(whole.out.find("{\"path\": \"/\", \"kind\": \"directory\", \"size\": 16"), std::string::npos)
        << whole.out;
    EXPECT_NE(whole.out.find("{\"path\": \"d\", \"kind\": \"directory\""), std::string::npos);
    // --json only changes listing output, so combining it with --check is a usage error.
    EXPECT_EQ(ls({"--json", "--check", image_path()}).status, 2);
}

// A time that cannot be set is reported, with status 1, and the contents
// stay: here a directory the extraction reuses is append-only, which lets
// files be created in it but refuses any change of its own times.
TEST_F(RomweldLs, ExtractReportsATimeItCannotSet) {
#ifndef __linux__
    GTEST_SKIP() << "append-only directories are set with a Linux call";
#else
    make_example_tree(dir_ / "root");
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));
    fs::path out = dir_ / "out";
    fs::create_directories(out / "d");
    int fd = open((out / "d").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The comma expression sets the flag only if reading the current flags succeeded, and
    // append_only is true only if the new flags were written.
    bool append_only =
        ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags |= FS_APPEND_FL, ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!append_only) {
        close(fd);
        GTEST_SKIP() << "cannot make a directory append-only here (needs root and a file system that has the flag)";
    }
    process_result result = ls({"-x", out.string(), image_path()});
    // The flag is cleared before any assertion can end the test, so the temporary directory can
    // still be removed.
    flags &= ~FS_APPEND_FL;
    ioctl(fd, FS_IOC_SETFLAGS, &flags);
    close(fd);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "romweld-ls: d: Operation not permitted\n");
    // Although setting the directory's time failed, the files inside it and elsewhere were still
    // written.
    EXPECT_EQ(read_file(out / "d" / "b"), pattern(20));
    EXPECT_EQ(read_file(out / "a.txt"), bytes({'h', 'e', 'l', 'l', 'o'}));
#endif
}

}  // namespace

namespace {

// A directory is never removed, so the message for one where a file belongs
// does not offer --force, and --force indeed leaves it.
TEST_F(RomweldLs, DirectoryWhereAFileBelongsIsKept) {
    make_example_tree(dir_ / "root");
    pack_with_romweld(dir_.path(), dir_ / "root", pattern(100));
    fs::path out = dir_ / "out";
    write_file(out / "a.txt" / "keep", std::string("mine"));
    // The directory is kept both with and without --force, and the rest of the tree is still
    // extracted.
    for (bool force : {false, true}) {
        std::vector<std::string> words{"-x", out.string(), image_path()};
        if (force) words.push_back("--force");
        process_result result = ls(words);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "romweld-ls: a.txt: exists and is a directory\n");
        EXPECT_EQ(read_file(out / "a.txt" / "keep"), bytes({'m', 'i', 'n', 'e'}));
        EXPECT_EQ(read_file(out / "d" / "b"), pattern(20));
    }
}

// Images with encoded files: listed with their encoding and both sizes,
// extracted decoded (or as stored with --raw), and every stream followed by
// --check, which names the file whose stream is wrong.
class EncodedImage : public RomweldLs {
protected:
    // Each image is the given files packed after a 100-byte program of 0x5A.
    void write_image(const std::vector<stored_file>& files) {
        write_file(image_path(), image_with_files(bytes(100, 0x5A), files));
    }
    // 600 bytes, mostly 0x11 with every seventh byte its index truncated to 8 bits, giving LZ77
    // both repeats and literals.
    const bytes tiles_ = [] {
        bytes b;
        for (int i = 0; i < 600; ++i) b.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? i : 0x11));
        return b;
    }();
    // 300 equal bytes, a run RLE can shorten.
    const bytes map_ = bytes(300, 0x03);
    const bytes text_ = pattern(50, 4);
};

TEST_F(EncodedImage, ListsEncodingAndBothSizes) {
    write_image({{"tiles.bin", LZ77, lz77_stream(tiles_)}, {"map.bin", RLE, rle_stream(map_)}, {"text", RAW, text_}});
    process_result listing = ls({image_path()});
    ASSERT_EQ(listing.status, 0) << listing.err;
    // Finds the line that ends with " name" and returns it up to the name. rfind from the match
    // gives the start of that line, or 0 on the first line.
    auto line_of = [&](const std::string& name) {
        std::size_t at = listing.out.find(" " + name + "\n");
        std::size_t start = listing.out.rfind('\n', at) + 1;
        return listing.out.substr(start, at - start);
    };
    // The first 28 characters are the kind, the encoding padded to five, the stored size
    // right-aligned in ten, a space and the decoded size right-aligned in ten: 7 + 10 + 11 = 28.
    EXPECT_EQ(line_of("tiles.bin").substr(0, 28),
              "- lz77 " + std::string(10 - std::to_string(lz77_stream(tiles_).size()).size(), ' ') +
                  std::to_string(lz77_stream(tiles_).size()) + "        600");
    EXPECT_EQ(line_of("map.bin").substr(0, 28),
              "- rle  " + std::string(8, ' ') + std::to_string(rle_stream(map_).size()) + "        300");
    EXPECT_EQ(line_of("text").substr(0, 28), "- raw          50         50");

    process_result json = ls({"--json", image_path()});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"path\": \"tiles.bin\", \"kind\": \"file\", \"size\": " +
                            std::to_string(lz77_stream(tiles_).size())),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"encoding\": \"lz77\", \"stored_size\": " + std::to_string(lz77_stream(tiles_).size()) +
                            ", \"decoded_size\": 600}"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"encoding\": \"rle\", \"stored_size\": " + std::to_string(rle_stream(map_).size()) +
                            ", \"decoded_size\": 300}"),
              std::string::npos);

    // An image without encoded files keeps the listing it always had.
    write_image({{"text", RAW, text_}});
    // Without encoded files the encoding column is left out, so the size follows the kind
    // directly.
    EXPECT_NE(ls({image_path()}).out.find("\n-         50 0x"), std::string::npos);
}

// Huffman entries list (the encoding column as wide as their names),
// check and extract like the others; a bad tree is named.
TEST_F(EncodedImage, HuffmanEntriesListCheckAndExtract) {
    bytes nibbles = huffman_stream(HUFF4, tiles_), symbols = huffman_stream(HUFF8, text_);
    write_image({{"tiles.bin", HUFF4, nibbles}, {"text", HUFF8, symbols}, {"map.bin", LZ77, lz77_stream(map_)}});
    process_result listing = ls({image_path()});
    ASSERT_EQ(listing.status, 0) << listing.err;
    // Builds the expected line prefix with the same widths. huff4 and huff8 fill the
    // five-character encoding column exactly.
    auto column = [](const char* name, std::size_t stored, std::size_t decoded) {
        char text[64];
        std::snprintf(text, sizeof text, "- %-5s %10zu %10zu 0x", name, stored, decoded);
        return std::string(text);
    };
    EXPECT_NE(listing.out.find(column("huff4", nibbles.size(), 600)), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(column("huff8", symbols.size(), 50)), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find(column("lz77", lz77_stream(map_).size(), 300)), std::string::npos) << listing.out;
    EXPECT_NE(ls({"--json", image_path()}).out.find("\"encoding\": \"huff4\", \"stored_size\": " +
                                                    std::to_string(nibbles.size()) + ", \"decoded_size\": 600}"),
              std::string::npos);
    EXPECT_EQ(ls({"--check", image_path()}).status, 0);
    fs::path out = dir_ / "out";
    ASSERT_EQ(ls({"--extract", out.string(), image_path()}).status, 0);
    EXPECT_EQ(read_file(out / "tiles.bin"), tiles_);
    EXPECT_EQ(read_file(out / "text"), text_);

    // A single malformed HUFF8 file, declared as 4 bytes, checks that the tree error names the
    // file and how far decoding got.
    write_image({{"bad.bin", HUFF8, stream(HUFF8, 4, {0x01, 0xC5, 'a', 'b', 0, 0, 0, 0})}});
    process_result check = ls({"--check", image_path()});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("bad.bin: huff8 stream: tree node outside the table (decoded 0 of 4 bytes)"),
              std::string::npos)
        << check.err;
}

TEST_F(EncodedImage, ExtractsDecodedContentsOrTheStoredStreams) {
    write_image({{"tiles.bin", LZ77, lz77_stream(tiles_)}, {"map.bin", RLE, rle_stream(map_)}, {"text", RAW, text_}});
    fs::path out = dir_ / "out";
    process_result decoded = ls({"--extract", out.string(), image_path()});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_EQ(read_file(out / "tiles.bin"), tiles_);
    EXPECT_EQ(read_file(out / "map.bin"), map_);
    EXPECT_EQ(read_file(out / "text"), text_);

    fs::path raw = dir_ / "raw";
    process_result stored = ls({"--extract", raw.string(), "--raw", image_path()});
    ASSERT_EQ(stored.status, 0) << stored.err;
    EXPECT_EQ(read_file(raw / "tiles.bin"), lz77_stream(tiles_));
    EXPECT_EQ(read_file(raw / "map.bin"), rle_stream(map_));
    EXPECT_EQ(read_file(raw / "text"), text_);
    // --raw without --extract is a usage error, with status 2.
    EXPECT_EQ(ls({"--raw", image_path()}).status, 2) << "--raw belongs to --extract";
}

// --sizes follows every stream too (the decoded sizes it adds up are only
// true of sound streams): it refuses what --check refuses, in its words.
TEST_F(EncodedImage, CheckFollowsEveryStreamAndNamesTheBadOne) {
    // For each bad image, --sizes in text and in JSON must fail exactly as --check did: status 1,
    // the same stderr, and nothing on stdout.
    auto expect_sizes_refused_as_checked = [this](const process_result& check) {
        for (std::vector<std::string> words : {std::vector<std::string>{"--sizes"}, {"--sizes", "--json"}}) {
            words.push_back(image_path());
            process_result sizes = ls(words);
            EXPECT_EQ(sizes.status, 1) << words[1];
            EXPECT_EQ(sizes.err, check.err) << words[1];
            EXPECT_EQ(sizes.out, "") << words[1];
        }
    };
    write_image({{"tiles.bin", LZ77, lz77_stream(tiles_)}, {"map.bin", RLE, rle_stream(map_)}, {"text", RAW, text_}});
    process_result sound = ls({"--check", image_path()});
    EXPECT_EQ(sound.status, 0) << sound.err;

    struct {
        const char* what;
        std::uint8_t encoding;
        bytes stored;
        const char* message;
    } cases[] = {
        {"reference before the start", LZ77, stream(LZ77, 8, {0x40, 'a', 0x00, 0x01}),
         "bad.bin: lz77 stream: reference before the start (decoded 1 of 8 bytes)"},
        {"reference past the end", LZ77, stream(LZ77, 10, {0x20, 'a', 'b', 0xF0, 0x01}),
         "bad.bin: lz77 stream: reference past the declared size (decoded 2 of 10 bytes)"},
        {"truncated body", RLE, stream(RLE, 40, {0x85, 'r'}),
         "bad.bin: rle stream: stream ends before the declared size (decoded 8 of 40 bytes)"},
        {"16 MiB from 16 bytes", LZ77, stream(LZ77, 0xFFFFFF, bytes(12, 0xFF)),
         "bad.bin: lz77 stream: declared size impossible for the stream's length (decoded 0 of 16777215 bytes)"},
        {"16 MiB from 6 bytes", RLE, stream(RLE, 0xFFFFFF, {0x00, 'r'}),
         "bad.bin: rle stream: declared size impossible for the stream's length (decoded 0 of 16777215 bytes)"},
        {"more body than declared", RLE, stream(RLE, 3, {0x80, 'r', 0x80, 'r', 0x80, 'r'}),
         "bad.bin: rle stream: bytes after the declared size"},
        {"reference to the byte just before", LZ77, stream(LZ77, 11, {0x40, 'a', 0x70, 0x00}),
         "bad.bin: lz77 stream: 1 references to the byte just before, which the Vram calls cannot decode"},
    };
    for (const auto& c : cases) {
        // A sound file packed next to the bad one shows the refusal covers the whole image, not
        // just the bad entry.
        write_image({{"a.bin", LZ77, lz77_stream(tiles_)}, {"bad.bin", c.encoding, c.stored}});
        process_result check = ls({"--check", image_path()});
        EXPECT_EQ(check.status, 1) << c.what;
        EXPECT_NE(check.err.find(c.message), std::string::npos) << c.what << ": " << check.err;
        EXPECT_EQ(check.out, "") << c.what;
        expect_sizes_refused_as_checked(check);
        // Extraction refuses the image before writing; as stored, it writes.
        fs::path out = dir_ / "out";
        // out is cleared so the following check of a.bin does not see the previous case's
        // extraction.
        fs::remove_all(out);
        EXPECT_EQ(ls({"--extract", out.string(), image_path()}).status, 1) << c.what;
        EXPECT_FALSE(fs::exists(out / "a.bin")) << c.what;
        // With --raw nothing is decoded, so even a bad stream is written exactly as stored.
        EXPECT_EQ(ls({"--extract", out.string(), "--raw", image_path()}).status, 0) << c.what;
        EXPECT_EQ(read_file(out / "bad.bin"), c.stored) << c.what;
    }

    // A version 1 reader would hand out the stream as the contents.
    bytes image = image_with_files(bytes(100, 0x5A), {{"z.bin", RLE, rle_stream(map_)}});
    // The changed byte is at offset 112 + 2 = 114, 0x72, the offset the message reports.
    image[112 + 2] = 1;
    write_file(image_path(), image);
    process_result old = ls({"--check", image_path()});
    EXPECT_EQ(old.status, 1);
    EXPECT_NE(old.err.find("offset 0x72: z.bin: rle stream in a version 1 image"), std::string::npos) << old.err;
    // The reader mounts no file system there: --sizes, like the listing,
    // says so and names the violation --check names.
    for (std::vector<std::string> words : {std::vector<std::string>{"--sizes"}, {"--sizes", "--json"}, {}}) {
        words.push_back(image_path());
        process_result refused = ls(words);
        EXPECT_EQ(refused.status, 1) << words[0];
        EXPECT_EQ(refused.err,
                  "romweld-ls: " + image_path() +
                      ": no romweld file system found: offset 0x72: z.bin: rle stream in a version 1 image\n")
            << words[0];
        EXPECT_EQ(refused.out, "") << words[0];
    }
}

// The encoded golden image checks, lists and extracts to the tree it was
// packed from.
TEST_F(EncodedImage, ReadsTheEncodedGoldenImage) {
    const std::string golden = encoded_golden_image_path().string();
    process_result check = ls({"--check", golden});
    EXPECT_EQ(check.status, 0) << check.err;
    process_result listing = ls({golden});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("- lz77 "), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("- rle  "), std::string::npos) << listing.out;
    fs::path out = dir_ / "out", expected = dir_ / "expected";
    ASSERT_EQ(ls({"--extract", out.string(), golden}).status, 0);
    // The source tree is rebuilt to compare against, and every file carries GOLDEN_A_TIME.
    make_encoded_golden_tree(expected);
    for (const char* path : {"a.txt", "gfx/ab", "zeros"}) {
        EXPECT_EQ(read_file(out / path), read_file(expected / path)) << path;
        EXPECT_EQ(mtime_of(out / path), GOLDEN_A_TIME) << path;
    }
}

}  // namespace
