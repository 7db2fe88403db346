#include "reader/romweld_fs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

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
    plant(0, 0x08000000 + 0x40, 16);    // root table full of program bytes
    plant(0x80, 0x0A000100, 0);         // root beyond the cartridge window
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
    std::vector<std::string> files = {"a", "ab", "abc", "abcd", "abcde", "abcdefgh", "abcdefghi", "b", "B",
                                      "\xC3\xA9t\xC3\xA9", "\x7F", "~", std::string(15, 'f'),
                                      std::string(16, 'f'), std::string(31, 'g'), std::string(32, 'g'),
                                      std::string(239, 'h'), std::string(238, 'h') + "i",
                                      "d1/d2/d3/d4/leaf", "d1/d2/other", "empty_dir/"};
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
                              "many/level_00002.dat", "many/level_00901.dat", "many/level_00450.da",
                              "many/zzz", "many/\x01", "d1/d2/d3/d4/leaf/x", "d1//d2///d3/d4/leaf"})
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
            EXPECT_EQ(fs.order == ROMWELD_IMPL_ORDERED, c.ordered && !misaligned) << what;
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
        {"two records swapped", [&](bytes& b) { std::swap_ranges(b.begin() + middle, b.begin() + middle + 16,
                                                                 b.begin() + middle + 16); }},
        {"a name repeated", [&](bytes& b) { std::copy_n(b.begin() + middle, 16, b.begin() + middle + 16); }},
        {"a name outside the image", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x09000000); }},
        {"a name inside the program", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x08000010); }},
        {"a name inside the header", [&](bytes& b) { romweld_store32(b.data() + middle + 4, 0x08000400); }},
        // The table's last name, moved to the image's last 16 bytes ("zzz..."
        // sorts last) with a length that runs 16 bytes past them.
        {"a name running past the end of the image", [&](bytes& b) {
             b.resize(b.size() + 16, 'z');
             b.back() = 0;
             const std::size_t last = table + many.size - 16;
             romweld_store32(b.data() + last + 4, static_cast<std::uint32_t>(0x08000000 + b.size() - 16));
             b[last + 1] = 32;
         }},
        {"a name length of zero", [&](bytes& b) { b[middle + 1] = 0; }},
        {"an unknown kind", [&](bytes& b) { b[middle] = 0x40; }},
        {"a table size beyond the image", [&](bytes& b) { romweld_store32(b.data() + many_record + 8, 0xFFFFFFF0); }},
        {"a table size not a multiple of 16", [&](bytes& b) { romweld_store32(b.data() + many_record + 8, 300 * 16 - 8); }},
    };
    for (const auto& c : cases) {
        bytes image = image_;
        c.damage(image);
        region_copy words(image, false), reference(image, true);
        romweld_fs fast, slow;
        ASSERT_EQ(romweld_mount(&fast, words.start, words.size, 0x08000000, 0), ROMWELD_OK) << c.what;
        ASSERT_EQ(romweld_mount(&slow, reference.start, reference.size, 0x08000000, 0), ROMWELD_OK) << c.what;
        EXPECT_NE(fast.order, ROMWELD_IMPL_ORDERED) << c.what;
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
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0),
              ROMWELD_OK);
    EXPECT_NE(fs.order, ROMWELD_IMPL_ORDERED);
    std::string path;
    for (int level = 0; level < 30; ++level) path += level % 2 ? "b/" : std::string(16, 'a') + "b/";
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
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 0),
              ROMWELD_OK);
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
                  ROMWELD_BAD_VERSION) << int{version};
        EXPECT_EQ(romweld_check_header(&fs, 0x3F0), ROMWELD_BAD_VERSION) << int{version};

        // The same bytes as the program of a new image: ours is found.
        bytes program = other;
        bytes tail = pattern(37, 4);
        program.insert(program.end(), tail.begin(), tail.end());
        temp_dir again;
        make_example_tree(again / "root");
        bytes both = pack_with_romweld(again.path(), again / "root", program);
        ASSERT_EQ(romweld_mount(&fs, both.data(), static_cast<std::uint32_t>(both.size()), 0x08000000, 0),
                  ROMWELD_OK) << int{version};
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

// The window of romweld_mount_window: a header beyond it is not looked at.
TEST_F(Reader, MountWindowBoundsTheSearch) {
    romweld_fs fs;
    const auto size = static_cast<std::uint32_t>(image_.size());
    struct {
        std::uint32_t start, window;
        romweld_status status;
    } cases[] = {
        {1000, 0x10000, ROMWELD_OK}, {1000, 0x3F0 - 1000 + 1, ROMWELD_OK}, {1000, 0x3F0 - 1000, ROMWELD_NOT_FOUND},
        {0, 0x3F0, ROMWELD_NOT_FOUND}, {0, 0x3F1, ROMWELD_OK}, {1000, 0, ROMWELD_NOT_FOUND},
        {0xFFFFFFF0u, 0xFFFFFFFFu, ROMWELD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(romweld_mount_window(&fs, image_.data(), size, 0x08000000, c.start, c.window), c.status)
            << c.start << " " << c.window;
    }    // A program that does not run from the cartridge (loaded into RAM) has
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
    ASSERT_EQ(romweld_mount(&fs, image.data(), static_cast<std::uint32_t>(image.size()), 0x08000000, 1000),
              ROMWELD_OK);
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
