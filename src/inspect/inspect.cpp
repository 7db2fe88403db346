/*
 * Lists and checks a romweld image already in memory, and holds the error reporting the commands
 * share. load_image reads the file into a byte vector. mount_or_report surveys the image, picks
 * the file system that ends it or else the first valid header, warns when others exist or a
 * console scan would pick another, and mounts the choice. list_image looks up the requested path
 * and prints that entry and, through walk_tree, its subtree as ls-style lines or one JSON object.
 * check_image_file demands a file system that ends the image and runs the tree, stream and
 * console-scan checks before it reports any padding.
 */
#include "inspect/inspect.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "host/host.h"
#include "inspect/encoded.h"

namespace romweld {

namespace {

// "YYYY-MM-DD HH:MM:SS" in UTC, or in ISO 8601 form ("YYYY-MM-DDTHH:MM:SSZ")
// for JSON. Computed by the host layer, not gmtime, which some C libraries
// refuse for times before 1970.
enum class time_form { listing, iso };

// The host text is the listing form; the ISO form swaps the space between date and time for 'T'
// and appends 'Z', so "1970-01-01 00:00:00" becomes "1970-01-01T00:00:00Z".
std::string utc_time(std::int32_t seconds, time_form form) {
    std::string text = host::format_utc(seconds);
    if (form == time_form::iso) {
        text[text.find(' ')] = 'T';
        text += 'Z';
    }
    return text;
}

// With encoded columns (an image that may hold encoded files), the size is
// given as encoding (in a column of encoding_width), bytes stored and bytes
// decoded.
void print_entry(const romweld_entry& entry, const std::string& path, int encoding_width) {
    // Without encoded columns the size column is only the byte count.
    std::string size = std::to_string(entry.size);
    if (encoding_width > 0) {
        char columns[48];
        // With width 4, an lz77 entry storing 100 bytes that decode to 250 gives "lz77" followed
        // by the two numbers, each right-aligned in 10 characters; snprintf truncates anything
        // past the 48-byte buffer.
        std::snprintf(columns, sizeof columns, "%-*s %10" PRIu32 " %10" PRIu32, encoding_width,
                      encoding_name(entry.encoding).c_str(), entry.size, romweld_decoded_size(&entry));
        size = columns;
    }
    // The size field is padded to at least 10 characters. The top of the listing has an empty path
    // and prints as "/", and only directories below it get a trailing slash.
    std::printf("%c %10s 0x%08" PRIx32 " %s %s%s\n", romweld_is_directory(&entry) ? 'd' : '-', size.c_str(),
                entry.record.address, utc_time(entry.record.timestamp, time_form::listing).c_str(),
                path.empty() ? "/" : escape_for_terminal(path).c_str(),
                romweld_is_directory(&entry) && !path.empty() ? "/" : "");
}

// The width of the encoding column: none for an image that cannot hold
// encoded files, else 4 ("lz77"), or as wide as a longer name listed.
int encoding_column_width(const romweld_fs& fs, const romweld_entry& top, const std::string& top_path) {
    // A width of 0 makes print_entry leave out the encoded columns.
    if (!image_may_hold_encoded_files(fs)) return 0;
    // Starting from the top entry matters because walk_tree never visits the top itself; the
    // minimum of 4 fits "lz77".
    std::size_t width = std::max<std::size_t>(4, encoding_name(top.encoding).size());
    if (romweld_is_directory(&top))
        walk_tree(fs, top, top_path, [&width](const romweld_entry& entry, const std::string&, bool) {
            width = std::max(width, encoding_name(entry.encoding).size());
        });
    return static_cast<int>(width);
}

void print_json_entry(const romweld_fs& fs, const romweld_entry& entry, const std::string& path, bool first) {
    // A record's data follows its name, so a name at 0x1000 of 5 bytes puts the data at 0x1005;
    // data_offset is that address less fs.region_address.
    std::uint32_t data_address = entry.record.address + entry.record.name_length;
    // first suppresses the leading comma so the entries form a valid JSON array, each on its own
    // indented line.
    std::printf("%s\n    {\"path\": \"%s\", \"kind\": \"%s\", \"size\": %" PRIu32 ", \"time\": %" PRId32
                ", \"time_utc\": \"%s\", \"name_address\": %" PRIu32 ", \"data_address\": %" PRIu32
                ", \"data_offset\": %" PRIu32 ", \"encoding\": \"%s\", \"stored_size\": %" PRIu32
                ", \"decoded_size\": %" PRIu32 "}",
                first ? "" : ",", path.empty() ? "/" : escape_for_json(path).c_str(),
                romweld_is_directory(&entry) ? "directory" : "file", entry.size, entry.record.timestamp,
                utc_time(entry.record.timestamp, time_form::iso).c_str(), entry.record.address, data_address,
                data_address - fs.region_address, encoding_name(entry.encoding).c_str(), entry.size,
                romweld_decoded_size(&entry));
}

// Says so when an image holds several file systems, or when a console scan
// from the end of the program would take another one first: the tools read
// the one that ends the image, the console the first one its scan meets.
void warn_if_several(const std::string& image_path, const std::vector<std::uint8_t>& image,
                     const file_system_survey& survey, std::uint32_t chosen) {
    // When earlier_file_system finds nothing, the console is taken to read the chosen file system
    // too.
    std::uint32_t console = earlier_file_system(image.data(), chosen, chosen).value_or(chosen);
    std::string text;
    if (survey.headers.size() >= 2) {
        text = std::to_string(survey.headers.size()) + " file systems, with headers at offsets ";
        // At most four offsets are named, with "..." after them, so six headers print four offsets
        // and then ", ...".
        for (std::size_t i = 0; i < survey.headers.size() && i < 4; ++i)
            text += (i == 0 ? "" : ", ") + hex(survey.headers[i]);
        if (survey.headers.size() > 4) text += ", ...";
        text += "; romweld-ls reads the one at " + hex(chosen);
        if (console == chosen) text += ", as does a console scan from the end of the program";
    } else if (console != chosen) {
        text = "romweld-ls reads the file system at " + hex(chosen);
    }
    // Added both to the several-headers message and to the single-header one begun above.
    if (console != chosen) text += ", a console scan from the end of the program finds the one at " + hex(console);
    // With one file system that the console also finds, text stays empty and nothing is printed.
    if (!text.empty()) print_error(image_path, "warning: " + text);
}

}  // namespace

void print_error(const std::string& subject, const std::string& text) {
    std::fprintf(stderr, "romweld-ls: %s: %s\n", escape_host_path(subject).c_str(), text.c_str());
}

int report_violation(const std::string& image_path, const violation& problem) {
    print_error(image_path, "offset " + hex(problem.offset) + ": " + problem.text);
    // Returns 1 so callers can hand it straight back as the exit status.
    return 1;
}

bool mount_or_report(const std::string& image_path, const std::vector<std::uint8_t>& image, romweld_fs& fs) {
    file_system_survey survey = survey_file_systems(image);
    std::optional<std::uint32_t> chosen = survey.ending;
    // The file system that ends the image is preferred; the first valid header is the fallback.
    if (!chosen && !survey.headers.empty()) chosen = survey.headers.front();
    if (!chosen) {
        violation problem = diagnose_missing_file_system(image);
        print_error(image_path, "no romweld file system found: offset " + hex(problem.offset) + ": " + problem.text);
        return false;
    }
    warn_if_several(image_path, image, survey, *chosen);
    // Any warning is printed before mounting, and mount_at's result becomes the caller's.
    return mount_at(image, *chosen, fs);
}

bool load_image(const std::string& path, std::vector<std::uint8_t>& image) {
    std::uint64_t size = 0;
    int fd = host::open_regular_file(path, size);
    if (fd < 0) {
        print_error(path, host::error_text(errno));
        return false;
    }
    // Checked before resize, so an oversized file never has memory allocated for it.
    if (size > ROM_LIMIT) {
        print_error(path, "larger than 32 MiB, not a ROM image");
        host::close_descriptor(fd);
        return false;
    }
    image.resize(static_cast<std::size_t>(size));
    bool complete = host::read_all(fd, image.data(), image.size());
    // The descriptor is closed whether or not the read completed.
    host::close_descriptor(fd);
    if (!complete) print_error(path, "could not read the whole file");
    return complete;
}

int list_image(const std::string& image_path, const std::vector<std::uint8_t>& image, const std::string& path,
               listing_format format) {
    romweld_fs fs;
    if (!mount_or_report(image_path, image, fs)) return 1;
    romweld_entry top;
    romweld_status status = romweld_lookup(&fs, path.c_str(), &top);
    if (status != ROMWELD_OK) {
        print_error(path, romweld_status_text(status));
        return 1;
    }
    // Leading and repeated slashes are dropped, then any trailing ones, so "/a//b/" becomes "a/b"
    // and "/" becomes "", the form walk_tree's paths extend.
    std::string top_path;
    for (char c : path)
        if (c != '/' || (!top_path.empty() && top_path.back() != '/')) top_path += c;
    while (!top_path.empty() && top_path.back() == '/') top_path.pop_back();
    // From the header to the end of the root table: padding after it is not
    // part of the file system.
    std::uint32_t file_system_size = fs.root.address - fs.region_address + fs.root.size - fs.header_offset;

    if (format == listing_format::json) {
        // Checked whole first, so that a script gets a complete listing or none.
        if (romweld_is_directory(&top))
            if (auto problem = walk_tree(fs, top, top_path, [](const romweld_entry&, const std::string&, bool) {}))
                return report_violation(image_path, *problem);
        // header_address is the header's offset translated by ROM_BASE.
        std::printf("{\"image\": \"%s\", \"header_offset\": %" PRIu32 ", \"header_address\": %" PRIu32
                    ", \"file_system_size\": %" PRIu32 ", \"entries\": [",
                    escape_for_json(image_path).c_str(), fs.header_offset, ROM_BASE + fs.header_offset,
                    file_system_size);
        print_json_entry(fs, top, top_path, true);
        // This walk's result is left unchecked because the same walk has just passed.
        if (romweld_is_directory(&top))
            walk_tree(fs, top, top_path,
                      [&fs](const romweld_entry& entry, const std::string& entry_path, bool leaving) {
                          if (!leaving) print_json_entry(fs, entry, entry_path, false);
                      });
        std::printf("\n]}\n");
        return 0;
    }

    // header_offset is printed twice: as the byte count ahead of the file system and, with
    // ROM_BASE added, as the header's address.
    std::printf("system image: %" PRIu32 " bytes; file system header at 0x%08" PRIx32 ", %" PRIu32 " bytes\n",
                fs.header_offset, ROM_BASE + fs.header_offset, file_system_size);
    // Every row's encoding column is sized before anything is printed, so the rows align.
    int encoding_width = encoding_column_width(fs, top, top_path);
    print_entry(top, top_path, encoding_width);
    if (!romweld_is_directory(&top)) return 0;
    auto problem = walk_tree(
        fs, top, top_path, [encoding_width](const romweld_entry& entry, const std::string& entry_path, bool leaving) {
            if (!leaving) print_entry(entry, entry_path, encoding_width);
        });
    // Unlike JSON, the text listing prints entries up to the first violation and then reports it.
    return problem ? report_violation(image_path, *problem) : 0;
}

int check_image_file(const std::string& image_path, const std::vector<std::uint8_t>& image) {
    // An image over ROM_LIMIT goes straight to the diagnosis, without a survey.
    if (image.size() > ROM_LIMIT) return report_violation(image_path, diagnose_missing_file_system(image));
    file_system_survey survey = survey_file_systems(image);
    // A valid header elsewhere is not enough for a check: the file system must end the image,
    // padding aside.
    if (!survey.ending) return report_violation(image_path, diagnose_missing_file_system(image));
    romweld_fs fs;
    // mount_at's result is not tested; the survey has already validated this header as the
    // reader's mount would.
    mount_at(image, *survey.ending, fs);
    romweld_entry root;
    romweld_root(&fs, &root);
    if (auto problem = check_tree_and_streams(fs, root)) return report_violation(image_path, *problem);
    // The warning about other file systems comes only once the tree, streams and console scan have
    // all passed.
    if (auto problem = check_console_finds(image, *survey.ending)) return report_violation(image_path, *problem);
    warn_if_several(image_path, image, survey, *survey.ending);
    if (survey.padding == 0)
        std::printf("%s: ok\n", escape_host_path(image_path).c_str());
    else
        std::printf("%s: ok, padded after the file system with %" PRIu32 " bytes of 0x%02x\n",
                    escape_host_path(image_path).c_str(), survey.padding, survey.padding_byte);
    return 0;
}

}  // namespace romweld
