#include <cerrno>
#include <unordered_map>

#include "host/host.h"
#include "inspect/encoded.h"
#include "inspect/inspect.h"

namespace romweld {

namespace {

// Why this host cannot hold a name as given, or nullptr. Windows' rules are
// applied where the host's names follow them; case collisions are checked
// everywhere.
const char* host_name_problem(std::string_view name) {
    if constexpr (host::NAME_RULES == host::name_rules::windows) return windows_name_problem(name);
    return nullptr;
}

// Writes entries below the open directories on its stack. Every file and
// directory is created relative to its parent and never through a link, so
// nothing lands outside the target directory. A refused entry is reported on
// its own line and skipped (with everything below it); the extraction goes
// on and ends with status 1. Errors that stop every later write too (a full
// disk) end it at once.
class extractor {
public:
    // With raw, encoded files are written as their stored streams.
    extractor(const romweld_fs& fs, int top, bool force, bool raw) : fs_(fs), force_(force), raw_(raw) {
        levels_.push_back({top, {}});
    }

    void visit(const romweld_entry& entry, const std::string& path, bool leaving) {
        if (stopped_) return;
        if (leaving) return leave_directory(entry, path);
        bool directory = romweld_is_directory(&entry);
        level& parent = levels_.back();
        if (parent.fd < 0) {
            if (directory) levels_.push_back({-1, {}});
            return;
        }
        std::string_view name(entry.name, entry.name_size);
        if (const char* problem = host_name_problem(name)) return refuse(path, problem, directory);
        auto [earlier, added] = parent.folded_names.emplace(fold_case(name), std::string(name));
        if (!added)
            return refuse(path,
                          "differs only in case from \"" + escape_for_terminal(earlier->second) +
                              "\"; a case-insensitive file system would make them one",
                          directory);
        if (directory)
            enter_directory(parent.fd, entry, path);
        else
            write_file(parent.fd, entry, path);
    }

    // Closes everything still open (left only by a walk stopped part way);
    // returns the exit status.
    int finish() {
        for (const level& open : levels_)
            if (open.fd >= 0) host::close_descriptor(open.fd);
        levels_.clear();
        return failed_ ? 1 : 0;
    }

private:
    struct level {
        int fd;  // -1 inside a refused directory
        std::unordered_map<std::string, std::string> folded_names;
    };

    void refuse(const std::string& path, const std::string& text, bool directory) {
        print_error(path, text);
        failed_ = true;
        if (directory) levels_.push_back({-1, {}});
    }

    void fail_with(const std::string& path, int error, bool directory) {
        refuse(path, host::error_text(error), directory);
        if (host::is_fatal_write_error(error)) stopped_ = true;
    }

    void enter_directory(int parent, const romweld_entry& entry, const std::string& path) {
        if (!host::create_directory_at(parent, entry.name)) {
            if (errno != EEXIST) return fail_with(path, errno, true);
            host::entry_type there;
            if (!host::type_at(parent, entry.name, there)) return fail_with(path, errno, true);
            if (there != host::entry_type::directory) {
                if (!force_) return refuse(path, "exists and is not a directory; --force replaces it", true);
                if (!host::remove_file_at(parent, entry.name) || !host::create_directory_at(parent, entry.name))
                    return fail_with(path, errno, true);
            }
        }
        int fd = host::open_directory_at(parent, entry.name);
        if (fd < 0) return fail_with(path, errno, true);
        levels_.push_back({fd, {}});
    }

    // The directory's time goes on last, after everything written into it.
    void leave_directory(const romweld_entry& entry, const std::string& path) {
        level done = std::move(levels_.back());
        levels_.pop_back();
        if (done.fd < 0) return;
        int error = host::set_times(done.fd, entry.record.timestamp) ? 0 : errno;
        if (!host::close_descriptor(done.fd) && error == 0) error = errno;
        if (error != 0) fail_with(path, error, false);
    }

    void write_file(int parent, const romweld_entry& entry, const std::string& path) {
        int fd = host::create_file_at(parent, entry.name);
        if (fd < 0 && errno == EEXIST) {
            // Replaced, never written through: whatever is there (a file, a
            // hard link to a file elsewhere, a link, a FIFO, a device) is
            // removed and a new regular file created in its place.
            // A directory is never removed, so --force is not offered for it.
            host::entry_type there;
            if (!host::type_at(parent, entry.name, there)) return fail_with(path, errno, false);
            if (there == host::entry_type::directory) return refuse(path, "exists and is a directory", false);
            if (!force_) return refuse(path, "exists; --force replaces it", false);
            if (!host::remove_file_at(parent, entry.name)) return fail_with(path, errno, false);
            fd = host::create_file_at(parent, entry.name);
        }
        if (fd < 0) return fail_with(path, errno, false);
        const std::uint8_t* contents = entry.data;
        std::size_t size = entry.size;
        if (!raw_ && entry.encoding != ROMWELD_ENCODING_RAW) {
            // Streams were checked before anything was written.
            std::string error;
            decoded_contents(fs_, entry, decoded_, error);
            contents = decoded_.data();
            size = decoded_.size();
        }
        // A file whose bytes did not all reach it (the write or the close
        // failed) is removed rather than left looking complete; one whose
        // time could not be set keeps its contents and is reported.
        int error = 0;
        bool written = host::write_all(fd, contents, size);
        if (!written)
            error = errno;
        else if (!host::set_times(fd, entry.record.timestamp))
            error = errno;
        if (!host::close_descriptor(fd) && written) {
            written = false;
            error = errno;
        }
        if (!written) host::remove_file_at(parent, entry.name);
        if (error != 0) fail_with(path, error, false);
    }

    const romweld_fs& fs_;
    bool force_, raw_;
    bool failed_ = false, stopped_ = false;
    std::vector<std::uint8_t> decoded_;
    std::vector<level> levels_;
};

}  // namespace

int extract_image(const std::string& image_path, const std::vector<std::uint8_t>& image, const std::string& directory,
                  bool force, bool raw) {
    romweld_fs fs;
    if (!mount_or_report(image_path, image, fs)) return 1;
    romweld_entry root;
    romweld_root(&fs, &root);
    // Refuse the whole image before writing anything if any entry is unsafe:
    // a bad record or name, a path too long, shared or overlapping items
    // (which would write one item many times), a name given twice, or,
    // unless the streams are written as stored, a stream that does not
    // decode.
    auto problem = raw ? walk_tree(fs, root, "", [](const romweld_entry&, const std::string&, bool) {})
                       : check_tree_and_streams(fs, root);
    if (problem) return report_violation(image_path, *problem);
    host::raise_descriptor_limit();
    if (!host::create_directory(directory) && errno != EEXIST) {
        print_error(directory, host::error_text(errno));
        return 1;
    }
    int top = host::open_directory(directory);
    if (top < 0) {
        print_error(directory, host::error_text(errno));
        return 1;
    }
    extractor writer(fs, top, force, raw);
    walk_tree(fs, root, "", [&writer](const romweld_entry& entry, const std::string& path, bool leaving) {
        writer.visit(entry, path, leaving);
    });
    return writer.finish();
}

}  // namespace romweld
