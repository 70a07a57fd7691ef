// The index header reader on the real files of each format, on the large
// NTX whose free-page pointer holds a letter, and on hostile headers.
#include "header_bytes.h"
#include "support.h"
#include "xbase.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::string_literals;

std::string format_file(const std::string& name) {
    return testsupport::read_file(std::string(TEST_DATA_DIR) + "/formats/" + name);
}

// The reader over a file held in memory, counting its reads.
struct memory_file {
    std::string bytes;
    std::uint64_t size;
    int reads = 0;
    bool fail = false;

    explicit memory_file(std::string b) : bytes(std::move(b)), size(bytes.size()) {}

    index_reading read() {
        byte_reader reader = [this](std::uint64_t offset, std::size_t count) -> read_bytes {
            ++reads;
            if (fail) return {read_status::failed, {}};
            if (offset > size || count > size - offset) return {read_status::past_end, {}};
            if (offset + count > bytes.size()) return {read_status::ok, std::string_view(zeros(count))};
            return {read_status::ok, std::string_view(bytes).substr(offset, count)};
        };
        return read_index(std::string_view(bytes).substr(0, std::min<std::size_t>(bytes.size(), 4096)), size, reader);
    }
    // A sparse file's holes read as zeros.
    const std::string& zeros(std::size_t count) {
        hole.assign(count, '\0');
        return hole;
    }
    std::string hole;
};

struct key_facts {
    const char* tag;
    const char* key;
    const char* for_condition;  // nullptr: none
    bool unique, descending;
};

void expect_keys(const index_reading& r, const std::vector<key_facts>& keys, const std::string& file) {
    ASSERT_EQ(r.outcome, index_outcome::described) << file;
    ASSERT_EQ(r.description.keys.size(), keys.size()) << file;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& k = r.description.keys[i];
        EXPECT_EQ(k.tag, keys[i].tag) << file << " " << i;
        EXPECT_EQ(k.key, keys[i].key) << file << " " << i;
        EXPECT_EQ(k.for_condition.has_value(), keys[i].for_condition != nullptr) << file << " " << i;
        if (k.for_condition && keys[i].for_condition) {
            EXPECT_EQ(*k.for_condition, keys[i].for_condition) << file;
        }
        EXPECT_EQ(k.unique, keys[i].unique) << file << " " << i;
        EXPECT_EQ(k.descending, keys[i].descending) << file << " " << i;
    }
}

TEST(index_header, reads_every_format_from_the_real_files) {
    struct {
        std::string file;
        std::string bytes;
        index_format format;
        bool compact;
        const char* table;
        std::vector<key_facts> keys;
    } cases[] = {
        {"CUST.NTX", testsupport::index_data("CUST.NTX"), index_format::ntx, false, "",
         {{"", "custno", nullptr, false, false}}},
        {"LONGKEY.NTX", testsupport::index_data("LONGKEY.NTX"), index_format::ntx, false, "",
         {{"", "upper(substr(lastname,1,4))+upper(substr(firstname,1,4))+upper(substr(city,1,4))+"
               "upper(substr(custno,1,4))+upper(substr(lastname,5,4))", nullptr, false, false}}},
        {"CITY.NDX", testsupport::index_data("CITY.NDX"), index_format::ndx, false, "",
         {{"", "CITY+LASTNAME", nullptr, false, false}}},
        {"CUSTOMER.MDX", format_file("CUSTOMER.MDX"), index_format::mdx, false, "CUSTOMER",
         {{"NAMES", "LASTNAME+FIRSTNAME", nullptr, false, false},
          {"BIGCITY", "UPPER(CITY)", "AMOUNT > 100", true, false},
          {"AMT", "AMOUNT", nullptr, false, true}}},
        {"ORDERS.MDX", format_file("ORDERS.MDX"), index_format::mdx, false, "ORDERS",
         {{"CUSTNO", "CUSTNO", nullptr, false, false}, {"BYDATE", "DTOS(BIRTH)+CUSTNO", nullptr, false, false}}},
        {"CLIENTS.CDX", format_file("CLIENTS.CDX"), index_format::cdx, true, "",
         {{"ACTIVE", "CUSTNO", "!DELETED()", false, false},
          {"BYAMOUNT", "AMOUNT", nullptr, false, true},
          {"CUSTNO", "CUSTNO", nullptr, true, false},
          {"NAME", "UPPER(LASTNAME+FIRSTNAME)", nullptr, false, false}}},
        {"LASTNAME.IDX", format_file("LASTNAME.IDX"), index_format::idx, true, "",
         {{"", "UPPER(LASTNAME)", "CITY = \"Paris\"", false, false}}},
        {"CUSTNO.IDX", format_file("CUSTNO.IDX"), index_format::idx, false, "",
         {{"", "CUSTNO", nullptr, true, false}}},
    };
    for (auto& c : cases) {
        memory_file f(c.bytes);
        auto r = f.read();
        EXPECT_EQ(r.description.format, c.format) << c.file;
        EXPECT_EQ(r.description.compact, c.compact) << c.file;
        EXPECT_EQ(r.description.table, c.table) << c.file;
        expect_keys(r, c.keys, c.file);
    }
}

TEST(index_header, a_cdx_directory_over_several_nodes_lists_every_tag_once_per_read) {
    memory_file f(format_file("MANYTAGS.CDX"));
    auto r = f.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    ASSERT_EQ(r.description.keys.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        char tag[8], key[32];
        std::snprintf(tag, sizeof tag, "T%02d", i + 1);
        std::snprintf(key, sizeof key, "FIELD%02d+CUSTNO", i + 1);
        EXPECT_EQ(r.description.keys[static_cast<std::size_t>(i)].tag, tag);
        EXPECT_EQ(r.description.keys[static_cast<std::size_t>(i)].key, key);
    }
    // The interior root, its three leaves and the sixty tag headers.
    EXPECT_EQ(f.reads, 64);
}

TEST(index_header, an_ntx_free_page_pointer_with_a_letter_is_no_key) {
    // Big Clipper indexes that have seen deletions: the first free page
    // between 4.06 and 5.69 MiB puts a letter at offset 10.
    std::string ntx = testsupport::index_data("CUST.NTX");
    for (std::uint32_t free : {0x00410000u, 0x00470000u, 0x005a0400u, 0x00610000u, 0x007a0000u}) {
        std::string b = ntx;
        std::memcpy(&b[8], &free, 4);
        ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(b[10])));
        memory_file f(b);
        f.size = std::uint64_t{free} + 1024;  // extended past the pointer, sparse
        expect_keys(f.read(), {{"", "custno", nullptr, false, false}}, std::to_string(free));
        // Without the pages it points to the header does not hold: not an NTX.
        memory_file small(b);
        EXPECT_EQ(small.read().description.format, index_format::probed);
    }
}

TEST(index_header, headers_that_do_not_fit_together_are_not_recognised) {
    auto patched = [](std::string b, std::size_t at, std::string bytes) {
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    std::string ntx = testsupport::index_data("CUST.NTX"), ndx = testsupport::index_data("CUST.NDX");
    std::string mdx = format_file("CUSTOMER.MDX"), idx = format_file("CUSTNO.IDX");
    const std::pair<const char*, std::string> cases[] = {
        {"NTX item size not key size + 8", patched(ntx, 12, "\x11\0"s)},
        {"NTX half page not half", patched(ntx, 20, "\x1c\0"s)},
        {"NTX signature", patched(ntx, 0, "\x05\0"s)},
        {"NTX empty key", patched(ntx, 22, "\0"s)},
        {"NTX root page past the end", patched(ntx, 4, "\0\x10\0\0"s)},
        {"NDX key length 0", patched(ndx, 12, "\0\0"s)},
        {"NDX keys per block too many", patched(ndx, 14, "\x40\0"s)},
        {"NDX root beyond its blocks", patched(ndx, 0, "\x09\0\0\0"s)},
        {"MDX tag count over the table", patched(mdx, 28, "\x31")},
        {"MDX entry length", patched(mdx, 26, "\x10")},
        {"MDX tag header past the end", patched(mdx, 544, "\xff\x00\x01\0"s)},
        {"IDX option bits", patched(idx, 14, "\x10")},
        {"IDX root past the end", patched(idx, 0, "\0\x40\0\0"s)},
        {"all zeros", std::string(4096, '\0')},
        {"short", "CUSTNO"},
    };
    for (const auto& [what, bytes] : cases) {
        memory_file f(bytes);
        auto r = f.read();
        if (r.outcome == index_outcome::described) {
            EXPECT_EQ(r.description.format, index_format::probed) << what;
        }
    }
}

TEST(index_header, hostile_structures_end_as_broken) {
    std::string cdx = format_file("CLIENTS.CDX"), many = format_file("MANYTAGS.CDX");
    auto patched = [](std::string b, std::size_t at, std::string bytes) {
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    // MANYTAGS: interior root at 1024 (entries of 18 bytes from 1036, the
    // child offset big-endian at +14), leaves at 1536, 2048, 2560.
    const std::pair<const char*, std::string> cases[] = {
        {"interior child is itself", patched(many, 1036 + 14, "\0\0\x04\0"s)},
        {"interior child is an earlier leaf", patched(many, 1036 + 18 + 14, "\0\0\x06\0"s)},
        {"interior child past the end", patched(many, 1036 + 14, "\x7f\0\0\0"s)},
        {"interior child not on a node boundary", patched(many, 1036 + 14, "\0\0\x06\x10"s)},
        {"interior keys beyond the node", patched(many, 1026, "\xff\0"s)},
        {"leaf keys beyond the node", patched(cdx, 1026, "\xff\x01"s)},
        {"leaf entry size 0", patched(cdx, 1024 + 23, "\0"s)},
        {"leaf entry size 9", patched(cdx, 1024 + 23, "\x09")},
        {"leaf bits beyond the entry", patched(cdx, 1024 + 20, "\x20\x08\x08")},
        {"leaf duplicate count beyond the key before", patched(cdx, 1024 + 24, "\0\x06\x4f"s)},
        {"tag header past the end", patched(cdx, 1024 + 24, "\0\xf0\x40"s)},
        {"tag header not compact", patched(cdx, 1536 + 14, "\x48")},
        {"tag header pool lengths", patched(cdx, 1536 + 504, "\x7f\x7f"s)},
    };
    for (const auto& [what, bytes] : cases) {
        memory_file f(bytes);
        EXPECT_EQ(f.read().outcome, index_outcome::broken) << what;
        EXPECT_LE(f.reads, 200) << what;
    }
}

// A directory of `leaves` leaves under an interior root, 470 tags in each,
// every tag the same name (all its bytes shared with the tag before), each
// pointing at the directory's own header as its tag header.
std::string directory_of(int leaves) {
    std::string b(1024 + 512 * static_cast<std::size_t>(leaves + 1), '\0');
    b.replace(0, 1024, format_file("CLIENTS.CDX").substr(0, 1024));
    auto put16 = [&](std::size_t at, unsigned v) {
        b[at] = char(v);
        b[at + 1] = char(v >> 8);
    };
    put16(1024, 1);  // the interior root
    put16(1026, static_cast<unsigned>(leaves));
    for (int i = 0; i < leaves; ++i) {
        std::size_t child = 1536 + 512 * static_cast<std::size_t>(i);
        std::size_t e = 1024 + 12 + 18 * static_cast<std::size_t>(i) + 14;
        b[e + 2] = char(child >> 8);
        b[e + 3] = char(child);
        put16(child, 2);  // a leaf
        put16(child + 2, 470);
        b[child + 20] = 0;  // bits of record number, duplicate count, trailing count, bytes per entry
        b[child + 21] = 4;
        b[child + 22] = 4;
        b[child + 23] = 1;
        for (std::size_t k = 1; k < 470; ++k) b[child + 24 + k] = 10;  // all ten bytes shared
        b.replace(child + 502, 10, "TAG       ");
    }
    return b;
}

TEST(index_header, a_directory_claiming_more_tags_than_any_file_holds_is_broken) {
    memory_file within(directory_of(21));  // 9,870 tags
    auto r = within.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    EXPECT_EQ(r.description.keys.size(), 9870u);
    EXPECT_EQ(r.description.keys.back().tag, "TAG");
    memory_file beyond(directory_of(22));  // 10,340
    EXPECT_EQ(beyond.read().outcome, index_outcome::broken);
    EXPECT_LE(beyond.reads, 30);
}

TEST(index_header, a_part_the_host_cannot_read_makes_the_file_unreadable) {
    memory_file f(format_file("CUSTOMER.MDX"));
    f.fail = true;
    EXPECT_EQ(f.read().outcome, index_outcome::unreadable);
}

TEST(window_reader, reads_the_first_bytes_once_and_each_part_beyond_them_as_asked) {
    std::string file = format_file("CLIENTS.CDX");  // 7,680 bytes
    int fills = 0;
    bool fail = false;
    std::vector<char> window;
    window_reader read(file.size(), [&](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
        ++fills;
        if (fail) return -1;
        std::size_t n = std::min(count, file.size() - static_cast<std::size_t>(offset));
        std::memcpy(buffer, file.data() + offset, n);
        return static_cast<long long>(n);
    }, window);
    auto r = read(0, 4096);
    ASSERT_EQ(r.status, read_status::ok);
    EXPECT_EQ(r.bytes, std::string_view(file).substr(0, 4096));
    EXPECT_EQ(read(1536, 1024).bytes, std::string_view(file).substr(1536, 1024));
    EXPECT_EQ(fills, 1);
    // Beyond the first bytes each part costs one read of its own length.
    EXPECT_EQ(read(4608, 1024).bytes, std::string_view(file).substr(4608, 1024));
    EXPECT_EQ(read(6144, 1024).bytes, std::string_view(file).substr(6144, 1024));
    EXPECT_EQ(fills, 3);
    EXPECT_EQ(read.last_read(), 1024);
    EXPECT_EQ(read.bytes_filled(), 4096u + 2048u);
    EXPECT_EQ(read(7000, 1024).status, read_status::past_end);
    EXPECT_EQ(fills, 3);
    fail = true;
    EXPECT_EQ(read(0, 512).status, read_status::failed);
}

TEST(window_reader, bytes_the_file_reader_holds_are_given_in_place_and_the_rest_filled) {
    std::string file(8192, '\0');
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i % 253);
    int fills = 0;
    std::vector<char> window;
    // The file's reader holds the first 4 KiB.
    window_reader read(file.size(), [&](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
        ++fills;
        std::memcpy(buffer, file.data() + offset, count);
        return static_cast<long long>(count);
    }, window, [&](std::uint64_t offset, std::size_t count) -> const char* {
        return offset + count <= 4096 ? file.data() + offset : nullptr;
    });
    auto first = read(0, 4096);
    ASSERT_EQ(first.status, read_status::ok);
    EXPECT_EQ(first.bytes.data(), file.data());
    EXPECT_TRUE(read.last_in_place());
    EXPECT_EQ(read.last_read(), 4096);
    EXPECT_EQ(read(4000, 200).bytes, std::string_view(file).substr(4000, 200));
    EXPECT_FALSE(read.last_in_place());
    EXPECT_EQ(fills, 1);
    // In place again, the window left as it was.
    EXPECT_EQ(read(10, 20).bytes.data(), file.data() + 10);
    EXPECT_EQ(read(4100, 50).bytes, std::string_view(file).substr(4100, 50));
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(read.bytes_filled(), 4096u + 200u + 20u);
    EXPECT_EQ(read(8000, 500).status, read_status::past_end);
    EXPECT_FALSE(read.last_in_place());
}

TEST(index_header, probe_text_ends_as_the_probe_ends_key_text) {
    EXPECT_EQ(probe_text("CUSTNO\0rest"s), "CUSTNO");
    EXPECT_EQ(probe_text("CITY\x01REST"), "CITY");
    EXPECT_EQ(probe_text("CITY\xe9REST"), "CITY");
    EXPECT_EQ(probe_text("A B\x7f"), "A B\x7f");
    EXPECT_EQ(probe_text(std::string(300, 'k')), std::string(255, 'k'));
}

}  // namespace

namespace {

std::string engine_file(const std::string& name) {
    return testsupport::read_file(std::string(TEST_DATA_DIR) + "/engine/" + name);
}

std::string with(std::string b, std::size_t at, const std::string& bytes) {
    b.replace(at, bytes.size(), bytes);
    return b;
}

TEST(xbase_ntx, the_signature_words_flag_bits) {
    // CUSTNO.NTX: root page at 0x2c00 (page 11), free page pointer 0.
    std::string ntx = engine_file("ntx/CUSTNO.NTX");
    // Any word with the 06h bits set and no bit outside 87FFh, as the
    // engines take it, and an older writer's 3.
    struct {
        std::string signature;
        bool recognised, custom, large;
    } cases[] = {
        {"\x06\0"s, true, false, false},   {"\x03\0"s, true, false, false},   {"\x07\0"s, true, false, false},
        {"\x0e\0"s, true, false, false},   {"\x16\0"s, true, false, false},   {"\x26\0"s, true, true, false},
        {"\x46\0"s, true, false, false},   {"\x86\0"s, true, false, false},   {"\x06\x01"s, true, false, false},
        {"\x06\x04"s, true, false, false}, {"\xe7\x05"s, true, true, false},
        {"\x06\x02"s, false, false, true},  // large: the root pointer 0x2c00 as a page number lies past the end
        {"\x05\0"s, false, false, false},  {"\x04\0"s, false, false, false},  {"\xc4\0"s, false, false, false},
        {"\x06\x08"s, false, false, false}, {"\x06\x40"s, false, false, false},
    };
    for (const auto& c : cases) {
        memory_file f(with(ntx, 0, c.signature));
        auto r = f.read();
        ASSERT_EQ(r.outcome, index_outcome::described);
        unsigned word = header_bytes(c.signature).u16(0);
        EXPECT_EQ(r.description.format == index_format::ntx, c.recognised) << std::hex << word;
        if (!c.recognised) continue;
        // Recognised, the key is read from its field, not probed.
        expect_keys(r, {{"", "CUSTNO", nullptr, false, false}}, std::to_string(word));
        EXPECT_EQ(r.description.keys.front().custom, c.custom) << std::hex << word;
        EXPECT_EQ(r.description.large, c.large);
    }
    // The large variant with its pointers as page numbers.
    memory_file large(with(ntx, 0, "\x06\x02\x01\0\x0b\0\0\0"s));
    auto r = large.read();
    EXPECT_EQ(r.description.format, index_format::ntx);
    EXPECT_TRUE(r.description.large);
    // A signature without a tag table flag is no multi-tag file, and one
    // with it whose tag headers lie past the end resembles NTX.
    memory_file table(with(ntx, 0, "\0\x80\x03\0\x01\0\0\0"s));
    r = table.read();
    EXPECT_EQ(r.description.format, index_format::probed);
    EXPECT_EQ(r.description.resembled, "NTX");
    EXPECT_EQ(r.description.failed_check, "a tag header lies outside the file");
}

TEST(xbase_ntx, a_key_expression_that_starts_with_no_letter_is_read_whole_under_any_flags) {
    // NEGQTY.NTX's key is -QTY; with the flags the probe knew nothing of,
    // it was probed at 24 and shown from its first letter.
    std::string ntx = with(engine_file("ntx/NEGQTY.NTX"), 22, "+LXUNNHTEST"s + '\0');
    for (const std::string& signature : {"\x46\0"s, "\x86\0"s, "\x06\x01"s, "\x06\x04"s}) {
        memory_file f(with(ntx, 0, signature));
        expect_keys(f.read(), {{"", "+LXUNNHTEST", nullptr, false, false}}, "NEGQTY");
    }
}

TEST(xbase_ntx, a_bag_counts_its_tags_at_bytes_2_and_3_not_by_its_version_counter) {
    // MULTI.NTX: 3 tags, version counter 3 at 4-7; tag headers at 16384,
    // 17408 and 26624.
    std::string bag = engine_file("ext/MULTI.NTX");
    const std::vector<key_facts> three = {{"CUSTNO", "CUSTNO", nullptr, false, false},
                                          {"NAMES", "LASTNAME+FIRSTNAME", "ACTIVE", true, false},
                                          {"AMOUNT", "AMOUNT", nullptr, false, true}};
    // Changed after it was made: the counter moved on.
    memory_file moved(with(bag, 4, "\x07\0\0\0"s));
    expect_keys(moved.read(), three, "counter 7");
    // A tag dropped: two tags, counter 5.
    memory_file dropped(with(bag, 2, "\x02\0\x05\0\0\0"s));
    expect_keys(dropped.read(), {three[0], three[1]}, "tag dropped");
    // Packed to none, the counter at 9: no tag is a bag that does not hold.
    memory_file none(with(bag, 2, "\0\0\x09\0\0\0"s));
    EXPECT_EQ(none.read().description.resembled, "NTX");
    // A tag whose own signature carries 40h, 100h or 400h is read with the
    // rest, not a reason to refuse the bag.
    for (const std::string& signature : {"\x47\0"s, "\x07\x01"s, "\x07\x04"s}) {
        memory_file flagged(with(bag, 17408, signature));
        expect_keys(flagged.read(), three, "flagged tag");
    }
}

TEST(xbase_cdx, pages_of_512_bytes_to_8_kib_and_no_other) {
    struct {
        const char* file;
        unsigned page;
    } cases[] = {{"ext/HB64.CDX", 512}, {"ext/PAGE1K.CDX", 1024}, {"ext/PAGE2K.CDX", 2048}, {"ext/PAGE4K.CDX", 4096}};
    for (const auto& c : cases) {
        memory_file f(engine_file(c.file));
        auto r = f.read();
        ASSERT_EQ(r.outcome, index_outcome::described) << c.file;
        EXPECT_EQ(r.description.format, index_format::cdx) << c.file;
        EXPECT_EQ(r.description.page_size, c.page) << c.file;
        EXPECT_TRUE(r.description.large) << c.file;
        EXPECT_EQ(r.description.keys.size(), 2u) << c.file;
    }
    for (const std::string& page : {"\0\x03"s, "\0\x40"s, "\x01\x02"s}) {
        memory_file f(with(engine_file("ext/PAGE4K.CDX"), 18, page));
        auto r = f.read();
        EXPECT_EQ(r.description.format, index_format::probed);
        EXPECT_EQ(r.description.failed_check, "its page length is not 512 to 8192 bytes");
    }
}

TEST(xbase_cdx, tags_in_the_order_of_their_headers_in_the_file) {
    // The directory holds the names in name order; AFIRST was made last.
    memory_file f(engine_file("cdx/CLIENTS.CDX"));
    auto r = f.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    ASSERT_EQ(r.description.keys.size(), 17u);
    EXPECT_EQ(r.description.keys.front().tag, "ZLAST");
    EXPECT_EQ(r.description.keys[14].tag, "AFIRST");
}

TEST(xbase_parts, a_part_that_overlaps_one_read_before_makes_the_file_broken) {
    // CUSTOMER.MDX: tag headers at pages 4, 8 and 12 (982 bytes each).
    std::string mdx = format_file("CUSTOMER.MDX");
    memory_file overlapping(with(mdx, 544 + 32, "\x05\0\0\0"s));  // the second at page 5
    EXPECT_EQ(overlapping.read().outcome, index_outcome::broken);
    memory_file same(with(mdx, 544 + 32, "\x04\0\0\0"s));  // the second the first, read just before
    auto r = same.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    EXPECT_EQ(r.description.keys[1].key, r.description.keys[0].key);
    memory_file again(with(mdx, 544 + 64, "\x04\0\0\0"s));  // the third the first, another read between
    EXPECT_EQ(again.read().outcome, index_outcome::broken);
}

TEST(xbase_nsx, tags_keys_and_flags_and_tag_headers_that_do_not_hold) {
    memory_file f(engine_file("nsx/PEOPLE.NSX"));
    auto r = f.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    EXPECT_EQ(r.description.format, index_format::nsx);
    ASSERT_EQ(r.description.keys.size(), 10u);
    expect_keys(r, {{"CUSTNO", "CUSTNO", nullptr, false, false},
                    {"NAME", "UPPER(LASTNAME+FIRSTNAME)", nullptr, false, false},
                    {"ACTIVE", "CUSTNO", "!DELETED()", false, false},
                    {"BYAMOUNT", "AMOUNT", nullptr, false, true},
                    {"UCUST", "CUSTNO", nullptr, true, false},
                    {"LOWTAG", "upper(city)+lastname", nullptr, false, false},
                    {"DATEKEY", "BIRTH", nullptr, false, false},
                    {"FLAG", "ACTIVE", nullptr, false, false},
                    {"ALLFLAGS", "LASTNAME", "AMOUNT > 100 .AND. QTY < 300", true, true},
                    {"K255", r.description.keys[9].key.c_str(), r.description.keys[9].for_condition->c_str(), false, false}},
                "PEOPLE.NSX");
    EXPECT_EQ(r.description.keys[9].key.size(), 255u);
    // The first tag's header at 1024 not starting with 'i', or its key size 0.
    memory_file letter(with(engine_file("nsx/PEOPLE.NSX"), 1024, "x"));
    EXPECT_EQ(letter.read().outcome, index_outcome::broken);
    memory_file key_size(with(engine_file("nsx/PEOPLE.NSX"), 1024 + 8, "\0\0"s));
    EXPECT_EQ(key_size.read().outcome, index_outcome::broken);
    // 256-character key and FOR fill their fields, without a NUL.
    memory_file whole(engine_file("nsx/LONG256.NSX"));
    r = whole.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    EXPECT_EQ(r.description.keys.front().key.size(), 256u);
    EXPECT_EQ(r.description.keys.front().for_condition->size(), 256u);
}

}  // namespace

namespace {

// A large-variant CDX (signature 21h, pointers page numbers) with pages of
// `page` bytes: the directory's root leaf at page 6 names ALPHA (header at
// page 4) and BETA (header at page 2); the tags' roots are at page 6 too,
// not read (a header of 1024 bytes takes two pages of 512).
std::string large_cdx(std::size_t page) {
    std::string b(page * 7, '\0');
    auto put16 = [&](std::size_t at, unsigned v) {
        b[at] = char(v);
        b[at + 1] = char(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xffff);
        put16(at + 2, v >> 16);
    };
    auto header = [&](std::size_t at, std::uint32_t root, unsigned options, unsigned signature, const std::string& key) {
        put32(at, root);
        put16(at + 12, 10);
        b[at + 14] = char(options);
        b[at + 15] = char(signature);
        put16(at + 16, 0x400);
        put16(at + 18, static_cast<unsigned>(page));
        put16(at + 504, static_cast<unsigned>(key.size() + 1));
        put16(at + 506, 1);
        put16(at + 510, static_cast<unsigned>(key.size() + 1));
        b.replace(at + 512, key.size(), key);
    };
    header(0, 6, 0xe0, 0x21, "");
    std::size_t leaf = page * 6;
    put16(leaf, 3);
    put16(leaf + 2, 2);
    put32(leaf + 14, 0xffff);  // entries of 3 bytes: 16 bits of record, 4 of duplicate, 4 of trailing count
    b[leaf + 18] = 0x0f;
    b[leaf + 19] = 0x0f;
    b[leaf + 20] = 16;
    b[leaf + 21] = 4;
    b[leaf + 22] = 4;
    b[leaf + 23] = 3;
    b.replace(leaf + 24, 6, "\x04\0\x50\x02\0\x60"s);  // ALPHA: page 4, 5 blanks cut; BETA: page 2, 6 cut
    b.replace(leaf + page - 9, 9, "BETAALPHA");
    header(page * 2, 6, 0x60, 0x01, "UPPER(BETA)");
    header(page * 4, 6, 0x60, 0x01, "UPPER(ALPHA)");
    return b;
}

TEST(xbase_cdx, the_large_variant_with_every_page_size_from_512_bytes_to_8_kib) {
    for (std::size_t page : {512u, 1024u, 2048u, 4096u, 8192u}) {
        memory_file f(large_cdx(page));
        auto r = f.read();
        ASSERT_EQ(r.outcome, index_outcome::described) << page;
        EXPECT_EQ(r.description.format, index_format::cdx) << page;
        EXPECT_EQ(r.description.page_size, page);
        // In the order of their headers: BETA's at page 2 first.
        expect_keys(r, {{"BETA", "UPPER(BETA)", nullptr, false, false}, {"ALPHA", "UPPER(ALPHA)", nullptr, false, false}},
                    std::to_string(page));
    }
    memory_file too_big(with(large_cdx(8192), 18, "\0\x40"s));
    EXPECT_EQ(too_big.read().description.failed_check, "its page length is not 512 to 8192 bytes");
}

TEST(xbase_cdx, keys_up_to_240_bytes_in_512_byte_pages_and_page_length_less_12_halved_less_8_beyond) {
    // PAGE1K.CDX (pages of 1 KiB, the large variant): its first tag's
    // header, NAMES, by the directory at 1024 bytes a page.
    std::string file = engine_file("ext/PAGE1K.CDX");
    memory_file f(file);
    auto r = f.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    std::uint64_t names = r.description.keys.front().tree.header;
    for (unsigned length : {241u, 498u}) {
        memory_file longer(with(file, names + 12, std::string{char(length), char(length >> 8)}));
        auto l = longer.read();
        ASSERT_EQ(l.outcome, index_outcome::described) << length;
        EXPECT_EQ(l.description.keys.size(), 2u);
        EXPECT_EQ(l.description.keys.front().tree.key_length, length);
    }
    memory_file beyond(with(file, names + 12, "\xf3\x01"s));  // 499
    EXPECT_EQ(beyond.read().outcome, index_outcome::broken);
    // Every page length's limit, on the large variant's directory header.
    for (auto [page, limit] : {std::pair{512u, 240u}, {1024u, 498u}, {2048u, 1010u}, {4096u, 2034u}, {8192u, 4082u}}) {
        for (unsigned length : {limit, limit + 1}) {
            memory_file cdx(with(large_cdx(page), 12, std::string{char(length), char(length >> 8)}));
            auto c = cdx.read();
            EXPECT_EQ(c.description.format == index_format::cdx, length == limit) << page << " " << length;
            if (length > limit) {
                EXPECT_EQ(c.description.failed_check, "its key length is not 1 to " + std::to_string(limit));
            }
        }
    }
}

TEST(xbase_nsx, a_custom_order_is_said_so) {
    // PEOPLE.NSX: the first tag's header at 1024; flags at its byte 1.
    memory_file f(with(engine_file("nsx/PEOPLE.NSX"), 1025, "\x08"));
    auto r = f.read();
    ASSERT_EQ(r.outcome, index_outcome::described);
    EXPECT_TRUE(r.description.keys[0].custom);
    EXPECT_FALSE(r.description.keys[1].custom);
}

}  // namespace
