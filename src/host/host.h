// What romweld and romweld-ls need from the operating system. One
// implementation per host family (host_posix.cpp for Linux and macOS,
// host_windows.cpp for Windows); everything else in the tools reaches the
// system only through here, or through the standard C library on streams
// this layer opened. No code outside this folder asks which host it runs on.
//
// Names and paths are UTF-8 on every host.
//
// One error contract for every call: a call that can fail returns false,
// nullptr or -1 when it does, and leaves its reason in errno, as an errno
// value or as one of the host's own error numbers below; error_text() turns
// either into the one-line text a message shows. Calls that return nothing
// cannot fail (or, as said where they are declared, do their best).
#ifndef ROMWELD_HOST_HOST_H
#define ROMWELD_HOST_HOST_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace romweld::host {

// Whose rules names on this host's file systems follow: Windows reserves
// device names and some characters, and drops a trailing dot or space.
enum class name_rules : std::uint8_t { posix, windows };

#ifdef _WIN32
inline constexpr char SEPARATOR = '\\';
// Paths in messages are built by the tools; the system sees only names
// relative to an open directory, so the limit is the tools' own.
inline constexpr std::size_t PATH_LIMIT = 32768;
inline constexpr name_rules NAME_RULES = name_rules::windows;
#else
inline constexpr char SEPARATOR = '/';
inline constexpr std::size_t PATH_LIMIT = 4096;
inline constexpr name_rules NAME_RULES = name_rules::posix;
#endif

// The host's own error numbers, beside the errno values, and their texts.
// The file is there but is not a regular file (a FIFO, a device, a directory):
inline constexpr int NOT_A_REGULAR_FILE = 0x5150;
inline constexpr const char NOT_A_REGULAR_FILE_TEXT[] = "not a regular file";
// A directory holds a name that has no UTF-8 form, such as a Windows name
// with a lone surrogate, or two names the system gives as one:
inline constexpr int NAME_NOT_UNICODE = 0x5151;
inline constexpr const char NAME_NOT_UNICODE_TEXT[] = "holds a name that is not valid Unicode";

// True for a character that ends a path component on this host ('/' on
// every host, the backslash too on Windows).
bool is_separator(char c);

// The length of a drive ("C:") that begins an absolute path on this host and
// that build tools read as part of the path: 2 on Windows for a letter and
// ':' followed by a separator, else 0.
std::size_t drive_prefix_length(const char* path);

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
    // (valid while the directory stays open). Returns false at the end with
    // errno 0, or on a failure with errno set: NAME_NOT_UNICODE for a name
    // that cannot be given as UTF-8 as it is.
    bool next(const char*& name);

    // The status of the child name, following a link as opening it would.
    // On Windows an entry already enumerated that is no link is answered
    // from the enumeration, without opening it.
    bool child_status(const char* name, status& out);

    // Opens the child name for reading in binary mode, only if it is a
    // regular file (else fails with NOT_A_REGULAR_FILE). Opening never waits:
    // a FIFO, or a file replaced by one since it was examined, does not block.
    std::FILE* open_child_file(const char* name);

    struct state;

private:
    std::unique_ptr<state> state_;
};

// Opens the file at path with an fopen mode ("rb", "w+b"); always binary.
std::FILE* open_file(const char* path, const char* mode);

// Renames the file at from to to, replacing any file already there in one
// step (on Windows too, where the C library's rename refuses to).
bool replace_file(const char* from, const char* to);

// The status of the file at path, following links.
bool path_status(const char* path, status& out);

// The status of an open stream's file.
bool stream_status(std::FILE* stream, status& out);

// Descriptors, as romweld-ls uses them: plain ints (on Windows, C runtime
// descriptors over system handles, so the same code serves both).

// Opens path for reading without waiting on a FIFO or a device, and keeps it
// open only if it is a regular file (else fails with NOT_A_REGULAR_FILE);
// size receives its length.
int open_regular_file(const std::string& path, std::uint64_t& size);

// Reads exactly size bytes, or fails.
bool read_all(int fd, std::uint8_t* data, std::size_t size);

// Writes all size bytes, or fails.
bool write_all(int fd, const std::uint8_t* data, std::size_t size);

// What a name in a directory is, without following a link at it: missing
// when nothing has that name; a failure to find out fails.
enum class entry_type { missing, directory, other };
bool type_at(int directory, const char* name, entry_type& out);

// Creates a new regular file (mode 0644 less the umask) that did not exist
// before; never follows a link and never opens anything already there.
int create_file_at(int directory, const char* name);

// Creates a directory (mode 0755 less the umask).
bool create_directory_at(int directory, const char* name);

// Creates the directory at path (mode 0755 less the umask).
bool create_directory(const std::string& path);

// Opens an existing directory, never through a link.
int open_directory_at(int directory, const char* name);
int open_directory(const std::string& path);

// Removes a name that is not a directory (the link itself, for a link).
bool remove_file_at(int directory, const char* name);

// Sets the access and modification times of an open file or directory.
bool set_times(int fd, std::int32_t seconds);

// Closes the descriptor; a failure here can be the last report of a write
// that did not reach the disk.
bool close_descriptor(int fd);

// Raises the soft limit on open descriptors to the hard limit, so that deep
// trees (one descriptor per directory level) do not run out. Best effort:
// where the limit cannot be raised it stays as it was.
void raise_descriptor_limit();

// True for errors after which no further entry can be written either.
bool is_fatal_write_error(int error);

// The text for an error number left by a failed call, in English: the
// standard library's wording for the usual errors, the system's own
// (English) text for the rest, and "not a regular file" for
// NOT_A_REGULAR_FILE.
std::string error_text(int error_number);

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970 in UTC, for any 64-bit
// second count the proleptic Gregorian calendar can show with a 4-digit year
// (years before 1970 included); wider years are written in full.
std::string format_utc(std::int64_t seconds);

// Prepares the process: on Windows replaces argv by the command line as
// UTF-8 (whatever the code page) and lets the console show UTF-8 output.
// Cannot fail: an argument list the system will not give keeps argv.
void start_process(int& argc, char**& argv);

}  // namespace romweld::host

#endif  // ROMWELD_HOST_HOST_H
