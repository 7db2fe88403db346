/*
 * Collects packed paths in the order they are recorded, gives each a macro name, and stops the run
 * when two paths share a name. It then builds the header text from the file-scope list and writes
 * it only when it differs from the file's current contents. Every record_packed_path call must
 * come before write_path_header, which reads packed_paths. path_identifier and c_string_literal
 * make each macro's name and value, and path_header_text puts them together.
 */
#include "cli/path_header.h"

#include <cstdio>
#include <unordered_map>

#include "cli/messages.h"
#include "host/host.h"

namespace romweld {

namespace {

// The paths recorded so far, and which path took each identifier.
std::vector<std::string> packed_paths;
// The value is the index in packed_paths of the path that first took the identifier, so a clash
// message can name both paths.
std::unordered_map<std::string, std::size_t> identifier_owner;

bool is_ascii_alphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Reads the whole file into text; false when it cannot be read (most often
// because it does not exist yet).
bool read_whole_file(const char* path, std::string& text) {
    std::FILE* file = host::open_file(path, "rb");
    if (file == nullptr) return false;
    // Reads in 16 KiB chunks until fread returns 0. A read error makes the result false, so the
    // header is written again instead of being compared with partial text.
    char buffer[16 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    const bool complete = !std::ferror(file);
    std::fclose(file);
    return complete;
}

}  // namespace

std::string path_identifier(const char* relative_path) {
    std::string identifier = "ROMWELD_PATH_";
    for (const char* p = relative_path; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        // For example "music/title.bin" becomes ROMWELD_PATH_MUSIC_TITLE_BIN: '/' and '.' turn
        // into '_' and the letters are upper-cased.
        if (!is_ascii_alphanumeric(c))
            identifier += '_';
        else
            identifier += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    }
    return identifier;
}

std::string c_string_literal(const char* path) {
    std::string literal = "\"";
    for (const char* p = path; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c == '?') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            literal += static_cast<char>(c);
        } else {
            // Three digits always: a digit that follows cannot join the escape.
            const char octal[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                                  static_cast<char>('0' + (c & 7)), '\0'};
            // For example byte 0xE9 (233) gives 233>>6 = 3, (233>>3)&7 = 5 and 233&7 = 1, which is
            // "\351".
            literal += octal;
        }
    }
    return literal + '"';
}

std::string path_header_text(const std::vector<std::string>& paths) {
    std::string text =
        "/* The paths romweld packed, made by romweld -H: one macro per file and\n"
        " * directory, then their count and all of them for an array initializer,\n"
        " * ending in a null pointer. Written again only when this text changes. */\n"
        "#ifndef ROMWELD_PATHS_H\n"
        "#define ROMWELD_PATHS_H\n\n";
    for (const std::string& path : paths)
        text += "#define " + path_identifier(path.c_str()) + " " + c_string_literal(path.c_str()) + "\n";
    text += "\n#define ROMWELD_PATHS_COUNT " + std::to_string(paths.size()) + "\n";
    text += "#define ROMWELD_PATHS \\\n";
    for (const std::string& path : paths) text += "    " + path_identifier(path.c_str()) + ", \\\n";
    text += "    0\n\n#endif\n";
    return text;
}

void record_packed_path(const char* relative_path) {
    // The index stored is packed_paths.size() before the push, which is the new path's index. On a
    // clash, emplace keeps the earlier entry, and fatal runs before the push.
    const auto [owner, added] = identifier_owner.emplace(path_identifier(relative_path), packed_paths.size());
    if (!added)
        fatal("%s, %s: same name %s in the header.", packed_paths[owner->second].c_str(), relative_path,
              owner->first.c_str());
    packed_paths.emplace_back(relative_path);
}

void write_path_header(const char* header_path) {
    const std::string text = path_header_text(packed_paths);
    std::string old_text;
    // A missing or unreadable file falls through to a write. Identical text returns early, leaving
    // the file's time as it was.
    if (read_whole_file(header_path, old_text) && old_text == text) return;

    const std::string temporary = std::string(header_path) + ".tmp";
    std::FILE* file = host::open_file(temporary.c_str(), "wb");
    if (file == nullptr) report_system_error(temporary.c_str());
    // A short write sets the stream's error flag, which the ferror check below catches.
    std::fwrite(text.data(), 1, text.size(), file);
    if (std::ferror(file) || std::fclose(file) != 0) report_system_error(temporary.c_str());
    // The rename happens only after the temporary file was closed without error.
    if (!host::replace_file(temporary.c_str(), header_path)) report_system_error(header_path);
}

}  // namespace romweld
