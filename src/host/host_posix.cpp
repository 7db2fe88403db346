// The host layer on POSIX systems (Linux, macOS): descriptors opened
// relative to their parent directory, one per directory level.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "host/host.h"

namespace romweld::host {

// The one handle behind a directory; fd is -1 while closed. Once stream exists, closing goes
// through closedir alone, since it closes fd as well.
struct directory::state {
    int fd = -1;
    // Created on the first enumeration; it then owns fd.
    DIR* stream = nullptr;
};

namespace {

// Regular files map to file, directories to directory, anything else to other; a negative st_size
// becomes 0.
status from_stat(const struct stat& s) {
    status out;
    out.type = S_ISREG(s.st_mode) ? kind::file : S_ISDIR(s.st_mode) ? kind::directory : kind::other;
    out.size = s.st_size > 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
    // st_mtime is whole seconds, already rounded towards the past.
    out.mtime = static_cast<std::int64_t>(s.st_mtime);
    out.identity = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
    return out;
}

// Passes a failed fd (-1) straight through, so calls can be chained after an open. If fdopen
// fails, the descriptor is closed but fdopen's errno is kept.
std::FILE* stream_on(int fd, const char* mode) {
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, mode);
    if (stream == nullptr) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return stream;
}

// Keeps fd only if it is open on a regular file, whose length size
// receives; else closes it and fails (NOT_A_REGULAR_FILE for another kind).
int keep_if_regular(int fd, std::uint64_t& size) {
    if (fd < 0) return -1;
    struct stat s;
    // Zero means the descriptor is kept; any other value is the errno left behind after closing
    // it.
    int error = 0;
    if (fstat(fd, &s) != 0)
        error = errno;
    else if (!S_ISREG(s.st_mode))
        error = NOT_A_REGULAR_FILE;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    size = static_cast<std::uint64_t>(s.st_size);
    return fd;
}

// O_DIRECTORY makes the open fail with ENOTDIR on anything but a directory. O_CLOEXEC keeps the
// descriptor out of child processes.
constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

bool is_separator(char c) { return c == '/'; }

std::size_t drive_prefix_length(const char*) { return 0; }

directory::directory() : state_(std::make_unique<state>()) {}
directory::~directory() { close(); }
// The moved-from object gets a fresh empty state rather than none, so is_open and close on it
// still find fd -1.
directory::directory(directory&& other) noexcept : state_(std::move(other.state_)) {
    other.state_ = std::make_unique<state>();
}
// Closes its own directory first, then swaps, so other ends up holding the closed state.
directory& directory::operator=(directory&& other) noexcept {
    if (this != &other) {
        close();
        std::swap(state_, other.state_);
    }
    return *this;
}

// Closing first means reopening an object never leaks its previous descriptor.
bool directory::open(const char* path) {
    close();
    state_->fd = ::open(path, DIRECTORY_FLAGS);
    return state_->fd >= 0;
}

// Opened relative to the parent's descriptor, so no full path reaches the system; a link at name
// is followed.
bool directory::open_child(directory& parent, const char* name) {
    close();
    state_->fd = openat(parent.state_->fd, name, DIRECTORY_FLAGS);
    return state_->fd >= 0;
}

bool directory::is_open() const { return state_->fd >= 0; }

void directory::close() {
    if (!state_) return;
    if (state_->stream != nullptr)
        closedir(state_->stream);
    else if (state_->fd >= 0)
        ::close(state_->fd);
    state_->stream = nullptr;
    state_->fd = -1;
}

bool directory::own_status(status& out) {
    struct stat s;
    if (fstat(state_->fd, &s) != 0) return false;
    out = from_stat(s);
    return true;
}

bool directory::next(const char*& name) {
    if (state_->stream == nullptr) {
        state_->stream = fdopendir(state_->fd);
        if (state_->stream == nullptr) return false;
    }
    for (;;) {
        // readdir leaves errno untouched at the end, so clearing it here lets callers tell the end
        // (errno 0) from a failure.
        errno = 0;
        const struct dirent* entry = readdir(state_->stream);
        if (entry == nullptr) return false;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        name = entry->d_name;
        return true;
    }
}

bool directory::child_status(const char* name, status& out) {
    struct stat s;
    if (fstatat(state_->fd, name, &s, 0) != 0) return false;
    out = from_stat(s);
    return true;
}

std::FILE* directory::open_child_file(const char* name) {
    // Non-blocking, so that a FIFO (or a file replaced by one since it was
    // examined) cannot stall the run; what was opened is checked after.
    std::uint64_t size;
    // Each step passes -1 on: openat, then keep_if_regular (closes anything else and sets
    // NOT_A_REGULAR_FILE), then stream_on. O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal.
    return stream_on(keep_if_regular(openat(state_->fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), size),
                     "rb");
}

std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

// POSIX rename already replaces an existing target in one step.
bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool path_status(const char* path, status& out) {
    struct stat s;
    if (stat(path, &s) != 0) return false;
    out = from_stat(s);
    return true;
}

bool stream_status(std::FILE* stream, status& out) {
    struct stat s;
    if (fstat(fileno(stream), &s) != 0) return false;
    out = from_stat(s);
    return true;
}

int open_regular_file(const std::string& path, std::uint64_t& size) {
    return keep_if_regular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), size);
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t got = read(fd, data, size);
        // A signal interrupting the read retries the same request.
        if (got < 0 && errno == EINTR) continue;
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
            // A write that accepts nothing gets EIO, so the caller has a reason and the loop
            // cannot spin.
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool type_at(int directory, const char* name, entry_type& out) {
    struct stat status;
    // AT_SYMLINK_NOFOLLOW reports a link as other, not as what it points to.
    if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        out = entry_type::missing;
        // Only ENOENT counts as an answer (missing). Any other failure returns false, with out
        // still set to missing.
        return errno == ENOENT;
    }
    out = S_ISDIR(status.st_mode) ? entry_type::directory : entry_type::other;
    return true;
}

int create_file_at(int directory, const char* name) {
    // O_EXCL with O_CREAT fails with EEXIST on any existing name, a dangling link included, so
    // nothing already there is opened.
    return openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
}

bool create_directory_at(int directory, const char* name) { return mkdirat(directory, name, 0755) == 0; }

bool create_directory(const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }

// O_NOFOLLOW makes a link at name fail rather than be entered.
int open_directory_at(int directory, const char* name) { return openat(directory, name, DIRECTORY_FLAGS | O_NOFOLLOW); }

int open_directory(const std::string& path) { return ::open(path.c_str(), DIRECTORY_FLAGS); }

bool remove_file_at(int directory, const char* name) { return unlinkat(directory, name, 0) == 0; }

bool set_times(int fd, std::int32_t seconds) {
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = 0;
    // Access and modification time get the same whole second.
    times[1] = times[0];
    return futimens(fd, times) == 0;
}

// The descriptor is gone even when close reports an error (EINTR included),
// so it is never closed twice.
bool close_descriptor(int fd) { return ::close(fd) == 0; }

void raise_descriptor_limit() {
    struct rlimit limit;
    // Nothing is done when the soft limit already equals the hard one. A failing setrlimit leaves
    // the limit as it was.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

bool is_fatal_write_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS || error == EIO || error == EMFILE || error == ENFILE;
}

std::string error_text(int error_number) {
    // The host's own numbers are checked first, because strerror does not know them.
    if (error_number == NOT_A_REGULAR_FILE) return NOT_A_REGULAR_FILE_TEXT;
    if (error_number == NAME_NOT_UNICODE) return NAME_NOT_UNICODE_TEXT;
    return std::strerror(error_number);
}

// On POSIX, argv already holds the bytes as given, so nothing changes.
void start_process(int&, char**&) {}

}  // namespace romweld::host
