// Small file trees and byte helpers for tests.
#ifndef ROMWELD_TESTS_SUPPORT_FIXTURE_TREE_H
#define ROMWELD_TESTS_SUPPORT_FIXTURE_TREE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

using bytes = std::vector<unsigned char>;

// A fresh directory under the temporary directory, removed with everything in it at the end.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Creates a file (and its parent directories) holding contents; optionally
// sets its last-write time in seconds since 1970.
void write_file(const fs::path& path, const std::string& contents);
void write_file(const fs::path& path, const bytes& contents);
void set_mtime(const fs::path& path, long long seconds);

bytes read_file(const fs::path& path);

// The path of a device that refuses every write with "No space left on
// device", or "" (with why not in reason) on a host without one.
std::string full_device(std::string* reason = nullptr);

// Creates a symbolic link at link to target; false, with why in reason, on
// a host where the tests cannot make one (Windows needs a privilege, and
// its C++ library does not make them).
bool make_symlink(const fs::path& target, const fs::path& link, std::string* reason = nullptr);

// True when make_symlink works in directory.
bool symlinks_work(const fs::path& directory, std::string* reason);

// Removes a variable from this process's environment.
void unset_environment(const char* name);

// A path written with '/' in the host's own separators: how romweld's
// messages show the paths it builds.
std::string native_path(std::string path);

// True when the file system at directory takes "b" and "B" as one name.
bool folds_case(const fs::path& directory);

// A death-test pattern that matches text literally (a path on Windows is
// full of backslashes).
std::string literal_pattern(const std::string& text);

// A path from UTF-8 text, and a path as UTF-8 text, on every host (a plain
// std::string goes through the ANSI code page on Windows).
fs::path utf8_path(const std::string& text);
std::string utf8_string(const fs::path& path);

// n bytes of a repeating, position-dependent pattern.
bytes pattern(std::size_t n, unsigned seed = 1);

// The 16-byte little-endian record, for building expected images.
bytes record(std::uint8_t kind, std::uint8_t name_length, std::uint32_t address, std::uint32_t size,
             std::int32_t timestamp);

// A stored name: the name padded with zeros to the next multiple of 16 above.
bytes stored_name(const std::string& name);

std::uint32_t load32(const bytes& image, std::size_t offset);

// The names in a directory, without "." and "..", as the host layer
// enumerates them (in the host's order, which the packer does not keep: it
// sorts them by their bytes).
std::vector<std::string> enumeration_order(const fs::path& directory);

// An image of size zero bytes with the given pieces laid in at their offsets.
struct piece {
    std::size_t offset;
    bytes data;
};
bytes layout(std::size_t size, const std::vector<piece>& pieces);

// The timestamp stored in the record at offset, after checking that it lies
// in [earliest, latest]: without a fixed build time, directories are stamped
// with the time their table is written.
std::int32_t stamped_time(const bytes& image, std::size_t record_offset, long long earliest, long long latest);

}  // namespace test_support

#endif
