// romweld-ls --sizes on images packed by the built romweld: every figure is
// worked out here from the tree alone, the parts add up to the image's size
// byte for byte, and the text and the JSON give the same figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "support/bios_streams.h"
#include "support/hostile_images.h"
#include "support/image_builder.h"
#include "support/json_value.h"
#include "support/packed_image.h"
#include "support/process.h"

namespace {

using namespace test_support;

// Prepends the built romweld-ls path so callers pass only arguments; the result carries the exit
// status, stdout and stderr.
process_result ls(std::vector<std::string> words) {
    words.insert(words.begin(), ROMWELD_LS_BINARY);
    return run_process(words);
}

// Rounds a name up to the next multiple of 16 strictly above its length, so at least one byte
// always follows the name: 0 or 15 characters take 16, 16 take 32, 239 take 240.
std::uint64_t padded_name(const std::string& name) { return (name.size() + 16) / 16 * 16; }
// Bytes needed to reach the next multiple of 16, zero when already aligned: 17 gives 15, 5 gives
// 11, 16 and 0 give 0.
std::uint64_t gap(std::uint64_t size) { return (16 - size % 16) % 16; }

// Returns "" for a top-level path, so the loops that walk up parents stop at the root; "b/d/e"
// gives "b/d".
std::string parent_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}
// For a path without a slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is the
// name.
std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A tree to pack and the figures it must give, computed from its paths.
struct tree_case {
    // Used as the test's name through the name generator of the instantiation below.
    const char* label;
    // Bytes of the system image handed to the packer; the expected program size is this rounded up
    // to 16.
    std::size_t system_size;
    std::vector<std::pair<std::string, std::size_t>> files;  // path, size
    // Directories to create even when no file lies in them; their ancestors are added by
    // expect_from.
    std::vector<std::string> directories;                    // beyond the files' parents
};

// Shown by name in test output, not as bytes.
void PrintTo(const tree_case& tree, std::ostream* out) { *out << tree.label; }

// Figures expect_from derives from the tree alone, compared one by one with the JSON report.
struct expected_sizes {
    std::uint64_t program = 0, names = 0, tables = 0, padding = 0, data = 0, file_system = 0, image = 0;
    std::map<std::string, std::uint64_t> directories;  // "" is the root
    std::vector<std::pair<std::string, std::uint64_t>> largest_files;
};

// Models the packed layout: a 32-byte header, one padded name per entry, one 16-byte record per
// entry in its parent's table, and each file's data padded to 16. For empty_directories, {a, b/c,
// b/d/e} grows to five directories, so names are 80, tables 80 (root 2, b 2, b/d 1) and the file
// system 32 + 160 = 192.
expected_sizes expect_from(const tree_case& tree) {
    std::set<std::string> directories(tree.directories.begin(), tree.directories.end());
    // Every ancestor of every file's directory becomes a directory, so "d/e/empty" yields both "d"
    // and "d/e".
    for (const auto& file : tree.files)
        for (std::string d = parent_of(file.first); !d.empty(); d = parent_of(d)) directories.insert(d);
    // Iterates over a copy because inserting into a std::set while walking it would revisit new
    // entries; this adds ancestors of the listed directories, such as "b" and "b/d" for "b/d/e".
    for (std::string d : std::set<std::string>(directories))
        for (d = parent_of(d); !d.empty(); d = parent_of(d)) directories.insert(d);

    expected_sizes e;
    // 1000 rounds to 1008, 333 to 336, 1024 and 64 stay as they are.
    e.program = (tree.system_size + 15) / 16 * 16;
    // The root is seeded with zero so an empty tree still has a root table entry; each directory
    // and file then counts once under its parent.
    std::map<std::string, std::uint64_t> children{{"", 0}};
    for (const auto& d : directories) ++children[parent_of(d)];
    for (const auto& file : tree.files) ++children[parent_of(file.first)];
    // Every entry is one record in its parent's table and one stored name.
    for (const auto& [directory, count] : children) e.tables += 16 * count;
    for (const auto& d : directories) e.names += padded_name(name_of(d));
    for (const auto& file : tree.files) {
        e.names += padded_name(name_of(file.first));
        e.padding += gap(file.second);
        e.data += file.second;
    }
    // The 32 is the header; empty_root gives 32 and an image of 1008 + 32 = 1040.
    e.file_system = 32 + e.names + e.tables + e.padding + e.data;
    e.image = e.program + e.file_system;

    // A directory's bytes: its own name and table, then every item below it.
    auto below = [](const std::string& path, const std::string& directory) {
        return directory.empty() || path.rfind(directory + "/", 0) == 0;
    };
    // The root is added only now, after the counting above, so it neither counts as its own child
    // nor adds a name.
    directories.insert("");
    for (const auto& d : directories) {
        // The root has no stored name, only its table. Worked for empty_directories: root 32 plus
        // a 16, b 16 + 32, b/c 16, b/d 16 + 16, b/d/e 16 gives 160, which with the 32-byte header
        // is the 192 above.
        std::uint64_t bytes = (d.empty() ? 0 : padded_name(name_of(d))) + 16 * children[d];
        // Strictly nested directories add their own name and table; children[inner] is zero for a
        // directory with no entries.
        for (const auto& inner : directories)
            if (!inner.empty() && inner != d && below(inner, d))
                bytes += padded_name(name_of(inner)) + 16 * children[inner];
        // Files anywhere below add name, data and the data's alignment gap, so the root's total is
        // the file system minus the header.
        for (const auto& file : tree.files)
            if (below(file.first, d)) bytes += padded_name(name_of(file.first)) + file.second + gap(file.second);
        e.directories[d] = bytes;
    }
    // Largest first, equal sizes by path, at most ten rows; more_files_than_shown has thirteen
    // files, so the three smallest are dropped.
    for (const auto& file : tree.files) e.largest_files.emplace_back(file.first, file.second);
    std::sort(e.largest_files.begin(), e.largest_files.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (e.largest_files.size() > 10) e.largest_files.resize(10);
    return e;
}

// The text report's rows, section by section: label (what follows the
// percentage, without the spaces before it) -> bytes and percent.
struct text_row {
    // Parsed from the first word of a report row.
    std::uint64_t bytes;
    // Kept as text so it compares verbatim with the JSON's percent strings.
    std::string percent;
};
using text_section = std::vector<std::pair<std::string, text_row>>;

// Skips the summary line, opens a new section at each blank line, and keeps only rows whose first
// word starts with a digit, so titles and column headers fall away. In the worked example this
// yields the parts, the directories and the largest files as sections 0, 1 and 2.
std::vector<text_section> text_sections(const std::string& text) {
    std::vector<text_section> sections;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the summary line
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (line.empty()) {
            sections.emplace_back();
        } else if (first != "bytes" && !first.empty() && std::isdigit(static_cast<unsigned char>(first[0]))) {
            // The label is everything after the percent word with its leading spaces removed, so
            // an indented "    header" becomes "header".
            std::string label = line.substr(line.find(second) + second.size());
            label.erase(0, label.find_first_not_of(' '));
            // A numeric row before any blank line has no section to join and fails the test.
            EXPECT_FALSE(sections.empty()) << text;
            if (!sections.empty()) sections.back().emplace_back(label, text_row{std::stoull(first), second});
        }
    }
    return sections;
}

// The JSON report parsed, failing the test when it does not parse.
json_value sizes_json(const std::string& image) {
    // A non-zero status is recorded but the output is still parsed, so both failures show.
    process_result result = ls({"--sizes", "--json", image});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string error;
    std::optional<json_value> parsed = parse_json(result.out, &error);
    EXPECT_TRUE(parsed) << error << "\n" << result.out;
    // On a parse failure a default value is returned so the calling test can keep going after the
    // recorded failure.
    return parsed ? *parsed : json_value{};
}

// The text and the JSON of one image give the same figures; every part adds
// up to the image, and the file system's parts to the file system.
void expect_text_agrees_with_json(const std::string& image, const json_value& json) {
    process_result result = ls({"--sizes", image});
    ASSERT_EQ(result.status, 0) << result.err;
    // The summary line is the text up to the first newline; its figures must match the JSON, with
    // the percentage copied as text.
    std::string summary = result.out.substr(0, result.out.find('\n'));
    EXPECT_EQ(summary, image + ": " + std::to_string(json["image_size"].integer()) + " bytes, " +
                           json["limit_percent"].text + "% of 32 MiB, " + std::to_string(json["left"].integer()) +
                           " bytes left");
    // Used plus left must equal the 32 MiB limit, e.g. 1184 + 33553248 = 33554432.
    EXPECT_EQ(json["image_size"].integer() + json["left"].integer(), 32u * 1024 * 1024);
    std::vector<text_section> sections = text_sections(result.out);
    // At least the parts section and the directories section must be present.
    ASSERT_GE(sections.size(), 2u) << result.out;

    const json_value& parts = json["parts"];
    std::vector<std::pair<std::string, std::string>> rows = {{"program (system image)", "program"},
                                                             {"file system", "file_system"},
                                                             {"header", "header"},
                                                             {"names", "names"},
                                                             {"tables", "tables"},
                                                             {"padding", "padding"}};
    std::map<std::string, text_row> text(sections[0].begin(), sections[0].end());
    for (const auto& [label, key] : rows) {
        const json_value& holder = json.members.count(key) ? json : parts;
        ASSERT_TRUE(text.count(label)) << label << "\n" << result.out;
        EXPECT_EQ(text[label].bytes, holder[key].integer()) << label;
        EXPECT_EQ(text[label].percent, holder[key + "_percent"].text) << label;
    }
    std::uint64_t files = parts["files"].integer();
    // Singular for one file: "file data, 1 file", otherwise "file data, 2 files".
    std::string data_label = "file data, " + std::to_string(files) + (files == 1 ? " file" : " files");
    std::uint64_t encoded_files = parts["encoded_files"].integer();
    // With encoded files the label grows, e.g. "file data, 3 files, 2 encoded, 5330 bytes
    // decoded".
    if (encoded_files > 0)
        data_label += ", " + std::to_string(encoded_files) + " encoded, " +
                      std::to_string(parts["file_data_decoded"].integer()) + " bytes decoded";
    ASSERT_TRUE(text.count(data_label)) << result.out;
    EXPECT_EQ(text[data_label].bytes, parts["file_data"].integer());
    // The text may leave these rows out; an absent row is taken as zero and must then match a zero
    // in the JSON.
    EXPECT_EQ(text.count("after the file system") ? text["after the file system"].bytes : 0,
              json["after_file_system"].integer());
    EXPECT_EQ(text.count("unreferenced") ? text["unreferenced"].bytes : 0, parts["unreferenced"].integer());

    // The top-level parts must sum to the image, and below, the file system's parts to the file
    // system.
    EXPECT_EQ(json["program"].integer() + json["file_system"].integer() + json["after_file_system"].integer(),
              json["image_size"].integer());
    EXPECT_EQ(parts["header"].integer() + parts["names"].integer() + parts["tables"].integer() +
                  parts["padding"].integer() + parts["file_data"].integer() + parts["unreferenced"].integer(),
              json["file_system"].integer());

    // Directories, then (when there are files) the largest files, in order.
    const char* lists[] = {"directories", "largest_files"};
    // List 0 (directories) is text section 1, list 1 (largest files) section 2; an empty list must
    // have no section, so the section count is then exactly 1 + list.
    for (std::size_t list = 0; list < 2; ++list) {
        const json_value& items = json[lists[list]];
        if (items.items.empty()) {
            EXPECT_EQ(sections.size(), 1 + list) << result.out;
            continue;
        }
        ASSERT_GT(sections.size(), 1 + list) << result.out;
        const text_section& section = sections[1 + list];
        ASSERT_EQ(section.size(), items.items.size()) << result.out;
        for (std::size_t i = 0; i < section.size(); ++i) {
            const json_value& item = items.items[i];
            std::string path = item["path"].text;
            // Directory rows end in a slash except the root, which is shown as "/" alone.
            if (list == 0 && path != "/") path += "/";
            // With encoded files, a file's row shows its decoded size first.
            if (list == 1 && encoded_files > 0)
                path = (item["encoded"].boolean ? std::to_string(item["decoded"].integer()) : "-") + "  " + path;
            EXPECT_EQ(section[i].first, path);
            EXPECT_EQ(section[i].second.bytes, items.items[i]["bytes"].integer()) << path;
            EXPECT_EQ(section[i].second.percent, items.items[i]["percent"].text) << path;
        }
    }
}

// Each parameterised test packs into its own temporary directory held by the fixture.
class Sizes : public ::testing::TestWithParam<tree_case> {
protected:
    temp_dir dir_;
};

TEST_P(Sizes, FiguresComeFromTheTreeAndAddUpToTheImage) {
    const tree_case& tree = GetParam();
    fs::path root = dir_ / "root";
    fs::create_directories(root);
    // Files first, then directories; create_directories on a directory that already exists is not
    // an error.
    for (const auto& file : tree.files) write_file(root / file.first, pattern(file.second, 7));
    for (const auto& d : tree.directories) fs::create_directories(root / d);
    bytes image_bytes = pack_with_romweld(dir_.path(), root, pattern(tree.system_size, 3));
    std::string image = (dir_ / "packed.gba").string();
    expected_sizes e = expect_from(tree);
    // Checked first with ASSERT so that no figure is compared against an image of the wrong size.
    ASSERT_EQ(image_bytes.size(), e.image);

    json_value json = sizes_json(image);
    EXPECT_EQ(json["image"].text, image);
    EXPECT_EQ(json["image_size"].integer(), e.image);
    EXPECT_EQ(json["limit"].integer(), 32u * 1024 * 1024);
    EXPECT_EQ(json["program"].integer(), e.program);
    EXPECT_EQ(json["file_system"].integer(), e.file_system);
    // A freshly packed image has nothing after its file system, no unreferenced bytes and no
    // encoded files, so decoded data equals stored data.
    EXPECT_EQ(json["after_file_system"].integer(), 0u);
    const json_value& parts = json["parts"];
    EXPECT_EQ(parts["header"].integer(), 32u);
    EXPECT_EQ(parts["names"].integer(), e.names);
    EXPECT_EQ(parts["tables"].integer(), e.tables);
    EXPECT_EQ(parts["padding"].integer(), e.padding);
    EXPECT_EQ(parts["file_data"].integer(), e.data);
    EXPECT_EQ(parts["file_data_decoded"].integer(), e.data);
    EXPECT_EQ(parts["unreferenced"].integer(), 0u);
    EXPECT_EQ(parts["files"].integer(), tree.files.size());
    EXPECT_EQ(parts["encoded_files"].integer(), 0u);

    std::map<std::string, std::uint64_t> directories;
    // Starts at the maximum so the first row always passes; each later row must be no larger than
    // the one before.
    std::uint64_t previous = UINT64_MAX;
    for (const json_value& d : json["directories"].items) {
        std::uint64_t bytes = d["bytes"].integer();
        EXPECT_LE(bytes, previous) << "not largest first at " << d["path"].text;
        previous = bytes;
        // The root is reported as "/" but keyed "" to match expect_from.
        directories[d["path"].text == "/" ? "" : d["path"].text] = bytes;
    }
    EXPECT_EQ(directories, e.directories);
    EXPECT_EQ(e.directories[""] + 32, e.file_system) << "the root holds all but the header";
    std::vector<std::pair<std::string, std::uint64_t>> files;
    for (const json_value& f : json["largest_files"].items) {
        files.emplace_back(f["path"].text, f["bytes"].integer());
        // Unencoded files report the same decoded and stored sizes.
        EXPECT_EQ(f["decoded"].integer(), f["bytes"].integer());
        EXPECT_FALSE(f["encoded"].boolean);
    }
    EXPECT_EQ(files, e.largest_files);

    expect_text_agrees_with_json(image, json);
}

std::string name_of_length(std::size_t length, char c) { return std::string(length, c); }

// names_needing_padding has names of 15, 16, 31 and 239 characters (16, 32, 32, 240 stored) and
// sizes with gaps 0, 15, 9, 1 and 15; more_files_than_shown exceeds the ten-row cap.
INSTANTIATE_TEST_SUITE_P(
    Trees, Sizes,
    ::testing::Values(tree_case{"empty_root", 1000, {}, {}},
                      tree_case{"empty_directories", 1000, {}, {"a", "b/c", "b/d/e"}},
                      tree_case{"names_needing_padding",
                                333,
                                {{"a", 0},
                                 {name_of_length(15, 'f'), 1},
                                 {name_of_length(16, 's'), 7},
                                 {name_of_length(31, 't') + "/x", 15},
                                 {name_of_length(239, 'l'), 17}},
                                {name_of_length(100, 'd')}},
                      tree_case{
                          "lengths_of_multiples_of_16",
                          1024,
                          {{"sixteen", 16}, {"d/thirty-two", 32}, {"d/page", 4096}, {"d/e/empty", 0}, {"odd", 17}},
                          {}},
                      tree_case{"more_files_than_shown",
                                64,
                                {{"a/1", 50},
                                 {"a/2", 700},
                                 {"a/3", 50},
                                 {"b/4", 3000},
                                 {"b/5", 1},
                                 {"b/6", 12},
                                 {"c/7", 999},
                                 {"c/8", 50},
                                 {"9", 64},
                                 {"10", 65},
                                 {"11", 63},
                                 {"12", 2},
                                 {"13", 2000}},
                                {}}),
    [](const ::testing::TestParamInfo<tree_case>& info) { return std::string(info.param.label); });

// Encoded files count as stored in every part, and their decoded sizes come
// beside: in the file data line, and in a column of the largest files.
TEST(SizesReport, EncodedFilesShowTheirDecodedSizes) {
    // Built with image_with_files rather than the packer so the files can carry LZ77 and RLE
    // streams.
    temp_dir dir;
    bytes repeated(5000, 'z');
    bytes runs = pattern(300, 2);
    for (std::size_t i = 0; i < runs.size(); i += 3) runs[i] = 'r';
    bytes lz = lz77_stream(repeated), rle = rle_stream(runs);
    std::string image = (dir / "v2.gba").string();
    write_file(image,
               image_with_files(pattern(100), {{"a.bin", RAW, pattern(30)}, {"b.lz", LZ77, lz}, {"c.rle", RLE, rle}}));

    json_value json = sizes_json(image);
    const json_value& parts = json["parts"];
    // Every part counts the stored stream, while file_data_decoded sums the contents: 30 + 5000 +
    // 300.
    EXPECT_EQ(parts["file_data"].integer(), 30 + lz.size() + rle.size());
    EXPECT_EQ(parts["file_data_decoded"].integer(), 30u + 5000 + 300);
    EXPECT_EQ(parts["files"].integer(), 3u);
    EXPECT_EQ(parts["encoded_files"].integer(), 2u);
    // Padding follows the stored sizes, not the decoded ones.
    EXPECT_EQ(parts["padding"].integer(), gap(30) + gap(lz.size()) + gap(rle.size()));
    EXPECT_EQ(parts["unreferenced"].integer(), 0u);
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> files;  // path -> stored, decoded
    for (const json_value& f : json["largest_files"].items) {
        files[f["path"].text] = {f["bytes"].integer(), f["decoded"].integer()};
        // Only a.bin is stored RAW, so it alone is not encoded.
        EXPECT_EQ(f["encoded"].boolean, f["path"].text != "a.bin") << f["path"].text;
    }
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> expected = {
        {"a.bin", {30, 30}}, {"b.lz", {lz.size(), 5000}}, {"c.rle", {rle.size(), 300}}};
    EXPECT_EQ(files, expected);
    expect_text_agrees_with_json(image, json);
}

// The rows of a text section that starts with a title line, up to the next
// blank line, split into words (the header row left out).
std::vector<std::vector<std::string>> text_rows(const std::string& text, const std::string& title) {
    // Empty when the title is absent.
    std::vector<std::vector<std::string>> rows;
    // Newlines on both sides make the title match a whole line, not part of one.
    std::size_t at = text.find("\n" + title + "\n");
    if (at == std::string::npos) return rows;
    // Starts past the leading newline, the title and its trailing newline, hence the + 2.
    std::istringstream in(text.substr(at + title.size() + 2));
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line) && !line.empty()) {
        std::istringstream words(line);
        rows.emplace_back();
        for (std::string word; words >> word;) rows.back().push_back(word);
    }
    return rows;
}

// Formats the saved percentage as the JSON and text show it, e.g. 0 saved gives "0.00".
std::string two_decimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The compression part: per encoding, the files, bytes stored and decoded
// and what storing saved (below zero when streams grew), then by name every
// file whose stream is larger than its contents; the same in both formats.
TEST(SizesReport, CompressionByMethodAndFilesStoredLarger) {
    temp_dir dir;
    bytes repeated(5000, 'z'), runs(300, 'r');
    bytes palette = pattern(32, 9), noise = pattern(64, 5), pixels(800, 0x21), samples(1000, 0x80);
    const std::vector<stored_file> files = {
        {"a.bin", RAW, pattern(30)},           {"b.lz", LZ77, lz77_stream(repeated)},
        {"c.rle", RLE, rle_stream(runs)},      {"palette.lz", LZ77, lz77_stream(palette)},
        {"noise.rle", RLE, rle_stream(noise)}, {"z.bin", RAW, pattern(7)},
        {"d.h4", HUFF4, huffman_stream(HUFF4, pixels)},
        {"e.h8", HUFF8, huffman_stream(HUFF8, samples)},
    };
    // The fixture's point: two streams larger than their contents.
    ASSERT_GT(files[3].stored.size(), palette.size());
    ASSERT_GT(files[4].stored.size(), noise.size());
    std::string image = (dir / "v2.gba").string();
    write_file(image, image_with_files(pattern(100), files));

    struct method_row {
        std::string method;
        std::uint64_t files, stored, decoded;
    };
    // Rows come in the order of the method's byte; raw is a.bin and z.bin, 30 + 7 = 37 both stored
    // and decoded.
    const std::vector<method_row> methods = {
        {"raw", 2, 37, 37},
        {"lz77", 2, files[1].stored.size() + files[3].stored.size(), 5000 + 32},
        {"huff4", 1, files[6].stored.size(), 800},
        {"huff8", 1, files[7].stored.size(), 1000},
        {"rle", 2, files[2].stored.size() + files[4].stored.size(), 300 + 64},
    };
    // Listed by path, so noise.rle comes before palette.lz.
    const std::vector<std::pair<std::string, std::uint64_t>> larger = {{"noise.rle", 64}, {"palette.lz", 32}};
    const std::map<std::string, std::string> method_of = {{"noise.rle", "rle"}, {"palette.lz", "lz77"}};

    json_value json = sizes_json(image);
    const json_value& compression = json["compression"];
    ASSERT_EQ(compression.items.size(), methods.size()) << "raw, lz77, huff4, huff8, rle in the order of their byte";
    std::vector<std::vector<std::string>> text_methods =
        text_rows(ls({"--sizes", image}).out, "compression by method (file data)");
    ASSERT_EQ(text_methods.size(), methods.size());
    for (std::size_t i = 0; i < methods.size(); ++i) {
        const method_row& m = methods[i];
        const json_value& row = compression.items[i];
        // Signed, because a method whose streams grew saves a negative amount; the percent is of
        // the decoded bytes.
        auto saved = static_cast<std::int64_t>(m.decoded) - static_cast<std::int64_t>(m.stored);
        std::string percent = two_decimals(100.0 * static_cast<double>(saved) / static_cast<double>(m.decoded));
        EXPECT_EQ(row["method"].text, m.method);
        EXPECT_EQ(row["files"].integer(), m.files) << m.method;
        EXPECT_EQ(row["stored"].integer(), m.stored) << m.method;
        EXPECT_EQ(row["decoded"].integer(), m.decoded) << m.method;
        EXPECT_EQ(row["saved"].text, std::to_string(saved)) << m.method;
        EXPECT_EQ(row["saved_percent"].text, percent) << m.method;
        // Text columns: files, stored, decoded, saved, percent, method.
        EXPECT_EQ(text_methods[i], (std::vector<std::string>{std::to_string(m.files), std::to_string(m.stored),
                                                              std::to_string(m.decoded), std::to_string(saved),
                                                              percent, m.method}));
    }

    const json_value& stored_larger = json["stored_larger"];
    std::vector<std::vector<std::string>> text_larger =
        text_rows(ls({"--sizes", image}).out, "files stored larger than their contents");
    ASSERT_EQ(stored_larger.items.size(), larger.size());
    ASSERT_EQ(text_larger.size(), larger.size());
    for (std::size_t i = 0; i < larger.size(); ++i) {
        const auto& [path, decoded] = larger[i];
        // Looked up from the fixture's streams; the two ASSERT_GTs above make stored - decoded
        // positive.
        std::uint64_t stored = path == "palette.lz" ? files[3].stored.size() : files[4].stored.size();
        const json_value& row = stored_larger.items[i];
        EXPECT_EQ(row["path"].text, path);
        EXPECT_EQ(row["method"].text, method_of.at(path));
        EXPECT_EQ(row["stored"].integer(), stored) << path;
        EXPECT_EQ(row["decoded"].integer(), decoded) << path;
        EXPECT_EQ(row["extra"].integer(), stored - decoded) << path;
        EXPECT_EQ(text_larger[i], (std::vector<std::string>{std::to_string(stored), std::to_string(decoded),
                                                             std::to_string(stored - decoded), method_of.at(path),
                                                             path}));
    }
    expect_text_agrees_with_json(image, json);
}

// Without encoded files nothing was compressed: the text has no compression
// part, and the JSON says so with one raw row and no file stored larger.
TEST(SizesReport, NoCompressionPartWithoutEncodedFiles) {
    // The committed worked image holds two raw files, so no method saved anything.
    std::string image = golden_image_path().string();
    EXPECT_EQ(ls({"--sizes", image}).out.find("compression"), std::string::npos);
    json_value json = sizes_json(image);
    ASSERT_EQ(json["compression"].items.size(), 1u);
    EXPECT_EQ(json["compression"].items[0]["method"].text, "raw");
    EXPECT_EQ(json["compression"].items[0]["files"].integer(), 2u);
    EXPECT_EQ(json["compression"].items[0]["saved"].text, "0");
    EXPECT_TRUE(json["stored_larger"].items.empty());
}

// The committed worked example, whose every byte the format document lays
// out: the whole report, to the character.
TEST(SizesReport, WorkedExampleInFull) {
    // Worked figures: program 1008 plus file system 176 give 1184. Names 48 are a.txt, d and b at
    // 16 each; tables 48 are the root's 2 records and d's 1. Padding 23 is gap(20) = 12 plus
    // gap(5) = 11, and data 25 is 20 + 5. The root's 144 is 176 - 32, d/ is 16 + 16 + 16 + 20 + 12
    // = 80, and 1008 / 1184 is 85.14%.
    std::string image = golden_image_path().string();
    process_result result = ls({"--sizes", image});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, image +
                              ": 1184 bytes, 0.00% of 32 MiB, 33553248 bytes left\n"
                              "\n"
                              "     bytes       %  part\n"
                              "      1008   85.14  program (system image)\n"
                              "       176   14.86  file system\n"
                              "        32    2.70    header\n"
                              "        48    4.05    names\n"
                              "        48    4.05    tables\n"
                              "        23    1.94    padding\n"
                              "        25    2.11    file data, 2 files\n"
                              "\n"
                              "directories, largest first (names, tables and everything below)\n"
                              "     bytes       %  path\n"
                              "       144   12.16  /\n"
                              "        80    6.76  d/\n"
                              "\n"
                              "largest files (data)\n"
                              "     bytes       %  path\n"
                              "        20    1.69  d/b\n"
                              "         5    0.42  a.txt\n");
}

// Bytes after the file system (a release step's padding) and bytes inside it
// that no record reaches (another packer's layout) are counted on their own
// lines, so the figures still add up.
TEST(SizesReport, PaddingAfterAndUnreferencedBytesAreCounted) {
    temp_dir dir;
    // A program of 100 bytes, which rounds to 112 as the check below expects.
    image_builder builder(100);
    bytes a = builder.file("a", pattern(5));
    builder.raw(pattern(40));  // 48 bytes that nothing points at
    // The 40 raw bytes plus their 8-byte gap are the 48 unreferenced bytes; the file's 5 bytes
    // leave the 11 of padding.
    bytes image_bytes = builder.finish({a});
    std::size_t unpadded = image_bytes.size();
    // Fills up to 4096 with 0xFF; the added bytes count as after the file system.
    image_bytes.resize(4096, 0xFF);
    std::string image = (dir / "odd.gba").string();
    write_file(image, image_bytes);

    json_value json = sizes_json(image);
    EXPECT_EQ(json["image_size"].integer(), 4096u);
    EXPECT_EQ(json["program"].integer(), 112u);
    EXPECT_EQ(json["file_system"].integer(), unpadded - 112);
    EXPECT_EQ(json["after_file_system"].integer(), 4096 - unpadded);
    EXPECT_EQ(json["parts"]["unreferenced"].integer(), 48u);
    EXPECT_EQ(json["parts"]["padding"].integer(), 11u);
    expect_text_agrees_with_json(image, json);
}

// An image whose items overlap exits with 1 and writes nothing to stdout in either format; a file
// holding no file system also exits with 1.
TEST(SizesReport, RefusesWhatItCannotCount) {
    temp_dir dir;
    std::string image = (dir / "image.gba").string();
    write_file(image, shared_file_image(3, 64));
    process_result shared = ls({"--sizes", image});
    EXPECT_EQ(shared.status, 1);
    EXPECT_EQ(shared.out, "");
    EXPECT_NE(shared.err.find("overlaps another item"), std::string::npos) << shared.err;
    EXPECT_EQ(ls({"--sizes", "--json", image}).out, "") << "a script gets a whole report or none";

    write_file(image, pattern(1000));
    process_result none = ls({"--sizes", image});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no romweld file system found"), std::string::npos) << none.err;

    // One command at a time, and no PATH: the sizes are the whole image's.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {"--sizes", image, "music"}, {"--sizes", "--check", image}, {"-s", "-x", "out", image}, {"--sizes"}})
        EXPECT_EQ(ls(words).status, 2) << words[0] << " " << words[1];
}

}  // namespace
