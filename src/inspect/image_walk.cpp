#include "inspect/image_walk.h"

#include "inspect/encoded.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace romweld {

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%" PRIx32, value);
    return text;
}

namespace {

constexpr std::uint32_t SLOT = ROMWELD_ALIGNMENT;

std::uint32_t offset_in(const romweld_fs& fs, const void* at) {
    return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(at) - fs.region);
}

romweld_fs region_of(const std::vector<std::uint8_t>& image) {
    romweld_fs fs{};
    fs.region = image.data();
    fs.region_size = static_cast<std::uint32_t>(image.size());
    fs.region_address = ROM_BASE;
    return fs;
}

tail_padding padding_of(const std::vector<std::uint8_t>& image) {
    return tail_padding(image.data(), static_cast<std::uint32_t>(image.size()));
}

// The root record of a header candidate, and the offset and end of its table,
// when the root record could describe a table at all.
struct root_table {
    romweld_dir_entry root;
    std::uint64_t begin, end;
};

std::optional<root_table> root_table_of(const std::vector<std::uint8_t>& image, std::uint32_t header_offset) {
    romweld_dir_entry root = romweld_decode_dir_entry(image.data() + header_offset + ROMWELD_HEADER_ROOT_OFFSET);
    if (root.address < ROM_BASE) return std::nullopt;
    std::uint64_t begin = root.address - ROM_BASE;
    return root_table{root, begin, begin + root.size};
}

// Why the reader refuses the record at `at` of a table (at ROM address
// table_address) whose directory has the given path. An encoded file in a
// version 1 image is named with its encoding: readers of that version would
// take its stream for its contents.
violation record_violation(const romweld_fs& fs, std::uint32_t at, std::uint32_t table_address, romweld_status status,
                           const std::string& directory_path) {
    romweld_entry entry;
    if (status == ROMWELD_BAD_ENCODING &&
        romweld_make_entry_any_version(&fs, fs.region + at, table_address, &entry) == ROMWELD_OK) {
        std::string name(entry.name, entry.name_size);
        std::string path = directory_path.empty() ? name : directory_path + "/" + name;
        return violation{fs.header_offset + 2, escape_for_terminal(path) + ": " + encoding_name(entry.encoding) +
                                                   " stream in a version 1 image"};
    }
    return violation{at, romweld_status_text(status)};
}

// Why the header at `at` is not one the reader takes, as the reader judges
// its fields and its root record: the first fault, and the byte it lies in.
std::optional<violation> header_problem(const std::vector<std::uint8_t>& image, std::uint32_t at) {
    romweld_fs fs = region_of(image);
    std::uint32_t root = at + ROMWELD_HEADER_ROOT_OFFSET;
    switch (romweld_check_candidate(&fs, at, 0)) {
        case ROMWELD_OK: return std::nullopt;
        case ROMWELD_BAD_VERSION: return violation{at + 2, "header version is not 1 or 2"};
        case ROMWELD_BAD_HEADER: {
            std::uint32_t fault = romweld_header_fault(image.data() + at);
            if (fault < 2) return violation{at + fault, "header magic is not \"RW\""};
            return violation{at + fault, fault == 4 ? "header length is not 32" : "reserved header byte is not zero"};
        }
        case ROMWELD_BAD_KIND: return violation{root, "root is not a directory"};
        case ROMWELD_BAD_RESERVED: return violation{root + 2, "reserved root bytes are not zero"};
        case ROMWELD_BAD_NAME_LENGTH: return violation{root + 1, "root has a name length"};
        case ROMWELD_MISALIGNED: return violation{root + 4, "root table not on a 16-byte boundary"};
        case ROMWELD_BAD_TABLE_SIZE: return violation{root + 8, "root table size not a multiple of 16"};
        case ROMWELD_BEFORE_HEADER: return violation{root + 4, "root table lies before the file system"};
        default: return violation{root + 4, "root table lies outside the image"};
    }
}

// Answers "is every record of this root table valid for a header at h" in
// O(log n) per question after an O(n) build, instead of re-reading the table
// for every header candidate that shares it. A record's checks all depend on
// the record alone, except three: its item must start after the header (name
// offset >= h + 32) and end before the table (end offset <= table offset),
// and an encoded file needs a header of version 2. So each 16-byte slot keeps
// its item's start (0 when the record is invalid on its own, which fails
// every question) and end, two segment trees give the minimum start and
// maximum end over any run of slots, and a running count of encoded records
// tells whether a run holds any.
class root_table_index {
public:
    bool records_valid(const std::vector<std::uint8_t>& image, std::uint32_t header_offset, std::uint32_t table_offset,
                       std::uint32_t table_size) {
        if (table_size == 0) return true;
        if (slots_ == 0 && !image.empty()) build(image);
        std::uint32_t first = table_offset / SLOT, last = first + table_size / SLOT;
        if (last > slots_) return false;
        if (image[header_offset + 2] != ROMWELD_HEADER_VERSION_ENCODED &&
            encoded_before_[last] != encoded_before_[first])
            return false;
        std::uint32_t lowest = std::numeric_limits<std::uint32_t>::max(), highest = 0;
        for (std::uint32_t l = first + slots_, r = last + slots_; l < r; l >>= 1, r >>= 1) {
            if (l & 1) lowest = std::min(lowest, start_[l]), highest = std::max(highest, end_[l]), ++l;
            if (r & 1) --r, lowest = std::min(lowest, start_[r]), highest = std::max(highest, end_[r]);
        }
        return lowest >= header_offset + HEADER_SIZE && highest <= table_offset;
    }

private:
    void build(const std::vector<std::uint8_t>& image) {
        romweld_fs fs = region_of(image);
        fs.header_offset = 0;
        slots_ = fs.region_size / SLOT;
        start_.assign(2 * std::size_t{slots_}, 0);
        end_.assign(2 * std::size_t{slots_}, 0);
        encoded_before_.assign(std::size_t{slots_} + 1, 0);
        for (std::uint32_t i = 0; i < slots_; ++i) {
            romweld_entry entry;
            encoded_before_[i + 1] = encoded_before_[i];
            // With no table bound, the header at 0 and any version, only
            // checks that hold for every header candidate are made here.
            if (romweld_make_entry_any_version(&fs, image.data() + std::size_t{i} * SLOT, 0xFFFFFFFFu, &entry) !=
                ROMWELD_OK)
                continue;
            start_[slots_ + i] = offset_in(fs, entry.name);
            end_[slots_ + i] = offset_in(fs, entry.data) + entry.size;
            if (entry.encoding != ROMWELD_ENCODING_RAW) ++encoded_before_[i + 1];
        }
        for (std::uint32_t i = slots_ - 1; i > 0; --i) {
            start_[i] = std::min(start_[2 * i], start_[2 * i + 1]);
            end_[i] = std::max(end_[2 * i], end_[2 * i + 1]);
        }
    }

    std::uint32_t slots_ = 0;
    std::vector<std::uint32_t> start_, end_;
    std::vector<std::uint32_t> encoded_before_;  // encoded records in the slots before each
};

// Tells, for each "RW" candidate, whether its header is valid.
class header_judge {
public:
    header_judge(const std::vector<std::uint8_t>& image, std::uint64_t budget) : image_(image), budget_(budget) {}

    bool valid(std::uint32_t offset) {
        if (image_.size() > ROM_LIMIT || offset % SLOT != 0 || offset > image_.size() ||
            image_.size() - offset < HEADER_SIZE)
            return false;
        const std::uint8_t* header = image_.data() + offset;
        if (header[0] != ROMWELD_MAGIC_0 || header[1] != ROMWELD_MAGIC_1 || header_problem(image_, offset))
            return false;
        root_table table = *root_table_of(image_, offset);
        std::uint32_t records = table.root.size / DIR_ENTRY_SIZE;
        if (direct_records_ + records <= budget_) {
            direct_records_ += records;
            return records_valid(offset, table, records);
        }
        return index_.records_valid(image_, offset, static_cast<std::uint32_t>(table.begin), table.root.size);
    }

private:
    // Every record of the root table, read one by one as the reader reads
    // them for a header at offset.
    bool records_valid(std::uint32_t offset, const root_table& table, std::uint32_t records) const {
        romweld_fs fs = region_of(image_);
        fs.header_offset = offset;
        fs.root = table.root;
        for (std::uint32_t i = 0; i < records; ++i) {
            romweld_entry entry;
            if (romweld_make_entry(&fs, image_.data() + table.begin + std::size_t{i} * DIR_ENTRY_SIZE,
                                   table.root.address, &entry) != ROMWELD_OK)
                return false;
        }
        return true;
    }

    const std::vector<std::uint8_t>& image_;
    std::uint64_t budget_;
    std::uint64_t direct_records_ = 0;
    root_table_index index_;
};

// Which items the walk has reached, by 16-byte slot: every item (a stored
// name with its contents or table) must be reached once and overlap no other.
class item_map {
public:
    enum class claim { ok, twice, overlap };

    explicit item_map(std::uint32_t region_size)
        : used_(region_size / SLOT / 64 + 1), starts_(region_size / SLOT / 64 + 1) {}

    claim take(std::uint32_t begin, std::uint64_t end) {
        std::uint32_t first = begin / SLOT;
        if (test(starts_, first)) return claim::twice;
        set(starts_, first);
        std::uint64_t last = (end + SLOT - 1) / SLOT;
        for (std::uint64_t slot = first; slot < last; ++slot) {
            if (test(used_, slot)) return claim::overlap;
            set(used_, slot);
        }
        return claim::ok;
    }

private:
    static bool test(const std::vector<std::uint64_t>& bits, std::uint64_t i) { return (bits[i / 64] >> (i % 64)) & 1; }
    static void set(std::vector<std::uint64_t>& bits, std::uint64_t i) { bits[i / 64] |= std::uint64_t{1} << (i % 64); }

    std::vector<std::uint64_t> used_, starts_;
};

std::optional<violation> duplicate_name(const romweld_fs& fs, const romweld_entry& directory, const std::string& path) {
    std::uint32_t count = romweld_entry_count(&directory);
    if (count < 2) return std::nullopt;
    struct named {
        const char* name;
        std::uint32_t index;
    };
    std::vector<named> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        romweld_entry entry;
        if (romweld_entry_at(&fs, &directory, i, &entry) == ROMWELD_OK) names.push_back({entry.name, i});
    }
    std::sort(names.begin(), names.end(), [](const named& a, const named& b) {
        int order = std::strcmp(a.name, b.name);
        return order != 0 ? order < 0 : a.index < b.index;
    });
    const named* first_repeat = nullptr;
    for (std::size_t i = 1; i < names.size(); ++i)
        if (std::strcmp(names[i - 1].name, names[i].name) == 0 &&
            (first_repeat == nullptr || names[i].index < first_repeat->index))
            first_repeat = &names[i];
    if (first_repeat == nullptr) return std::nullopt;
    std::uint32_t at = offset_in(fs, directory.data) + first_repeat->index * DIR_ENTRY_SIZE;
    return violation{at, "name \"" + escape_for_terminal(first_repeat->name) + "\" appears twice in " +
                             (path.empty() ? std::string("the root directory") : escape_for_terminal(path))};
}

}  // namespace

file_system_survey survey_file_systems(const std::vector<std::uint8_t>& image) {
    return survey_file_systems(image, DIRECT_RECORD_BUDGET);
}

file_system_survey survey_file_systems(const std::vector<std::uint8_t>& image, std::uint64_t direct_records) {
    file_system_survey survey;
    if (image.size() > ROM_LIMIT) return survey;
    header_judge judge(image, direct_records);
    tail_padding padding = padding_of(image);
    for (std::uint32_t at = 0; at + HEADER_SIZE <= image.size(); at += SLOT) {
        if (image[at] != ROMWELD_MAGIC_0 || !judge.valid(at)) continue;
        survey.headers.push_back(at);
        std::uint64_t end = root_table_of(image, at)->end;
        if (!survey.ending && padding.ends_at(end)) {
            survey.ending = at;
            survey.padding = static_cast<std::uint32_t>(image.size() - end);
            survey.padding_byte = padding.byte_after(end);
        }
    }
    return survey;
}

bool mount_at(const std::vector<std::uint8_t>& image, std::uint32_t header_offset, romweld_fs& fs) {
    if (image.size() > ROM_LIMIT || header_offset > image.size() || image.size() - header_offset < HEADER_SIZE)
        return false;
    fs = region_of(image);
    fs.header_offset = header_offset;
    fs.root = romweld_decode_dir_entry(image.data() + header_offset + ROMWELD_HEADER_ROOT_OFFSET);
    return true;
}

bool mount_image(const std::vector<std::uint8_t>& image, romweld_fs& fs) {
    file_system_survey survey = survey_file_systems(image);
    if (survey.ending) return mount_at(image, *survey.ending, fs);
    return !survey.headers.empty() && mount_at(image, survey.headers.front(), fs);
}

violation diagnose_missing_file_system(const std::vector<std::uint8_t>& image) {
    if (image.size() > ROM_LIMIT) return violation{ROM_LIMIT, "image is larger than 32 MiB"};
    tail_padding padding = padding_of(image);
    // The header whose root record claims to end the image is the one romweld
    // wrote: say what is wrong with it.
    for (std::uint32_t at = 0; at + HEADER_SIZE <= image.size(); at += SLOT) {
        if (image[at] != ROMWELD_MAGIC_0 || image[at + 1] != ROMWELD_MAGIC_1) continue;
        std::optional<root_table> table = root_table_of(image, at);
        if (!table || !padding.ends_at(table->end)) continue;
        if (auto problem = header_problem(image, at)) return *problem;
        romweld_fs fs;
        mount_at(image, at, fs);
        romweld_entry root;
        romweld_root(&fs, &root);
        for (std::uint32_t i = 0; i < romweld_entry_count(&root); ++i) {
            romweld_entry entry;
            romweld_status status = romweld_entry_at(&fs, &root, i, &entry);
            if (status != ROMWELD_OK)
                return record_violation(fs, offset_in(fs, root.data) + i * DIR_ENTRY_SIZE, table->root.address, status,
                                        "");
        }
        break;
    }
    file_system_survey survey = survey_file_systems(image);
    if (!survey.headers.empty()) {
        std::uint64_t end = root_table_of(image, survey.headers.back())->end;
        return violation{static_cast<std::uint32_t>(end),
                         "the file system at " + hex(survey.headers.back()) +
                             " is followed by bytes that are neither 0x00 nor 0xFF padding"};
    }
    return violation{0, "no 16-byte boundary holds \"RW\" and a root table that ends the image"};
}

std::optional<violation> walk_tree(const romweld_fs& fs, const romweld_entry& top, const std::string& top_path,
                                   const entry_visitor& visit) {
    struct frame {
        romweld_entry directory;
        std::size_t path_length;
        std::uint32_t next;
    };
    item_map items(fs.region_size);
    if (top.record.name_length == 0) {
        // The root: its header and its table.
        items.take(fs.header_offset, std::uint64_t{fs.header_offset} + HEADER_SIZE);
        if (top.size > 0) items.take(offset_in(fs, top.data), std::uint64_t{offset_in(fs, top.data)} + top.size);
    } else {
        items.take(top.record.address - fs.region_address, std::uint64_t{offset_in(fs, top.data)} + top.size);
    }
    std::string path = top_path;
    std::vector<frame> stack{{top, path.size(), 0}};
    while (!stack.empty()) {
        frame& current = stack.back();
        if (current.next == romweld_entry_count(&current.directory)) {
            path.resize(current.path_length);
            if (auto problem = duplicate_name(fs, current.directory, path)) return problem;
            if (stack.size() > 1) visit(current.directory, path, true);
            stack.pop_back();
            continue;
        }
        std::uint32_t index = current.next++;
        std::uint32_t at = offset_in(fs, current.directory.data) + index * DIR_ENTRY_SIZE;
        romweld_entry entry;
        romweld_status status = romweld_entry_at(&fs, &current.directory, index, &entry);
        if (status != ROMWELD_OK)
            return record_violation(fs, at, current.directory.record.address + current.directory.record.name_length,
                                    status, path.substr(0, current.path_length));
        std::string_view name(entry.name, entry.name_size);
        if (!is_plain_name(name))
            return violation{at, "name \"" + escape_for_terminal(name) + "\" is not a plain file name"};
        path.resize(current.path_length);
        if (!path.empty()) path += '/';
        path += name;
        if (path.size() > MAX_PATH_LENGTH)
            return violation{at, "path longer than " + std::to_string(MAX_PATH_LENGTH) + " bytes"};
        bool directory = romweld_is_directory(&entry);
        switch (items.take(entry.record.address - fs.region_address,
                           std::uint64_t{offset_in(fs, entry.data)} + entry.size)) {
            case item_map::claim::ok: break;
            case item_map::claim::twice:
                return violation{
                    at, std::string(directory ? "directory " : "file ") + escape_for_terminal(path) + " reached twice"};
            case item_map::claim::overlap:
                return violation{at, std::string(directory ? "directory " : "file ") + escape_for_terminal(path) +
                                         " overlaps another item"};
        }
        visit(entry, path, false);
        if (directory) stack.push_back({entry, path.size(), 0});
    }
    return std::nullopt;
}

std::optional<violation> check_console_finds(const std::vector<std::uint8_t>& image, std::uint32_t header_offset) {
    if (std::optional<std::uint32_t> earlier = earlier_file_system(image.data(), header_offset, header_offset))
        return violation{*earlier,
                         "a console scan from the end of the program finds this file system before the one at " +
                             hex(header_offset) + ", which ends the image"};
    return std::nullopt;
}

std::optional<violation> check_image(const std::vector<std::uint8_t>& image) {
    if (image.size() > ROM_LIMIT) return violation{ROM_LIMIT, "image is larger than 32 MiB"};
    file_system_survey survey = survey_file_systems(image);
    if (!survey.ending) return diagnose_missing_file_system(image);
    romweld_fs fs;
    mount_at(image, *survey.ending, fs);
    romweld_entry root;
    romweld_root(&fs, &root);
    if (auto problem = walk_tree(fs, root, "", [](const romweld_entry&, const std::string&, bool) {})) return problem;
    return check_console_finds(image, *survey.ending);
}

}  // namespace romweld
