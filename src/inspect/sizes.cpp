/*
 * Counts where an image's bytes go and prints the result as text or JSON. profile_sizes walks the
 * tree through check_tree_and_streams, with size_counter as the visitor. The counter adds each
 * entry's name, table, padding and data into one shared size_profile, and keeps a stack of
 * per-directory totals that folds into the parent as each directory is left. After the walk, the
 * program, file system, trailing and unreferenced bytes are derived from the mounted fs, and the
 * lists are sorted and trimmed. print_sizes mounts the image, builds the profile and hands it to
 * print_text or print_json.
 */
#include "inspect/sizes.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "inspect/encoded.h"
#include "inspect/inspect.h"

namespace romweld {

namespace {

// A file's data as stored and as decoded (the same for a raw file).
file_data_size data_size_of(const romweld_entry& file) {
    file_data_size size;
    size.stored = file.size;
    // For a raw file, decoded is whatever romweld_decoded_size returns; the encoded flag below
    // depends only on the encoding byte.
    size.decoded = romweld_decoded_size(&file);
    size.encoded = file.encoding != ROMWELD_ENCODING_RAW;
    size.encoding = file.encoding;
    return size;
}

// The encoding field is left alone, and encoded turns true once any added file was encoded. Each
// method_total therefore keeps the encoding of its own map key.
void add_data(file_data_size& total, const file_data_size& file) {
    total.stored += file.stored;
    total.decoded += file.decoded;
    total.encoded = total.encoded || file.encoded;
}

// Sums the bytes below each directory as the walk leaves it: a child's
// stored name, data and padding (a file) or its whole total (a directory).
class size_counter {
public:
    // The root starts with its table size alone; no name is counted for it. It stays at the front
    // of open_ for the whole walk.
    size_counter(const romweld_entry& root, size_profile& profile) : profile_(profile) {
        profile_.tables += root.size;
        open_.push_back(root.size);
    }

    // A directory is pushed with its name plus its table as a fresh total, and its files and
    // subdirectories add to that top entry. Example: directory "d" with a 16-byte name and a
    // 32-byte table starts at 48; a file below it adds its name, stored data and gap.
    // leave_directory pops the top entry and needs the parent beneath it, which holds when each
    // leaving call matches an earlier directory visit.
    void visit(const romweld_entry& entry, const std::string& path, bool leaving) {
        if (leaving) return leave_directory(path);
        profile_.names += entry.record.name_length;
        if (romweld_is_directory(&entry)) {
            profile_.tables += entry.size;
            open_.push_back(std::uint64_t{entry.record.name_length} + entry.size);
            return;
        }
        file_data_size data = data_size_of(entry);
        // The gap is computed from entry.size, the stored size, because padding follows the bytes
        // as stored.
        std::uint32_t padding = romweld_alignment_gap(entry.size);
        profile_.padding += padding;
        add_data(profile_.file_data, data);
        ++profile_.files;
        if (data.encoded) ++profile_.encoded_files;
        open_.back() += entry.record.name_length + data.stored + padding;
        // Every file is listed here; profile_sizes sorts the list and keeps only the largest.
        profile_.largest_files.push_back({path, data.stored, data});
        // operator[] creates a zero total the first time an encoding is seen.
        method_total& method = profile_.methods[data.encoding];
        ++method.files;
        add_data(method.data, data);
        // Only a strictly larger stream is listed; equal sizes are not.
        if (data.stored > data.decoded) profile_.stored_larger.push_back({path, data.stored, data});
    }

    // The root, which the walk does not leave through the visitor.
    void finish() { profile_.directories.push_back({"/", open_.front(), {}}); }

private:
    // The directory's finished total is added to its parent, so each ancestor up to the root
    // includes everything below it.
    void leave_directory(const std::string& path) {
        std::uint64_t total = open_.back();
        open_.pop_back();
        open_.back() += total;
        profile_.directories.push_back({path, total, {}});
    }

    // The counter writes straight into the caller's profile, so that profile must outlive it.
    size_profile& profile_;
    std::vector<std::uint64_t> open_;  // bytes counted so far in each directory on the path
};

void sort_largest_first(std::vector<sized_path>& list) {
    std::sort(list.begin(), list.end(), [](const sized_path& a, const sized_path& b) {
        // Descending by bytes; ties fall back to ascending path, so two 100-byte entries "a" and
        // "b" come out as "a", "b".
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.path < b.path;
    });
}

// A share to two decimals, the same text in both formats.
std::string percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    // Example: part 1 of whole 3 gives "33.33". A zero whole gives "0.00" instead of dividing.
    std::snprintf(text, sizeof text, "%.2f", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / whole);
    return text;
}

void print_text_row(std::uint64_t bytes, std::uint64_t whole, const std::string& label) {
    std::printf("%10" PRIu64 " %7s  %s\n", bytes, percent(bytes, whole).c_str(), label.c_str());
}

// What storing saved: the bytes decoded less the bytes stored (below zero
// when the streams are larger), and that as a share of the decoded bytes.
std::int64_t saved(const file_data_size& data) {
    // Both sides are cast to signed first. Example: decoded 100 and stored 120 give -20.
    return static_cast<std::int64_t>(data.decoded) - static_cast<std::int64_t>(data.stored);
}

std::string saved_percent(const file_data_size& data) {
    char text[32];
    // Example: decoded 200 and stored 150 save 50, printed as "25.00". With nothing decoded the
    // share is "0.00".
    double share = data.decoded == 0 ? 0.0 : 100.0 * static_cast<double>(saved(data)) / data.decoded;
    std::snprintf(text, sizeof text, "%.2f", share);
    return text;
}

// Raw files show "-", because their decoded size adds nothing.
std::string decoded_column(const file_data_size& data) { return data.encoded ? std::to_string(data.decoded) : "-"; }

// Each encoding's files and what it saved, then every file whose stream is
// larger than its contents.
void print_compression(const size_profile& p) {
    std::printf("\ncompression by method (file data)\n");
    std::printf("%10s %10s %10s %10s %7s  %s\n", "files", "stored", "decoded", "saved", "%", "method");
    // The map is walked in ascending order of the encoding byte.
    for (const auto& [encoding, method] : p.methods)
        std::printf("%10" PRIu32 " %10" PRIu64 " %10" PRIu64 " %10s %7s  %s\n", method.files, method.data.stored,
                    method.data.decoded, std::to_string(saved(method.data)).c_str(), saved_percent(method.data).c_str(),
                    encoding_name(encoding).c_str());
    // The second table appears only when some file's stream outgrew its contents.
    if (p.stored_larger.empty()) return;
    std::printf("\nfiles stored larger than their contents\n");
    std::printf("%10s %10s %10s  %-6s  %s\n", "stored", "decoded", "extra", "method", "path");
    for (const sized_path& file : p.stored_larger)
        std::printf("%10" PRIu64 " %10" PRIu64 " %10" PRIu64 "  %-6s  %s\n", file.data.stored, file.data.decoded,
                    file.data.stored - file.data.decoded, encoding_name(file.data.encoding).c_str(),
                    escape_for_terminal(file.path).c_str());
}

void print_largest_files(const size_profile& p) {
    std::printf("\nlargest files (data)\n");
    // The decoded column is printed only when at least one file is encoded.
    bool decoded = p.encoded_files > 0;
    if (decoded)
        std::printf("%10s %7s %10s  %s\n", "bytes", "%", "decoded", "path");
    else
        std::printf("%10s %7s  %s\n", "bytes", "%", "path");
    for (const sized_path& file : p.largest_files) {
        if (decoded)
            std::printf("%10" PRIu64 " %7s %10s  %s\n", file.bytes, percent(file.bytes, p.image).c_str(),
                        decoded_column(file.data).c_str(), escape_for_terminal(file.path).c_str());
        else
            print_text_row(file.bytes, p.image, escape_for_terminal(file.path));
    }
}

void print_text(const std::string& image_path, const size_profile& p) {
    std::printf("%s: %" PRIu64 " bytes, %s%% of 32 MiB, %" PRIu64 " bytes left\n\n",
                escape_host_path(image_path).c_str(), p.image, percent(p.image, ROM_LIMIT).c_str(),
                ROM_LIMIT - p.image);
    std::printf("%10s %7s  %s\n", "bytes", "%", "part");
    print_text_row(p.program, p.image, "program (system image)");
    print_text_row(p.file_system, p.image, "file system");
    print_text_row(p.header, p.image, "  header");
    print_text_row(p.names, p.image, "  names");
    print_text_row(p.tables, p.image, "  tables");
    print_text_row(p.padding, p.image, "  padding");
    // Example: 1 file reads "1 file"; 2 files read "2 files".
    std::string data_label = "  file data, " + std::to_string(p.files) + (p.files == 1 ? " file" : " files");
    if (p.encoded_files > 0)
        data_label += ", " + std::to_string(p.encoded_files) + " encoded, " + std::to_string(p.file_data.decoded) +
                      " bytes decoded";
    print_text_row(p.file_data.stored, p.image, data_label);
    // These two rows are left out when zero; the JSON output always carries both.
    if (p.unreferenced > 0) print_text_row(p.unreferenced, p.image, "  unreferenced");
    if (p.after_file_system > 0) print_text_row(p.after_file_system, p.image, "after the file system");

    std::printf("\ndirectories, largest first (names, tables and everything below)\n");
    std::printf("%10s %7s  %s\n", "bytes", "%", "path");
    // Directories come already sorted by profile_sizes. Every path but the root gets a trailing
    // '/' after escaping.
    for (const sized_path& directory : p.directories)
        print_text_row(directory.bytes, p.image,
                       directory.path == "/" ? "/" : escape_for_terminal(directory.path) + "/");

    if (!p.largest_files.empty()) print_largest_files(p);
    if (p.encoded_files > 0) print_compression(p);
}

// "name": bytes, "name_percent": share of the image.
std::string json_part(const char* name, std::uint64_t bytes, std::uint64_t whole) {
    // Example: json_part("names", 48, 1000) gives "names": 48, "names_percent": 4.80.
    return std::string("\"") + name + "\": " + std::to_string(bytes) + ", \"" + name +
           "_percent\": " + percent(bytes, whole);
}

void print_json(const std::string& image_path, const size_profile& p) {
    // Every key is printed whatever the profile holds, so the JSON has the same shape for any
    // image.
    std::printf("{\"image\": \"%s\", \"image_size\": %" PRIu64 ", \"limit\": %" PRIu32
                ", \"limit_percent\": %s, \"left\": %" PRIu64 ",\n",
                escape_for_json(image_path).c_str(), p.image, ROM_LIMIT, percent(p.image, ROM_LIMIT).c_str(),
                ROM_LIMIT - p.image);
    std::printf(" %s, %s, %s,\n", json_part("program", p.program, p.image).c_str(),
                json_part("file_system", p.file_system, p.image).c_str(),
                json_part("after_file_system", p.after_file_system, p.image).c_str());
    std::printf(" \"parts\": {%s, %s, %s, %s,\n  %s, \"file_data_decoded\": %" PRIu64
                ", %s,\n"
                "  \"files\": %" PRIu32 ", \"encoded_files\": %" PRIu32 "},\n",
                json_part("header", p.header, p.image).c_str(), json_part("names", p.names, p.image).c_str(),
                json_part("tables", p.tables, p.image).c_str(), json_part("padding", p.padding, p.image).c_str(),
                json_part("file_data", p.file_data.stored, p.image).c_str(), p.file_data.decoded,
                json_part("unreferenced", p.unreferenced, p.image).c_str(), p.files, p.encoded_files);
    std::printf(" \"directories\": [");
    // The separator is empty before the first element and a comma after it. The list never has a
    // trailing comma, and an empty list prints as [].
    const char* separator = "";
    for (const sized_path& directory : p.directories) {
        std::printf("%s\n  {\"path\": \"%s\", \"bytes\": %" PRIu64 ", \"percent\": %s}", separator,
                    escape_for_json(directory.path).c_str(), directory.bytes,
                    percent(directory.bytes, p.image).c_str());
        separator = ",";
    }
    std::printf("],\n \"largest_files\": [");
    separator = "";
    // By this point the list holds at most LARGEST_FILES_SHOWN entries.
    for (const sized_path& file : p.largest_files) {
        std::printf("%s\n  {\"path\": \"%s\", \"bytes\": %" PRIu64 ", \"percent\": %s, \"decoded\": %" PRIu64
                    ", \"encoded\": %s}",
                    separator, escape_for_json(file.path).c_str(), file.bytes, percent(file.bytes, p.image).c_str(),
                    file.data.decoded, file.data.encoded ? "true" : "false");
        separator = ",";
    }
    std::printf("],\n \"compression\": [");
    separator = "";
    for (const auto& [encoding, method] : p.methods) {
        std::printf("%s\n  {\"method\": \"%s\", \"files\": %" PRIu32 ", \"stored\": %" PRIu64
                    ", \"decoded\": %" PRIu64 ", \"saved\": %" PRId64 ", \"saved_percent\": %s}",
                    separator, encoding_name(encoding).c_str(), method.files, method.data.stored, method.data.decoded,
                    saved(method.data), saved_percent(method.data).c_str());
        separator = ",";
    }
    std::printf("],\n \"stored_larger\": [");
    separator = "";
    for (const sized_path& file : p.stored_larger) {
        std::printf("%s\n  {\"path\": \"%s\", \"method\": \"%s\", \"stored\": %" PRIu64 ", \"decoded\": %" PRIu64
                    ", \"extra\": %" PRIu64 "}",
                    separator, escape_for_json(file.path).c_str(), encoding_name(file.data.encoding).c_str(),
                    file.data.stored, file.data.decoded, file.data.stored - file.data.decoded);
        separator = ",";
    }
    std::printf("]}\n");
}

}  // namespace

std::optional<violation> profile_sizes(const romweld_fs& fs, std::uint64_t image_size, size_profile& profile) {
    // The profile is reset first. When a violation is returned early, it holds only the counts
    // made up to that point, with no derived parts and no sorting.
    profile = size_profile{};
    romweld_entry root;
    romweld_root(&fs, &root);
    size_counter counter(root, profile);
    if (auto problem = check_tree_and_streams(
            fs, root, [&counter](const romweld_entry& entry, const std::string& path, bool leaving) {
                counter.visit(entry, path, leaving);
            }))
        return problem;
    counter.finish();

    // The root's table ends the file system; every item the walk accepted lies
    // between the header and that end without overlapping another, and
    // padding ends before the next 16-byte boundary where any item may start,
    // so the parts never count a byte twice.
    std::uint64_t end = std::uint64_t{fs.root.address} - fs.region_address + fs.root.size;
    profile.image = image_size;
    profile.program = fs.header_offset;
    profile.file_system = end - fs.header_offset;
    profile.after_file_system = image_size - end;
    profile.header = HEADER_SIZE;
    // Unreferenced is whatever the file system spans beyond the counted parts.
    profile.unreferenced = profile.file_system - profile.header - profile.names - profile.tables - profile.padding -
                           profile.file_data.stored;
    sort_largest_first(profile.directories);
    // Sorting comes before the trim on 408, so the files kept are the largest, ties decided by
    // path.
    sort_largest_first(profile.largest_files);
    std::sort(profile.stored_larger.begin(), profile.stored_larger.end(),
              [](const sized_path& a, const sized_path& b) { return a.path < b.path; });
    if (profile.largest_files.size() > LARGEST_FILES_SHOWN) profile.largest_files.resize(LARGEST_FILES_SHOWN);
    return std::nullopt;
}

// Returns 1 when mounting fails, report_violation's status when the walk finds a violation, and 0
// after printing.
int print_sizes(const std::string& image_path, const std::vector<std::uint8_t>& image, sizes_format format) {
    romweld_fs fs;
    if (!mount_or_report(image_path, image, fs)) return 1;
    size_profile profile;
    if (auto problem = profile_sizes(fs, image.size(), profile)) return report_violation(image_path, *problem);
    if (format == sizes_format::json)
        print_json(image_path, profile);
    else
        print_text(image_path, profile);
    return 0;
}

}  // namespace romweld
