#include "tree/tree_packer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <string>

#include "cli/messages.h"
#include "compress/bios_stream.h"
#include "compress/encoding_workers.h"
#include "host/host.h"
#include "image/output_stream.h"
#include "pattern/path_pattern.h"
#include "text/terminal_text.h"
#include "tree/stored_contents.h"

namespace romweld {

// Owner: the walk (scan_dir and what it calls); set_working_path starts it
// at the root.
char working_path[WORKING_PATH_SIZE];

namespace {

// The packer's process-wide state is of two kinds, and nothing else outside
// working_path lasts between calls:
// - the walk's settings (exclusions, listing, names only, the fixed time and
//   the observers), owned by the front end, which sets them through the
//   calls in tree_packer.h before the walk; the walk only reads them;
// - the walk's own state (the path of open directories, where the root's
//   entries start, the source file buffer), owned by the walk.

// The walk's own: the directories from the root down to the one being
// scanned. A directory met again on this path (through a link) would be
// descended forever.
std::vector<host::identity> current_path;

// Settings: files kept out of the tree by identity, and paths kept out by
// pattern.
std::vector<host::identity> excluded_files;
std::vector<const char*> excluded_patterns;

// Settings: the listing on standard output, and a walk without writing.
bool listing = true;
bool names_only = false;

// The walk's own: where the root's entries start in working_path; the path
// relative to the root is what follows.
std::size_t root_end = 0;

// Settings: the fixed build time, when one is set: directories carry it
// and no file is dated later.
std::optional<std::int32_t> fixed_time;

// Settings: the -z rules (none: every file as it is).
const std::vector<compression_rule>* compression_rules = nullptr;

// The walk's own: which -x patterns left something out, and what each -z
// rule did, for the warnings about rules without effect.
std::vector<bool> exclusion_matched;
rule_tally compression_tally;

// Settings: told the path of every directory and file the walk opens, and
// the relative path of every entry packed, when set.
void (*input_observer)(const char* path) = nullptr;
void (*entry_observer)(const char* relative_path) = nullptr;

// Tells the observer, if any, that the walk opened working_path.
void note_input() {
    if (input_observer != nullptr) input_observer(working_path);
}

// The walk's own: whether any file has been stored compressed so far.
bool encoded_file_packed = false;

// The walk's own: the buffer of the source file being copied; only one is
// open at a time.
char source_buffer[64 * 1024];

// The walk's own: the bytes of files read ahead of their turn and not yet
// written, kept under a bound so that memory stays flat in the tree.
std::uint64_t bytes_read_ahead = 0;
constexpr std::uint64_t READ_AHEAD_LIMIT = 64 * 1024 * 1024;
// Smaller files are encoded in turn: handing one to a worker and waking
// the walk again costs about as much as encoding it.
constexpr std::uint64_t READ_AHEAD_SMALLEST = 4096;

// Writes text into working_path at position end and returns the new end. A
// path that does not fit ends the run, naming as much of it as fits.
std::size_t put_in_path(std::size_t end, const char* text) {
    std::size_t length = std::strlen(text);
    if (length >= WORKING_PATH_SIZE - end) {
        std::size_t room = WORKING_PATH_SIZE - 1 - end;
        std::memcpy(working_path + end, text, room);
        working_path[WORKING_PATH_SIZE - 1] = '\0';
        fatal("%s: path too long.", working_path);
    }
    std::memcpy(working_path + end, text, length + 1);
    return end + length;
}

// Writes a stored name: the name and at least one zero byte up to a multiple
// of 16. Returns the padded length.
std::uint8_t write_stored_name(const char* name) {
    unsigned char buffer[ROMWELD_MAX_PADDED_NAME_LENGTH] = {};
    std::size_t length = std::strlen(name);
    std::uint32_t padded = romweld_padded_name_length(static_cast<std::uint32_t>(length));
    std::memcpy(buffer, name, length);
    write_block(buffer, padded);
    return static_cast<std::uint8_t>(padded);
}

// One listing line: two spaces per level, the name, then '\\' for a
// directory or ' ' for a file. Written piecewise: printf's format parsing
// was a sixth of the packer's own instructions on trees of small files.
void print_listing_line(const char* name, int depth, bool is_directory) {
    static const char spaces[] = "                                ";
    for (int left = 2 * depth; left > 0; left -= static_cast<int>(sizeof spaces - 1))
        std::fwrite(spaces, 1, std::min<std::size_t>(static_cast<std::size_t>(left), sizeof spaces - 1), stdout);
    // A name's control bytes would reach the terminal: written escaped.
    std::fputs(may_need_escape(name) ? escape_for_terminal(name).c_str() : name, stdout);
    std::putchar(is_directory ? '\\' : ' ');
    std::putchar('\n');
}

// The path relative to the root of the entry `name` in the directory whose
// path in working_path ends at `end`: components joined by '/' whatever the
// host's separator, as patterns are written.
std::string relative_path(std::size_t end, const char* name) {
    std::string path(working_path + root_end, working_path + end);
    for (char& c : path)
        if (host::is_separator(c)) c = '/';
    return path + name;
}

// Whether an -x pattern leaves the entry out. Every pattern that matches is
// noted, not only the first.
bool excluded_by_pattern(std::size_t end, const char* name) {
    if (excluded_patterns.empty()) return false;
    const std::string path = relative_path(end, name);
    bool excluded = false;
    for (std::size_t i = 0; i < excluded_patterns.size(); ++i) {
        if (!path_matches(excluded_patterns[i], path)) continue;
        exclusion_matched[i] = true;
        excluded = true;
    }
    return excluded;
}

void append_record(entry_list& list, const dir_entry& record, std::uint8_t encoding = ROMWELD_ENCODING_RAW) {
    std::size_t at = list.table.size();
    list.table.resize(at + DIR_ENTRY_SIZE);
    romweld_encode_dir_entry(list.table.data() + at, &record);
    list.table[at + 2] = encoding;
}

// How the -z rules store the file `name` in the directory whose path in
// working_path ends at `end`.
compression_method compression_for(std::size_t end, const char* name) {
    if (compression_rules == nullptr || compression_rules->empty()) return compression_method::none;
    return method_for_path(*compression_rules, relative_path(end, name));
}

// A file's stored time: its last-write time, but never later than a fixed
// build time.
std::int32_t file_time(long long seconds) {
    std::int32_t stored = clamp_time(seconds);
    return fixed_time && stored > *fixed_time ? *fixed_time : stored;
}

std::int32_t directory_time() { return fixed_time ? *fixed_time : clamp_time(std::time(nullptr)); }

// A file's record and the encoding byte that goes with it.
struct file_record {
    dir_entry record;
    std::uint8_t encoding;
};

// A FIFO, socket or device is refused before anything opens it: opening a
// FIFO would wait for a writer forever.
void refuse_non_file(const host::status& status) {
    if (status.type != host::kind::file) fatal("%s: is not a file.", working_path);
}

// Opens the file `name` (working_path) for reading, or ends the run saying
// why not. The open never waits and takes only a regular file, so that a
// file replaced by a FIFO since it was examined cannot stall the run.
std::FILE* open_source_file(host::directory& directory, const char* name) {
    std::FILE* file = directory.open_child_file(name);
    if (file == nullptr && errno == host::NOT_A_REGULAR_FILE) fatal("%s: is not a file.", working_path);
    if (file == nullptr) report_system_error(working_path);
    return file;
}

// Stores the contents of the file `name` (working_path) as method says,
// reading it now, or as a worker encoded it when it was read ahead and
// still has the size it had then.
stored_file_data store_file_contents(host::directory& directory, const char* name, const host::status& status,
                                     compression_method method, std::optional<encoding_job> job) {
    if (job && job->contents().size() == status.size) {
        note_input();
        return write_encoded_contents(job->contents(), job->result());
    }
    std::FILE* file = open_source_file(directory, name);
    note_input();
    std::setvbuf(file, source_buffer, _IOFBF, sizeof source_buffer);
    stored_file_data stored = write_stored_contents(file, working_path, status.size, method);
    std::fclose(file);
    return stored;
}

// Writes a file's stored name and contents, compressed if a -z rule says
// so; length is the size found when the directory was enumerated, and only
// that many bytes are packed. Without writing (-n), the file is only opened
// and closed: a file the image could not take stops the header too.
file_record write_file(host::directory& directory, const char* name, const host::status& status,
                       compression_method method, std::optional<encoding_job> job) {
    refuse_non_file(status);
    if (names_only) {
        std::fclose(open_source_file(directory, name));
        return {dir_entry{}, ROMWELD_ENCODING_RAW};
    }
    std::uint32_t start = image_position();
    std::uint8_t padded = write_stored_name(name);
    stored_file_data stored = store_file_contents(directory, name, status, method, std::move(job));
    if (stored.encoding != ROMWELD_ENCODING_RAW) encoded_file_packed = true;
    return {dir_entry{KIND_FILE, padded, start + ROM_BASE, stored.size, file_time(status.mtime)}, stored.encoding};
}

void scan_open_directory(host::directory& directory, entry_list& list, const char* name, int depth);

// Packs everything below a subdirectory, then its stored name and table.
dir_entry pack_directory(host::directory& directory, const char* name, const host::status& status, int depth) {
    for (const host::identity& ancestor : current_path)
        if (ancestor == status.identity) fatal("%s: directory loop.", working_path);
    host::directory child;
    if (!child.open_child(directory, name)) report_system_error(working_path);
    note_input();
    current_path.push_back(status.identity);
    entry_list child_list;
    scan_open_directory(child, child_list, name, depth + 1);
    dir_entry record{};
    if (!names_only) write_dir(record, child_list);
    free_list(child_list);
    current_path.pop_back();
    return record;
}

// Packs one directory entry found in the directory open as `directory`;
// working_path ends at `end`, just behind the separator. The entry's status
// is what the enumeration tells; its listing line comes before anything else
// is done with it, so a refused entry is the last line of the listing.
void pack_entry(host::directory& directory, entry_list& list, const char* name, int depth, std::size_t end,
                std::optional<encoding_job> job) {
    if (excluded_by_pattern(end, name)) return;
    host::status status;
    if (!directory.child_status(name, status)) {
        int error = errno;
        put_in_path(end, name);
        errno = error;
        report_system_error(working_path);
    }
    if (std::find(excluded_files.begin(), excluded_files.end(), status.identity) != excluded_files.end()) return;
    bool is_directory = status.type == host::kind::directory;
    if (listing) print_listing_line(name, depth, is_directory);
    if (entry_observer != nullptr) entry_observer(relative_path(end, name).c_str());

    put_in_path(end, name);
    if (std::strlen(name) > MAX_NAME_LENGTH) fatal("%s: name too long.", working_path);
    if (is_directory) {
        append_record(list, pack_directory(directory, name, status, depth));
    } else {
        if (compression_rules != nullptr) compression_tally.count_file(*compression_rules, relative_path(end, name));
        file_record file = write_file(directory, name, status, compression_for(end, name), std::move(job));
        append_record(list, file.record, file.encoding);
    }
}

// One directory's entry names, end to end with their terminators in one
// block, and where each starts: a 100,000-entry directory costs its names'
// bytes and one offset each, nothing per name from the heap.
struct name_list {
    std::string bytes;
    std::vector<std::size_t> starts;
    const char* operator[](std::size_t i) const { return bytes.c_str() + starts[i]; }
};

// The entries of an open directory, without "." and "..", in the order of
// their names' bytes, so that one tree always packs to the same image
// whatever order the host lists it in. strcmp compares unsigned bytes, and a
// name that is a prefix of another sorts first. Only this directory's names
// are held, never the tree's. An enumeration that fails part way would lose
// the rest of the directory: it is reported rather than packing what was seen.
name_list sorted_names(host::directory& directory, std::size_t directory_end) {
    name_list names;
    const char* name;
    while (directory.next(name)) {
        names.starts.push_back(names.bytes.size());
        names.bytes.append(name, std::strlen(name) + 1);
    }
    if (errno != 0) {
        working_path[directory_end] = '\0';
        report_system_error(working_path);
    }
    const char* block = names.bytes.c_str();
    std::sort(names.starts.begin(), names.starts.end(),
              [block](std::size_t a, std::size_t b) { return std::strcmp(block + a, block + b) < 0; });
    return names;
}

// Files of the directory being scanned that were read ahead of their turn
// and are being encoded by workers, by entry index; next is the first
// entry not yet looked at.
struct files_read_ahead {
    std::size_t next = 0;
    std::map<std::size_t, encoding_job> jobs;
};

// Takes the job of entry `index` out of ahead, if it has one.
std::optional<encoding_job> take_job(files_read_ahead& ahead, std::size_t index) {
    auto found = ahead.jobs.find(index);
    if (found == ahead.jobs.end()) return std::nullopt;
    encoding_job job = std::move(found->second);
    ahead.jobs.erase(found);
    bytes_read_ahead -= job.contents().size();
    return job;
}

// Reads the file `name`, in the directory whose path in working_path ends at
// `end`, ahead of its turn and hands it to a worker, when it is a file that
// a -z rule compresses. Nothing is reported here: whatever fails or does not
// qualify is left to the file's turn, which opens it as always and reports
// in order.
void read_ahead(host::directory& directory, const char* name, std::size_t end, std::size_t index,
                files_read_ahead& ahead) {
    if (excluded_by_pattern(end, name) || std::strlen(name) > MAX_NAME_LENGTH) return;
    compression_method method = compression_for(end, name);
    if (method == compression_method::none) return;
    host::status status;
    if (!directory.child_status(name, status) || status.type != host::kind::file) return;
    if (std::find(excluded_files.begin(), excluded_files.end(), status.identity) != excluded_files.end()) return;
    if (status.size < READ_AHEAD_SMALLEST || !fits_stream(status.size)) return;
    if (bytes_read_ahead + status.size > READ_AHEAD_LIMIT) return;
    std::FILE* file = directory.open_child_file(name);
    if (file == nullptr) return;
    std::vector<std::uint8_t> contents(static_cast<std::size_t>(status.size));
    bool complete = std::fread(contents.data(), 1, contents.size(), file) == contents.size();
    std::fclose(file);
    if (!complete) return;
    bytes_read_ahead += contents.size();
    ahead.jobs.emplace(index, encoding_job(std::move(contents), method));
}

// Keeps the workers busy: reads ahead the compressed files among the next
// entries after `current`, two per worker.
void read_ahead_after(host::directory& directory, const name_list& names, std::size_t current, std::size_t end,
                      files_read_ahead& ahead) {
    if (names_only || encoding_workers() == 0 || compression_rules == nullptr || compression_rules->empty()) return;
    std::size_t reach = std::min(names.starts.size(), current + 1 + 2 * std::size_t{encoding_workers()});
    for (ahead.next = std::max(ahead.next, current + 1); ahead.next < reach; ++ahead.next)
        read_ahead(directory, names[ahead.next], end, ahead.next, ahead);
}

// Scans the open directory named by working_path and closes it.
void scan_open_directory(host::directory& directory, entry_list& list, const char* name, int depth) {
    list.table.clear();
    list.name = name;
    std::size_t directory_end = std::strlen(working_path);
    std::size_t end = directory_end;
    static const char separator[] = {host::SEPARATOR, '\0'};
    if (end == 0 || !host::is_separator(working_path[end - 1])) end = put_in_path(end, separator);
    if (depth == 1) root_end = end;

    // Each name stays alive until its table is written: a subdirectory's list
    // refers to it.
    const name_list names = sorted_names(directory, directory_end);
    files_read_ahead ahead;
    for (std::size_t i = 0; i < names.starts.size(); ++i) {
        read_ahead_after(directory, names, i, end, ahead);
        pack_entry(directory, list, names[i], depth, end, take_job(ahead, i));
    }
    directory.close();
    working_path[directory_end] = '\0';
}

}  // namespace

void set_working_path(const char* root_path) { put_in_path(0, root_path); }

void set_compression_rules(const std::vector<compression_rule>& rules) {
    compression_rules = &rules;
    compression_tally = rule_tally(rules.size());
}

const rule_tally& compression_rules_used() { return compression_tally; }

std::vector<const char*> unmatched_exclusions() {
    std::vector<const char*> unmatched;
    for (std::size_t i = 0; i < excluded_patterns.size(); ++i)
        if (!exclusion_matched[i]) unmatched.push_back(excluded_patterns[i]);
    return unmatched;
}

bool packed_encoded_file() { return encoded_file_packed; }

void exclude_from_tree(const host::identity& file) { excluded_files.push_back(file); }

void exclude_paths(const std::vector<const char*>& patterns) {
    excluded_patterns = patterns;
    exclusion_matched.assign(patterns.size(), false);
}

void set_listing(bool on) { listing = on; }

void set_names_only(bool on) { names_only = on; }

void observe_entries(void (*observer)(const char* relative_path)) { entry_observer = observer; }

void set_fixed_time(std::optional<std::int32_t> seconds) { fixed_time = seconds; }

void observe_inputs(void (*observer)(const char* path)) { input_observer = observer; }

void scan_dir(entry_list& list, const char* name, int depth) {
    host::directory root;
    host::status status;
    if (!root.open(working_path) || !root.own_status(status)) report_system_error(working_path);
    note_input();
    current_path.push_back(status.identity);
    scan_open_directory(root, list, name, depth);
    current_path.pop_back();
}

void write_dir(dir_entry& record, const entry_list& list) {
    std::uint32_t start = image_position();
    std::uint8_t padded = list.name != nullptr ? write_stored_name(list.name) : 0;
    write_block(list.table.data(), list.table.size());
    record = dir_entry{KIND_DIRECTORY, padded, start + ROM_BASE, static_cast<std::uint32_t>(list.table.size()),
                       directory_time()};
}

void free_list(entry_list& list) {
    list.table.clear();
    list.table.shrink_to_fit();
}

std::int32_t clamp_time(long long seconds) {
    if (seconds > INT32_MAX) return INT32_MAX;
    if (seconds < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(seconds);
}

}  // namespace romweld
