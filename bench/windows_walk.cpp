// The least a Windows program must do to read a tree: list each directory,
// open every file, read it to the end, close it. bench/windows.sh times
// romweld.exe against it under wine.
//
//   windows_walk ROOT      prints the number of files and bytes read
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

struct totals {
    unsigned long long files = 0, bytes = 0;
};

bool read_whole(const std::wstring& path, std::vector<char>& buffer, totals& sum) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) sum.bytes += got;
    CloseHandle(file);
    ++sum.files;
    return true;
}

bool walk(const std::wstring& directory, std::vector<char>& buffer, totals& sum) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    do {
        if (std::wcscmp(entry.cFileName, L".") == 0 || std::wcscmp(entry.cFileName, L"..") == 0) continue;
        std::wstring path = directory + L"\\" + entry.cFileName;
        ok = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? walk(path, buffer, sum)
                                                                 : read_whole(path, buffer, sum);
    } while (ok && FindNextFileW(find, &entry));
    FindClose(find);
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("Usage: windows_walk ROOT\n", stderr);
        return 2;
    }
    std::vector<char> buffer(64 * 1024);
    totals sum;
    if (!walk(argv[1], buffer, sum)) {
        std::fprintf(stderr, "windows_walk: failed with system error %lu\n", GetLastError());
        return 1;
    }
    std::printf("%llu files, %llu bytes\n", sum.files, sum.bytes);
    return 0;
}
