#include "cli/build.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/depfile.h"
#include "cli/messages.h"
#include "cli/path_header.h"
#include "cli/source_date_epoch.h"
#include "host/host.h"
#include "image/file_system_probe.h"
#include "image/image_format.h"
#include "image/output_stream.h"
#include "tree/tree_packer.h"

namespace romweld {

namespace {

// The system image is read once, in large reads.
char system_buffer[64 * 1024];

void check_root_directory(const char* root_path) {
    host::status status;
    if (!host::path_status(root_path, status)) report_system_error(root_path);
    if (status.type != host::kind::directory) fatal("%s: is not a directory.", root_path);
}

host::status check_system_image(const char* path) {
    host::status status;
    if (!host::path_status(path, status)) report_system_error(path);
    if (status.type != host::kind::file) fatal("%s: is not a file.", path);
    return status;
}

// Creating the output truncates it, so an output path that reaches the system
// image by any name (the same path, a hard or symbolic link) would destroy the
// image before it is read.
void refuse_output_over_system_image(const char* output_path, const host::status& system) {
    host::status output;
    if (host::path_status(output_path, output) && output.identity == system.identity)
        fatal("%s: is the system image.", output_path);
}

// The dependency file and the header replace whatever their paths name once
// the image is complete: named after the system image they would destroy the
// program, named after the output the image itself.
void refuse_replacing(const char* written_path, const host::status& file, const char* what) {
    host::status status;
    if (written_path != nullptr && host::path_status(written_path, status) && status.identity == file.identity)
        fatal("%s: is the %s.", written_path, what);
}

// -d and -H naming one file: the dependency file, written last, would
// replace the header. Caught by spelling, or by identity once the file exists.
void refuse_depfile_over_header(const char* depfile_path, const char* header_path) {
    if (depfile_path == nullptr || header_path == nullptr) return;
    host::status header;
    if (std::strcmp(depfile_path, header_path) == 0) fatal("%s: is the -H header.", depfile_path);
    if (host::path_status(header_path, header)) refuse_replacing(depfile_path, header, "-H header");
}

// What the walk leaves out or reports besides the image: -x, -q, and the
// header's paths with the header itself kept out of the tree.
void configure_walk(const build_settings& settings) {
    exclude_paths(settings.exclude_patterns);
    set_listing(!settings.quiet);
    if (settings.header_path == nullptr) return;
    observe_entries(record_packed_path);
    host::status header;
    if (host::path_status(settings.header_path, header)) exclude_from_tree(header.identity);
}

// -n: the walk alone, for the header and the dependency file, with no system
// image to read and no output to write.
void walk_names(const build_settings& settings) {
    set_names_only(true);
    if (settings.depfile_path != nullptr) observe_inputs(record_input);
    entry_list root_list;
    scan_dir(root_list, nullptr, 1);
    free_list(root_list);
}

// The dependency file names its target (the output, or the header with -n)
// by a word GNU make reads exactly: any other spelling would attach the
// inputs to some other target, and the image would never be rebuilt.
void check_depfile_target(const char* depfile_path, const char* target_path) {
    if (depfile_path != nullptr && !target_word(target_path))
        fatal("%s: cannot be named in a dependency file.", target_path);
}

// A dependency file inside the tree would be packed by the next run, and the
// image would change at every build; so would a temporary one a failed run
// left behind.
void exclude_depfile_from_tree(const char* depfile_path) {
    if (depfile_path == nullptr) return;
    for (const std::string& path : {std::string(depfile_path), std::string(depfile_path) + ".tmp"}) {
        host::status status;
        if (host::path_status(path.c_str(), status)) exclude_from_tree(status.identity);
    }
}

// Padding added to the program after linking moves the file system away
// from the program's end, where the console's scan starts: past the scan's
// window, the program cannot find it. Shorter padding is fine.
void warn_of_padding(const std::vector<std::uint8_t>& program, const char* path, std::uint32_t header_offset) {
    auto size = static_cast<std::uint32_t>(program.size());
    if (std::optional<padding_run> run = padding_beyond_scan(program.data(), size, header_offset))
        warning("%s: ends in %" PRIu32 " bytes of 0x%02x, more than romweld_mount_after() looks past the program "
                "(%" PRIu32 "): pack before padding, or define a larger ROMWELD_MOUNT_WINDOW.",
                path, run->length, unsigned{run->byte}, CONSOLE_SCAN_WINDOW);
}

// Rules that changed nothing are usually mistakes (a misspelt extension, a
// pattern in the wrong case, a rule after a broader one).
void warn_of_unused_rules(const build_settings& settings) {
    for (const char* pattern : unmatched_exclusions()) warning("-x %s: matched nothing.", pattern);
    // -n stores no file: its -z rules are not applied.
    if (settings.names_only) return;
    const rule_tally& used = compression_rules_used();
    for (std::size_t i = 0; i < settings.compression_rules.size(); ++i) {
        const std::string text = rule_text(settings.compression_rules[i]);
        if (used.use(i) == rule_use::unmatched) warning("-z %s: matched no file.", text.c_str());
        if (used.use(i) == rule_use::shadowed)
            warning("-z %s: every file it matches is taken by an earlier rule.", text.c_str());
    }
}

// The console takes the first file system its scan meets after the end of
// its program: packing onto an image that already carries one (a previous
// output, whole, cut short or with bytes after it, or -s and -o swapped)
// would hide the new one. A file system well inside the program's own data
// is left alone; file_system_probe.h draws the line. An image too large to
// take a file system is left to "No space.".
void refuse_packed_system_image(std::FILE* system_file, const char* path, const host::status& system) {
    if (system.size > ROM_LIMIT) return;
    auto size = static_cast<std::uint32_t>(system.size);
    std::vector<std::uint8_t> program(size);
    if (size > 0 && std::fread(program.data(), 1, size, system_file) != size) {
        if (std::ferror(system_file)) report_system_error(path);
        report_failure(path, "file is shorter than its listed length");
    }
    if (std::fseek(system_file, 0, SEEK_SET) != 0) report_system_error(path);
    // The new header goes at the first 16-byte boundary after the image.
    std::uint32_t header_offset = size + romweld_alignment_gap(size);
    if (earlier_file_system(program.data(), size, header_offset)) fatal("%s: already holds a file system.", path);
    warn_of_padding(program, path, header_offset);
}

// Copies the system image, packs the tree behind it and completes the header.
void pack_image(const build_settings& settings) {
    host::status system = check_system_image(settings.system_image_path);

    std::FILE* system_file = host::open_file(settings.system_image_path, "rb");
    if (system_file == nullptr) report_system_error(settings.system_image_path);
    std::setvbuf(system_file, system_buffer, _IOFBF, sizeof system_buffer);
    refuse_packed_system_image(system_file, settings.system_image_path, system);
    refuse_output_over_system_image(settings.output_image_path, system);
    refuse_replacing(settings.depfile_path, system, "system image");
    refuse_replacing(settings.header_path, system, "system image");

    std::FILE* output_file = host::open_file(settings.output_image_path, "w+b");
    if (output_file == nullptr) report_system_error(settings.output_image_path);
    host::status output;
    if (!host::stream_status(output_file, output)) report_system_error(settings.output_image_path);
    refuse_replacing(settings.depfile_path, output, "output image");
    refuse_replacing(settings.header_path, output, "output image");
    exclude_from_tree(output.identity);
    open_output_stream(output_file, settings.output_image_path);
    if (settings.depfile_path != nullptr) {
        record_input(settings.system_image_path);
        observe_inputs(record_input);
    }

    copy_file(system_file, settings.system_image_path, system.size);
    std::uint32_t header_offset = image_position();
    unsigned char header[HEADER_SIZE] = {};
    write_block(header, sizeof header);

    set_compression_rules(settings.compression_rules);
    entry_list root_list;
    scan_dir(root_list, nullptr, 1);
    dir_entry root;
    write_dir(root, root_list);

    // The magic goes in only now, so an image without it never passes for a
    // finished one.
    romweld_encode_header(header, &root);
    // Readers of version 1 must refuse an image whose contents they would
    // hand out still compressed; without encoded files it stays version 1.
    if (packed_encoded_file()) header[2] = ROMWELD_HEADER_VERSION_ENCODED;
    seek_output(header_offset);
    write_block(header, sizeof header);

    free_list(root_list);
    close_output_stream();
    std::fclose(system_file);
}

}  // namespace

void run_build(const build_settings& settings) {
    // Checked first, so that a bad value never leaves an image behind.
    if (std::optional<std::int32_t> epoch = source_date_epoch()) set_fixed_time(*epoch);
    const char* depfile_target = settings.names_only ? settings.header_path : settings.output_image_path;
    check_depfile_target(settings.depfile_path, depfile_target);
    refuse_depfile_over_header(settings.depfile_path, settings.header_path);
    set_working_path(settings.root_path);
    check_root_directory(settings.root_path);
    configure_walk(settings);
    exclude_depfile_from_tree(settings.depfile_path);
    if (settings.names_only)
        walk_names(settings);
    else
        pack_image(settings);
    // Only a complete image gets a header and a dependency file: one left
    // from a failed run would claim the image was up to date.
    if (settings.header_path != nullptr) write_path_header(settings.header_path);
    if (settings.depfile_path != nullptr) write_depfile(settings.depfile_path, depfile_target);
    warn_of_unused_rules(settings);
}

}  // namespace romweld
