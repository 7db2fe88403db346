// The host layer on the system the tests run on: names come back as UTF-8,
// status and identity match what the file system holds, files read in
// binary, failures carry English text, and dates format without the C
// library's calendar.
#include "host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "support/fixture_tree.h"

namespace {

using namespace test_support;
using romweld::host::kind;

// Covers both sides of the epoch, the signed 32-bit limits, the 400-year leap rule (2000 has
// February 29, 2100 does not) and year 1; -86401 is one day and one second before 1970, so it
// lands at 23:59:59 two days before.
TEST(FormatUtc, CalendarAroundTheEdgesOfTheStoredRange) {
    struct date_case {
        std::int64_t seconds;
        const char* text;
    };
    const date_case cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},
        {-86400, "1969-12-31 00:00:00"},
        {-86401, "1969-12-30 23:59:59"},
        {INT32_MIN, "1901-12-13 20:45:52"},
        {INT32_MAX, "2038-01-19 03:14:07"},
        {951782400, "2000-02-29 00:00:00"},   // leap day of a 400-year century
        {4107456000, "2100-02-28 00:00:00"},  // a century without one
        {4107542400, "2100-03-01 00:00:00"},
        {-2208988800, "1900-01-01 00:00:00"},
        {-62135596800, "0001-01-01 00:00:00"},
    };
    for (const date_case& c : cases) EXPECT_EQ(romweld::host::format_utc(c.seconds), c.text) << c.seconds;
}

// Each test gets its own temporary directory; root() and at() turn its paths into the UTF-8
// strings the host layer takes, and utf8_path goes the other way for the test's own file calls.
class HostTree : public ::testing::Test {
protected:
    std::string root() const { return utf8_string(dir_.path()); }
    std::string at(const std::string& name) const { return utf8_string(dir_.path() / utf8_path(name)); }

    temp_dir dir_;
};

// Sorting both lists makes the check independent of enumeration order, and equality also rules out
// any extra entries and duplicates.
TEST_F(HostTree, EnumerationGivesEachNameOnceAsUtf8) {
    // Two-, three- and four-byte UTF-8 (the last a surrogate pair in UTF-16).
    std::vector<std::string> names{"plain.txt", "caf\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80.bin",
                                   ".hidden",   "sub"};
    for (const std::string& name : names)
        if (name != "sub") write_file(dir_.path() / utf8_path(name), name);
    fs::create_directory(dir_ / "sub");

    romweld::host::directory directory;
    ASSERT_TRUE(directory.open(root().c_str())) << romweld::host::error_text(errno);
    std::vector<std::string> seen;
    const char* name;
    while (directory.next(name)) seen.emplace_back(name);
    // Reaching the end must not leave errno set, or a caller could not tell the end from a
    // failure.
    EXPECT_EQ(errno, 0);
    std::sort(seen.begin(), seen.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(seen, names);
    // The end stays the end.
    EXPECT_FALSE(directory.next(name));
}

// The times include one before 1970 and -1, so negative seconds must come back exactly, through
// both child_status and path_status.
TEST_F(HostTree, StatusGivesKindSizeAndWholeSecondsEitherSideOf1970) {
    struct time_case {
        const char* name;
        long long mtime;
    };
    const time_case cases[] = {{"after", 1600000001}, {"before", -315619199}, {"epoch", 0}, {"minus-one", -1}};
    for (const time_case& c : cases) {
        write_file(dir_ / c.name, std::string("12345"));
        set_mtime(dir_ / c.name, c.mtime);
    }
    fs::create_directory(dir_ / "sub");

    romweld::host::directory directory;
    ASSERT_TRUE(directory.open(root().c_str()));
    for (const time_case& c : cases) {
        romweld::host::status status;
        ASSERT_TRUE(directory.child_status(c.name, status)) << c.name;
        EXPECT_EQ(status.type, kind::file) << c.name;
        EXPECT_EQ(status.size, 5u) << c.name;
        EXPECT_EQ(status.mtime, c.mtime) << c.name;
    }
    romweld::host::status sub;
    ASSERT_TRUE(directory.child_status("sub", sub));
    EXPECT_EQ(sub.type, kind::directory);
    romweld::host::status by_path;
    ASSERT_TRUE(romweld::host::path_status(at("before").c_str(), by_path));
    EXPECT_EQ(by_path.mtime, -315619199);
}

// a and b hold the same bytes, so equal contents must not give equal identities, while the hard
// link a-too must share a's.
TEST_F(HostTree, IdentityIsTheFileNotTheName) {
    write_file(dir_ / "a", std::string("same"));
    write_file(dir_ / "b", std::string("same"));
    fs::create_hard_link(dir_ / "a", dir_ / "a-too");
    fs::create_directory(dir_ / "sub");

    romweld::host::directory directory;
    ASSERT_TRUE(directory.open(root().c_str()));
    romweld::host::status a, a_too, b, sub, root_status;
    ASSERT_TRUE(directory.child_status("a", a));
    ASSERT_TRUE(directory.child_status("a-too", a_too));
    ASSERT_TRUE(directory.child_status("b", b));
    ASSERT_TRUE(directory.child_status("sub", sub));
    ASSERT_TRUE(directory.own_status(root_status));
    EXPECT_EQ(a.identity, a_too.identity);
    EXPECT_NE(a.identity, b.identity);
    EXPECT_NE(sub.identity, root_status.identity);

    // The same file reached by path, through an open stream, and a
    // directory opened relative to its parent.
    romweld::host::status by_path, by_stream, opened_sub;
    ASSERT_TRUE(romweld::host::path_status(at("a-too").c_str(), by_path));
    EXPECT_EQ(by_path.identity, a.identity);
    std::FILE* stream = romweld::host::open_file(at("a").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(romweld::host::stream_status(stream, by_stream));
    std::fclose(stream);
    EXPECT_EQ(by_stream.identity, a.identity);
    romweld::host::directory child;
    ASSERT_TRUE(child.open_child(directory, "sub"));
    ASSERT_TRUE(child.own_status(opened_sub));
    EXPECT_EQ(opened_sub.identity, sub.identity);
    EXPECT_EQ(opened_sub.type, kind::directory);
}

// Reads in 256-byte chunks until fread gives 0, appending by count so zero bytes are kept.
std::string read_stream(std::FILE* stream) {
    std::string out;
    char buffer[256];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) out.append(buffer, got);
    return out;
}

// The length 12 is given because the literal holds a zero byte, which would otherwise end the
// string.
TEST_F(HostTree, FilesReadAndWriteEveryByteUnchanged) {
    // Line ends, Ctrl-Z and a zero byte, which a text-mode stream would
    // change or stop at.
    const std::string contents("a\r\nb\x1A\r\nc\n\0z\r", 12);
    write_file(dir_ / "mixed", contents);
    romweld::host::directory directory;
    ASSERT_TRUE(directory.open(root().c_str()));
    std::FILE* child = directory.open_child_file("mixed");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(read_stream(child), contents);
    std::fclose(child);

    // w+b creates the file and writes in binary, so the bytes read back must equal contents
    // unchanged.
    std::FILE* written = romweld::host::open_file(at("written").c_str(), "w+b");
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(std::fwrite(contents.data(), 1, contents.size(), written), contents.size());
    std::fclose(written);
    bytes back = read_file(dir_ / "written");
    EXPECT_EQ(std::string(back.begin(), back.end()), contents);
}

TEST_F(HostTree, NonAsciiPathsOpenByUtf8) {
    const std::string name = "d\xC3\xA9j\xC3\xA0-\xE2\x82\xAC";
    write_file(dir_.path() / utf8_path(name), std::string("x"));
    romweld::host::status status;
    ASSERT_TRUE(romweld::host::path_status(at(name).c_str(), status)) << romweld::host::error_text(errno);
    EXPECT_EQ(status.size, 1u);
    std::FILE* stream = romweld::host::open_file(at(name).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::fclose(stream);
}

// errno is cleared before each call so each check sees what that failing call set, not a leftover
// value.
TEST_F(HostTree, FailuresLeaveErrnoWithEnglishText) {
    write_file(dir_ / "file", std::string("x"));
    romweld::host::directory directory;
    ASSERT_TRUE(directory.open(root().c_str()));
    romweld::host::status status;

    errno = 0;
    EXPECT_FALSE(romweld::host::path_status(at("missing").c_str(), status));
    EXPECT_EQ(romweld::host::error_text(errno), "No such file or directory");
    errno = 0;
    EXPECT_FALSE(directory.child_status("missing", status));
    EXPECT_EQ(romweld::host::error_text(errno), "No such file or directory");
    errno = 0;
    EXPECT_EQ(directory.open_child_file("missing"), nullptr);
    EXPECT_EQ(romweld::host::error_text(errno), "No such file or directory");

    // Where a regular file is asked for, anything else fails with the
    // host's own error number.
    fs::create_directory(dir_ / "sub");
    std::uint64_t size = 0;
    errno = 0;
    // A directory passed where a regular file is wanted gives a negative descriptor and the host
    // layer's own error number, whose text is its own.
    EXPECT_LT(romweld::host::open_regular_file(at("sub"), size), 0);
    EXPECT_EQ(errno, romweld::host::NOT_A_REGULAR_FILE);
    EXPECT_EQ(romweld::host::error_text(errno), "not a regular file");
    errno = 0;
    EXPECT_EQ(directory.open_child_file("sub"), nullptr);
    EXPECT_NE(errno, 0);
    int fd = romweld::host::open_regular_file(at("file"), size);
    ASSERT_GE(fd, 0) << romweld::host::error_text(errno);
    EXPECT_EQ(size, 1u);
    EXPECT_TRUE(romweld::host::close_descriptor(fd));

    // Opening a regular file as a directory, by path or relative to an open directory, must fail
    // with the system's "Not a directory" text.
    romweld::host::directory not_a_directory;
    errno = 0;
    EXPECT_FALSE(not_a_directory.open(at("file").c_str()));
    EXPECT_EQ(romweld::host::error_text(errno), "Not a directory");
    errno = 0;
    EXPECT_FALSE(not_a_directory.open_child(directory, "file"));
    EXPECT_EQ(romweld::host::error_text(errno), "Not a directory");
}

}  // namespace

namespace {

// The descriptor calls extraction uses: exclusive creation, every byte
// written as given, times either side of 1970, removal of a read-only file
// (as --force does), and what a name is.
TEST_F(HostTree, ExtractionCallsCreateWriteDateAndRemove) {
    namespace host = romweld::host;
    // These calls work on descriptors relative to an open directory, as extraction does.
    int top = host::open_directory(root());
    ASSERT_GE(top, 0) << host::error_text(errno);
    ASSERT_TRUE(host::create_directory_at(top, "sub"));
    errno = 0;
    // A second creation of the same name must fail with EEXIST rather than reuse it.
    EXPECT_FALSE(host::create_directory_at(top, "sub"));
    EXPECT_EQ(errno, EEXIST);
    int sub = host::open_directory_at(top, "sub");
    ASSERT_GE(sub, 0) << host::error_text(errno);

    const std::string contents("a\r\nb\x1A\n\0", 7);
    int file = host::create_file_at(sub, "f");
    ASSERT_GE(file, 0) << host::error_text(errno);
    ASSERT_TRUE(host::write_all(file, reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    // Sets the file's time through its descriptor before closing; -86401 is one day and one second
    // before 1970.
    EXPECT_TRUE(host::set_times(file, -86401)) << host::error_text(errno);
    EXPECT_TRUE(host::close_descriptor(file));
    errno = 0;
    // File creation is exclusive too: an existing name fails with EEXIST.
    EXPECT_LT(host::create_file_at(sub, "f"), 0);
    EXPECT_EQ(errno, EEXIST);
    // A directory's time is set through its descriptor as well, checked below by path.
    EXPECT_TRUE(host::set_times(sub, 1234567890)) << host::error_text(errno);
    EXPECT_TRUE(host::close_descriptor(sub));

    bytes back = read_file(dir_ / "sub" / "f");
    EXPECT_EQ(std::string(back.begin(), back.end()), contents);
    host::status status;
    ASSERT_TRUE(host::path_status(at("sub/f").c_str(), status));
    EXPECT_EQ(status.mtime, -86401);
    ASSERT_TRUE(host::path_status(at("sub").c_str(), status));
    EXPECT_EQ(status.mtime, 1234567890);

    auto type_at = [](int directory, const char* name) {
        host::entry_type type = host::entry_type::other;
        EXPECT_TRUE(host::type_at(directory, name, type)) << name << ": " << host::error_text(errno);
        return type;
    };
    EXPECT_EQ(type_at(top, "sub"), host::entry_type::directory);
    EXPECT_EQ(type_at(top, "missing"), host::entry_type::missing);
    // sub was closed above, so it is opened again before looking inside it.
    sub = host::open_directory_at(top, "sub");
    ASSERT_GE(sub, 0);
    // The expected type of a regular file here is other.
    EXPECT_EQ(type_at(sub, "f"), host::entry_type::other);
    // Removing every write permission makes the file read-only, so removal must still succeed as
    // --force needs.
    fs::permissions(dir_ / "sub" / "f", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(host::remove_file_at(sub, "f")) << host::error_text(errno);
    EXPECT_EQ(type_at(sub, "f"), host::entry_type::missing);
    // Both descriptors are closed before the temporary directory is removed.
    host::close_descriptor(sub);
    host::close_descriptor(top);
}

}  // namespace
