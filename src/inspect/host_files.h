// The operating-system calls romweld-ls makes, each in one small function so
// that the set can move behind a host layer as a whole. Descriptors are plain
// ints; a failing call returns false or -1 and leaves errno set.
#ifndef ROMWELD_INSPECT_HOST_FILES_H
#define ROMWELD_INSPECT_HOST_FILES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace romweld::host {

// Opens path for reading without waiting on a FIFO or a device, and keeps it
// open only if it is a regular file; size receives its length. On failure
// returns -1 and sets error to a short text.
int open_regular_file(const std::string& path, std::uint64_t& size, std::string& error);

// Reads exactly size bytes, or fails.
bool read_all(int fd, std::uint8_t* data, std::size_t size);

// Writes all size bytes, or fails.
bool write_all(int fd, const std::uint8_t* data, std::size_t size);

// What a name in a directory is, without following a link at it.
enum class entry_type { missing, directory, other };
entry_type type_at(int directory, const char* name);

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
void set_times(int fd, std::int32_t seconds);

void close_descriptor(int fd);

// Raises the soft limit on open descriptors to the hard limit, so that deep
// trees (one descriptor per directory level) do not run out.
void raise_descriptor_limit();

// The system's text for an error number.
std::string error_text(int error);

// True for errors after which no further entry can be written either.
bool is_fatal_write_error(int error);

}  // namespace romweld::host

#endif
