// What romweld and romweld-ls need from the operating system. One
// implementation per host family (host_posix.cpp for Linux and macOS,
// host_windows.cpp for Windows); everything else in the tools reaches the
// system only through here, or through the standard C library on streams
// this layer opened.
//
// Names and paths are UTF-8 on every host. A call that fails returns false
// (or nullptr) and leaves its reason in errno; error_text() turns that
// into the one-line text a message shows.
#ifndef ROMWELD_HOST_HOST_H
#define ROMWELD_HOST_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace romweld::host {

#ifdef _WIN32
inline constexpr char SEPARATOR = '\\';
// Paths in messages are built by the tools; the system sees only names
// relative to an open directory, so the limit is the tools' own.
inline constexpr std::size_t PATH_LIMIT = 32768;
#else
inline constexpr char SEPARATOR = '/';
inline constexpr std::size_t PATH_LIMIT = 4096;
#endif

// True for a character that ends a path component on this host ('/' on
// every host, the backslash too on Windows).
bool is_separator(char c);

enum class kind : std::uint8_t { file, directory, other };

// What makes two names the same file: device and inode on POSIX, volume
// serial number and file index on Windows.
struct identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const identity&) const = default;
};

// A file's status as the tools use it. mtime is the last-write time in whole
// seconds since 1970-01-01 00:00 UTC, rounded towards the past (so a time
// before 1970 keeps its second).
struct status {
    kind type = kind::other;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    host::identity identity;
};

// An open directory: a cursor over its entries and the base for opening its
// children by name. Each one holds one system handle.
class directory {
public:
    directory();
    ~directory();
    directory(directory&& other) noexcept;
    directory& operator=(directory&& other) noexcept;
    directory(const directory&) = delete;
    directory& operator=(const directory&) = delete;

    // Opens the directory at path, following links.
    bool open(const char* path);
    // Opens the subdirectory name of parent, following a link.
    bool open_child(directory& parent, const char* name);
    bool is_open() const;
    void close();

    // The status of the directory itself.
    bool own_status(status& out);

    // Moves to the next entry, skipping "." and "..", and points name at it
    // (valid until the next call). Returns false at the end with errno 0, or
    // on a failure with errno set.
    bool next(const char*& name);

    // The status of the child name, following a link as opening it would.
    bool child_status(const char* name, status& out);

    // Opens the child name for reading in binary mode. Opening never waits
    // (a FIFO does not block); check the stream's status to know what was
    // opened.
    std::FILE* open_child_file(const char* name);

    struct state;

private:
    std::unique_ptr<state> state_;
};

// Opens the file at path with an fopen mode ("rb", "w+b"); always binary.
std::FILE* open_file(const char* path, const char* mode);

// The status of the file at path, following links.
bool path_status(const char* path, status& out);

// The status of an open stream's file.
bool stream_status(std::FILE* stream, status& out);

// The text for an error number left by a failed call, in English: the
// standard library's wording for the usual errors, the system's own
// (English) text for the rest.
std::string error_text(int error_number);

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970 in UTC, for any 64-bit
// second count the proleptic Gregorian calendar can show with a 4-digit year
// (years before 1970 included); wider years are written in full.
std::string format_utc(std::int64_t seconds);

// Prepares the process: on Windows replaces argv by the command line as
// UTF-8 (whatever the code page) and lets the console show UTF-8 output.
void start_process(int& argc, char**& argv);

}  // namespace romweld::host

#endif  // ROMWELD_HOST_HOST_H
