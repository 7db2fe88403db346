// The host layer on Windows: wide-character system calls inside, UTF-8 at
// the boundary. Children are opened by name relative to their parent's
// handle (one handle per directory level), so the path length never
// reaches the system and names the Win32 path rules would rewrite (trailing
// dots, device names) are opened as they are. Streams are always binary.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winternl.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/host.h"

namespace romweld::host {

namespace {

// errno value that stands for "the system error saved in system_error":
// Windows failures without a C library counterpart keep the system's text.
constexpr int SYSTEM_ERROR = 0x5157;
DWORD system_error = 0;

// Records a Windows error code in errno: as the matching C library error
// when there is one (so messages read as on other hosts), else as
// SYSTEM_ERROR with the code kept.
void set_error(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: errno = ENOENT; return;
        case ERROR_ACCESS_DENIED: errno = EACCES; return;
        case ERROR_TOO_MANY_OPEN_FILES: errno = EMFILE; return;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: errno = ENOMEM; return;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; return;
        case ERROR_DIRECTORY: errno = ENOTDIR; return;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; return;
        case ERROR_FILENAME_EXCED_RANGE: errno = ENAMETOOLONG; return;
        case ERROR_WRITE_PROTECT: errno = EROFS; return;
        case ERROR_DIR_NOT_EMPTY: errno = ENOTEMPTY; return;
        case ERROR_CANT_RESOLVE_FILENAME: errno = ELOOP; return;
        default: system_error = code; errno = SYSTEM_ERROR;
    }
}

void set_last_error() { set_error(GetLastError()); }

bool set_nt_error(NTSTATUS status) {
    set_error(RtlNtStatusToDosError(status));
    return false;
}

std::string to_utf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0, nullptr,
                                   nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), out.data(), size, nullptr,
                        nullptr);
    return out;
}

// UTF-8 to UTF-16; false (errno EILSEQ) for bytes that are not UTF-8.
bool to_wide(const char* text, std::wstring& out) {
    out.clear();
    std::size_t length = std::strlen(text);
    if (length == 0) return true;
    int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0);
    if (size <= 0) {
        errno = EILSEQ;
        return false;
    }
    out.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, static_cast<int>(length), out.data(), size);
    return true;
}

// Seconds since 1970 from a FILETIME (100 ns units since 1601), rounded
// towards the past.
constexpr std::int64_t EPOCH_DIFFERENCE = 116444736000000000;  // 1601 to 1970 in 100 ns
constexpr std::int64_t TICKS_PER_SECOND = 10000000;

std::int64_t seconds_from_ticks(std::int64_t ticks) {
    std::int64_t since_1970 = ticks - EPOCH_DIFFERENCE;
    std::int64_t seconds = since_1970 / TICKS_PER_SECOND;
    if (since_1970 % TICKS_PER_SECOND < 0) --seconds;
    return seconds;
}

std::int64_t seconds_from(const FILETIME& time) {
    return seconds_from_ticks(
        static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

bool filetime_from(std::int64_t seconds, FILETIME& out) {
    // FILETIME cannot show times before 1601.
    if (seconds < -EPOCH_DIFFERENCE / TICKS_PER_SECOND || seconds > (INT64_MAX - EPOCH_DIFFERENCE) / TICKS_PER_SECOND) {
        errno = EINVAL;
        return false;
    }
    auto ticks = static_cast<std::uint64_t>(seconds * TICKS_PER_SECOND + EPOCH_DIFFERENCE);
    out.dwLowDateTime = static_cast<DWORD>(ticks);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return true;
}

bool handle_status(HANDLE handle, status& out) {
    out = status{};
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        // A console, pipe or device: no file index to compare, so it gets
        // an identity no file on a volume has, unique while it is open.
        out.identity = {~std::uint64_t{0}, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle))};
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) {
        set_last_error();
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.type = kind::directory;
    } else {
        out.type = kind::file;
        out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    }
    out.mtime = seconds_from(info.ftLastWriteTime);
    out.identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

constexpr ULONG SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens name relative to the directory handle parent. A name is one path
// component: a separator would reach into a subdirectory and a colon would
// name a data stream, so both are refused.
bool open_relative(HANDLE parent, const char* name, ACCESS_MASK access, ULONG attributes, ULONG share,
                   ULONG disposition, ULONG options, HANDLE& out) {
    out = INVALID_HANDLE_VALUE;
    std::wstring wide;
    if (!to_wide(name, wide)) return false;
    if (wide.empty() || wide.find_first_of(L"\\/:") != std::wstring::npos) {
        set_error(ERROR_INVALID_NAME);
        return false;
    }
    UNICODE_STRING unicode_name;
    unicode_name.Buffer = wide.data();
    unicode_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    unicode_name.MaximumLength = unicode_name.Length;
    if (wide.size() * sizeof(wchar_t) > 0xFFFE) {
        set_error(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &unicode_name, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io;
    HANDLE handle = nullptr;
    NTSTATUS result = NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share, disposition,
                                   options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) return set_nt_error(result);
    out = handle;
    return true;
}

std::FILE* stream_on(HANDLE handle, int flags, const char* mode) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* stream = _fdopen(fd, mode);
    if (stream == nullptr) {
        int error = errno;
        _close(fd);
        errno = error;
    }
    return stream;
}

// A C runtime descriptor over handle (binary, never translated), taking
// ownership of it; -1 on failure with the handle closed.
int descriptor_on(HANDLE handle, int flags) {
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        int error = errno;
        CloseHandle(handle);
        errno = error;
    }
    return fd;
}

HANDLE descriptor_handle(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

HANDLE stream_handle(std::FILE* stream) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))); }

// The English text of a Windows error, without the trailing period and line
// break, as C library descriptions are written.
std::string system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length != 0) text = to_utf8(buffer, length);
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

}  // namespace

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::size_t drive_prefix_length(const char* path) {
    bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    return letter && path[1] == ':' && is_separator(path[2]) ? 2 : 0;
}

struct directory::state {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // Entries come in batches from the system into buffer; offset is the
    // next one, or none when the batch is used up.
    std::vector<unsigned char> buffer;
    std::size_t offset = 0;
    bool have_batch = false;
    bool started = false;
    bool finished = false;
    // The directory's volume serial number, asked for once (the system
    // answers it through the mount manager, dearly under wine); zero until then.
    std::uint64_t volume = 0;
    bool volume_known = false;
    // Every entry enumerated so far, with its status when it is no link:
    // the enumeration carries all the packer needs of such an entry, so
    // child_status asks nothing more of the system for it. A link (reparse
    // point) has none, to be opened and followed. Holding every name also
    // catches two entries that come back as one name.
    std::unordered_map<std::string, std::optional<status>> enumerated;
};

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
    std::wstring wide;
    if (!to_wide(path, wide)) return false;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, SHARE_ALL,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_last_error();
        return false;
    }
    state_->handle = handle;
    status own;
    if (!own_status(own)) {
        int error = errno;
        close();
        errno = error;
        return false;
    }
    if (own.type != kind::directory) {
        close();
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool directory::open_child(directory& parent, const char* name) {
    close();
    return open_relative(parent.state_->handle, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, 0, SHARE_ALL,
                         FILE_OPEN, FILE_DIRECTORY_FILE, state_->handle);
}

bool directory::is_open() const { return state_->handle != INVALID_HANDLE_VALUE; }

void directory::close() {
    if (!state_) return;
    if (state_->handle != INVALID_HANDLE_VALUE) CloseHandle(state_->handle);
    state_->handle = INVALID_HANDLE_VALUE;
    state_->have_batch = state_->started = state_->finished = false;
    state_->offset = 0;
    state_->volume_known = false;
    state_->enumerated.clear();
}

bool directory::own_status(status& out) { return handle_status(state_->handle, out); }

namespace {

// The status an enumeration record gives of an entry that is no link. Such
// an entry lies on its directory's volume (a mount point is a link).
status status_from(const FILE_ID_BOTH_DIR_INFO& entry, std::uint64_t volume) {
    status out;
    if (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        out.type = kind::directory;
    } else {
        out.type = kind::file;
        out.size = static_cast<std::uint64_t>(entry.EndOfFile.QuadPart);
    }
    out.mtime = seconds_from_ticks(entry.LastWriteTime.QuadPart);
    out.identity = {volume, static_cast<std::uint64_t>(entry.FileId.QuadPart)};
    return out;
}

// Stops an enumeration with an error number.
bool stop_enumeration(directory::state& s, int error) {
    s.finished = true;
    s.have_batch = false;
    errno = error;
    return false;
}

// Fetches the next batch of entries; false at the end (errno 0) or on a
// failure.
bool next_batch(directory::state& s) {
    errno = 0;
    if (s.finished) return false;
    if (s.buffer.empty()) s.buffer.resize(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS info_class = s.started ? FileIdBothDirectoryInfo : FileIdBothDirectoryRestartInfo;
    s.started = true;
    if (!GetFileInformationByHandleEx(s.handle, info_class, s.buffer.data(), static_cast<DWORD>(s.buffer.size()))) {
        DWORD code = GetLastError();
        s.finished = true;
        if (code == ERROR_NO_MORE_FILES) return false;
        set_error(code);
        return false;
    }
    s.have_batch = true;
    s.offset = 0;
    return true;
}

}  // namespace

bool directory::next(const char*& name) {
    state& s = *state_;
    if (!s.volume_known) {
        status own;
        if (!handle_status(s.handle, own)) return stop_enumeration(s, errno);
        s.volume = own.identity.volume;
        s.volume_known = true;
    }
    for (;;) {
        if (!s.have_batch && !next_batch(s)) return false;
        const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(s.buffer.data() + s.offset);
        if (entry->NextEntryOffset == 0)
            s.have_batch = false;
        else
            s.offset += entry->NextEntryOffset;
        std::size_t length = entry->FileNameLength / sizeof(wchar_t);
        if ((length == 1 && entry->FileName[0] == L'.') ||
            (length == 2 && entry->FileName[0] == L'.' && entry->FileName[1] == L'.'))
            continue;
        // A name with a lone surrogate (NTFS allows one) has no UTF-8 form;
        // two names the system gives as one (wine shows every name that is
        // not UTF-8 on the Unix side as U+FFFD) would pack one file twice and
        // lose the other. Either stops the directory rather than storing a
        // name that is not the file's own.
        std::string converted = to_utf8(entry->FileName, length);
        if (converted.empty()) return stop_enumeration(s, NAME_NOT_UNICODE);
        std::optional<status> known;
        if (!(entry->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) known = status_from(*entry, s.volume);
        auto [at, added] = s.enumerated.emplace(std::move(converted), known);
        if (!added) return stop_enumeration(s, NAME_NOT_UNICODE);
        name = at->first.c_str();
        return true;
    }
}

bool directory::child_status(const char* name, status& out) {
    auto known = state_->enumerated.find(name);
    if (known != state_->enumerated.end() && known->second) {
        out = *known->second;
        return true;
    }
    HANDLE handle;
    if (!open_relative(state_->handle, name, FILE_READ_ATTRIBUTES, 0, SHARE_ALL, FILE_OPEN, 0, handle)) return false;
    bool ok = handle_status(handle, out);
    int error = errno;
    CloseHandle(handle);
    errno = error;
    return ok;
}

std::FILE* directory::open_child_file(const char* name) {
    HANDLE handle;
    if (!open_relative(state_->handle, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, 0, SHARE_ALL, FILE_OPEN,
                       FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY, handle))
        return nullptr;
    // Not a directory (the open refuses those); a link could still lead to
    // a device or a pipe.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        errno = NOT_A_REGULAR_FILE;
        return nullptr;
    }
    return stream_on(handle, _O_RDONLY, "rb");
}

std::FILE* open_file(const char* path, const char* mode) {
    std::wstring wide_path, wide_mode;
    if (!to_wide(path, wide_path) || !to_wide(mode, wide_mode)) return nullptr;
    if (wide_mode.find(L'b') == std::wstring::npos) wide_mode += L'b';
    std::FILE* stream = _wfopen(wide_path.c_str(), wide_mode.c_str());
    // The C library says "Permission denied" for a directory; say what it is.
    if (stream == nullptr && errno == EACCES) {
        DWORD attributes = GetFileAttributesW(wide_path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) errno = EISDIR;
    }
    return stream;
}

bool replace_file(const char* from, const char* to) {
    std::wstring wide_from, wide_to;
    if (!to_wide(from, wide_from) || !to_wide(to, wide_to)) return false;
    if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        set_last_error();
        return false;
    }
    return true;
}

bool path_status(const char* path, status& out) {
    std::wstring wide;
    if (!to_wide(path, wide)) return false;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_last_error();
        return false;
    }
    bool ok = handle_status(handle, out);
    int error = errno;
    CloseHandle(handle);
    errno = error;
    return ok;
}

bool stream_status(std::FILE* stream, status& out) { return handle_status(stream_handle(stream), out); }

int open_regular_file(const std::string& path, std::uint64_t& size) {
    std::wstring wide;
    if (!to_wide(path.c_str(), wide)) return -1;
    // Opened before it is examined, so what is read is what was checked.
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_last_error();
        return -1;
    }
    status opened;
    bool known = handle_status(handle, opened);
    if (!known || opened.type != kind::file) {
        int error = known ? NOT_A_REGULAR_FILE : errno;
        CloseHandle(handle);
        errno = error;
        return -1;
    }
    size = opened.size;
    return descriptor_on(handle, _O_RDONLY);
}

bool read_all(int fd, std::uint8_t* data, std::size_t size) {
    HANDLE handle = descriptor_handle(fd);
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(handle, data, chunk, &got, nullptr)) {
            set_last_error();
            return false;
        }
        if (got == 0) {
            errno = EIO;
            return false;
        }
        data += got;
        size -= got;
    }
    return true;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
    HANDLE handle = descriptor_handle(fd);
    while (size > 0) {
        DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) {
            set_last_error();
            return false;
        }
        if (written == 0) {
            errno = EIO;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool type_at(int directory, const char* name, entry_type& out) {
    out = entry_type::missing;
    HANDLE handle;
    if (!open_relative(descriptor_handle(directory), name, FILE_READ_ATTRIBUTES, 0, SHARE_ALL, FILE_OPEN,
                       FILE_OPEN_REPARSE_POINT, handle))
        return errno == ENOENT;
    FILE_BASIC_INFO info;
    bool known = GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info);
    if (!known) set_last_error();
    int error = errno;
    CloseHandle(handle);
    errno = error;
    if (!known) return false;
    // A junction or directory link is a link, not a directory, as lstat
    // tells on other hosts.
    bool directory_itself =
        (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    out = directory_itself ? entry_type::directory : entry_type::other;
    return true;
}

int create_file_at(int directory, const char* name) {
    HANDLE handle;
    if (!open_relative(descriptor_handle(directory), name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                       FILE_ATTRIBUTE_NORMAL, FILE_SHARE_READ, FILE_CREATE,
                       FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle))
        return -1;
    return descriptor_on(handle, _O_WRONLY);
}

bool create_directory_at(int directory, const char* name) {
    HANDLE handle;
    if (!open_relative(descriptor_handle(directory), name, FILE_LIST_DIRECTORY, FILE_ATTRIBUTE_NORMAL, SHARE_ALL,
                       FILE_CREATE, FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle))
        return false;
    CloseHandle(handle);
    return true;
}

bool create_directory(const std::string& path) {
    std::wstring wide;
    if (!to_wide(path.c_str(), wide)) return false;
    if (!CreateDirectoryW(wide.c_str(), nullptr)) {
        set_last_error();
        return false;
    }
    return true;
}

int open_directory_at(int directory, const char* name) {
    HANDLE handle;
    if (!open_relative(descriptor_handle(directory), name,
                       FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, SHARE_ALL, FILE_OPEN,
                       FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle))
        return -1;
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) {
        set_last_error();
        int error = errno;
        CloseHandle(handle);
        errno = error;
        return -1;
    }
    // Opened as itself, a junction or directory link would lead elsewhere.
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(handle);
        errno = ELOOP;
        return -1;
    }
    return descriptor_on(handle, _O_RDONLY);
}

int open_directory(const std::string& path) {
    std::wstring wide;
    if (!to_wide(path.c_str(), wide)) return -1;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_last_error();
        return -1;
    }
    status own;
    if (!handle_status(handle, own) || own.type != kind::directory) {
        CloseHandle(handle);
        errno = ENOTDIR;
        return -1;
    }
    return descriptor_on(handle, _O_RDONLY);
}

bool remove_file_at(int directory, const char* name) {
    HANDLE handle;
    if (!open_relative(descriptor_handle(directory), name, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
                       SHARE_ALL, FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, handle))
        return false;
    // Windows refuses to delete a read-only file, which a POSIX host removes
    // like any other: the attribute is cleared first.
    FILE_BASIC_INFO basic;
    bool ok = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
    if (ok && (basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO change{};
        change.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
        if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        ok = SetFileInformationByHandle(handle, FileBasicInfo, &change, sizeof change);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    ok = ok && SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    if (!ok) set_last_error();
    int error = errno;
    CloseHandle(handle);
    errno = error;
    return ok;
}

bool set_times(int fd, std::int32_t seconds) {
    FILETIME time;
    if (!filetime_from(seconds, time)) return false;
    if (!SetFileTime(descriptor_handle(fd), nullptr, &time, &time)) {
        set_last_error();
        return false;
    }
    return true;
}

bool close_descriptor(int fd) { return _close(fd) == 0; }

// Handles are not a scarce resource on Windows.
void raise_descriptor_limit() {}

bool is_fatal_write_error(int error) { return error == ENOSPC || error == EROFS || error == EIO || error == EMFILE; }

std::string error_text(int error_number) {
    // The same words as the GNU C library for the errors the tools meet, so
    // a message reads the same on every host.
    switch (error_number) {
        case SYSTEM_ERROR: return system_text(system_error);
        case NOT_A_REGULAR_FILE: return NOT_A_REGULAR_FILE_TEXT;
        case NAME_NOT_UNICODE: return NAME_NOT_UNICODE_TEXT;
        case ENOENT: return "No such file or directory";
        case EACCES: return "Permission denied";
        case EMFILE: return "Too many open files";
        case ENOMEM: return "Cannot allocate memory";
        case EEXIST: return "File exists";
        case ENOTDIR: return "Not a directory";
        case EISDIR: return "Is a directory";
        case ENOSPC: return "No space left on device";
        case ENAMETOOLONG: return "File name too long";
        case EROFS: return "Read-only file system";
        case ENOTEMPTY: return "Directory not empty";
        case ELOOP: return "Too many levels of symbolic links";
        case EINVAL: return "Invalid argument";
        case EILSEQ: return "Invalid or incomplete multibyte or wide character";
        case EIO: return "Input/output error";
        case EBADF: return "Bad file descriptor";
        case EFBIG: return "File too large";
        case EPIPE: return "Broken pipe";
        default: return std::strerror(error_number);
    }
}

namespace {

UINT original_output_code_page = 0;

void restore_code_page() { SetConsoleOutputCP(original_output_code_page); }

}  // namespace

void start_process(int& argc, char**& argv) {
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide != nullptr) {
        arguments.clear();
        for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(wide[i], std::wcslen(wide[i])));
        LocalFree(wide);
        pointers.clear();
        for (std::string& argument : arguments) pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        argc = count;
        argv = pointers.data();
    }
    // Names are printed as UTF-8; a console shows them right only in that
    // code page. It is put back on exit, as the console is shared.
    if (GetConsoleOutputCP() != CP_UTF8 && GetConsoleWindow() != nullptr) {
        original_output_code_page = GetConsoleOutputCP();
        if (SetConsoleOutputCP(CP_UTF8)) std::atexit(restore_code_page);
    }
    // Standard output that is no console (a file, a pipe, NUL) is fully
    // buffered, as on POSIX hosts: the C library would otherwise write, and
    // ask whether the device is a console, at every call on a character
    // device such as NUL.
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
}

}  // namespace romweld::host
