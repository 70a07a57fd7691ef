#include "dos_path.h"

#include <gtest/gtest.h>

namespace {

using int21::dos_dir_text;
using int21::parse_dos_path;
using int21::walk_components;

struct walk_case {
    const char* path;
    std::vector<std::string> base;
    int drive;
    std::vector<std::string> result;
};

class path_walk : public ::testing::TestWithParam<walk_case> {};

TEST_P(path_walk, gives_drive_and_components) {
    const auto& c = GetParam();
    auto text = parse_dos_path(c.path);
    EXPECT_EQ(text.drive, c.drive) << c.path;
    EXPECT_EQ(walk_components(c.base, text), c.result) << c.path;
}

INSTANTIATE_TEST_SUITE_P(table, path_walk, ::testing::Values(
    walk_case{"DATA", {"home"}, int21::NO_DRIVE, {"home", "DATA"}},
    walk_case{"\\DATA", {"home"}, int21::NO_DRIVE, {"DATA"}},
    walk_case{"C:\\DATA\\SUB", {"x"}, 2, {"DATA", "SUB"}},
    walk_case{"d:sub", {"x"}, 3, {"x", "sub"}},
    walk_case{"/srv/data", {"x"}, int21::NO_DRIVE, {"srv", "data"}},
    walk_case{"a/b\\c", {}, int21::NO_DRIVE, {"a", "b", "c"}},
    walk_case{"a\\\\b//c\\", {}, int21::NO_DRIVE, {"a", "b", "c"}},
    walk_case{".", {"x", "y"}, int21::NO_DRIVE, {"x", "y"}},
    walk_case{"..", {"x", "y"}, int21::NO_DRIVE, {"x"}},
    walk_case{"..\\..\\..\\z", {"x", "y"}, int21::NO_DRIVE, {"z"}},
    walk_case{"\\..", {"x"}, int21::NO_DRIVE, {}},
    walk_case{"a\\.\\b\\..\\c", {}, int21::NO_DRIVE, {"a", "c"}},
    walk_case{"C:", {"x"}, 2, {"x"}},
    walk_case{"C:\\", {"x"}, 2, {}},
    walk_case{"", {"x"}, int21::NO_DRIVE, {"x"}},
    walk_case{"1:x", {}, 26, {"x"}},
    // a separator is no drive letter (found by fuzzing: GET_DIR text of a
    // folder named ":x" at the root must lead back to it)
    walk_case{"\\:x\\y", {"b"}, int21::NO_DRIVE, {":x", "y"}},
    walk_case{"/:", {"b"}, int21::NO_DRIVE, {":"}}));

// As DOS makes a path canonical before it uses it: ".." cancels the name
// typed before it, and only the ".." left over climb above the start.
TEST(dos_path, canonical_paths_cancel_the_name_before_each_dot_dot) {
    struct {
        const char* path;
        std::size_t ups;
        std::vector<std::string> names;
    } cases[] = {
        {"sub\\nosuch\\..\\*.ntx", 0, {"sub", "*.ntx"}},
        {"nosuch\\..\\sub\\*.ntx", 0, {"sub", "*.ntx"}},
        {"..\\..\\x", 2, {"x"}},
        {"a\\..\\..\\b", 1, {"b"}},
        {".\\a\\.\\b\\..", 0, {"a"}},
        {"C:..\\..", 2, {}},
        {"\\..\\..\\x", 0, {"x"}},   // the root is its own parent
        {"C:\\a\\..\\..", 0, {}},
        {"...\\x", 0, {"...", "x"}},  // three dots are a name
    };
    for (const auto& c : cases) {
        auto text = parse_dos_path(c.path);
        auto canonical = int21::make_canonical(text);
        EXPECT_EQ(canonical.ups, c.ups) << c.path;
        EXPECT_EQ(std::vector<std::string>(canonical.names.begin(), canonical.names.end()), c.names) << c.path;
    }
    // A folder on the way is named as typed up to it.
    auto text = parse_dos_path("C:a\\..\\lnk\\x\\*.*");
    EXPECT_EQ(int21::typed_through(text, int21::make_canonical(text).names[0]), "C:a\\..\\lnk");
    EXPECT_EQ(int21::typed_folder("sub\\deep\\\\"), "sub\\deep");
    EXPECT_EQ(int21::typed_folder("\\"), "\\");
    EXPECT_EQ(int21::typed_folder("C:\\"), "C:\\");
    EXPECT_EQ(int21::typed_folder("D:x/"), "D:x");
}

TEST(dos_path, directory_text_uses_backslashes_and_is_empty_at_root) {
    EXPECT_EQ(dos_dir_text({"home", "ann", "Data"}), "home\\ann\\Data");
    EXPECT_EQ(dos_dir_text({}), "");
}

TEST(dos_path, last_component_starts_after_the_last_separator_or_drive) {
    EXPECT_EQ(int21::last_component_start("*.NTX"), 0u);
    EXPECT_EQ(int21::last_component_start("A:*.NTX"), 2u);
    EXPECT_EQ(int21::last_component_start("C:\\DATA\\*.NTX"), 8u);
    EXPECT_EQ(int21::last_component_start("data/x/*.ntx"), 7u);
    EXPECT_EQ(int21::last_component_start("\\*.NTX"), 1u);
}

}  // namespace
