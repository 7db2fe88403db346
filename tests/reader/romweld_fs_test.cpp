// What the reader reads and compares, counted through its test hooks: the
// 16-byte slots a mount reads past its scan for "RW", and the records a
// lookup looks at.
#include <cstdint>
static std::uint64_t mount_slots_read;
static std::uint64_t search_steps;
#define ROMWELD_IMPL_COUNT_MOUNT_SLOTS(slots) (mount_slots_read += (slots))
#define ROMWELD_IMPL_COUNT_SEARCH_STEP() (++search_steps)
#include "reader/romweld_fs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "support/hostile_images.h"
#include "support/packed_image.h"
#include "support/table_order.h"

namespace {

using namespace test_support;

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        make_example_tree(dir_ / "root");
        write_file(dir_ / "root" / "d" / "e" / std::string(239, 'z'), std::string("deep"));
        fs::create_directories(dir_ / "root" / "empty");
        image_ = pack_with_romweld(dir_.path(), dir_ / "root", pattern(1000, 9));
    }
    romweld_fs mount(std::uint32_t start = 0) {
        romweld_fs fs;
        EXPECT_EQ(romweld_mount(&fs, image_.data(), static_cast<std::uint32_t>(image_.size()), 0x08000000, start),
                  ROMWELD_OK);
        return fs;
    }
    temp_dir dir_;
    bytes image_;
};

TEST_F(Reader, FindsTheHeaderFromAnyStartBeforeIt) {
    for (std::uint32_t start : {0u, 1u, 999u, 1000u, 0x3F0u}) EXPECT_EQ(mount(start).header_offset, 0x3F0u) << start;
    romweld_fs fs;
    EXPECT_EQ(romweld_mount(&fs, image_.data(), static_cast<std::uint32_t>(image_.size()), 0x08000000, 0x3F1),
              ROMWELD_NOT_FOUND);
}

TEST_F(Reader, LooksUpPathsByteForByte) {
    romweld_fs fs = mount();
    struct {
        const char* path;
        romweld_status status;
        const char* name;
        std::uint32_t size;
    } cases[] = {
        {"a.txt", ROMWELD_OK, "a.txt", 5},
        {"d/b", ROMWELD_OK, "b", 20},
        {"/d//b", ROMWELD_OK, "b", 20},
        {"d/", ROMWELD_OK, "d", 32},
        {"d/b/", ROMWELD_NOT_A_DIRECTORY, nullptr, 0},
        {"a.txt//", ROMWELD_NOT_A_DIRECTORY, nullptr, 0},
        {"", ROMWELD_OK, "", 48},
        {"empty", ROMWELD_OK, "empty", 0},
        {"d/missing", ROMWELD_NOT_FOUND, nullptr, 0},
        {"a.tx", ROMWELD_NOT_FOUND, nullptr, 0},
        {"a.txt.", ROMWELD_NOT_FOUND, nullptr, 0},
        {"A.TXT", ROMWELD_NOT_FOUND, nullptr, 0},
        {"a.txt/x", ROMWELD_NOT_A_DIRECTORY, nullptr, 0},
        {"empty/x", ROMWELD_NOT_FOUND, nullptr, 0},
    };
    for (const auto& c : cases) {
        romweld_entry entry;
        ASSERT_EQ(romweld_lookup(&fs, c.path, &entry), c.status) << c.path;
        if (c.status != ROMWELD_OK) continue;
        EXPECT_STREQ(entry.name, c.name);
        EXPECT_EQ(entry.size, c.size) << c.path;
    }
    romweld_entry file;
    ASSERT_EQ(romweld_lookup(&fs, "d/b", &file), ROMWELD_OK);
    EXPECT_EQ(bytes(file.data, file.data + file.size), pattern(20));
    std::string deep = "d/e/" + std::string(239, 'z');
    ASSERT_EQ(romweld_lookup(&fs, deep.c_str(), &file), ROMWELD_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data), file.size), "deep");
    EXPECT_EQ(file.name_size, 239u);
}

TEST_F(Reader, IteratesDirectoriesInTableOrder) {
    romweld_fs fs = mount();
    romweld_entry root{}, entry{};
    romweld_root(&fs, &root);
    ASSERT_EQ(romweld_entry_count(&root), 3u);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < romweld_entry_count(&root); ++i) {
        ASSERT_EQ(romweld_entry_at(&fs, &root, i, &entry), ROMWELD_OK);
        names.emplace_back(entry.name);
    }
    std::vector<std::string> sorted = enumeration_order(dir_ / "root");
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    EXPECT_EQ(romweld_entry_at(&fs, &root, 3, &entry), ROMWELD_NOT_FOUND);
}

// A program whose own bytes hold the magic, even whole header-like runs,
// must not be taken for the file system.
TEST_F(Reader, SkipsDecoyHeadersInTheProgram) {
    bytes system = pattern(1000, 9);
    auto plant = [&](std::size_t at, std::uint32_t root_address, std::uint32_t root_size) {
        bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        bytes root = record(0x80, 0, root_address, root_size, 0);
        header.insert(header.end(), root.begin(), root.end());
        std::copy(header.begin(), header.end(), system.begin() + static_cast<std::ptrdiff_t>(at));
    };
    plant(0, 0x08000000 + 0x40, 16);      // root table full of program bytes
    plant(0x80, 0x0A000100, 0);           // root beyond the cartridge window
    plant(0x100, 0x08000000 + 0x128, 0);  // misaligned root
    plant(0x200, 0x08000000 + 0x1E0, 0);  // root table before its header
    system[0x300] = 'R';
    system[0x301] = 'W';
    image_ = pack_with_romweld(dir_.path(), dir_ / "root", system);
    EXPECT_EQ(mount(0).header_offset, 0x3F0u);
}

TEST_F(Reader, RefusesRecordsThatLeaveTheRegionOrPointForward) {
    romweld_fs fs = mount();
    romweld_entry root, entry;
    romweld_root(&fs, &root);
    std::size_t first = fs.root.address - 0x08000000;
    struct {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        romweld_status status;
    } cases[] = {
        {"address beyond the image", first + 4, 0x09000000, ROMWELD_OUT_OF_BOUNDS},
        {"address below the region", first + 4, 0x07000000, ROMWELD_OUT_OF_BOUNDS},
        {"size beyond the image", first + 8, 0xFFFFFFF0, ROMWELD_OUT_OF_BOUNDS},
        {"misaligned address", first + 4, 0x08000408, ROMWELD_MISALIGNED},
        {"address inside the program", first + 4, 0x08000100, ROMWELD_BEFORE_HEADER},
        {"item after its table", first + 4, static_cast<std::uint32_t>(0x08000000 + first), ROMWELD_NOT_BEFORE_TABLE},
    };
    for (const auto& c : cases) {
        bytes broken = image_;
        romweld_store32(broken.data() + c.at, c.value);
        romweld_fs copy = fs;
        copy.region = broken.data();
        romweld_root(&copy, &root);
        EXPECT_EQ(romweld_entry_at(&copy, &root, 0, &entry), c.status) << c.what;
    }
}

// In-place descent: the output may be the directory being searched.
TEST_F(Reader, FindInDescendsInPlace) {
    romweld_fs fs = mount();
    romweld_entry entry;
    romweld_root(&fs, &entry);
    ASSERT_EQ(romweld_find_in(&fs, &entry, "d", 1, &entry), ROMWELD_OK);
    EXPECT_STREQ(entry.name, "d");
    ASSERT_EQ(romweld_find_in(&fs, &entry, "b", 1, &entry), ROMWELD_OK);
    EXPECT_STREQ(entry.name, "b");
    EXPECT_EQ(bytes(entry.data, entry.data + entry.size), pattern(20));
    // A failed step leaves the directory as it was.
    romweld_root(&fs, &entry);
    ASSERT_EQ(romweld_find_in(&fs, &entry, "nothing", 7, &entry), ROMWELD_NOT_FOUND);
    EXPECT_EQ(entry.size, 48u);
    EXPECT_EQ(entry.record.address, fs.root.address);
}

// Lookups must give the same answers whatever the order of the tables and
// whichever way the reader loads the bytes (words on an aligned region,
// bytes on a misaligned one), and search by halving only where every table
// is in name order.

struct name_tree {
    std::map<std::string, bool> paths;  // path -> is a directory
};

// Names that stress the comparisons: a chain of prefixes across the word
// boundary, case, bytes above 0x7F, lengths at the 16-byte steps, a deep
// path and a directory of 300 names sharing their first bytes.
name_tree make_name_tree(const fs::path& root) {
    name_tree tree;
    std::vector<std::string> files = {"a",
                                      "ab",
                                      "abc",
                                      "abcd",
                                      "abcde",
                                      "abcdefgh",
                                      "abcdefghi",
                                      "b",
                                      "B",
                                      "\xC3\xA9t\xC3\xA9",
                                      "\x7F",
                                      "~",
                                      std::string(15, 'f'),
                                      std::string(16, 'f'),
                                      std::string(31, 'g'),
                                      std::string(32, 'g'),
                                      std::string(239, 'h'),
                                      std::string(238, 'h') + "i",
                                      "d1/d2/d3/d4/leaf",
                                      "d1/d2/other",
                                      "empty_dir/"};
    // A host that folds case (Windows) holds "b" and "B" as one file.
    if (folds_case(root)) files.erase(std::find(files.begin(), files.end(), "B"));
    for (int i = 1; i <= 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/level_%05d.dat", i * 3);
        files.push_back(name);
    }
    for (const std::string& file : files) {
        std::string path = file;
        if (path.back() == '/') {
            path.pop_back();
            fs::create_directories(root / path);
        } else {
            write_file(root / utf8_path(path), path);
        }
        tree.paths[path] = file.back() == '/';
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            tree.paths[path.substr(0, slash)] = true;
    }
    return tree;
}

// What a lookup must answer, from the tree on the host.
romweld_status expected_status(const name_tree& tree, const std::string& path) {
    std::string walked;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty()) continue;
        walked = walked.empty() ? component : walked + "/" + component;
        auto found = tree.paths.find(walked);
        if (found == tree.paths.end()) return ROMWELD_NOT_FOUND;
        if (!found->second && end < path.size()) return ROMWELD_NOT_A_DIRECTORY;
    }
    return ROMWELD_OK;
}

std::vector<std::string> queries_for(const name_tree& tree) {
    std::vector<std::string> queries;
    for (const auto& [path, directory] : tree.paths) {
        queries.push_back(path);
        queries.push_back(path + "x");
        queries.push_back(path + "/");
        queries.push_back(path.substr(0, path.size() - 1));
        std::string bumped = path;
        bumped.back() = static_cast<char>(bumped.back() + 1);
        queries.push_back(bumped);
    }
    for (const char* extra : {"", "/", "\x01", "\xFF", "aa", "abcdeg", "A", "many/level_00000.dat",
                              "many/level_00002.dat", "many/level_00901.dat", "many/level_00450.da", "many/zzz",
                              "many/\x01", "d1/d2/d3/d4/leaf/x", "d1//d2///d3/d4/leaf"})
        queries.push_back(extra);
    queries.push_back(std::string(240, 'h'));
    queries.push_back(std::string(239, 'h').replace(100, 1, "g"));
    queries.push_back(std::string("ab\0", 3));  // only the bytes before the terminator count
    return queries;
}

// The region as the reader sees it: the same bytes on an aligned or a
// misaligned address.
struct region_copy {
    region_copy(const bytes& image, bool misaligned) : storage(misaligned ? 1 : 0, 0) {
        storage.insert(storage.end(), image.begin(), image.end());
        start = storage.data() + (misaligned ? 1 : 0);
        size = static_cast<std::uint32_t>(image.size());
    }
    bytes storage;
    unsigned char* start;
    std::uint32_t size;
};

void expect_lookups(const romweld_fs& fs, const name_tree& tree, const std::string& what) {
    for (const std::string& query : queries_for(tree)) {
        romweld_entry entry;
        romweld_status status = romweld_lookup(&fs, query.c_str(), &entry);
        std::string path = query.c_str();
        ASSERT_EQ(status, expected_status(tree, path)) << what << ": " << path;
        if (status != ROMWELD_OK || romweld_is_directory(&entry)) continue;
        // Every file holds its own path, with the slashes collapsed.
        std::string collapsed;
        for (char c : path)
            if (c != '/' || (!collapsed.empty() && collapsed.back() != '/')) collapsed += c;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.size), collapsed) << what;
    }
}

class OrderedTables : public ::testing::Test {
protected:
    void SetUp() override {
        tree_ = make_name_tree(dir_ / "root");
        image_ = pack_with_romweld(dir_.path(), dir_ / "root", pattern(1000, 9));
    }
    temp_dir dir_;
    name_tree tree_;
    bytes image_;
};

TEST_F(OrderedTables, EveryOrderAndEveryLoadGivesTheSameAnswers) {
    struct {
        const char* what;
        bool reorder;
        table_order order;
        bool ordered;
    } cases[] = {
        {"as romweld wrote it", false, table_order::by_name, true},
        {"sorted again", true, table_order::by_name, true},
        {"reversed", true, table_order::reversed, false},
        {"shuffled", true, table_order::shuffled, false},
    };
    for (const auto& c : cases) {
        bytes image = image_;
        if (c.reorder) reorder_tables(image, 0x3F0, c.order, 7);
        for (bool misaligned : {false, true}) {
            region_copy region(image, misaligned);
            romweld_fs fs;
            ASSERT_EQ(romweld_mount(&fs, region.start, region.size, 0x08000000, 0), ROMWELD_OK);
            std::string what = std::string(c.what) + (misaligned ? ", misaligned" : ", aligned");
            // Halving is only for word loads over tables known to be in order.
            EXPECT_EQ(fs.order == ROMWELD_ORDERED_ALL, c.ordered && !misaligned) << what;
            expect_lookups(fs, tree_, what);
        }
    }
}

// Images that break the order or the records in one deep table: the mount
// must notice, and lookups must still answer as the plain byte-by-byte
// search does on the same bytes.
TEST_F(OrderedTables, DamageFoundDeepInTheTreeFallsBackToTheFullSearch) {
    romweld_fs clean;
    ASSERT_EQ(romweld_mount(&clean, image_.data(), static_cast<std::uint32_t>(image_.size()), 0x08000000, 0),
              ROMWELD_OK);
    romweld_entry many;
    ASSERT_EQ(romweld_lookup(&clean, "many", &many), ROMWELD_OK);
    const std::size_t table = static_cast<std::size_t>(many.data - image_.data());
    const std::size_t middle = table + 150 * 16;
    std::size_t many_record = clean.root.address - 0x08000000;
    while (load32(image_, many_record + 4) != many.record.address) many_record += 16;
    struct {
        const char* what;
        std::function<void(bytes&)> damage;
    } cases[] = {
        {"two records swapped",
         [&](bytes& b) { std::swap_ranges(b.begin() + middle, b.begin() + middle + 16, b.begin() + middle + 16); }},
        {"a name repeated", [&](bytes& b) { std::copy_n(b.begin() + middle, 16, b.begin() + middle + 16); }},
        {"a name outside the image", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x09000000); }},
        {"a name inside the program", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x08000010); }},
        {"a name inside the header", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x08000400); }},
        // The table's last name, moved to the image's last 16 bytes ("zzz..."
        // sorts last) with a length that runs 16 bytes past them.
        {"a name running past the end of the image",
         [&](bytes& b) {
             b.resize(b.size() + 16, 'z');
             b.back() = 0;
             const std::size_t last = table + many.size - 16;
             romweld_store32(b.data() + last + 4, static_cast<std::uint32_t>(0x08000000 + b.size() - 16));
             b[last + 1] = 32;
         }},
        {"a name length of zero", [&](bytes& b) { b[middle + 1] = 0; }},
        {"an unknown kind", [&](bytes& b) { b[middle] = 0x40; }},
        {"a table size beyond the image", [&](bytes& b) { romweld_store32(b.data() + many_record + 8, 0xFFFFFFF0); }},
        {"a table size not a multiple of 16",
         [&](bytes& b) { romweld_store32(b.data() + many_record + 8, 300 * 16 - 8); }},
    };
    for (const auto& c : cases) {
        bytes image = image_;
        c.damage(image);
        region_copy words(image, false), reference(image, true);
        romweld_fs fast, slow;
        ASSERT_EQ(romweld_mount(&fast, words.start, words.size, 0x08000000, 0), ROMWELD_OK) << c.what;
        ASSERT_EQ(romweld_mount(&slow, reference.start, reference.size, 0x08000000, 0), ROMWELD_OK) << c.what;
        EXPECT_NE(fast.order, ROMWELD_ORDERED_ALL) << c.what;
        for (const std::string& query : queries_for(tree_)) {
            romweld_entry a, b;
            romweld_status sa = romweld_lookup(&fast, query.c_str(), &a);
            ASSERT_EQ(sa, romweld_lookup(&slow, query.c_str(), &b)) << c.what << ": " << query.c_str();
            if (sa != ROMWELD_OK) continue;
            EXPECT_EQ(a.record.address, b.record.address) << c.what << ": " << query.c_str();
            EXPECT_EQ(a.data - words.start, b.data - reference.start) << c.what << ": " << query.c_str();
        }
    }
}

// Hand-made images that would make an unbounded mount take hours.

// 30 levels of directories in which each level lists two names that share
// one table: "aaaaaaaaaaaaaaaab" (32 bytes, whose second half is the stored
// name "b") and "b", both followed by the same table. A walk that follows
// both visits 2^30 tables; the image holds about 60 records.
bytes shared_tables_image() {
    bytes image(0x20, 0);
    auto append = [&](const bytes& data) {
        auto address = static_cast<std::uint32_t>(0x08000000 + image.size());
        image.insert(image.end(), data.begin(), data.end());
        return address;
    };
    std::uint32_t z = append(stored_name("z"));
    bytes table = record(0x00, 16, z, 0, 0);
    for (int level = 0; level < 30; ++level) {
        std::uint32_t names = append(stored_name(std::string(16, 'a') + "b"));
        append(table);
        auto size = static_cast<std::uint32_t>(table.size());
        bytes parent = record(0x80, 32, names, size, 0), second = record(0x80, 16, names + 16, size, 0);
        parent.insert(parent.end(), second.begin(), second.end());
        table = parent;
    }
    std::uint32_t root_table = append(table);
    bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bytes root = record(0x80, 0, root_table, 32, 0);
    std::copy(header.begin(), header.end(), image.begin());
    std::copy(root.begin(), root.end(), image.begin() + 16);
    return image;
}

TEST(HostileMount, SharedTablesDoNotMakeTheMountExponential) {
    bytes image = shared_tables_image();
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_NE(fs.order, ROMWELD_ORDERED_ALL);
    std::string path;
    for (int level = 0; level < 30; ++level) {
        if (level % 2 == 0) path.append(16, 'a');
        path += "b/";
    }
    romweld_entry entry;
    ASSERT_EQ(romweld_lookup(&fs, (path + "z").c_str(), &entry), ROMWELD_OK);
    EXPECT_EQ(entry.size, 0u);
}

// 65,536 header candidates, each with a root table of up to 20,000 records
// that all name the file "x". Checking every candidate's whole table would
// take hundreds of millions of record checks; a candidate costs at most
// ROMWELD_IMPL_CANDIDATE_RECORDS of them.
bytes candidates_image(std::uint32_t bad_record, bool shared) {
    constexpr std::uint32_t candidates = 65536, records = 20000;
    const std::uint32_t name = candidates * 32, table = name + 16;
    bytes system(table + records * 16, 0);
    bytes x = stored_name("x");
    std::copy(x.begin(), x.end(), system.begin() + name);
    for (std::uint32_t i = 0; i < records; ++i) {
        bytes r = record(0x00, 16, 0x08000000 + name, 0, 0);
        if (i == bad_record) r[0] = 0x40;
        std::copy(r.begin(), r.end(), system.begin() + table + i * 16);
    }
    for (std::uint32_t i = 0; i < candidates; ++i) {
        bytes header{'R', 'W', 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::uint32_t first = shared ? 0 : i % bad_record;
        bytes root = record(0x80, 0, 0x08000000 + table + first * 16, (records - first) * 16, 0);
        header.insert(header.end(), root.begin(), root.end());
        std::copy(header.begin(), header.end(), system.begin() + i * 32);
    }
    bytes tail = pattern(100, 5);
    system.insert(system.end(), tail.begin(), tail.end());
    return system;
}

TEST(HostileMount, ManyCandidatesCostAFewRecordsEach) {
    // A bad record early in one shared table: every candidate is refused and
    // the real file system behind them is found.
    bytes system = candidates_image(5, true);
    temp_dir dir;
    make_example_tree(dir / "root");
    bytes image = pack_with_romweld(dir.path(), dir / "root", system);
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_EQ(fs.header_offset, (system.size() + 15) / 16 * 16);
    romweld_entry entry;
    EXPECT_EQ(romweld_lookup(&fs, "d/b", &entry), ROMWELD_OK);

    // The bad record only at the end of 20,000 distinct tables: the first
    // candidate is taken on its sound first records, and the bad one is
    // reported when it is reached.
    bytes deep = candidates_image(19999, false);
    ASSERT_EQ(romweld_mount(&fs, deep.data(), static_cast<std::uint32_t>(deep.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_EQ(fs.header_offset, 0u);
    EXPECT_EQ(romweld_lookup(&fs, "x", &entry), ROMWELD_OK);
    romweld_entry root;
    romweld_root(&fs, &root);
    EXPECT_EQ(romweld_entry_at(&fs, &root, 19999, &entry), ROMWELD_BAD_KIND);
}

// A header of another format version is reported as such, unless a valid
// one follows it; stray "RW" bytes are not.
TEST(HeaderVersion, AnotherVersionHasItsOwnStatus) {
    temp_dir dir;
    make_example_tree(dir / "root");
    const bytes image = pack_with_romweld(dir.path(), dir / "root", pattern(1000, 9));
    for (std::uint8_t version : {0, 3, 255}) {
        bytes other = image;
        other[0x3F2] = version;
        romweld_fs fs;
        EXPECT_EQ(romweld_mount(&fs, other.data(), static_cast<std::uint32_t>(other.size()), 0x08000000, 0),
                  ROMWELD_BAD_VERSION)
            << int{version};
        fs.region = other.data();
        fs.region_size = static_cast<std::uint32_t>(other.size());
        EXPECT_EQ(romweld_check_header(&fs, 0x3F0), ROMWELD_BAD_VERSION) << int{version};

        // The same bytes as the program of a new image: ours is found.
        bytes program = other;
        bytes tail = pattern(37, 4);
        program.insert(program.end(), tail.begin(), tail.end());
        temp_dir again;
        make_example_tree(again / "root");
        bytes both = pack_with_romweld(again.path(), again / "root", program);
        ASSERT_EQ(romweld_mount(&fs, both.data(), static_cast<std::uint32_t>(both.size()), 0x08000000, 0), ROMWELD_OK)
            << int{version};
        EXPECT_EQ(fs.header_offset, (program.size() + 15) / 16 * 16);
    }
    bytes stray = pattern(4096, 3);
    for (std::size_t at = 0; at < stray.size(); at += 16) {
        stray[at] = 'R';
        stray[at + 1] = 'W';
    }
    romweld_fs fs;
    EXPECT_EQ(romweld_mount(&fs, stray.data(), static_cast<std::uint32_t>(stray.size()), 0x08000000, 0),
              ROMWELD_NOT_FOUND);
}

// After a failed mount, fs describes an empty region whatever it held
// before, so a caller who ignores the status reads nothing: the root is an
// empty directory and every lookup fails. Each image lies in a buffer of
// exactly its size, so the sanitizer build sees any read past it.
TEST(FailedMount, LeavesAnEmptyRegionForEveryStatus) {
    temp_dir dir;
    make_example_tree(dir / "root");
    const bytes image = pack_with_romweld(dir.path(), dir / "root", pattern(1000, 9));
    const std::size_t header = 0x3F0, root_table = load32(image, header + 20) - 0x08000000;
    auto set32 = [](std::size_t at, std::uint32_t value) {
        return [at, value](bytes& b) { romweld_store32(b.data() + at, value); };
    };
    auto set8 = [](std::size_t at, std::uint8_t value) { return [at, value](bytes& b) { b[at] = value; }; };
    const std::uint32_t first_name = load32(image, root_table + 4) - 0x08000000;
    struct {
        const char* what;
        std::function<void(bytes&)> damage;
        romweld_status status;
    } cases[] = {
        {"header length", set8(header + 4, 33), ROMWELD_BAD_HEADER},
        {"another version", set8(header + 2, 200), ROMWELD_BAD_VERSION},
        {"root not a directory", set8(header + 16, 0x00), ROMWELD_BAD_KIND},
        {"root reserved byte", set8(header + 18, 1), ROMWELD_BAD_RESERVED},
        {"root with a name", set8(header + 17, 16), ROMWELD_BAD_NAME_LENGTH},
        {"root table off a boundary", set32(header + 20, load32(image, header + 20) + 8), ROMWELD_MISALIGNED},
        {"root table size", set32(header + 24, 40), ROMWELD_BAD_TABLE_SIZE},
        {"root table far past the image", set32(header + 24, 0xFFFFFFF0), ROMWELD_OUT_OF_BOUNDS},
        {"root table in the header", set32(header + 20, 0x08000000 + header), ROMWELD_BEFORE_HEADER},
        {"first record's kind", set8(root_table, 0x40), ROMWELD_BAD_KIND},
        {"first record after its table", set32(root_table + 4, static_cast<std::uint32_t>(0x08000000 + root_table)),
         ROMWELD_NOT_BEFORE_TABLE},
        {"first record's name unterminated", set8(first_name + 15, 'x'), ROMWELD_BAD_NAME},
    };
    auto expect_empty = [](const romweld_fs& fs, const std::string& what) {
        EXPECT_EQ(fs.region_size, 0u) << what;
        EXPECT_EQ(fs.order, 0u) << what;
        romweld_entry root, entry;
        romweld_root(&fs, &root);
        EXPECT_TRUE(romweld_is_directory(&root)) << what;
        EXPECT_EQ(romweld_entry_count(&root), 0u) << what;
        EXPECT_EQ(romweld_entry_at(&fs, &root, 0, &entry), ROMWELD_NOT_FOUND) << what;
        for (const char* path : {"a.txt", "d", "d/b", "x/y"})
            EXPECT_EQ(romweld_lookup(&fs, path, &entry), ROMWELD_NOT_FOUND) << what << ": " << path;
        EXPECT_EQ(romweld_find_in(&fs, &root, "d", 1, &entry), ROMWELD_NOT_FOUND) << what;
    };
    for (const auto& c : cases) {
        bytes broken = image;
        c.damage(broken);
        romweld_fs fs;
        std::memset(&fs, 0xA5, sizeof fs);
        fs.region = broken.data();
        fs.region_size = static_cast<std::uint32_t>(broken.size());
        fs.region_address = 0x08000000;
        ASSERT_EQ(romweld_check_header(&fs, header), c.status) << c.what;
        expect_empty(fs, std::string("check_header, ") + c.what);
    }
    // The searching mounts fail with ROMWELD_NOT_FOUND or ROMWELD_BAD_VERSION.
    bytes no_header = image;
    no_header[header] = 'r';
    bytes other_version = image;
    other_version[header + 2] = 200;
    struct {
        const char* what;
        const bytes* region;
        std::uint32_t start, window;
        romweld_status status;
    } searches[] = {
        {"no header", &no_header, 0, 0xFFFFFFFF, ROMWELD_NOT_FOUND},
        {"another version", &other_version, 0, 0xFFFFFFFF, ROMWELD_BAD_VERSION},
        {"window before the header", &image, 0, 0x100, ROMWELD_NOT_FOUND},
        {"start past the end", &image, 0xFFFFFFF0, 0xFFFFFFFF, ROMWELD_NOT_FOUND},
    };
    for (const auto& c : searches) {
        romweld_fs fs;
        std::memset(&fs, 0xA5, sizeof fs);
        ASSERT_EQ(romweld_mount_window(&fs, c.region->data(), static_cast<std::uint32_t>(c.region->size()), 0x08000000,
                                       c.start, c.window),
                  c.status)
            << c.what;
        expect_empty(fs, c.what);
    }
    romweld_fs fs;
    std::memset(&fs, 0xA5, sizeof fs);
    ASSERT_EQ(romweld_mount_after(&fs, reinterpret_cast<const void*>(std::uintptr_t{0x02000000})), ROMWELD_NOT_FOUND);
    expect_empty(fs, "mount_after a program outside the cartridge");
}

// The slots a mount reads, past its scan for "RW", on hostile images: at
// most a few for each slot of the image, whatever their false headers,
// shared tables and long names (before, tens to thousands for each).
TEST(HostileMount, WorkIsBoundedByTheImage) {
    temp_dir dir;
    make_example_tree(dir / "root");
    // The last false table ends the false headers' image: program bytes
    // after it keep the packer from taking it for an earlier output.
    bytes system = staggered_headers_image(bytes(16, 0), 4096), tail = pattern(37, 4);
    system.insert(system.end(), tail.begin(), tail.end());
    const bytes behind_headers = pack_with_romweld(dir.path(), dir / "root", system);
    struct {
        const char* what;
        bytes image;
        romweld_status status;
        std::uint32_t order;
    } cases[] = {
        {"false headers with staggered tables", staggered_headers_image(bytes(16, 0), 4096), ROMWELD_NOT_FOUND, 0},
        {"a file system behind them", behind_headers, ROMWELD_OK, ROMWELD_ORDERED_ALL},
        {"shared tables with long names", shared_names_image(bytes(16, 0), 1 << 20, 40, true), ROMWELD_OK, 0},
        {"shared tables with short names", shared_names_image(bytes(16, 0), 1 << 20, 40, false), ROMWELD_OK, 0},
    };
    for (const auto& c : cases) {
        romweld_fs fs;
        mount_slots_read = 0;
        ASSERT_EQ(romweld_mount(&fs, c.image.data(), static_cast<std::uint32_t>(c.image.size()), 0x08000000, 0),
                  c.status)
            << c.what;
        const std::uint64_t slots = c.image.size() / 16;
        EXPECT_LE(mount_slots_read, 4 * slots + ROMWELD_IMPL_CANDIDATE_CREDIT) << c.what << ", " << slots << " slots";
        EXPECT_EQ(fs.order, c.order) << c.what;
    }
    // The file system behind the false headers is the one romweld wrote.
    romweld_fs fs;
    ASSERT_EQ(
        romweld_mount(&fs, behind_headers.data(), static_cast<std::uint32_t>(behind_headers.size()), 0x08000000, 0),
        ROMWELD_OK);
    romweld_entry entry;
    EXPECT_EQ(romweld_lookup(&fs, "d/b", &entry), ROMWELD_OK);
    // The shared tables are walked as far as the budget goes, and read right.
    bytes shared = shared_names_image(bytes(16, 0), 1 << 20, 40, true);
    ASSERT_EQ(romweld_mount(&fs, shared.data(), static_cast<std::uint32_t>(shared.size()), 0x08000000, 0), ROMWELD_OK);
    std::string path;
    for (int level = 0; level < 41; ++level) path += std::string(16 * (level % 15), 'a') + "z/";
    path.pop_back();
    EXPECT_EQ(romweld_lookup(&fs, path.c_str(), &entry), ROMWELD_OK);
    EXPECT_EQ(entry.size, 0u);
}

// One branch deeper than the levels the mount checks leaves the quick
// search to the levels it did check: lookups in a 500-entry directory beside
// a 40-level branch look at about log2(500) records, and lookups below the
// checked levels pass every record, even in a table out of order there.
TEST(DeepBranch, KeepsHalvingInTheLevelsAboveIt) {
    temp_dir dir;
    std::string deep = "deep";
    for (int level = 1; level < 40; ++level) deep += "/d";
    write_file(dir / "root" / deep / "leaf", std::string("leaf"));
    write_file(dir / "root" / deep / "m", std::string("m"));
    write_file(dir / "root" / deep / "z", std::string("z"));
    for (int i = 0; i < 500; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many/level_%05d.dat", 2 * i);
        write_file(dir / "root" / name, std::string(name + 5));
    }
    bytes image = pack_with_romweld(dir.path(), dir / "root", pattern(1000, 9));
    // The deepest table (leaf, m, z) put in reverse order: below the levels
    // checked, so the mount cannot see it.
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    romweld_entry bottom;
    ASSERT_EQ(romweld_lookup(&fs, deep.c_str(), &bottom), ROMWELD_OK);
    ASSERT_EQ(romweld_entry_count(&bottom), 3u);
    bytes table(bottom.data, bottom.data + 48);
    const std::size_t at = static_cast<std::size_t>(bottom.data - image.data());
    std::copy(table.begin() + 32, table.end(), image.begin() + at);
    std::copy(table.begin(), table.begin() + 16, image.begin() + at + 32);
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0), ROMWELD_OK);
    EXPECT_EQ(fs.order, ROMWELD_ORDERED_TOP);

    struct {
        std::string path;
        romweld_status status;
        std::uint64_t most_steps;
    } cases[] = {
        {"many/level_00000.dat", ROMWELD_OK, 2 + 10},
        {"many/level_00500.dat", ROMWELD_OK, 2 + 10},
        {"many/level_00998.dat", ROMWELD_OK, 2 + 10},
        {"many/level_00501.dat", ROMWELD_NOT_FOUND, 2 + 10},
        {deep + "/leaf", ROMWELD_OK, 41 * 3},
        {deep + "/m", ROMWELD_OK, 41 * 3},
        {deep + "/z", ROMWELD_OK, 41 * 3},
        {deep + "/y", ROMWELD_NOT_FOUND, 41 * 3},
    };
    for (const auto& c : cases) {
        romweld_entry entry;
        search_steps = 0;
        ASSERT_EQ(romweld_lookup(&fs, c.path.c_str(), &entry), c.status) << c.path;
        EXPECT_LE(search_steps, c.most_steps) << c.path;
        if (c.status != ROMWELD_OK) continue;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.size),
                  c.path.substr(c.path.rfind('/') + 1))
            << c.path;
    }
    // The deepest table is searched record by record: all three looked at
    // for a name that is not there.
    romweld_entry entry;
    search_steps = 0;
    ASSERT_EQ(romweld_find_in(&fs, &bottom, "y", 1, &entry), ROMWELD_NOT_FOUND);
    EXPECT_EQ(search_steps, 3u);
}

// The window of romweld_mount_window: a header beyond it is not looked at.
TEST_F(Reader, MountWindowBoundsTheSearch) {
    romweld_fs fs;
    const auto size = static_cast<std::uint32_t>(image_.size());
    struct {
        std::uint32_t start, window;
        romweld_status status;
    } cases[] = {
        {1000, 0x10000, ROMWELD_OK},
        {1000, 0x3F0 - 1000 + 1, ROMWELD_OK},
        {1000, 0x3F0 - 1000, ROMWELD_NOT_FOUND},
        {0, 0x3F0, ROMWELD_NOT_FOUND},
        {0, 0x3F1, ROMWELD_OK},
        {1000, 0, ROMWELD_NOT_FOUND},
        {0xFFFFFFF0u, 0xFFFFFFFFu, ROMWELD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(romweld_mount_window(&fs, image_.data(), size, 0x08000000, c.start, c.window), c.status)
            << c.start << " " << c.window;
    }  // A program that does not run from the cartridge (loaded into RAM) has
    // no file system behind it; the cartridge window is not touched.
    for (std::uintptr_t end : {std::uintptr_t{0x02000000}, std::uintptr_t{0x0A000001}})
        EXPECT_EQ(romweld_mount_after(&fs, reinterpret_cast<const void*>(end)), ROMWELD_NOT_FOUND) << end;
}

// An image written by an earlier packer and committed as it was: whatever
// changes in the reader, it must keep reading it exactly so.
TEST(GoldenImage, ReadsTheWorkedExample) {
    bytes image = read_file(golden_image_path());
    ASSERT_EQ(image.size(), 0x4A0u);
    romweld_fs fs;
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 1000), ROMWELD_OK);
    EXPECT_EQ(fs.header_offset, 0x3F0u);
    EXPECT_EQ(fs.root.address, 0x08000480u);
    EXPECT_EQ(fs.root.size, 32u);
    EXPECT_EQ(fs.root.timestamp, GOLDEN_BUILD_TIME);
    struct {
        const char* path;
        bool directory;
        std::uint32_t name_address;
        std::string contents;  // files only
        long long time;
    } cases[] = {
        {"a.txt", false, 0x08000410, "hello", GOLDEN_A_TIME},
        {"d", true, 0x08000460, "", GOLDEN_BUILD_TIME},
        {"d/b", false, 0x08000430, "twenty bytes of text", GOLDEN_B_TIME},
    };
    for (const auto& c : cases) {
        romweld_entry entry;
        ASSERT_EQ(romweld_lookup(&fs, c.path, &entry), ROMWELD_OK) << c.path;
        EXPECT_EQ(romweld_is_directory(&entry) != 0, c.directory) << c.path;
        EXPECT_EQ(entry.record.address, c.name_address) << c.path;
        EXPECT_EQ(entry.record.name_length, 16u) << c.path;
        EXPECT_EQ(entry.record.timestamp, c.time) << c.path;
        EXPECT_EQ(entry.data, image.data() + (c.name_address - 0x08000000 + 16)) << c.path;
        if (!c.directory) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.data), entry.size), c.contents);
        }
    }
    romweld_entry root, second;
    romweld_root(&fs, &root);
    ASSERT_EQ(romweld_entry_count(&root), 2u);
    ASSERT_EQ(romweld_entry_at(&fs, &root, 1, &second), ROMWELD_OK);
    EXPECT_STREQ(second.name, "d");
    EXPECT_EQ(second.size, 16u);
}

}  // namespace
