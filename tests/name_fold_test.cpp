#include "name_fold.h"
#include "wildcard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Whether two names are one name to the host's file systems. Where Linux
// (Unicode simple case folding) and Windows (the file system's upper-case
// table, basic plane only) differ, the row says so.
#ifdef _WIN32
constexpr bool on_windows = true;
#else
constexpr bool on_windows = false;
#endif

TEST(fold_key, names_are_one_name_as_the_host_folds_them) {
    struct row {
        const char* a;
        const char* b;
        bool same_on_linux, same_on_windows;
    };
    const row rows[] = {
        {"CUST.NTX", "cust.ntx", true, true},
        {"\xc3\x84rger.ndx", "\xc3\xa4RGER.NDX", true, true},    // Ärger, äRGER
        // Apart in the system's table (as Wine 8 has it).
        {"\xc5\xbf", "s", true, false},                          // long s
        {"\xcf\x82", "\xcf\x83", true, false},                   // final and medial sigma
        {"\xc3\x9f", "ss", false, false},                        // sharp s is one letter
        {"\xc4\xb0", "i", false, false},                         // capital I with dot
        {"\xe2\x84\xaa", "k", true, false},                      // Kelvin sign
        {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", true, false},   // Deseret, beyond the basic plane
        {"\xc9T\xe9", "\xc9t\xe9", true, true},                  // not UTF-8: A-Z only
        {"\xc9T\xe9", "\xe9T\xc9", false, false},
        {"\xc3\x89", "\xc9", false, false},                      // valid and invalid never match
    };
    for (const auto& r : rows) {
        bool same = on_windows ? r.same_on_windows : r.same_on_linux;
        EXPECT_EQ(int21::fold_key(r.a) == int21::fold_key(r.b), same) << r.a << " / " << r.b;
        EXPECT_EQ(int21::same_name(r.a, r.b), same) << r.a << " / " << r.b;
    }
}

TEST(fold_key, ascii_names_fold_to_lower_case_on_both_hosts) {
    EXPECT_EQ(int21::fold_key("READ_ME.Txt"), "read_me.txt");
    EXPECT_EQ(int21::fold_key("[A]^Z`"), "[a]^z`");
}

TEST(name_before, orders_ascii_names_alike_on_both_hosts) {
    std::vector<std::string> names = {"b.ntx", "_A.NTX", "A.NTX", "a.ntx", "Z.NTX", "[x].ntx", "1.ntx"};
    std::sort(names.begin(), names.end(), int21::name_before);
    EXPECT_EQ(names, (std::vector<std::string>{"1.ntx", "[x].ntx", "_A.NTX", "A.NTX", "a.ntx", "b.ntx", "Z.NTX"}));
}

TEST(name_before, orders_ascii_names_as_their_fold_keys_do) {
    // Prefixes, case variants and the signs between Z and a, every pair.
    const std::vector<std::string> names = {"", "a", "A", "ab", "AB", "aB", "abc", "_", "[", "`", "{", "~",
                                            "Z", "z", "a_b", "A[B", "I0000001.NTX", "i0000001.ntx", "I000001.NTX",
                                            "A.NTX", "a.ntx0", "\x7f", "@"};
    for (const auto& a : names)
        for (const auto& b : names) {
            std::string ka = int21::fold_key(a), kb = int21::fold_key(b);
            EXPECT_EQ(int21::name_before(a, b), ka != kb ? ka < kb : a < b) << a << " / " << b;
        }
}

TEST(name_before, orders_names_alike_on_both_hosts_whatever_their_case_rule) {
    // Letters Windows' table keeps apart (long s, the Kelvin sign, final
    // sigma, Deseret) are ordered as their simple case folding has them
    // on both hosts, with byte order among names whose keys are equal.
    std::vector<std::string> names = {"\xc5\xbfort", "zeta", "Sort", "\xe2\x84\xaa" "elvin", "kelvin", "sort",
                                      "\xcf\x82", "\xcf\x83", "\xce\xa3", "\xf0\x90\x90\xa8", "\xf0\x90\x90\x80",
                                      "\xc3\x84rger", "\xc3\xa4rger", "apfel"};
    std::sort(names.begin(), names.end(), int21::name_before);
    EXPECT_EQ(names, (std::vector<std::string>{"apfel", "kelvin", "\xe2\x84\xaa" "elvin", "Sort", "sort", "\xc5\xbfort",
                                               "zeta", "\xc3\x84rger", "\xc3\xa4rger", "\xce\xa3", "\xcf\x82", "\xcf\x83",
                                               "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"}));
}

}  // namespace
