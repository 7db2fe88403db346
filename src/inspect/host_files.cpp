/*
 * Wraps the POSIX calls the inspector makes: opening and reading the image, and, for extraction,
 * creating files and directories relative to open directory descriptors without following links.
 * Each call that can fail hands its failure back through the return value and errno, for
 * error_text and is_fatal_write_error to turn into a message or a stop.
 */
#include "inspect/host_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace romweld::host {

int open_regular_file(const std::string& path, std::uint64_t& size, std::string& error) {
    // O_NONBLOCK keeps a FIFO from stalling the open; the type is then checked on the opened
    // descriptor itself.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        close(fd);
        return -1;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    return fd;
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t got = read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        // End of file before size bytes counts as failure.
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A write of zero bytes sets EIO so the caller finds an error number to report.
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

entry_type type_at(int directory, const char* name) {
    struct stat status;
    // Any fstatat failure reads as missing; a link to a directory is other.
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return entry_type::missing;
    return S_ISDIR(status.st_mode) ? entry_type::directory : entry_type::other;
}

int create_file_at(int directory, const char* name) {
    // O_EXCL makes an existing name fail with EEXIST, a link included.
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
}

bool create_directory_at(int directory, const char* name) { return mkdirat(directory, name, 0755) == 0; }

bool create_directory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

int open_directory_at(int directory, const char* name) {
    return openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Unlike open_directory_at, this follows a link at path.
int open_directory(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Flags 0 make unlinkat refuse a directory.
bool remove_file_at(int directory, const char* name) { return unlinkat(directory, name, 0) == 0; }

void set_times(int fd, std::int32_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    // Access and modification both take seconds; the result of futimens is not returned.
    futimens(fd, times);
}

void close_descriptor(int fd) { close(fd); }

void raise_descriptor_limit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::string error_text(int error) { return std::strerror(error); }

bool is_fatal_write_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == EMFILE ||
           error == ENFILE;
}

}  // namespace romweld::host
