// The Windows host of int21/ under Wine: drives, paths, searches, handles
// and attributes on real files in a temporary folder of the test's own,
// which the drive D: is mapped to (map_drive), so that no pattern reaches
// outside it.
#include "attributes.h"
#include "current_dir.h"
#include "drives.h"
#include "files.h"
#include "handles.h"
#include "host_object.h"
#include "lookup.h"
#include "program.h"
#include "search.h"
#include "target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <io.h>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using namespace int21;

// Drives are numbered from 0 for A:, so D: is 3.
constexpr int DRIVE_D = 3;

// Each byte becomes one wide character, which is right for ASCII names only; a UTF-8 name would
// come out wrong.
std::wstring wide_text(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends; drive D: is that folder.
class host_win : public ::testing::Test {
protected:
    // Makes the folder first, then resets the drive table before mapping D:, so that every test
    // starts from the same drives with only its own mapping added.
    void SetUp() override {
        wchar_t temp[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, temp);
        ASSERT_GT(n, 0u);
        wchar_t name[MAX_PATH + 1];
        // With 0 as its number, GetTempFileNameW creates the file as well as choosing the name.
        // The file is deleted again to free that name for the folder.
        ASSERT_NE(GetTempFileNameW(temp, L"h19", 0, name), 0u);
        DeleteFileW(name);
        root_ = name;
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        reset_drives();
        ASSERT_TRUE(map_drive(DRIVE_D, narrow(root_)));
        ASSERT_TRUE(select_drive(DRIVE_D));
        // The rule lives outside the fixture and one test changes it to named_only; setting it
        // here keeps that from reaching the next test.
        set_link_rule(link_rule::follow);
    }
    // The search and the drive table let go first and the folder goes last, because Windows does
    // not remove a folder while something holds it open. The DTA is unset at the start because it
    // points into this fixture object, which is about to be destroyed.
    void TearDown() override {
        set_dta(nullptr);
        (void)find_first("", 0);  // lets the search's handles go
        reset_drives();
        remove_tree(root_);
    }

    // Works depth first: files are deleted, folders are emptied by recursion, and the folder
    // itself goes once nothing is left in it. Failures are not reported.
    static void remove_tree(const std::wstring& dir) {
        WIN32_FIND_DATAW d;
        HANDLE f = FindFirstFileW((dir + L"\\*").c_str(), &d);
        if (f != INVALID_HANDLE_VALUE) {
            do {
                std::wstring n = d.cFileName;
                // Following these two entries would recurse into the same folder without end or
                // climb out of the test's folder.
                if (n == L"." || n == L"..") continue;
                std::wstring p = dir + L"\\" + n;
                // DeleteFileW refuses a read-only file, and several tests leave such files behind.
                SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(p);
                else DeleteFileW(p.c_str());
            } while (FindNextFileW(f, &d));
            // The open search holds the folder, so it must be closed before the folder can be
            // removed.
            FindClose(f);
        }
        RemoveDirectoryW(dir.c_str());
    }

    // Gives the system's own path, so that a test can prepare and check files without going
    // through the layer it is testing.
    std::wstring at(const std::string& relative) const { return root_ + L"\\" + wide_text(relative); }

    // CREATE_NEW fails if the name is taken, so a test must clear a name before using it again. A
    // failed ASSERT ends only this helper; the test that called it goes on.
    void make_file(const std::string& relative, const std::string& bytes = "", DWORD attributes = 0) {
        HANDLE h = CreateFileW(at(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << relative;
        DWORD put = 0;
        if (!bytes.empty()) {
            ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
        }
        CloseHandle(h);
        // SetFileAttributesW replaces the whole set, so passing only the hidden flag also drops
        // the archive bit the new file may have had. 0 leaves the file as it was created.
        if (attributes) {
            ASSERT_TRUE(SetFileAttributesW(at(relative).c_str(), attributes));
        }
    }
    void make_dir_here(const std::string& relative) { ASSERT_TRUE(CreateDirectoryW(at(relative).c_str(), nullptr)); }
    // Gives INVALID_FILE_ATTRIBUTES when the name does not exist, which the tests use to show that
    // a file is absent. That value has every bit set, so a single-bit test on a missing file would
    // succeed.
    DWORD attributes_of(const std::string& relative) const { return GetFileAttributesW(at(relative).c_str()); }

    // The names a search of `pattern` with `mask` finds, in order.
    std::vector<std::string> found(const std::string& pattern, attr_word mask = 0) {
        std::vector<std::string> names;
        set_dta(&dta_);
        // No match and a failed search both give an empty list; a test that must tell them apart
        // asks last_search_failure() afterwards.
        if (!find_first(pattern, mask)) return names;
        do names.push_back(dta_.name);
        while (find_next());
        return names;
    }

    std::wstring root_;
    dos_dta dta_{};
};

using names = std::vector<std::string>;

// Several Windows codes share one errno value: a missing file and a missing folder are both
// ENOENT, and a denied access and a sharing violation are both EACCES.
TEST(host_win_table, windows_errors_are_the_errno_values_of_the_layer) {
    struct row {
        DWORD win;
        int error;
    } rows[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},   {ERROR_ACCESS_DENIED, EACCES},
        {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_FILE_EXISTS, EEXIST},   {ERROR_ALREADY_EXISTS, EEXIST},
        {ERROR_DIRECTORY, ENOTDIR},     {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
        {ERROR_INVALID_DRIVE, ENODEV},  {ERROR_DISK_FULL, ENOSPC},         {ERROR_GEN_FAILURE, EIO},
    };
    for (const auto& r : rows) EXPECT_EQ(errno_of(r.win), r.error) << r.win;
}

// Device names count in either case, with any extension and with blanks before the dot. The digit
// must be a single 1 to 9, so COM0 and COM10 are ordinary names. Wildcards, colons, bars, empty
// names and names ending in a dot or blank are refused too, while a leading dot or an inner blank
// is allowed.
TEST(host_win_table, names_dos_refused) {
    struct row {
        const char* name;
        bool refused;
    } rows[] = {
        {"CON", true},       {"con", true},        {"NUL.TXT", true},   {"prn.dbf", true},  {"AUX", true},
        {"COM1", true},      {"com9.ntx", true},   {"LPT1", true},      {"lpt9.x", true},   {"CON .TXT", true},
        {"NAME.", true},     {"NAME ", true},      {"a?b", true},       {"a*b", true},      {"a:b", true},
        {"a|b", true},       {"", true},           {".", true},         {"..", true},
        {"CONSOLE", false},  {"COM0", false},      {"COM10", false},    {"LPT", false},     {"NULL.TXT", false},
        {"ICON.NTX", false}, {"CUST.NTX", false},  {".hidden", false},  {"a b.txt", false}, {"caf\xc3\xa9", false},
    };
    for (const auto& r : rows) EXPECT_EQ(refused_name(r.name), r.refused) << r.name;
}

TEST_F(host_win, drives_are_the_systems_letters_with_the_mapped_one_current) {
    EXPECT_EQ(current_drive(), DRIVE_D);
    auto text = current_dir_text(NO_DRIVE);
    ASSERT_TRUE(text);
    // The root is given as an empty text, without drive letter or backslash.
    EXPECT_EQ(*text, "");
    // Wine's C: is a drive of the system.
    EXPECT_TRUE(select_drive(DRIVE_C));
    EXPECT_TRUE(select_drive(DRIVE_D));
    // A letter the system has not: nothing changes.
    DWORD letters = GetLogicalDrives();
    // Bit d of the mask stands for drive d. The loop runs down from Z: (25) and stops at the first
    // letter not in use, never reaching D: (3); if all are taken, missing stays -1 and the ASSERT
    // ends the test.
    int missing = -1;
    for (int d = 25; d > 3 && missing < 0; --d)
        if (!((letters >> d) & 1)) missing = d;
    ASSERT_GE(missing, 0);
    EXPECT_FALSE(select_drive(missing));
    EXPECT_EQ(current_drive(), DRIVE_D);
    EXPECT_FALSE(current_dir_text(missing));
}

TEST_F(host_win, a_drives_current_directory_is_seeded_from_the_shells_variable) {
    make_dir_here("seeded");
    make_dir_here("seeded\\Deeper");
    // The shell keeps "=C:" for C:; the table reads it at its start.
    wchar_t before[MAX_PATH + 1];
    DWORD had = GetEnvironmentVariableW(L"=C:", before, MAX_PATH + 1);
    wchar_t cwd[MAX_PATH + 1];
    GetCurrentDirectoryW(MAX_PATH + 1, cwd);
    // A current directory on another drive than C: (Wine starts on Z:).
    ASSERT_TRUE(SetCurrentDirectoryW(L"Z:\\"));
    // The folder was made as "Deeper" but is given here in lower case, so the spelling in the
    // answer shows whether it came from the system or from the variable.
    std::wstring seeded = at("seeded\\deeper");
    ASSERT_EQ(seeded[1], L':');
    wchar_t drive_var[] = L"=?:";
    drive_var[1] = seeded[0];
    // Must be set before reset_drives, which is when the table reads it.
    ASSERT_TRUE(SetEnvironmentVariableW(drive_var, seeded.c_str()));
    reset_drives();
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital: 'c' is 0x63, which
    // becomes 0x43, and less 'A' gives 2 for C:.
    int drive = (seeded[0] & ~0x20) - L'A';
    auto text = current_dir_text(drive);
    ASSERT_TRUE(text);
    // As the system spells the names of the folders walked.
    std::string expected = narrow(seeded.substr(3));
    // substr(3) dropped the drive, colon and first backslash; now the six letters of "deeper" are
    // cut off and the real spelling is put in their place.
    EXPECT_EQ(*text, expected.substr(0, expected.size() - 6) + "Deeper");
    // A variable naming no folder leaves the drive at its root.
    ASSERT_TRUE(SetEnvironmentVariableW(drive_var, at("gone").c_str()));
    reset_drives();
    auto root = current_dir_text(drive);
    // Left out when the tests were started from a current directory on that same drive.
    if (drive != (cwd[0] & ~0x20) - L'A') {
        ASSERT_TRUE(root);
        EXPECT_EQ(*root, "");
    }
    SetEnvironmentVariableW(drive_var, had ? before : nullptr);
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow.
    SetCurrentDirectoryW(cwd);
}

TEST_F(host_win, change_dir_holds_the_folder_and_shows_the_systems_spelling) {
    make_dir_here("Data");
    make_dir_here("Data\\Sub");
    EXPECT_TRUE(change_dir("data\\sub"));
    auto text = current_dir_text(NO_DRIVE);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "Data\\Sub");
    EXPECT_TRUE(change_dir(".."));
    EXPECT_EQ(*current_dir_text(NO_DRIVE), "Data");
    // A change that fails leaves the current directory as it was, which the next check shows.
    EXPECT_FALSE(change_dir("missing"));
    EXPECT_EQ(*current_dir_text(NO_DRIVE), "Data");
    // From a folder below, an absolute path starts at the drive's root.
    make_file("top.ntx");
    make_file("Data\\low.ntx");
    // Each folder holds one file that the other lacks, so the name found tells which folder the
    // pattern was taken from.
    EXPECT_EQ(found("*.ntx"), names{"low.ntx"});
    EXPECT_EQ(found("\\*.ntx"), names{"top.ntx"});
    EXPECT_EQ(found("\\data\\*.ntx"), names{"low.ntx"});
    EXPECT_EQ(found("D:\\*.ntx"), names{"top.ntx"});
    EXPECT_TRUE(change_dir("\\"));
    EXPECT_EQ(*current_dir_text(NO_DRIVE), "");
    EXPECT_EQ(found("*.ntx"), names{"top.ntx"});
    EXPECT_TRUE(change_dir("\\Data"));
    EXPECT_EQ(*current_dir_text(NO_DRIVE), "Data");
    EXPECT_EQ(found("*.ntx"), names{"low.ntx"});
}

TEST_F(host_win, paths_refuse_device_names_and_trailing_dots_and_blanks) {
    make_file("plain.txt", "x");
    make_dir_here("sub");
    struct row {
        const char* path;
        bool opens;
    } rows[] = {
        {"plain.txt", true},      {"PLAIN.TXT", true},      {"D:\\plain.txt", true}, {"sub\\..\\plain.txt", true},
        {"CON", false},           {"nul", false},           {"sub\\NUL.TXT", false}, {"COM1", false},
        {"LPT1.DBF", false},      {"AUX", false},           {"plain.txt.", false},   {"plain.txt ", false},
        {"CON\\plain.txt", false}, {"sub.\\plain.txt", false}, {"sub \\plain.txt", false}, {"missing.txt", false},
    };
    // A refused part spoils the whole path, in a folder's place as much as in the file's:
    // "CON\plain.txt" and "sub.\plain.txt" fail although plain.txt exists, and "sub\NUL.TXT" fails
    // inside a real folder.
    for (const auto& r : rows) {
        auto h = open_handle(r.path, OPEN_READ);
        EXPECT_EQ(static_cast<bool>(h), r.opens) << r.path;
        if (h) {
            EXPECT_TRUE(close_handle(*h));
        }
    }
    // Nothing is made under a refused name either.
    EXPECT_FALSE(create_handle("nul.txt", 0));
    EXPECT_FALSE(create_handle("made.", 0));
    EXPECT_FALSE(make_dir("com2"));
    EXPECT_EQ(attributes_of("made."), INVALID_FILE_ATTRIBUTES);
    // Windows drops a trailing dot from an ordinary path, so a file wrongly made from "made."
    // would turn up under this name.
    EXPECT_EQ(attributes_of("made"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(host_win, a_name_the_system_lists_is_opened_as_it_is_spelled) {
    // A name DOS refuses when typed, made here by another program.
    std::wstring odd = L"\\\\?\\" + at("trail.");
    HANDLE h = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "the file system keeps no name ending in a dot";
    DWORD put;
    WriteFile(h, "abc", 3, &put, nullptr);
    CloseHandle(h);
    set_dta(&dta_);
    ASSERT_TRUE(find_first("*.*", 0));
    ASSERT_STREQ(dta_.name, "trail.");
    target match = take_match(dta_);
    // Opens by the search's match instead of a typed path, so the rule that refuses a trailing dot
    // does not apply. The same name typed as text is refused further down.
    auto opened = open_handle(match, OPEN_READ);
    ASSERT_TRUE(opened);
    char buf[4];
    auto n = read_handle(*opened, buf, sizeof buf);
    ASSERT_TRUE(n);
    EXPECT_EQ(std::string(buf, *n), "abc");
    EXPECT_TRUE(close_handle(*opened));
    // Its attributes are reached as setmark reaches them.
    ASSERT_TRUE(find_first("*.*", 0));
    target again = take_match(dta_);
    auto held = get_attributes(again);
    ASSERT_TRUE(held);
    // The read-only bit is added to the word just read, so the other bits stay as they are.
    EXPECT_TRUE(set_attributes(*held, static_cast<attr_word>(held->word() | ATTR_READONLY)));
    EXPECT_TRUE(GetFileAttributesW(odd.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(odd.c_str(), FILE_ATTRIBUTE_NORMAL);
    // Typed, it is refused.
    EXPECT_FALSE(open_handle("trail.", OPEN_READ));
    // remove_tree builds its paths without the prefix, so it would lose the trailing dot and miss
    // this file.
    DeleteFileW(odd.c_str());
}

TEST_F(host_win, a_path_longer_than_max_path_is_reached) {
    std::string deep;
    for (int i = 0; i < 12; ++i) {
        // Twelve names of 30 letters and eleven separators make 371 characters, well over
        // MAX_PATH, which is 260. Each level has its own letter, so a level lost or repeated would
        // show.
        deep += (i ? "\\" : "") + std::string(30, static_cast<char>('a' + i));
        make_dir_here(deep);
    }
    ASSERT_GT(at(deep).size(), static_cast<std::size_t>(MAX_PATH));
    auto h = create_handle(deep + "\\LONG.NTX", 0);
    ASSERT_TRUE(h);
    EXPECT_TRUE(close_handle(*h));
    EXPECT_EQ(found(deep + "\\*.ntx"), names{"LONG.NTX"});
    EXPECT_TRUE(change_dir(deep));
    EXPECT_EQ(*current_dir_text(NO_DRIVE), deep);
}

TEST_F(host_win, searches_order_names_case_blind_and_keep_folders_out) {
    for (const char* n : {"b.ntx", "A.NTX", "c.Ntx", "_x.ntx", "a1.ntx", "other.txt"}) make_file(n);
    make_dir_here("dir.ntx");
    // This is the order of the names in lower case: '_' (0x5F) comes before 'a' (0x61) though it
    // comes after 'A' (0x41), and "a.ntx" precedes "a1.ntx" because '.' (0x2E) is below '1'
    // (0x31).
    EXPECT_EQ(found("*.ntx"), (names{"_x.ntx", "A.NTX", "a1.ntx", "b.ntx", "c.Ntx"}));
    // The question mark stands for one character here, so the two-character names _x and a1 are
    // left out.
    EXPECT_EQ(found("?.NTX"), (names{"A.NTX", "b.ntx", "c.Ntx"}));
    EXPECT_EQ(found("D:\\*.TXT"), names{"other.txt"});
    EXPECT_EQ(found("*.dbf"), names{});
    EXPECT_EQ(last_search_failure().error, 0);
    EXPECT_EQ(found("missing\\*.*"), names{});
    // A folder that does not exist counts as nothing found, not as a failed search.
    EXPECT_EQ(last_search_failure().error, 0);
}

TEST_F(host_win, the_mask_lets_hidden_and_system_files_in_only_when_it_names_them) {
    make_file("plain.dbf");
    make_file("hidden.dbf", "", FILE_ATTRIBUTE_HIDDEN);
    make_file("system.dbf", "", FILE_ATTRIBUTE_SYSTEM);
    make_file("ro.dbf", "", FILE_ATTRIBUTE_READONLY);
    // The mask adds files and never takes plain ones away. 0x23 is 0x20 + 0x02 + 0x01 and lets
    // hidden files in; system files need the 0x04 that 0x27 adds. Read-only files are found even
    // with mask 0.
    EXPECT_EQ(found("*.dbf", 0x00), (names{"plain.dbf", "ro.dbf"}));
    EXPECT_EQ(found("*.dbf", 0x23), (names{"hidden.dbf", "plain.dbf", "ro.dbf"}));
    EXPECT_EQ(found("*.dbf", 0x27), (names{"hidden.dbf", "plain.dbf", "ro.dbf", "system.dbf"}));
    // A dot name is hidden where the system's listing says so (Wine's does).
    make_file(".dot.dbf");
    if (attributes_of(".dot.dbf") & FILE_ATTRIBUTE_HIDDEN) {
        EXPECT_EQ(found(".*.dbf", 0x00), names{});
        EXPECT_EQ(found(".*.dbf", 0x02), names{".dot.dbf"});
        // The attribute service agrees, and a change that would clear the
        // bit fails instead of saying it was done.
        auto word = get_attributes(".dot.dbf");
        ASSERT_TRUE(word);
        EXPECT_TRUE(*word & ATTR_HIDDEN);
        EXPECT_FALSE(set_attributes(".dot.dbf", static_cast<attr_word>(*word & ~ATTR_HIDDEN)));
    }
    // The word the search gives is the system's four bits.
    set_dta(&dta_);
    ASSERT_TRUE(find_first("ro.dbf", 0));
    EXPECT_EQ(dta_.attr & ATTR_READONLY, ATTR_READONLY);
    EXPECT_EQ(match_word().word & ATTR_READONLY, ATTR_READONLY);
    EXPECT_FALSE(match_word().unknown_value);
}

TEST_F(host_win, a_literal_name_finds_the_one_file_as_the_system_spells_it) {
    make_file("CUST.NTX", "12345");
    make_file("CUSTOMER.NTX");
    set_dta(&dta_);
    ASSERT_TRUE(find_first("cust.ntx", 0));
    EXPECT_STREQ(dta_.name, "CUST.NTX");
    EXPECT_EQ(dta_.size, 5u);
    // The full path carries the drive and the system's spelling, although the pattern had neither.
    EXPECT_EQ(match_dos_path(), "D:\\CUST.NTX");
    EXPECT_FALSE(find_next());
}

TEST_F(host_win, a_literal_name_is_what_a_pattern_finds_and_goes_by_the_mask_alike) {
    // By name the search finds the file, word, size and identity that the
    // listing finds; the mask leaves the same files out.
    make_file("ONE.NTX", "123");
    make_file("TWO.NTX", "4567");
    make_file("hidden.ntx", "", FILE_ATTRIBUTE_HIDDEN);
    make_file("ro.ntx", "", FILE_ATTRIBUTE_READONLY);
    make_dir_here("DIR.NTX");
    set_dta(&dta_);
    // Walks the search until the wanted name comes up and gives that file's identity and size, so
    // that a literal name and a wildcard can be compared as one pair.
    auto identity = [&](const std::string& pattern, const char* name) {
        for (bool ok = bool(find_first(pattern, 0x23)); ok; ok = bool(find_next()))
            if (std::strcmp(dta_.name, name) == 0) {
                target t = take_match(dta_);
                // A target can hold more than one kind of thing; std::get throws if this one were
                // not a search's match.
                auto id = std::get<found_match>(t).st.id;
                return std::make_pair(id, dta_.size);
            }
        ADD_FAILURE() << pattern << " did not find " << name;
        return std::make_pair(file_identity{}, std::uint32_t{0});
    };
    auto by_name = identity("ONE.NTX", "ONE.NTX"), listed = identity("*.NTX", "ONE.NTX");
    // Checked before the comparison, since two unknown identities that happen to be equal would
    // prove nothing.
    EXPECT_TRUE(by_name.first.known());
    EXPECT_EQ(by_name, listed);
    EXPECT_EQ(by_name.second, 3u);
    EXPECT_NE(identity("TWO.NTX", "TWO.NTX").first, by_name.first);
    EXPECT_EQ(found("hidden.ntx", 0x00), names{});
    EXPECT_EQ(found("hidden.ntx", 0x02), names{"hidden.ntx"});
    ASSERT_TRUE(find_first("ro.ntx", 0));
    EXPECT_EQ(dta_.attr & ATTR_READONLY, ATTR_READONLY);
    // A folder of the name is no match.
    EXPECT_EQ(found("DIR.NTX", 0x23), names{});
}

TEST_F(host_win, no_8_3_alias_is_matched) {
    make_file("LONGFILENAME.NTX");
    make_file("another long name.ntx");
    // Whatever short names the file system keeps, only long names match.
    EXPECT_EQ(found("LONGFI~1.NTX"), names{});
    EXPECT_EQ(found("*~*"), names{});
    EXPECT_EQ(found("ANOTHE~1.NTX"), names{});
    // The long names have more than eight characters before the extension, but an alias such as
    // LONGFI~1 has exactly eight, so a match here could only come from an alias.
    EXPECT_EQ(found("????????.NTX"), names{});
    EXPECT_EQ(found("LONG*.NTX"), names{"LONGFILENAME.NTX"});
}

TEST_F(host_win, a_link_a_wildcard_finds_is_not_followed_by_setmarks_rule) {
    // The link and its target both inside the test's folder: in\link.txt
    // leads to victim\v.txt.
    make_dir_here("in");
    make_dir_here("victim");
    make_file("victim\\v.txt", "v");
    make_file("in\\plain.txt");
    DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    bool made = CreateSymbolicLinkW(at("in\\link.txt").c_str(), at("victim\\v.txt").c_str(), unprivileged);
    DWORD a = attributes_of("in\\link.txt");
    // The attributes are looked at as well as the return value, because only a real reparse point
    // shows that a link was made.
    if (!made || a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "no symbolic link could be made here (Wine 8 reports success and makes none)";
    set_link_rule(link_rule::named_only);
    set_dta(&dta_);
    ASSERT_TRUE(find_first("in\\*.txt", 0));
    EXPECT_STREQ(dta_.name, "link.txt");
    EXPECT_TRUE(match_is_link());
    target link = take_match(dta_);
    // Under named_only the link a wildcard found is listed, but its attributes are not reached, so
    // the file it leads to stays untouched.
    EXPECT_FALSE(get_attributes(link));
    ASSERT_TRUE(find_next());
    EXPECT_STREQ(dta_.name, "plain.txt");
    EXPECT_FALSE(match_is_link());
    // Named without wildcards, it is followed.
    ASSERT_TRUE(find_first("in\\link.txt", 0));
    EXPECT_FALSE(match_is_link());
    EXPECT_TRUE(match_followed_link());
    // The size is that of v.txt, which holds the single letter "v", not that of the link.
    EXPECT_EQ(dta_.size, 1u);
}

TEST_F(host_win, the_search_holds_its_match_by_identity) {
    make_file("KEEP.NTX", "first");
    set_dta(&dta_);
    ASSERT_TRUE(find_first("*.ntx", 0));
    target match = take_match(dta_);
    // A reference into match, so dropping the descriptor below also affects the open_handle call
    // at the end.
    auto& m = std::get<found_match>(match);
    ASSERT_TRUE(m.st.id.known());
    // Another file takes the name: the match is not it.
    ASSERT_TRUE(MoveFileW(at("KEEP.NTX").c_str(), at("OLD.NTX").c_str()));
    make_file("KEEP.NTX", "second");
    // With the match's own descriptor gone, only the name leads back to a file, and the identity
    // must show that it is now a different one.
    m.fd.reset();
    EXPECT_FALSE(check_match(m));
    auto h = open_handle(match, OPEN_READ);
    EXPECT_FALSE(h);
}

TEST_F(host_win, a_match_another_program_holds_is_found_but_not_opened) {
    make_file("LOCKED.NTX", "data");
    // Share mode 0 keeps everyone else from opening the file until this handle is closed. The name
    // and size can still be found by the search.
    HANDLE mine = CreateFileW(at("LOCKED.NTX").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(mine, INVALID_HANDLE_VALUE);
    set_dta(&dta_);
    ASSERT_TRUE(find_first("*.ntx", 0));
    EXPECT_STREQ(dta_.name, "LOCKED.NTX");
    EXPECT_EQ(dta_.size, 4u);
    target match = take_match(dta_);
    auto h = open_handle(match, OPEN_READ);
    ASSERT_FALSE(h);
    // This is the sharing violation, as the error table above translates it.
    EXPECT_EQ(h.error(), EACCES);
    CloseHandle(mine);
}

TEST_F(host_win, handles_read_write_and_seek_with_positions_of_their_own) {
    auto h = create_handle("NEW.DAT", 0);
    ASSERT_TRUE(h);
    EXPECT_GE(*h, 5);
    auto w = write_handle(*h, "hello world", 11);
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, 11u);
    EXPECT_EQ(*seek_handle(*h, 0, SEEK_FROM_END), 11);
    EXPECT_EQ(*seek_handle(*h, 6, SEEK_FROM_START), 6);
    char buf[16] = {};
    auto r = read_handle(*h, buf, sizeof buf);
    ASSERT_TRUE(r);
    // Sixteen bytes were asked for, but only five follow position 6.
    EXPECT_EQ(std::string(buf, *r), "world");
    EXPECT_FALSE(seek_handle(*h, -1, SEEK_FROM_START));
    EXPECT_TRUE(close_handle(*h));
    EXPECT_FALSE(close_handle(*h));

    // Read only: writing fails; two handles keep their own positions.
    auto a = open_handle("new.dat", OPEN_READ);
    auto b = open_handle("NEW.DAT", OPEN_READ);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_FALSE(write_handle(*a, "x", 1));
    char one[5] = {}, two[3] = {};
    ASSERT_TRUE(read_handle(*a, one, 5));
    ASSERT_TRUE(read_handle(*b, two, 3));
    // The first handle now stands at 5 and the second at 3; a shared position would have given the
    // second read the bytes after "hello".
    EXPECT_EQ(std::string(one, 5), "hello");
    EXPECT_EQ(std::string(two, 3), "hel");
    // Other programs may still read the file and write it.
    HANDLE other = CreateFileW(at("NEW.DAT").c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    // The file shrinks under the open: the read fails rather than come up short.
    SetFilePointer(other, 3, nullptr, FILE_BEGIN);
    ASSERT_TRUE(SetEndOfFile(other));
    CloseHandle(other);
    char rest[8];
    // This handle stands at 5 and the file now ends at 3. Returning 0 bytes would look like an
    // ordinary end of file, so the read reports an error and the failure is also remembered for
    // a_file_read_failed.
    EXPECT_FALSE(read_handle(*a, rest, sizeof rest));
    EXPECT_TRUE(a_file_read_failed());
    EXPECT_TRUE(close_handle(*a));
    EXPECT_TRUE(close_handle(*b));

    make_dir_here("folder");
    auto f = open_handle("folder", OPEN_READ);
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error(), EISDIR);
}

TEST_F(host_win, create_empties_a_file_and_gives_it_its_attributes) {
    make_file("Old.Dat", "old bytes");
    auto h = create_handle("OLD.DAT", ATTR_HIDDEN);
    ASSERT_TRUE(h);
    EXPECT_TRUE(close_handle(*h));
    WIN32_FILE_ATTRIBUTE_DATA d;
    ASSERT_TRUE(GetFileAttributesExW(at("Old.Dat").c_str(), GetFileExInfoStandard, &d));
    // The name was given in another case, yet it is Old.Dat whose nine bytes are gone. The low
    // half of the size is enough for a file this small.
    EXPECT_EQ(d.nFileSizeLow, 0u);
    EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(host_win, attributes_are_the_four_bits_of_the_system) {
    make_file("f.txt");
    struct row {
        attr_word word;
    } rows[] = {{ATTR_READONLY | ATTR_ARCHIVE}, {ATTR_HIDDEN | ATTR_ARCHIVE}, {ATTR_SYSTEM | ATTR_ARCHIVE},
                {ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE}, {ATTR_ARCHIVE}};
    for (const auto& r : rows) {
        ASSERT_TRUE(set_attributes("F.TXT", r.word)) << r.word;
        // 0x27 is 0x01 + 0x02 + 0x04 + 0x20, the read-only, hidden, system and archive bits; other
        // bits the system may report are masked out.
        EXPECT_EQ(attributes_of("f.txt") & 0x27, r.word);
        auto back = get_attributes("f.txt");
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, r.word);
    }
    make_dir_here("dir");
    auto d = get_attributes("dir");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error(), EISDIR);
    EXPECT_FALSE(get_attributes("missing.txt"));
}

TEST_F(host_win, a_set_changes_the_very_file_the_get_read) {
    // Reached by its name, and as the search's match.
    for (bool by_search : {false, true}) {
        SCOPED_TRACE(by_search ? "match" : "name");
        make_file("word.txt");
        // Starts out as a failure and is replaced in both branches below.
        result<target> where = host_error{ENOENT};
        if (by_search) {
            set_dta(&dta_);
            ASSERT_TRUE(find_first("*.txt", 0));
            where = target{take_match(dta_)};
        } else {
            where = path_target("WORD.TXT");
        }
        ASSERT_TRUE(where);
        auto held = get_attributes(*where);
        ASSERT_TRUE(held);
        // Another file takes the name between the get and the set.
        ASSERT_TRUE(MoveFileW(at("word.txt").c_str(), at("moved.dat").c_str()));
        make_file("word.txt");
        DWORD newcomer = attributes_of("word.txt");
        ASSERT_TRUE(set_attributes(*held, static_cast<attr_word>(held->word() | ATTR_HIDDEN | ATTR_READONLY)));
        // The file that was read has moved to another name, and the change follows it there: a set
        // goes by the held file, not by the name.
        EXPECT_EQ(attributes_of("moved.dat") & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
                  static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        // The file that took the name must keep the attributes it was made with.
        EXPECT_EQ(attributes_of("word.txt"), newcomer);
        // A word that does not change writes nothing, and says so as a success.
        EXPECT_TRUE(set_attributes(*held, held->word()));
        // Assigning an error drops the held target, letting go of the file before it is deleted.
        held = host_error{ENOENT};
        SetFileAttributesW(at("moved.dat").c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(DeleteFileW(at("moved.dat").c_str()));
        // Both names must be free again, because the second round creates word.txt anew and
        // make_file fails on an existing name.
        ASSERT_TRUE(DeleteFileW(at("word.txt").c_str()));
    }
}

TEST_F(host_win, files_are_made_renamed_and_deleted_without_replacing_one) {
    EXPECT_TRUE(make_dir("NEWDIR"));
    EXPECT_FALSE(make_dir("newdir"));
    make_file("one.txt", "1");
    make_file("two.txt", "2");
    EXPECT_FALSE(rename_file("one.txt", "TWO.TXT"));
    // The new name may lie in another folder, so a rename can also move a file.
    EXPECT_TRUE(rename_file("ONE.TXT", "newdir\\three.txt"));
    EXPECT_NE(attributes_of("NEWDIR\\three.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(delete_file("two.txt"));
    EXPECT_EQ(attributes_of("two.txt"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(delete_file("two.txt"));
    // Folders are refused here, even though the name exists.
    EXPECT_FALSE(delete_file("newdir"));
}

// What the program writes on its standard error and output while `body`
// runs, caught through files in place of descriptors 2 and 1.
std::pair<std::string, std::string> caught(const std::function<void()>& body) {
    FILE* err = std::tmpfile();
    FILE* out = std::tmpfile();
    // Copies of the real descriptors are kept so that they can be put back after body has run. An
    // exception from body would skip that step.
    int saved_err = _dup(2), saved_out = _dup(1);
    _dup2(_fileno(err), 2);
    _dup2(_fileno(out), 1);
    body();
    // Must come before the descriptors are put back, or text still buffered would go to the real
    // output and be missing from the result.
    con_flush();
    _dup2(saved_err, 2);
    _dup2(saved_out, 1);
    _close(saved_err);
    _close(saved_out);
    auto text = [](FILE* f) {
        // The writing moved the position these files share with descriptors 1 and 2, so reading
        // has to go back to the start first.
        std::rewind(f);
        std::string s;
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    // Standard error comes first in the pair, as the callers unpack it. Closing a tmpfile also
    // deletes it.
    return {text(err), text(out)};
}

TEST(host_win_start, a_drive_map_named_by_dosdrives_is_said_to_be_unused_on_standard_error) {
    bool ready = false;
    _putenv("DOSDRIVES=C:\\nowhere");
    // The variable is set before the reset, so the table starts afresh with it in place.
    reset_drives();
    auto [err, out] = caught([&] { ready = start_drives("keylist"); });
    // The setting only earns a notice; the start still succeeds.
    EXPECT_TRUE(ready);
    EXPECT_EQ(err, "keylist: DOSDRIVES is not used on Windows; drives are the system's\r\n");
    EXPECT_EQ(out, "");
    // An empty value removes the variable in the Windows runtime, so the second start has nothing
    // to report.
    _putenv("DOSDRIVES=");
    reset_drives();
    auto [quiet, none] = caught([&] { ready = start_drives("setmark"); });
    EXPECT_TRUE(ready);
    EXPECT_EQ(quiet, "");
    EXPECT_EQ(none, "");
}

}  // namespace
