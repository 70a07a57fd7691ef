#include "wildcard.h"

#include <gtest/gtest.h>

namespace {

struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
};

class wildcard : public ::testing::TestWithParam<match_case> {};

TEST_P(wildcard, matches_as_dos_does) {
    const auto& c = GetParam();
    EXPECT_EQ(int21::wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
}

INSTANTIATE_TEST_SUITE_P(table, wildcard, ::testing::Values(
    // case does not matter, either side
    match_case{"*.NTX", "cust.ntx", true},
    match_case{"*.ntx", "CUST.NTX", true},
    match_case{"CuSt.NtX", "cUsT.nTx", true},
    // '*' takes any run, none and dots included
    match_case{"*.NTX", ".NTX", true},
    match_case{"*.NTX", "a.b.c.ntx", true},
    match_case{"C*T.NTX", "CT.NTX", true},
    match_case{"C*T.NTX", "CUSTOMER_LIST.NTX", true},
    match_case{"*.NTX", "CUST.NTX.BAK", false},
    match_case{"*.NTX", "CUST.NDX", false},
    match_case{"*.NTX", "NTX", false},
    match_case{"*.NTX", "a.ntx.ntx", true},
    match_case{"*x", "X", true},
    match_case{"*.", "README", true},
    match_case{"*.", "A.B", false},
    match_case{"*A*B*", "xxAyyBzz", true},
    match_case{"*A*B*", "xxByyAzz", false},
    // '?' is exactly one character
    match_case{"CUST.NT?", "CUST.NTX", true},
    match_case{"CUST.NT?", "CUST.NT", false},
    match_case{"C?ST.NTX", "CST.NTX", false},
    match_case{"C?ST.NTX", "C.ST.NTX", true},
    match_case{"????", "abcd", true},
    match_case{"????", "abc", false},
    // "*.*" is every name, with or without a dot; "NAME.*" takes NAME too
    match_case{"*.*", "README", true},
    match_case{"*.*", "a.b", true},
    match_case{"*.*", ".profile", true},
    match_case{"README.*", "README", true},
    match_case{"README.*", "README.TXT", true},
    match_case{"README.*", "READMEX", false},
    match_case{"*", "anything at all", true},
    // no wildcards: the whole name, nothing more
    match_case{"CUST.NTX", "CUST.NTX", true},
    match_case{"CUST.NTX", "CUST.NTXX", false},
    match_case{"CUST", "CUST.NTX", false},
    // letters beyond ASCII fold too in UTF-8 names (names_test.cpp has more)
    match_case{"\xc3\xa9.NTX", "\xc3\xa9.ntx", true},
    match_case{"\xc3\x89.NTX", "\xc3\xa9.ntx", true},
    match_case{"[.NTX", "{.ntx", false},
    // an empty pattern matches nothing
    match_case{"", "CUST.NTX", false}));

TEST(same_name, folds_ascii_letters_only) {
    EXPECT_TRUE(int21::same_name("Data", "DATA"));
    EXPECT_FALSE(int21::same_name("Data", "DATAS"));
    EXPECT_FALSE(int21::same_name("@", "`"));
}

}  // namespace
