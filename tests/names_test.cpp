// Names as Linux users type them: wildcards ending in a dot, UTF-8 names,
// the order of matches, a name without wildcards looked up as spelled, and
// the folders of a path found in another spelling.
#include "current_dir.h"
#include "host_fixture.h"
#include "lookup.h"
#include "name_fold.h"
#include "order_fold.h"
#include "utf.h"
#include "search.h"
#include "wildcard.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::make_dir;
using testsupport::write_file;

struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
};

class names_match : public ::testing::TestWithParam<match_case> {};

TEST_P(names_match, as_dos_and_windows_do) {
    const auto& c = GetParam();
    EXPECT_EQ(int21::wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(a_pattern_ending_in_a_dot, names_match, ::testing::Values(
    match_case{"NOEXT.", "NOEXT", true},
    match_case{"NOEXT.", "noext", true},
    match_case{"NOEXT.", "NOEXT.", true},       // the name as spelled, dot and all
    match_case{"NOEXT.", "NOEXT.TXT", false},
    match_case{"NOEXT.", "NOEXTX", false},
    match_case{"*.", "README", true},
    match_case{"*.", "Makefile", true},
    match_case{"*.", "a.b", false},
    match_case{"*.", ".profile", false},        // its extension is "profile"
    match_case{"R?ADME.", "readme", true},
    match_case{"*.", "x.", true},
    match_case{".", "x", false}));

INSTANTIATE_TEST_SUITE_P(utf8_names, names_match, ::testing::Values(
    // '?' is one character, however many bytes it takes
    match_case{"?t?.txt", "\xc3\xa9t\xc3\xa9.txt", true},                 // été.txt
    match_case{"??t??.txt", "\xc3\xa9t\xc3\xa9.txt", false},
    match_case{"*.?", "x.\xe2\x82\xac", true},                             // x.€
    match_case{"?", "\xf0\x9f\x98\x80", true},                             // one emoji
    // letters fold across Unicode
    match_case{"\xc3\x89T\xc3\x89.TXT", "\xc3\xa9t\xc3\xa9.txt", true},   // ÉTÉ.TXT
    match_case{"\xd0\x9f\xd0\xa0\xd0\x98*", "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", true},  // ПРИ* привет
    match_case{"\xce\xa3\xce\xa3", "\xcf\x83\xcf\x82", true},             // ΣΣ, σς: sigma in all its forms
    match_case{"k.txt", "\xe2\x84\xaa.TXT", true},                         // the Kelvin sign folds to k
    match_case{"STRASSE", "stra\xc3\x9f" "e", false},                      // simple folding: ß stays one letter
    match_case{"\xc3\xa9", "e", false},
    // a name that is not UTF-8 (été in Latin-1) is bytes: '?' is one byte, only ASCII folds
    match_case{"?t?.txt", "\xe9t\xe9.txt", true},
    match_case{"?T?.TXT", "\xe9t\xe9.txt", true},
    match_case{"\xc9T\xc9.TXT", "\xe9t\xe9.txt", false},
    match_case{"\xc3\xa9t\xc3\xa9.txt", "\xe9t\xe9.txt", false},
    match_case{"??t??.txt", "\xe9t\xe9.txt", false},
    // so is a pattern that is not UTF-8
    match_case{"\xe9*", "\xe9t\xe9.txt", true},
    match_case{"\xe9*", "\xc3\xa9t\xc3\xa9.txt", false}));

TEST(fold_key, folds_utf8_names_by_letter_and_other_names_by_ascii_byte) {
    struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Data.NTX", "data.ntx"},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},        // ÉTÉ: été
        {"\xe2\x84\xaa", "k"},                              // Kelvin sign
        {"\xc9T\xc9", "\xc9t\xc9"},                        // Latin-1: the bytes, ASCII folded
        {"\xed\xa0\x80x", "\xed\xa0\x80x"},                // an encoded surrogate is no UTF-8
        {"\xc0\xafX", "\xc0\xafx"},                        // nor is an overlong slash
    };
    for (const auto& c : cases) EXPECT_EQ(int21::fold_key(c.name), c.key) << c.name;
    EXPECT_TRUE(int21::same_name("\xc3\x89T\xc3\x89.TXT", "\xc3\xa9t\xc3\xa9.txt"));
    EXPECT_FALSE(int21::same_name("\xc9", "\xe9"));
}

TEST(name_before, is_case_blind_with_byte_order_among_names_that_fold_alike) {
    std::vector<std::string> names = {"Omega", "beta", "Alpha", "alpha", "_x", "\xc3\xa9t\xc3\xa9",
                                      "Zeta", "\xc3\x89T\xc3\x89", "ALPHA", "\xe9t\xe9"};
    std::sort(names.begin(), names.end(), int21::name_before);
    EXPECT_EQ(names, (std::vector<std::string>{"_x", "ALPHA", "Alpha", "alpha", "beta", "Omega", "Zeta",
                                               "\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", "\xe9t\xe9"}));
}

TEST(order_fold, is_the_case_folding_names_are_matched_by_here) {
    // The listing order's table, every code point, against this host's
    // own folding (ICU's): a name sorts as it matches.
    std::u32string one(1, U'\0');
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        one[0] = c;
        std::string utf8;
        int21::append_utf8(utf8, c);
        std::u32string folded;
        ASSERT_TRUE(int21::fold_code_points(utf8, folded)) << std::hex << unsigned(c);
        ASSERT_EQ(folded.size(), 1u);
        ASSERT_EQ(int21::order_fold(c), folded[0]) << std::hex << unsigned(c);
    }
}

std::vector<std::string> all_matches(const std::string& pattern, int21::attr_word mask = 0x23) {
    std::vector<std::string> names;
    int21::dos_dta dta{};
    int21::set_dta(&dta);
    for (bool ok = bool(int21::find_first(pattern, mask)); ok; ok = bool(int21::find_next())) names.push_back(dta.name);
    return names;
}

using names = host_test;

TEST_F(names, a_folder_of_mixed_case_comes_without_regard_to_case) {
    for (const char* n : {"Omega", "beta", "Alpha", "alpha.", "\xc3\xa9t\xc3\xa9", "ETE", "\xe9t\xe9", "Zulu.txt"})
        write_file(at(n), "x");
    EXPECT_EQ(all_matches("*"), (std::vector<std::string>{"Alpha", "alpha.", "beta", "ETE", "Omega", "Zulu.txt",
                                                          "\xc3\xa9t\xc3\xa9", "\xe9t\xe9"}));
    EXPECT_EQ(all_matches("*."), (std::vector<std::string>{"Alpha", "alpha.", "beta", "ETE", "Omega",
                                                           "\xc3\xa9t\xc3\xa9", "\xe9t\xe9"}));
    EXPECT_EQ(all_matches("?T?"), (std::vector<std::string>{"ETE", "\xc3\xa9t\xc3\xa9", "\xe9t\xe9"}));
}

TEST_F(names, a_name_without_wildcards_is_one_file_its_exact_spelling_first) {
    for (const char* n : {"report.txt", "REPORT.TXT", "Report.Txt", "other.txt"}) write_file(at(n), n);
    make_dir(at("data.ntx"));
    write_file(at("Data.Ntx"), "file");
    write_file(at("DATA.NTX"), "file");
    write_file(at("secret.txt"), "hidden");
    testsupport::store_value(at("secret.txt"), "0x2");
    write_file(at("SECRET.TXT"), "plain");
    struct {
        const char* pattern;
        std::vector<std::string> found;
    } cases[] = {
        {"report.txt", {"report.txt"}},
        {"REPORT.TXT", {"REPORT.TXT"}},
        {"Report.Txt", {"Report.Txt"}},
        {"rePort.txt", {"REPORT.TXT"}},   // no exact spelling: the first case-blind match
        {"data.ntx", {"DATA.NTX"}},       // the exact spelling is a folder
        {"OTHER.TXT", {"other.txt"}},
        {"missing.txt", {}},
        {"sub\\report.txt", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(all_matches(c.pattern), c.found) << c.pattern;
    // The exact spelling is a hidden file: a search that leaves hidden files
    // out finds nothing, though another spelling is an ordinary file.
    EXPECT_EQ(all_matches("secret.txt", 0), std::vector<std::string>{});
    EXPECT_EQ(all_matches("secret.txt", 0x23), std::vector<std::string>{"secret.txt"});
    EXPECT_EQ(all_matches("Secret.txt", 0), std::vector<std::string>{"SECRET.TXT"});
}

TEST_F(names, a_pattern_ending_in_a_dot_without_wildcards) {
    for (const char* n : {"noext", "NOEXT.TXT", "NoExt.", "zz"}) write_file(at(n), n);
    EXPECT_EQ(all_matches("NoExt."), std::vector<std::string>{"NoExt."});  // the exact spelling
    EXPECT_EQ(all_matches("NOEXT."), std::vector<std::string>{"noext"});
    EXPECT_EQ(all_matches("ZZ."), std::vector<std::string>{"zz"});
}

// What the file a DOS path opens holds, or why it does not open.
std::string contents(const std::string& dos_path) {
    auto f = int21::open_file(dos_path, O_RDONLY);
    if (!f) return "<" + std::string(std::strerror(f.error())) + ">";
    char buf[256];
    ssize_t n = read(f->fd.get(), buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(names, a_file_never_hides_a_folder_of_another_spelling) {
    write_file(at("sub"), "a file");
    make_dir(at("SUB"));
    write_file(at("SUB/in.txt"), "in SUB");
    make_dir(at("Two"));
    make_dir(at("two"));
    write_file(at("Two/x.txt"), "in Two");
    write_file(at("two/x.txt"), "in two");
    make_dir(at("deep/Sub"));
    write_file(at("deep/sub"), "a file");
    write_file(at("deep/Sub/in.txt"), "deep");
    struct {
        const char* path;
        const char* holds;
    } cases[] = {
        {"sub\\in.txt", "in SUB"},
        {"SUB\\in.txt", "in SUB"},
        {"two\\x.txt", "in two"},      // the exact spelling wins
        {"TWO\\x.txt", "in Two"},      // else the first in order: Two before two
        {"deep\\sub\\IN.TXT", "deep"},
        {"sub", "a file"},
        {"sub\\none.txt", "<No such file or directory>"},
        {"deep\\sub\\in.txt\\x", "<Not a directory>"},
    };
    for (const auto& c : cases) EXPECT_EQ(contents(c.path), c.holds) << c.path;
    EXPECT_EQ(all_matches("sub/*"), std::vector<std::string>{"in.txt"});
    ASSERT_TRUE(int21::change_dir("sub"));
    EXPECT_EQ(contents("in.txt"), "in SUB");
}

}  // namespace
