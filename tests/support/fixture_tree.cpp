/*
 * Gives tests scratch directories that delete themselves, file writing and time-stamping, probes
 * of what the host's file system allows (a full device, symbolic links, case folding), and byte
 * helpers that build and read the 16-byte little-endian records of expected images. Host
 * differences are settled by _WIN32 branches inside each function, so callers use one set of
 * names. write_file and set_mtime throw std::runtime_error on failure, while the probes report
 * through a bool or an empty string with an optional reason. The last three functions read
 * directories through the host layer and check images with gtest assertions.
 */
#include "support/fixture_tree.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "host/host.h"

namespace test_support {

#ifdef _WIN32
temp_dir::temp_dir() {
    // The counter is shared by every temp_dir in the process, so two made in the same instant or
    // on two threads get different names; the process id keeps concurrent test processes apart.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("romweld-test-" + std::to_string(GetCurrentProcessId()) +
                                                          "-" + std::to_string(counter++));
        // create_directory returns false when the name already exists, so the loop moves on to the
        // next counter value instead of reusing that directory.
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}
#else
temp_dir::temp_dir() {
    // mkdtemp rewrites the six X's in place and creates the directory, so the name must be a
    // writable array, not a string literal.
    char name[] = "/tmp/romweld-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}
#endif

temp_dir::~temp_dir() {
    // The error_code overload keeps remove_all from throwing out of a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, const bytes& contents) {
    // Parents are created first, so a test can write a/b/c into an empty tree; trunc makes a
    // rewrite replace the old contents rather than extend them.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const fs::path& path, const std::string& contents) {
    write_file(path, bytes(contents.begin(), contents.end()));
}

#ifdef _WIN32
void set_mtime(const fs::path& path, long long seconds) {
    // 100 ns units since 1601, set directly: the C library's utime refuses
    // times before 1970.
    auto ticks = static_cast<std::uint64_t>(seconds * 10000000 + 116444736000000000LL);
    // FILETIME splits the 64-bit tick count into its low and high 32-bit halves.
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a directory as well as a file, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Access and write time get the same value; the null argument leaves the creation time alone.
    bool ok = handle != INVALID_HANDLE_VALUE && SetFileTime(handle, nullptr, &time, &time);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!ok) throw std::runtime_error("cannot set time of " + path.string());
}
#else
void set_mtime(const fs::path& path, long long seconds) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = 0;
    // utimensat takes access time, then modification time, and AT_SYMLINK_NOFOLLOW stamps a link
    // itself, as the Windows branch does.
    times[1] = times[0];
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set time of " + path.string());
}
#endif

std::string full_device(std::string* reason) {
#ifdef _WIN32
    if (reason != nullptr) *reason = "Windows has no device that is always full";
    return "";
#else
    std::error_code ignored;
    if (fs::exists("/dev/full", ignored)) return "/dev/full";
    if (reason != nullptr) *reason = "this host has no /dev/full";
    return "";
#endif
}

bool make_symlink(const fs::path& target, const fs::path& link, std::string* reason) {
    std::error_code error;
    fs::create_symlink(target, link, error);
    if (error && reason != nullptr) *reason = "cannot make a symbolic link here: " + error.message();
    return !error;
}

bool symlinks_work(const fs::path& directory, std::string* reason) {
    const fs::path probe = directory / "symlink-probe";
    // A link's target need not exist, so the probe only tests whether a link can be created here.
    if (!make_symlink("target", probe, reason)) return false;
    std::error_code ignored;
    fs::remove(probe, ignored);
    return true;
}

void unset_environment(const char* name) {
#ifdef _WIN32
    // Setting a variable to an empty value with _putenv_s removes it.
    _putenv_s(name, "");
#else
    unsetenv(name);
#endif
}

std::string native_path(std::string path) {
    for (char& c : path)
        if (c == '/') c = romweld::host::SEPARATOR;
    return path;
}

bool folds_case(const fs::path& directory) {
    fs::create_directories(directory);
    const fs::path probe = directory / "case-probe";
    // The probe is written in lower case and looked up in upper case: only a case-folding file
    // system finds it under the second name.
    write_file(probe, std::string("x"));
    std::error_code ignored;
    bool folds = fs::exists(directory / "CASE-PROBE", ignored);
    fs::remove(probe, ignored);
    return folds;
}

std::string literal_pattern(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Every punctuation character gets a backslash, so C:\a.b becomes C\:\\a\.b and no
        // character acts as a pattern operator.
        if (std::ispunct(static_cast<unsigned char>(c))) out += '\\';
        out += c;
    }
    return out;
}

// Going through std::u8string makes the path read the bytes as UTF-8 rather than in the narrow
// code page.
fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8_string(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bytes pattern(std::size_t n, unsigned seed) {
    bytes out(n);
    // The i / 251 term adds one every 251 bytes, so the sequence does not repeat every 256; with
    // seed 1, byte 0 is 7, byte 1 is 38 and byte 251 is 109.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 251) & 0xFF);
    return out;
}

bytes record(std::uint8_t kind, std::uint8_t name_length, std::uint32_t address, std::uint32_t size,
             std::int32_t timestamp) {
    bytes out{kind, name_length, 0, 0};
    for (std::uint32_t value : {address, size, static_cast<std::uint32_t>(timestamp)})
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<unsigned char>(value >> shift));
    return out;
}

bytes stored_name(const std::string& name) {
    bytes out(name.begin(), name.end());
    // (size + 16) / 16 * 16 always leaves at least one zero byte: "abc" takes 16 bytes, a 16-byte
    // name 32.
    out.resize((name.size() + 16) / 16 * 16, 0);
    return out;
}

std::uint32_t load32(const bytes& image, std::size_t offset) {
    // at() throws std::out_of_range past the end; the top byte is widened before the shift by 24
    // so it is not shifted as a signed int.
    return image.at(offset) | (image.at(offset + 1) << 8) | (image.at(offset + 2) << 16) |
           (static_cast<std::uint32_t>(image.at(offset + 3)) << 24);
}

}  // namespace test_support

#include <gtest/gtest.h>

namespace test_support {

std::vector<std::string> enumeration_order(const fs::path& directory) {
    std::vector<std::string> names;
    romweld::host::directory dir;
    if (!dir.open(utf8_string(directory).c_str())) throw std::runtime_error("cannot open " + directory.string());
    const char* name;
    while (dir.next(name)) names.emplace_back(name);
    return names;
}

bytes layout(std::size_t size, const std::vector<piece>& pieces) {
    bytes image(size, 0);
    for (const piece& p : pieces) {
        // A piece that does not fit throws; pieces are copied in order, so a later one overwrites
        // an earlier one where they overlap.
        if (p.offset + p.data.size() > size) throw std::runtime_error("piece beyond image");
        std::copy(p.data.begin(), p.data.end(), image.begin() + static_cast<std::ptrdiff_t>(p.offset));
    }
    return image;
}

std::int32_t stamped_time(const bytes& image, std::size_t record_offset, long long earliest, long long latest) {
    // Offset 12 is the timestamp, after the 4-byte head, the address and the size.
    auto time = static_cast<std::int32_t>(load32(image, record_offset + 12));
    // EXPECT checks do not stop the test, so the time is returned even when out of range, with the
    // record's offset in the message.
    EXPECT_GE(time, earliest) << "record at " << record_offset;
    EXPECT_LE(time, latest) << "record at " << record_offset;
    return time;
}

}  // namespace test_support
