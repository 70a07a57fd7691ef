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
