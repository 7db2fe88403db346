// The host layer on POSIX systems (Linux, macOS): descriptors opened
// relative to their parent directory, one per directory level.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "host/host.h"

namespace romweld::host {

struct directory::state {
    int fd = -1;
    // Created on the first enumeration; it then owns fd.
    DIR* stream = nullptr;
};

namespace {

status from_stat(const struct stat& s) {
    status out;
    out.type = S_ISREG(s.st_mode) ? kind::file : S_ISDIR(s.st_mode) ? kind::directory : kind::other;
    out.size = s.st_size > 0 ? static_cast<std::uint64_t>(s.st_size) : 0;
    // st_mtime is whole seconds, already rounded towards the past.
    out.mtime = static_cast<std::int64_t>(s.st_mtime);
    out.identity = {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
    return out;
}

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


constexpr int DIRECTORY_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

bool is_separator(char c) { return c == '/'; }

directory::directory() : state_(std::make_unique<state>()) {}
directory::~directory() { close(); }
directory::directory(directory&& other) noexcept : state_(std::move(other.state_)) {
    other.state_ = std::make_unique<state>();
}
directory& directory::operator=(directory&& other) noexcept {
    if (this != &other) {
        close();
        std::swap(state_, other.state_);
    }
    return *this;
}

bool directory::open(const char* path) {
    close();
    state_->fd = ::open(path, DIRECTORY_FLAGS);
    return state_->fd >= 0;
}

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
    // Non-blocking, so that a FIFO (or a file replaced by one) cannot stall
    // the run; it reads short and is reported instead.
    return stream_on(openat(state_->fd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK), "rb");
}



std::FILE* open_file(const char* path, const char* mode) { return std::fopen(path, mode); }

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


std::string error_text(int error_number) { return std::strerror(error_number); }

void start_process(int&, char**&) {}

}  // namespace romweld::host
