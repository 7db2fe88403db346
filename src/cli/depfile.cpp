#include "cli/depfile.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "cli/messages.h"
#include "host/host.h"

namespace romweld {

namespace {

// The inputs' words, in the order they were read, and whether any input had
// none.
std::vector<std::string> input_words;
bool unlisted_inputs = false;

// Bytes every reader takes as themselves, wherever they stand in a word.
bool is_plain_byte(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // Make splits words where the C library's isspace() says so, and some
    // libraries say so for NEL and the no-break space in their one-byte form.
    if (c >= 0x80) return c != 0x85 && c != 0xA0;
    return std::string_view("/._-+,@~ ").find(static_cast<char>(c)) != std::string_view::npos;
}

// Bytes GNU make also takes as themselves in a target, though Ninja's reader
// drops them: Ninja then finds no rule for the output in the file and
// rebuilds it every time, or ignores the target altogether (deps = gcc).
bool is_plain_target_byte(unsigned char c) {
    return is_plain_byte(c) || std::string_view("'\"!<>`{}^()").find(static_cast<char>(c)) != std::string_view::npos;
}

// The shapes Make, Ninja or CMake read as something other than a plain path;
// path has '/' for every separator.
bool has_plain_shape(std::string_view path) {
    if (path.empty() || path.front() == '-' || path.front() == '~' || path.front() == ' ' || path.back() == ' ')
        return false;
    if (path.front() == '.' && path.find('/') == std::string_view::npos) return path == "." || path == "..";
    bool below_a_name = false;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find('/', start), path.size());
        std::string_view component = path.substr(start, end - start);
        if (component == ".." && below_a_name) return false;
        if (!component.empty() && component != "." && component != "..") below_a_name = true;
        start = end + 1;
    }
    return true;
}

// The word for path when every byte passes is_plain and the shape is plain;
// host separators are written '/', and a backslash goes before each space.
std::optional<std::string> word_for(std::string_view path, bool (*is_plain)(unsigned char)) {
    std::string text(path);
    std::size_t drive = host::drive_prefix_length(text.c_str());
    for (std::size_t i = drive; i < text.size(); ++i) {
        if (host::is_separator(text[i]))
            text[i] = '/';
        else if (!is_plain(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    }
    if (!has_plain_shape(text)) return std::nullopt;
    std::string word;
    for (char c : text) {
        if (c == ' ') word += '\\';
        word += c;
    }
    return word;
}

}  // namespace

std::optional<std::string> dependency_word(std::string_view path) { return word_for(path, is_plain_byte); }

std::optional<std::string> target_word(std::string_view path) {
    // A target ending with ')' is an archive member to Make: "lib.a(m.o)".
    if (!path.empty() && path.back() == ')') return std::nullopt;
    return word_for(path, is_plain_target_byte);
}

void record_input(const char* path) {
    if (std::optional<std::string> word = dependency_word(path))
        input_words.push_back(std::move(*word));
    else
        unlisted_inputs = true;
}

void write_depfile(const char* depfile_path, const char* target_path) {
    std::string target = target_word(target_path).value();
    // A path read twice (the system image inside the tree) gets one rule, and
    // the target is never its own input.
    std::vector<std::string> words;
    std::set<std::string> seen = {target};
    for (const std::string& word : input_words)
        if (seen.insert(word).second) words.push_back(word);
    if (unlisted_inputs) words.push_back(target + "/romweld-unlisted-inputs");

    std::string temporary = std::string(depfile_path) + ".tmp";
    std::FILE* file = host::open_file(temporary.c_str(), "wb");
    if (file == nullptr) report_system_error(temporary.c_str());
    std::fputs(target.c_str(), file);
    std::fputc(':', file);
    for (const std::string& word : words) {
        std::fputs(" \\\n ", file);
        std::fputs(word.c_str(), file);
    }
    std::fputc('\n', file);
    for (const std::string& word : words) {
        std::fputs(word.c_str(), file);
        std::fputs(":\n", file);
    }
    if (std::ferror(file) || std::fclose(file) != 0) report_system_error(temporary.c_str());
    if (!host::replace_file(temporary.c_str(), depfile_path)) report_system_error(depfile_path);
}

}  // namespace romweld
