#include "cli/depfile.h"

#include <cstdio>
#include <vector>

#include "cli/messages.h"
#include "host/host.h"

namespace romweld {

namespace {

// The inputs, already escaped.
std::vector<std::string> inputs;

}  // namespace

std::string make_escape(const char* path) {
    std::string word;
    std::size_t backslashes = 0;  // the run of backslashes just written
    for (const char* p = path; *p != '\0'; ++p) {
        char c = *p;
        switch (c) {
            case ' ':
            case '\t':
            case '#':
                word.append(backslashes + 1, '\\');
                word += c;
                break;
            case ':':
#ifdef _WIN32
                // A drive letter's colon: every reader takes "C:/" as it is.
                if (p == path + 1 && (p[1] == '/' || p[1] == '\\')) {
                    word += c;
                    break;
                }
#endif
                word += '?';
                break;
            case '$': word += "$$"; break;
            case ';':
            case '\n':
            case '\r': word += '?'; break;
            default: word += c;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return word;
}

void record_input(const char* path) { inputs.push_back(make_escape(path)); }

void write_depfile(const char* depfile_path, const char* target) {
    std::string temporary = std::string(depfile_path) + ".tmp";
    std::FILE* file = host::open_file(temporary.c_str(), "wb");
    if (file == nullptr) report_system_error(temporary.c_str());
    std::fputs(make_escape(target).c_str(), file);
    std::fputc(':', file);
    for (const std::string& input : inputs) {
        std::fputs(" \\\n ", file);
        std::fputs(input.c_str(), file);
    }
    std::fputc('\n', file);
    for (const std::string& input : inputs) {
        std::fputs(input.c_str(), file);
        std::fputs(":\n", file);
    }
    if (std::ferror(file) || std::fclose(file) != 0) report_system_error(temporary.c_str());
    if (!host::replace_file(temporary.c_str(), depfile_path)) report_system_error(depfile_path);
}

}  // namespace romweld
