// The walk of every key of a tag: on every real file the tests hold (each
// page read once, in a read of its length; depths and counts as the
// engines give them), on the sound, stale and broken files of the health
// set, on crafted damage in each format, and the key values and types.
#include "json_reader.h"
#include "key_value.h"
#include "support.h"
#include "walk.h"
#include "xbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

std::string data_file(const std::string& name) { return testsupport::read_file(std::string(TEST_DATA_DIR) + "/" + name); }

std::string with(std::string b, std::size_t at, const std::string& bytes) {
    b.replace(at, bytes.size(), bytes);
    return b;
}

// A file in memory, described by read_index, its walks' reads counted by
// offset.
struct walked_file {
    std::string bytes;
    index_reading header;
    std::map<std::uint64_t, int> reads;
    std::size_t longest_read = 0, shortest_read = ~std::size_t{0};
    bool fail = false;

    explicit walked_file(std::string b) : bytes(std::move(b)) {
        header = read_index(std::string_view(bytes).substr(0, std::min<std::size_t>(bytes.size(), FIRST_BYTES)),
                            bytes.size(), [this](std::uint64_t offset, std::size_t count) { return part(offset, count); });
    }

    read_bytes part(std::uint64_t offset, std::size_t count) const {
        if (offset > bytes.size() || count > bytes.size() - offset) return {read_status::past_end, {}};
        return {read_status::ok, std::string_view(bytes).substr(offset, count)};
    }

    walk_result walk(std::size_t tag, key_visitor& visitor, const walk_options& options = {}) {
        reads.clear();
        return walk_tag(header.description, tag, bytes.size(), [&](std::uint64_t offset, std::size_t count) -> read_bytes {
            ++reads[offset];
            longest_read = std::max(longest_read, count);
            shortest_read = std::min(shortest_read, count);
            if (fail) return {read_status::failed, {}};
            return part(offset, count);
        }, visitor, options);
    }
};

// A visitor that keeps what it is given (for tests; a check keeps none).
struct kept_keys : key_visitor {
    value_type type = value_type::character;
    int begun = 0;
    std::vector<std::pair<std::uint32_t, std::string>> keys;
    std::size_t stop_after = ~std::size_t{0};

    void begin(value_type t) override {
        type = t;
        ++begun;
    }
    bool key(std::uint32_t record, std::string_view value) override {
        keys.emplace_back(record, std::string(value));
        return keys.size() < stop_after;
    }
};

// Every index file the tests hold.
std::vector<std::string> index_files() {
    std::vector<std::string> files;
    for (const char* folder : {"engine/ntx", "engine/cdx", "engine/nsx", "engine/ext", "xbase64", "health", "formats", "index"}) {
        for (const auto& e : fs::directory_iterator(std::string(TEST_DATA_DIR) + "/" + folder)) {
            std::string ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
            if (ext == ".NTX" || ext == ".NDX" || ext == ".MDX" || ext == ".CDX" || ext == ".IDX" || ext == ".NSX")
                files.push_back(std::string(folder) + "/" + e.path().filename().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every tag of every index file the tests hold, walked: `each` is given
// the file's name, the file, the tag, the keys kept and the walk.
template <class Each>
void for_each_walked_tag(Each each) {
    for (const auto& name : index_files()) {
        walked_file f(data_file(name));
        if (f.header.outcome != index_outcome::described) continue;
        for (std::size_t t = 0; t < f.header.description.keys.size(); ++t) {
            kept_keys k;
            auto w = f.walk(t, k);
            each(name, f, t, k, w);
        }
    }
}

TEST(walk, every_tag_of_every_file_reads_each_page_once_in_a_read_of_its_length) {
    std::size_t tags = 0, broken = 0;
    for_each_walked_tag([&](const std::string& name, walked_file& f, std::size_t t, const kept_keys& k, const walk_result& w) {
        const auto& d = f.header.description;
        std::string what = name + " tag " + std::to_string(t + 1);
        EXPECT_EQ(k.begun, 1) << what;
        EXPECT_EQ(w.keys, k.keys.size()) << what;
        EXPECT_EQ(w.pages, f.reads.size()) << what;
        for (const auto& [offset, times] : f.reads) EXPECT_EQ(times, 1) << what << " page " << offset;
        if (d.format == index_format::probed) return;
        ++tags;
        EXPECT_GE(w.depth, 1u) << what;
        EXPECT_EQ(f.longest_read, d.keys[t].tree.page_size) << what;
        EXPECT_EQ(f.shortest_read, d.keys[t].tree.page_size) << what;
        for (const auto& key : k.keys) EXPECT_EQ(key.second.size(), d.keys[t].tree.key_length) << what;
        if (!w.whole()) {
            ++broken;
            EXPECT_EQ(w.outcome, walk_outcome::broken) << what;
            EXPECT_TRUE(name.starts_with("health/")) << what << ": " << walk_rule_text(w.fault);
        }
    });
    // 210 orders of the engine and the one it cannot read back, 24 of
    // xbase64, 13 of the health set (CUT.NTX is probed), 79 of the format
    // and index files.
    EXPECT_EQ(tags, 327u);
    EXPECT_EQ(broken, 3u);  // LOOP, BADCHILD, SWAPPED (CUT's header already says it)
}

// Whether a walked key is what an engine's walk gave (keys.jsonl: text,
// a number, "YYYYMMDD" text, true or false).
bool same_key(const key_value& ours, const testsupport::json& theirs) {
    using testsupport::json;
    switch (ours.type) {
    case value_type::character: return theirs.kind == json::string && theirs.s == ours.text;
    case value_type::numeric: return theirs.kind == json::number && std::abs(ours.number - theirs.n) <= 1e-9 * std::max(1.0, std::abs(theirs.n));
    case value_type::date: return theirs.kind == json::string && theirs.s == ours.text;
    case value_type::logical: return theirs.kind == json::boolean && theirs.b == (ours.text == "T");
    }
    return false;
}

// Every order of a fixture folder's keys.jsonl walked from its file: the
// same keys in the same order, with the same record numbers and values;
// the orders compared.
std::size_t walk_as_keys_jsonl(const std::string& folder, const std::vector<std::string>& leave_out = {}) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + folder + "/keys.jsonl", std::ios::binary);
    std::string line;
    std::size_t orders = 0;
    std::map<std::string, std::unique_ptr<walked_file>> files;
    while (std::getline(in, line)) {
        auto order = testsupport::json::parse(line);
        if (!order.has("keys")) continue;
        std::string name = order["file"].s;
        if (std::find(leave_out.begin(), leave_out.end(), name) != leave_out.end()) continue;
        auto& f = files[name];
        if (!f) f = std::make_unique<walked_file>(data_file(folder + "/" + name));
        const auto& d = f->header.description;
        std::size_t tag = static_cast<std::size_t>(order["order"].n) - 1;
        std::string what = name + " order " + std::to_string(tag + 1);
        EXPECT_LT(tag, d.keys.size()) << what;
        if (tag >= d.keys.size()) continue;
        kept_keys k;
        auto w = f->walk(tag, k);
        EXPECT_TRUE(w.whole()) << what << ": " << walk_rule_text(w.fault);
        const auto& theirs = order["keys"].items;
        EXPECT_EQ(k.keys.size(), theirs.size()) << what;
        for (std::size_t i = 0; i < std::min(k.keys.size(), theirs.size()); ++i) {
            auto v = decode_key(d.format, d.keys[tag].tree, k.type, k.keys[i].second);
            if (k.keys[i].first != theirs[i][0].n || !same_key(v, theirs[i][1])) {
                ADD_FAILURE() << what << " key " << i + 1 << ": record " << k.keys[i].first << " '" << v.text
                              << "', the engine's record " << theirs[i][0].n;
                break;
            }
        }
        ++orders;
    }
    return orders;
}

TEST(walk, every_order_walks_as_the_engines_walked_it) {
    EXPECT_EQ(walk_as_keys_jsonl("engine"), 210u);
    EXPECT_EQ(walk_as_keys_jsonl("xbase64"), 24u);
    // The engine's walk of PACKED.NTX stops at the first record its table
    // lacks; the tree holds all 300 keys.
    EXPECT_EQ(walk_as_keys_jsonl("health", {"PACKED.NTX"}), 8u);
}

// Keys and depths as xbase64's README gives them (depth: levels on the
// leftmost path, 1 when the root is a leaf), and types as keys.jsonl.
TEST(walk, ndx_and_mdx_keys_and_depths_as_the_engine_that_wrote_them_reports) {
    struct {
        const char* file;
        std::size_t tag;
        std::uint64_t keys;
        unsigned depth;
        value_type type;
    } cases[] = {
        {"NCUST.NDX", 0, 300, 2, value_type::character},   {"NNAME.NDX", 0, 400, 3, value_type::character},
        {"NAMOUNT.NDX", 0, 350, 2, value_type::numeric},   {"NBIRTH.NDX", 0, 300, 2, value_type::date},
        {"NUNIQ.NDX", 0, 83, 2, value_type::character},    {"NBIG.NDX", 0, 2500, 5, value_type::character},
        {"NEMPTY.NDX", 0, 0, 1, value_type::character},    {"MBASIC.MDX", 0, 300, 2, value_type::character},
        {"MBASIC.MDX", 1, 300, 2, value_type::numeric},    {"MBASIC.MDX", 2, 300, 2, value_type::date},
        {"MFLAGS.MDX", 0, 257, 2, value_type::character},  {"MFLAGS.MDX", 1, 110, 2, value_type::character},
        {"MFLAGS.MDX", 2, 400, 2, value_type::date},       {"MFLAGS.MDX", 3, 400, 2, value_type::numeric},
        {"MFLAGS.MDX", 4, 400, 2, value_type::character},  {"MFLAGS.MDX", 5, 400, 2, value_type::character},
        {"MBIG.MDX", 0, 2500, 2, value_type::character},   {"MBIG.MDX", 1, 2500, 3, value_type::character},
        {"MBIG.MDX", 2, 2500, 2, value_type::numeric},     {"MBIG.MDX", 3, 2500, 2, value_type::date},
        {"MMIX.MDX", 0, 200, 2, value_type::character},    {"MMIX.MDX", 1, 12, 1, value_type::character},
        {"MMIX.MDX", 2, 27, 1, value_type::numeric},       {"MMIX.MDX", 3, 12, 1, value_type::character},
    };
    for (const auto& c : cases) {
        walked_file f(data_file(std::string("xbase64/") + c.file));
        ASSERT_EQ(f.header.outcome, index_outcome::described) << c.file;
        kept_keys k;
        auto w = f.walk(c.tag, k);
        std::string what = std::string(c.file) + " tag " + std::to_string(c.tag + 1);
        EXPECT_TRUE(w.whole()) << what << ": " << walk_rule_text(w.fault);
        EXPECT_EQ(w.keys, c.keys) << what;
        EXPECT_EQ(w.depth, c.depth) << what;
        EXPECT_EQ(w.type, c.type) << what;
    }
}

// A tag walked in `parts` parts split at depth `split`, one part after the
// other, as keylist --check walks a large index side by side: whether the
// tree splits so, and when it does, whether every part was whole and the
// parts in order, and their keys one part after the other.
struct parts_walk {
    bool splits = false;
    bool whole = false;
    std::vector<std::pair<std::uint32_t, std::string>> keys;
};

parts_walk walk_in_parts(const walked_file& f, std::size_t tag, unsigned split, std::size_t parts,
                         const walk_options& options = {}) {
    const auto& d = f.header.description;
    byte_reader read = [&f](std::uint64_t offset, std::size_t count) { return f.part(offset, count); };
    parts_walk out;
    kept_keys none;
    part_result shape = walk_tag_part(d, tag, f.bytes.size(), read, none, options, {split, 0, 0});
    if (!shape.walk.whole() || shape.split_pages < parts) return out;
    out.splits = true;
    shared_page_set seen(f.bytes.size());
    part_result top = walk_tag_part(d, tag, f.bytes.size(), read, none, options, {split, 0, 0, &seen, true});
    EXPECT_TRUE(top.walk.whole());
    std::uint64_t n = shape.split_pages;
    std::vector<part_result> results;
    out.whole = true;
    for (std::size_t j = 0; j < parts; ++j) {
        kept_keys k;
        results.push_back(walk_tag_part(d, tag, f.bytes.size(), read, k, options, {split, n * j / parts, n * (j + 1) / parts, &seen}));
        out.whole = out.whole && results.back().walk.whole() && results.back().walk.type == results[0].walk.type;
        EXPECT_EQ(results.back().walk.keys, k.keys.size());
        out.keys.insert(out.keys.end(), k.keys.begin(), k.keys.end());
    }
    out.whole = out.whole && parts_in_order(d, tag, results);
    return out;
}

TEST(walk, the_health_files_whole_or_broken_by_the_rule_their_damage_breaks) {
    struct {
        const char* file;
        std::size_t tag;
        walk_outcome outcome;
        walk_rule rule;
        std::uint64_t page, target, keys;
    } cases[] = {
        // Whole trees, sound or stale: every key the engine walked (PACKED's
        // walk by the engine stops at the first record its table lacks).
        {"SOUND.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 300},
        {"SOUNDFOR.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 206},
        {"SOUNDUNQ.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 12},
        {"CHANGED.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 300},
        {"APPENDED.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 300},
        {"PACKED.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 300},
        {"BADREC.NTX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 300},
        {"STALECDX.CDX", 0, walk_outcome::whole, walk_rule::none, 0, 0, 400},
        {"STALECDX.CDX", 1, walk_outcome::whole, walk_rule::none, 0, 0, 400},
        {"STALECDX.CDX", 2, walk_outcome::whole, walk_rule::none, 0, 0, 256},
        // The root (page 16) points to itself; past the end (page 24 of
        // 17); a leaf's two keys swapped.
        {"LOOP.NTX", 0, walk_outcome::broken, walk_rule::page_twice, 16384, 16384, 21},
        {"BADCHILD.NTX", 0, walk_outcome::broken, walk_rule::page_outside, 16384, 24576, 21},
        {"SWAPPED.NTX", 0, walk_outcome::broken, walk_rule::out_of_order, 1024, 0, 3},
    };
    for (const auto& c : cases) {
        walked_file f(data_file(std::string("health/") + c.file));
        ASSERT_EQ(f.header.outcome, index_outcome::described) << c.file;
        kept_keys k;
        auto w = f.walk(c.tag, k);
        EXPECT_EQ(w.outcome, c.outcome) << c.file;
        EXPECT_EQ(w.fault, c.rule) << c.file << ": " << walk_rule_text(w.fault);
        EXPECT_EQ(w.keys, c.keys) << c.file;
        if (c.outcome == walk_outcome::broken) {
            EXPECT_EQ(w.page, c.page) << c.file;
            EXPECT_EQ(w.target, c.target) << c.file;
        }
        for (std::size_t parts : {2u, 3u}) {
            parts_walk p = walk_in_parts(f, c.tag, 2, parts);
            if (p.splits) {
                EXPECT_EQ(p.whole, w.whole()) << c.file << " in " << parts << " parts";
            }
        }
    }
    // CUT.NTX's root lies past its end: its header is not taken as an
    // NTX's, and the reading says which check failed.
    walked_file cut(data_file("health/CUT.NTX"));
    EXPECT_EQ(cut.header.description.format, index_format::probed);
    EXPECT_EQ(cut.header.description.resembled, "NTX");
    EXPECT_EQ(cut.header.description.failed_check, "its root page lies outside the file");
}

TEST(walk, in_parts_every_tag_gives_the_walks_keys_one_part_after_the_other) {
    std::size_t split_tags = 0;
    for_each_walked_tag([&](const std::string& name, walked_file& f, std::size_t t, const kept_keys& k, const walk_result& w) {
        walk_options options;
        options.type = w.type;  // as the table gives it
        bool split = false;
        for (unsigned depth : {2u, 3u})
            for (std::size_t parts : {2u, 3u, 5u}) {
                parts_walk p = walk_in_parts(f, t, depth, parts, options);
                if (!p.splits) continue;
                split = true;
                std::string what = name + " tag " + std::to_string(t + 1) + " split at " + std::to_string(depth) +
                                   " in " + std::to_string(parts);
                EXPECT_EQ(p.whole, w.whole()) << what;
                if (w.whole()) {
                    EXPECT_TRUE(p.keys == k.keys) << what;
                }
            }
        split_tags += split;
    });
    EXPECT_GT(split_tags, 100u);
}

struct damage {
    const char* what;
    std::string bytes;
    std::size_t tag;
    walk_rule rule;
    std::uint64_t page;
};

void expect_damage(const std::vector<damage>& cases) {
    std::size_t split = 0;
    for (const auto& c : cases) {
        walked_file f(c.bytes);
        ASSERT_EQ(f.header.outcome, index_outcome::described) << c.what;
        ASSERT_NE(f.header.description.format, index_format::probed) << c.what;
        kept_keys k;
        auto w = f.walk(c.tag, k);
        EXPECT_EQ(w.outcome, walk_outcome::broken) << c.what;
        EXPECT_EQ(w.fault, c.rule) << c.what << ": " << walk_rule_text(w.fault);
        EXPECT_EQ(w.page, c.page) << c.what;
        for (const auto& [offset, times] : f.reads) EXPECT_EQ(times, 1) << c.what << " page " << offset;
        // Walked in parts, the damage leaves some part broken, or the parts
        // out of order: never all whole.
        for (std::size_t parts : {2u, 3u}) {
            parts_walk p = walk_in_parts(f, c.tag, 2, parts);
            EXPECT_FALSE(p.splits && p.whole) << c.what << " in " << parts << " parts";
            split += p.splits;
        }
    }
    EXPECT_GT(split, cases.size() / 2);
}

TEST(walk, damage_in_each_format_is_named_by_its_rule_and_page) {
    std::string ntx = data_file("health/SOUND.NTX"), unique_ntx = data_file("health/SOUNDUNQ.NTX");
    std::string ndx = data_file("xbase64/NCUST.NDX"), unique_ndx = data_file("xbase64/NUNIQ.NDX");
    std::string mdx = data_file("xbase64/MBASIC.MDX"), cdx = data_file("engine/cdx/CHURN.CDX");
    std::string clients = data_file("engine/cdx/CLIENTS.CDX"), nsx = data_file("engine/nsx/PEOPLE.NSX");
    expect_damage({
        // SOUND.NTX: root at 16384 with 16 keys, its entries' offsets from
        // 16386; SOUNDUNQ.NTX (unique): a root leaf at 1024 whose first two
        // entries lie at 1092 and 1120, keys of 20 bytes from +8.
        {"NTX keys beyond the page", with(ntx, 16384, "\xff\x01"s), 0, walk_rule::count_overflow, 16384},
        {"NTX entry past the page end", with(ntx, 16386, "\xff\x03"s), 0, walk_rule::count_overflow, 16384},
        {"NTX duplicate in a unique tag", with(unique_ntx, 1128, "Athens"), 0, walk_rule::duplicate, 1024},
        // NCUST.NDX: root block 3 (1536) over leaves, its first child block
        // 1 (512), whose first two keys are C0000824 and C0000857.
        {"NDX child past the end", with(ndx, 1540, "\xff\x7f\0\0"s), 0, walk_rule::page_outside, 1536},
        {"NDX child is the root", with(ndx, 1540, "\x03\0\0\0"s), 0, walk_rule::page_twice, 1536},
        {"NDX child is the header", with(ndx, 1540 + 16, "\0\0\0\0"s), 0, walk_rule::page_outside, 1536},
        {"NDX keys beyond the block", with(ndx, 1536, "\x28\0\0\0"s), 0, walk_rule::count_overflow, 1536},
        {"NDX keys out of order", with(ndx, 512 + 4 + 8, "C0000900"), 0, walk_rule::out_of_order, 512},
        // NUNIQ.NDX (unique): entries of 28 bytes, the first leaf at 512.
        {"NDX duplicate in a unique tag", with(unique_ndx, 512 + 4 + 28 + 8, " sonkaschel"), 0, walk_rule::duplicate, 512},
        // MBASIC.MDX, tag LASTNAME: root page 18 (9216) whose first child
        // is page 6 (3072), entries of 24 bytes from 8.
        {"MDX child past the end", with(mdx, 9224, "\xff\x7f\0\0"s), 0, walk_rule::page_outside, 9216},
        {"MDX child is the root", with(mdx, 9224, "\x12\0\0\0"s), 0, walk_rule::page_twice, 9216},
        {"MDX keys beyond the block", with(mdx, 9216, "\xff\0\0\0"s), 0, walk_rule::count_overflow, 9216},
        {"MDX keys out of order", with(mdx, 3072 + 8 + 4, "Z"), 0, walk_rule::out_of_order, 3072},
        // CHURN.CDX, tag UNQ (unique, descending): interior root at 59904
        // over leaves, entries of 35 + 8 bytes, children big-endian at +39.
        {"CDX child past the end", with(cdx, 59904 + 12 + 39, "\x7f\0\0\0"s), 2, walk_rule::page_outside, 59904},
        {"CDX child is the root", with(cdx, 59904 + 12 + 3 * 43 + 39, "\0\0\xea\0"s), 2, walk_rule::page_twice, 59904},
        {"CDX keys beyond the node", with(cdx, 59904 + 2, "\xff\0"s), 2, walk_rule::count_overflow, 59904},
        {"CDX no kind of node", with(cdx, 59904, "\x10\0"s), 2, walk_rule::not_a_page, 59904},
        {"CDX children swapped", with(with(cdx, 59904 + 12 + 39, "\0\0\xe8\x00"s), 59904 + 12 + 43 + 39, "\0\0\xe6\0"s), 2,
         walk_rule::out_of_order, 59392},
        // CLIENTS.CDX, tag UCUST (unique): the first leaf at 30720, entries
        // of 3 bytes (16 bits of record, 4 of duplicate count, 4 of
        // trailing count); the second made the first whole.
        {"CDX duplicate in a unique tag", with(clients, 30720 + 24 + 3, "\x34\0\x08"s), 5, walk_rule::duplicate, 30720},
        {"CDX leaf entry wider than 8 bytes", with(clients, 30720 + 23, "\x09"), 5, walk_rule::count_overflow, 30720},
        // PEOPLE.NSX, tag CUSTNO: branch root at 7168 with 4 keys, its
        // lower page at 7172, entries of 16 bytes from 7176.
        {"NSX lower page past the end", with(nsx, 7172, "\0\0\x10\0"s), 0, walk_rule::page_outside, 7168},
        {"NSX page is the root", with(nsx, 7176 + 16, "\0\x1c\0\0"s), 0, walk_rule::page_twice, 7168},
        {"NSX keys beyond the page", with(nsx, 7170, "\xff\0"s), 0, walk_rule::count_overflow, 7168},
        {"NSX no kind of page", with(nsx, 7168, "\x07"), 0, walk_rule::not_a_page, 7168},
        {"NSX branch keys swapped", with(nsx, 7176 + 8, "56469883"), 0, walk_rule::out_of_order, 3072},
    });
}

// A chain of NTX pages, each with no key and a child: deeper than any
// real tree.
std::string ntx_chain(int pages) {
    std::string b = data_file("engine/ntx/CUSTNO.NTX").substr(0, 1024);
    b.resize(1024 * static_cast<std::size_t>(pages + 1), '\0');
    b.replace(4, 4, "\0\x04\0\0"s);  // the root at page 1
    for (int i = 1; i <= pages; ++i) {
        std::size_t at = 1024 * static_cast<std::size_t>(i);
        b[at + 2] = 4;  // entry 0 at offset 4
        std::uint32_t child = i < pages ? 1024u * static_cast<std::uint32_t>(i + 1) : 0;
        std::memcpy(&b[at + 4], &child, 4);
    }
    return b;
}

TEST(walk, a_tree_deeper_than_any_real_file_and_pointers_beyond_4_gib) {
    kept_keys k;
    walked_file deep(ntx_chain(MAX_DEPTH));
    EXPECT_TRUE(deep.walk(0, k).whole());
    walked_file deeper(ntx_chain(MAX_DEPTH + 1));
    auto w = deeper.walk(0, k);
    EXPECT_EQ(w.fault, walk_rule::too_deep);
    EXPECT_EQ(w.page, 1024u * MAX_DEPTH);
    EXPECT_EQ(w.depth, MAX_DEPTH);
    // The large variant: page numbers times 1024, past 4 GiB.
    std::string large = with(ntx_chain(2), 0, "\x06\x02\x01\0\x01\0\0\0"s);
    large = with(large, 1024 + 4, "\0\0\x50\0"s);  // page 5 Mi: offset 5 GiB
    walked_file far(large);
    ASSERT_TRUE(far.header.description.large);
    w = far.walk(0, k);
    EXPECT_EQ(w.fault, walk_rule::page_outside);
    EXPECT_EQ(w.target, 5ull << 30);
}

TEST(walk, a_visitor_stops_the_walk_and_a_failed_read_makes_it_unreadable) {
    walked_file f(data_file("health/SOUND.NTX"));
    kept_keys k;
    k.stop_after = 5;
    auto w = f.walk(0, k);
    EXPECT_EQ(w.outcome, walk_outcome::stopped);
    EXPECT_EQ(k.keys.size(), 5u);
    EXPECT_LT(w.pages, 17u);
    f.fail = true;
    kept_keys all;
    EXPECT_EQ(f.walk(0, all).outcome, walk_outcome::unreadable);
}

// A compact IDX made of a CDX's tag: its header put at the start of the
// file, its options no longer a compound index's.
std::string compact_idx_of(std::string cdx, std::uint64_t tag_header, bool large) {
    std::string header = cdx.substr(tag_header, 1024);
    header[14] = static_cast<char>(header[14] & ~0xc0);
    header[15] = large ? '\x21' : '\x01';
    return with(std::move(cdx), 0, header);
}

TEST(walk, a_compact_idx_of_every_page_size_walks_as_the_cdx_tag_it_was_made_of) {
    for (const char* file : {"engine/cdx/CLIENTS.CDX", "engine/ext/HB64.CDX", "engine/ext/PAGE1K.CDX",
                             "engine/ext/PAGE2K.CDX", "engine/ext/PAGE4K.CDX"}) {
        walked_file cdx(data_file(file));
        const auto& d = cdx.header.description;
        ASSERT_EQ(d.format, index_format::cdx) << file;
        for (std::size_t t = 0; t < d.keys.size(); ++t) {
            walked_file idx(compact_idx_of(cdx.bytes, d.keys[t].tree.header, d.large));
            ASSERT_EQ(idx.header.description.format, index_format::idx) << file;
            ASSERT_TRUE(idx.header.description.compact);
            EXPECT_EQ(idx.header.description.page_size, d.page_size);
            kept_keys from_cdx, from_idx;
            auto a = cdx.walk(t, from_cdx), b = idx.walk(0, from_idx);
            EXPECT_TRUE(a.whole() && b.whole()) << file << " " << t;
            EXPECT_GT(from_idx.keys.size(), 0u);
            EXPECT_EQ(from_idx.keys, from_cdx.keys) << file << " " << t;
            EXPECT_EQ(from_idx.type, from_cdx.type) << file << " " << t;
        }
    }
}

// A FoxBASE IDX laid out by the book: a root over two leaves of three keys
// each (keys of 6 bytes, pointers most significant byte first).
std::string foxbase_idx() {
    std::string b(2048, '\0');
    auto big = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto node = [&](std::size_t at, unsigned attributes, const std::vector<std::pair<std::string, std::uint32_t>>& keys) {
        b[at] = static_cast<char>(attributes);
        b[at + 2] = static_cast<char>(keys.size());
        b.replace(at + 4, 8, std::string(8, '\xff'));
        for (std::size_t i = 0; i < keys.size(); ++i) b.replace(at + 12 + 10 * i, 10, keys[i].first + big(keys[i].second));
    };
    b.replace(0, 16, "\0\x02\0\0\xff\xff\xff\xff\0\x08\0\0\x06\0\0\0"s);  // root 512, no free node, end 2048, key 6
    b.replace(16, 6, "CUSTNO");
    node(512, 1, {{"CLARK ", 1024}, {"WHITE ", 1536}});
    node(1024, 2, {{"ADAMS ", 7}, {"BROWN ", 3}, {"CLARK ", 12}});
    node(1536, 2, {{"DAVIS ", 1}, {"MOORE ", 5}, {"WHITE ", 2}});
    return b;
}

TEST(walk, a_foxbase_idx_by_the_book) {
    walked_file f(foxbase_idx());
    ASSERT_EQ(f.header.description.format, index_format::idx);
    ASSERT_FALSE(f.header.description.compact);
    kept_keys k;
    auto w = f.walk(0, k);
    EXPECT_TRUE(w.whole());
    EXPECT_EQ(w.depth, 2u);
    EXPECT_EQ(k.type, value_type::character);
    std::vector<std::pair<std::uint32_t, std::string>> expected = {
        {7, "ADAMS "}, {3, "BROWN "}, {12, "CLARK "}, {1, "DAVIS "}, {5, "MOORE "}, {2, "WHITE "}};
    EXPECT_EQ(k.keys, expected);
    expect_damage({
        {"IDX child is the root", with(foxbase_idx(), 512 + 12 + 6, "\0\0\x02\0"s), 0, walk_rule::page_twice, 512},
        {"IDX child past the end", with(foxbase_idx(), 512 + 12 + 6, "\0\x10\0\0"s), 0, walk_rule::page_outside, 512},
        {"IDX keys out of order", with(foxbase_idx(), 1536 + 12, "ABBOT "), 0, walk_rule::out_of_order, 1536},
        {"IDX keys beyond the node", with(foxbase_idx(), 1024 + 2, "\x40"), 0, walk_rule::count_overflow, 1024},
    });
}

TEST(walk, the_caller_may_say_the_type_the_header_does_not) {
    walked_file f(data_file("engine/ntx/BIRTH.NTX"));
    kept_keys as_date, as_text;
    EXPECT_EQ(f.walk(0, as_date).type, value_type::date);
    walk_options text;
    text.type = value_type::character;
    EXPECT_EQ(f.walk(0, as_text, text).type, value_type::character);
    EXPECT_EQ(as_text.keys, as_date.keys);
    // A type the header stores is the header's.
    walked_file nsx(data_file("engine/nsx/PEOPLE.NSX"));
    kept_keys n;
    EXPECT_EQ(nsx.walk(3, n, text).type, value_type::numeric);
}

TEST(key_value, each_formats_encoding_decoded_by_its_type) {
    tag_tree bytes, bcd, doubles;
    bcd.order = key_order::bcd;
    doubles.order = key_order::double_le;
    auto le = [](double x) {
        std::string s(8, '\0');
        std::memcpy(s.data(), &x, 8);
        return s;
    };
    struct {
        index_format format;
        const tag_tree* tree;
        value_type type;
        std::string stored;
        value_type decoded;
        std::string text;
    } cases[] = {
        {index_format::ntx, &bytes, value_type::numeric, "000014984.60", value_type::numeric, "14984.6"},
        {index_format::ntx, &bytes, value_type::numeric, ",,,,,(#,).++", value_type::numeric, "-4903.11"},
        {index_format::ntx, &bytes, value_type::numeric, ",,,,,,,',,", value_type::numeric, "-500"},
        {index_format::ntx, &bytes, value_type::numeric, "0000000000", value_type::numeric, "0"},
        {index_format::ntx, &bytes, value_type::numeric, "  Anderson", value_type::character, "  Anderson"},
        {index_format::ntx, &bytes, value_type::date, "19400406", value_type::date, "19400406"},
        {index_format::ntx, &bytes, value_type::date, "        ", value_type::date, ""},
        {index_format::ntx, &bytes, value_type::logical, "T", value_type::logical, "T"},
        {index_format::ntx, &bytes, value_type::logical, "?", value_type::character, "?"},
        {index_format::cdx, &bytes, value_type::numeric, "\xc0\xcd\x2a\xcc\xcc\xcc\xcc\xcd"s, value_type::numeric, "14933.6"},
        {index_format::cdx, &bytes, value_type::numeric, "\x3f\x80\xbf\xff\xff\xff\xff\xff"s, value_type::numeric, "-500"},
        {index_format::cdx, &bytes, value_type::numeric, "\x80\0\0\0\0\0\0\0"s, value_type::numeric, "0"},
        {index_format::cdx, &bytes, value_type::numeric, "\x80\0\x01\xe7"s, value_type::numeric, "487"},
        {index_format::cdx, &bytes, value_type::date, "\xc1\x42\x89\x8f\0\0\0\0"s, value_type::date, "19400406"},
        {index_format::cdx, &bytes, value_type::date, "\x80\0\0\0\0\0\0\0"s, value_type::date, ""},
        {index_format::cdx, &bytes, value_type::date, "\xc0\x2e\0\0\0\0\0\0"s, value_type::character, "\xc0\x2e\0\0\0\0\0\0"s},
        {index_format::mdx, &bcd, value_type::numeric, "\x39\x9d\x49\x39\x39\x40\0\0\0\0\0\0"s, value_type::numeric, "-49393.94"},
        {index_format::mdx, &bcd, value_type::numeric, "\x3a\x21\x14\x96\x20\x58\0\0\0\0\0\0"s, value_type::numeric, "149620.58"},
        {index_format::mdx, &bcd, value_type::numeric, "\x33\x05\x50\0\0\0\0\0\0\0\0\0"s, value_type::numeric, "0.05"},
        {index_format::mdx, &bcd, value_type::numeric, "\x34\x01\0\0\0\0\0\0\0\0\0\0"s, value_type::numeric, "0"},
        {index_format::mdx, &doubles, value_type::date, "\0\0\0\0\x11\x6d\x42\x41"s, value_type::date, "19000428"},
        {index_format::mdx, &doubles, value_type::date, "\0\0\0\xf3\xff\xff\x13\x42"s, value_type::date, ""},
        {index_format::ndx, &doubles, value_type::numeric, le(-49120.88), value_type::numeric, "-49120.88"},
        {index_format::ndx, &doubles, value_type::date, le(2415021), value_type::date, "19000101"},
        {index_format::ndx, &doubles, value_type::date, le(2415021.5), value_type::character, le(2415021.5)},
    };
    for (const auto& c : cases) {
        auto v = decode_key(c.format, *c.tree, c.type, c.stored);
        EXPECT_EQ(v.type, c.decoded) << c.text;
        EXPECT_EQ(v.text, c.text);
    }
}

TEST(key_value, numbers_and_dates_compare_by_value_in_the_formats_that_keep_them_unsorted) {
    auto le = [](double x) {
        std::string s(8, '\0');
        std::memcpy(s.data(), &x, 8);
        return s;
    };
    EXPECT_LT(compare_keys(key_order::double_le, le(-2), le(1)), 0);
    EXPECT_GT(compare_keys(key_order::double_le, le(300), le(2.5)), 0);
    EXPECT_EQ(compare_keys(key_order::double_le, le(7), le(7)), 0);
    std::string minus_big = "\x39\x9d\x49\x39\x39\x40\0\0\0\0\0\0"s, minus_small = "\x39\x99\x45\x91\x31\0\0\0\0\0\0\0"s;
    std::string plus = "\x3a\x21\x14\x96\x20\x58\0\0\0\0\0\0"s, tiny = "\x33\x05\x50\0\0\0\0\0\0\0\0\0"s;
    std::string zero = "\x34\x01\0\0\0\0\0\0\0\0\0\0"s;
    EXPECT_LT(compare_keys(key_order::bcd, minus_big, minus_small), 0);  // -49393.94 < -45913.1
    EXPECT_LT(compare_keys(key_order::bcd, minus_small, zero), 0);
    EXPECT_LT(compare_keys(key_order::bcd, zero, tiny), 0);
    EXPECT_LT(compare_keys(key_order::bcd, tiny, plus), 0);
    EXPECT_EQ(compare_keys(key_order::bcd, plus, plus), 0);
    EXPECT_LT(compare_keys(key_order::bytes, "Anderson", "Z\x81rich"), 0);  // code-page bytes after ASCII
}

TEST(key_value, what_a_key_expressions_text_says_of_its_type) {
    const std::pair<const char*, std::optional<value_type>> cases[] = {
        {"CUSTNO", std::nullopt},
        {"FIELD->CUSTNO", std::nullopt},
        {"LASTNAME+FIRSTNAME", std::nullopt},
        {"UPPER(LASTNAME+FIRSTNAME)", value_type::character},
        {"Dtos(Birth)+CustNo", value_type::character},
        {"STR(AMOUNT,10,2)", value_type::character},
        {"IIF(CITY=\"Z\x81rich\",\"Z\",CITY)", value_type::character},
        {"LASTNAME+\"-\"+CITY", value_type::character},
        {"-QTY", value_type::numeric},
        {"QTY*2+AMOUNT", value_type::numeric},
        {"(QTY*10)+AMOUNT", std::nullopt},  // AMOUNT may be a date
        {"YEAR(BIRTH)+1", value_type::numeric},
        {"CTOD(\"01/02/2003\")", value_type::date},
        {"DESCEND(BIRTH)", std::nullopt},
        {"DESCEND(UPPER(NAME))", value_type::character},
        {"AMOUNT > 100 .AND. QTY < 300", value_type::logical},
        {"!DELETED()", value_type::logical},
        {"DELETED()", value_type::logical},
        {"FOO(CUSTNO)", std::nullopt},
        {"UPPER(CITY", std::nullopt},
    };
    for (const auto& [expression, type] : cases) EXPECT_EQ(expression_key_type(expression), type) << expression;
}

}  // namespace
