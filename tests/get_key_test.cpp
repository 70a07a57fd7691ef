// The header key reader of keylist, on the real index files and on made
// headers for each probe rule.
#include "host_fixture.h"

#include "console.h"
#include "get_key.h"

#include <cstring>
#include <fcntl.h>


namespace {

using namespace std::string_literals;
using testsupport::write_file;

struct key_result {
    int result;
    std::string key;
    std::string out;
};

// Runs get_key on `name` with standard output caught in a file.
key_result read_key(const std::string& name) {
    char key[256];
    std::memset(key, 'X', sizeof key);
    std::string n = name;
    key_result r;
    r.out = testsupport::capture_stdout([&] {
        r.result = get_key(n.data(), key);
        int21::con_flush();
    });
    r.key = key;
    return r;
}

std::string header(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> texts) {
    std::string h(size, '\0');
    for (const auto& [at, text] : texts) h.replace(at, text.size(), text);
    return h;
}

using get_key_test = host_test;

TEST_F(get_key_test, reads_the_key_text_of_the_real_index_files) {
    struct {
        const char* file;
        const char* key;
    } cases[] = {
        {"CUST.NTX", "custno"},
        {"NAMES.NTX", "lastname+firstname"},
        {"lower.ntx", "upper(city)+lastname"},
        {"AMT.NTX", "str(amount,10,2)"},
        {"LONGKEY.NTX",
         "upper(substr(lastname,1,4))+upper(substr(firstname,1,4))+upper(substr(city,1,4))+"
         "upper(substr(custno,1,4))+upper(substr(lastname,5,4))"},
        {"CUST.NDX", "CUSTNO"},
        {"NAMES.NDX", "LASTNAME+FIRSTNAME"},
        {"CITY.NDX", "CITY+LASTNAME"},
    };
    for (const auto& c : cases) {
        testsupport::copy_index(c.file, at(c.file));
        auto r = read_key(c.file);
        EXPECT_GE(r.result, 0) << c.file;
        EXPECT_EQ(r.key, c.key) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
        EXPECT_EQ(header_read.format, std::string(c.file).find("NDX") != std::string::npos ? index_format::ndx
                                                                                           : index_format::ntx);
    }
    // A multi-tag file: the key of its first tag, the rest in `header_read`.
    write_file(at("CUSTOMER.MDX"), testsupport::read_file(std::string(TEST_DATA_DIR) + "/formats/CUSTOMER.MDX"));
    auto r = read_key("CUSTOMER.MDX");
    EXPECT_EQ(r.key, "LASTNAME+FIRSTNAME");
    EXPECT_EQ(header_read.keys.size(), 3u);
}

TEST_F(get_key_test, a_recognised_header_whose_structure_breaks_is_reported) {
    std::string cdx = testsupport::read_file(std::string(TEST_DATA_DIR) + "/formats/CLIENTS.CDX");
    cdx[1024 + 23] = 9;  // the directory leaf's entry size
    write_file(at("BROKEN.CDX"), cdx);
    auto r = read_key("BROKEN.CDX");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.key, "");
    EXPECT_EQ(r.out, "\aInvalid index file format:  \\BROKEN.CDX\r\n\r\n");
    EXPECT_TRUE(header_read.keys.empty());
}

TEST_F(get_key_test, probes_offsets_10_22_and_24_in_that_order) {
    struct {
        std::string data;
        std::string key;
        int result;
    } cases[] = {
        // A letter at 10 wins although 22 and 24 hold text too.
        {header(64, {{10, "ten"}, {22, "twentytwo"}}), "ten", 1},
        {header(64, {{10, "1x"}, {22, "ntx_key"}}), "ntx_key", 1},
        {header(64, {{22, "_no"}, {24, "ndx_key"}}), "ndx_key", 1},
        // No letter anywhere: listed with an empty key.
        {header(64, {}), "", 1},
        {header(64, {{10, "9"}, {22, "("}, {24, "["}}), "", 1},
        // Exactly 25 bytes is enough to be probed.
        {header(25, {{24, "K"}}), "K", 0},
        // Lower case is kept as found.
        {header(64, {{22, "lastName"}}), "lastName", 1},
        // A control byte or one with the high bit set ends the key text.
        {header(64, {{22, "CITY\x01REST"}}), "CITY", 1},
        {header(64, {{22, "CITY\xe9REST"}}), "CITY", 1},
        {header(64, {{22, "A B\x7f"}}), "A B\x7f", 1},
        // Key text that runs into the end of the file ends there.
        {header(29, {{22, "RUNSOUT"}}), "RUNSOUT", 0},
        // Longer key text is cut at 255 characters.
        {header(600, {{22, std::string(400, 'k')}}), std::string(255, 'k'), 1},
        // A file of 40,000 bytes is probed like any other.
        {header(40000, {{24, "BIGKEY"}}), "BIGKEY", 1},
    };
    int i = 0;
    for (const auto& c : cases) {
        std::string name = "CASE" + std::to_string(i++) + ".NTX";
        write_file(at(name), c.data);
        auto r = read_key(name);
        EXPECT_EQ(r.key, c.key) << name;
        EXPECT_EQ(r.result, c.result) << name;
        EXPECT_EQ(r.out, "") << name;
    }
}

TEST_F(get_key_test, the_length_test_uses_the_whole_64_bit_length) {
    // 3 GiB: negative as a 32-bit length, which would reject the file.
    write_file(at("HUGE.NTX"), header(64, {{22, "HUGEKEY"}}));
    ASSERT_EQ(truncate(at("HUGE.NTX").c_str(), 3LL << 30), 0);
    auto r = read_key("HUGE.NTX");
    EXPECT_EQ(r.key, "HUGEKEY");
    EXPECT_EQ(r.result, 1);
}

TEST_F(get_key_test, short_and_missing_files_are_reported) {
    write_file(at("short.ntx"), header(24, {{10, "KEY"}}));
    auto r = read_key("short.ntx");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.key, "");
    EXPECT_EQ(r.out, "\aInvalid index file format:  \\SHORT.NTX\r\n\r\n");

    r = read_key("gone.ntx");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.key, "");
    EXPECT_EQ(r.out, "\aError opening file \\GONE.NTX\r\n\r\n");
}

}  // namespace
