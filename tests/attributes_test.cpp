/*
 * Runs get_attributes and set_attributes on real files and compares the outcome with the
 * permission bits, stored value, contents and times the host reports. Each test prepares a file
 * through its host path, at(name), but gives the service the bare name, so the DOS name lookup
 * takes part too. Stored values are written and read back by the test helpers, so an error made
 * alike in reading and writing a word still shows.
 */
#include "target.h"
#include "host_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using namespace int21;
using namespace std::string_literals;
using testsupport::file_mode;
using testsupport::read_file;
using testsupport::samba_value;
using testsupport::store_value;
using testsupport::stored_value;
using testsupport::write_file;

// A failed read is recorded without ending the test; 0xffff matches no word expected here, so the
// caller's comparison fails too.
attr_word get(const std::string& path) {
    auto w = get_attributes(path);
    EXPECT_TRUE(w) << path;
    return w ? *w : 0xffff;
}

using attribute_service = host_test;

TEST_F(attribute_service, the_word_comes_from_permissions_dot_names_and_the_stored_value) {
    struct {
        const char* name;
        unsigned mode;
        std::string stored;  // empty: none
        attr_word word;
    } cases[] = {
        {"plain", 0644, "", 0x00},
        {"nowrite", 0444, "", ATTR_READONLY},
        {"groupwrite", 0474, "", ATTR_READONLY},  // only the owner's write bit counts
        {".dot", 0644, "", ATTR_HIDDEN},
        {"text", 0644, "0x24", ATTR_SYSTEM | ATTR_ARCHIVE},
        {"textnul", 0644, "0x23\0"s, ATTR_READONLY | ATTR_HIDDEN | ATTR_ARCHIVE},
        {"otherbits", 0644, "0x8a0", ATTR_ARCHIVE},  // bits beyond the four are not DOS's
        {"samba", 0644, samba_value("v5-readonly-system.hex"), ATTR_READONLY | ATTR_SYSTEM},
        {".sambadot", 0644, samba_value("v5-none-dotfile.hex"), ATTR_HIDDEN},
        {"foreign", 0644, "hidden", 0x00},
    };
    // The 0x8a0 row is 0x800 + 0x80 + 0x20, and only 0x20, archive, is among the four attribute
    // bits.
    for (const auto& c : cases) {
        write_file(at(c.name), "data");
        chmod(at(c.name).c_str(), c.mode);
        // Storing a user extended attribute needs write permission, which is why the rows with a
        // stored value all have mode 0644.
        if (!c.stored.empty()) store_value(at(c.name), c.stored);
        EXPECT_EQ(get(c.name), c.word) << c.name;
    }
    // Only a regular file has a word.
    testsupport::make_dir(at("folder"));
    // EISDIR rather than ENOENT also shows that FOLDER was matched to the lower-case name.
    EXPECT_EQ(get_attributes("FOLDER").error(), EISDIR);
    EXPECT_EQ(get_attributes("missing").error(), ENOENT);
}

TEST_F(attribute_service, read_only_maps_onto_the_write_permission_bits) {
    struct {
        unsigned before;
        attr_word word;
        unsigned after;
    } cases[] = {
        {0666, ATTR_READONLY, 0444},
        {0755, ATTR_READONLY, 0555},
        {04764, ATTR_READONLY | ATTR_ARCHIVE, 04544},
        {0444, 0, 0644},
        {0400, ATTR_ARCHIVE, 0600},
        {0604, 0, 0604},
    };
    int i = 0;
    // Setting read-only removes all three write bits and keeps the rest: 04764 becomes 04544.
    // Clearing it returns write to the owner and to classes that may read, less the umask: 0444
    // becomes 0644 under umask 022, but would be 0664 under 002. The 0604 row was not read-only,
    // so its mode stays.
    for (const auto& c : cases) {
        std::string name = testsupport::cat("f", std::to_string(i++));
        write_file(at(name), "x");
        chmod(at(name).c_str(), c.before);
        ASSERT_TRUE(set_attributes(name, c.word)) << std::oct << c.before;
        EXPECT_EQ(file_mode(at(name)), c.after) << std::oct << c.before;
        EXPECT_EQ(get(name) & ATTR_CHANGEABLE, c.word);
    }
}

TEST_F(attribute_service, a_file_without_a_value_gets_the_text_form) {
    write_file(at("f"), "x");
    ASSERT_TRUE(set_attributes("F", ATTR_HIDDEN | ATTR_ARCHIVE));
    EXPECT_EQ(stored_value(at("f")), "0x22\0"s);
    ASSERT_TRUE(set_attributes("F", 0));
    EXPECT_EQ(stored_value(at("f")), "0x0\0"s);
    // Stored bits beyond the four are kept.
    store_value(at("f"), "0x820");
    // From 0x820, archive (0x20) goes, hidden (0x02) comes and 0x800 stays, giving 0x802.
    ASSERT_TRUE(set_attributes("F", ATTR_HIDDEN));
    EXPECT_EQ(stored_value(at("f")), "0x802\0"s);
}

TEST_F(attribute_service, samba_values_keep_their_form_and_create_time) {
    for (std::string blob : {"v5-hidden.hex", "v5-readonly-system.hex", "v5-archive.hex"}) {
        write_file(at(blob), "x");
        chmod(at(blob).c_str(), 0644);
        std::string old = samba_value(blob);
        store_value(at(blob), old);
        ASSERT_TRUE(set_attributes(blob, ATTR_ARCHIVE | ATTR_SYSTEM)) << blob;
        std::string now = stored_value(at(blob));
        ASSERT_EQ(now.size(), old.size()) << blob;
        EXPECT_EQ(now.substr(0, 12), old.substr(0, 12)) << blob;
        // The word is four bytes, lowest first, at offset 12: 0x20 + 0x04 = 0x24. The s suffix
        // keeps the NUL bytes in the expected string.
        EXPECT_EQ(now.substr(12, 4), "\x24\0\0\0"s) << blob;
        EXPECT_EQ(now.substr(16), old.substr(16)) << blob << ": the create time changed";
        EXPECT_EQ(get(blob), ATTR_ARCHIVE | ATTR_SYSTEM);
    }
}

TEST_F(attribute_service, a_value_in_another_form_is_left_alone_and_the_set_fails) {
    write_file(at("f"), "x");
    chmod(at("f").c_str(), 0644);
    store_value(at("f"), "MYFORMAT");
    // The set must fail as a whole: if the mode were changed before the value was refused, it
    // would now be 0444.
    EXPECT_FALSE(set_attributes("f", ATTR_READONLY));
    EXPECT_EQ(stored_value(at("f")), "MYFORMAT");
    EXPECT_EQ(file_mode(at("f")), 0644u);
}

TEST_F(attribute_service, hidden_cannot_be_cleared_on_a_dot_name) {
    write_file(at(".f"), "x");
    store_value(at(".f"), "0x22");
    chmod(at(".f").c_str(), 0644);
    EXPECT_FALSE(set_attributes(".f", ATTR_READONLY));
    EXPECT_EQ(stored_value(at(".f")), "0x22");
    EXPECT_EQ(file_mode(at(".f")), 0644u);
    // The hidden bit in 0x6 was already stored in 0x22 and is kept; it is not added because of the
    // dot name.
    ASSERT_TRUE(set_attributes(".f", ATTR_HIDDEN | ATTR_SYSTEM));
    EXPECT_EQ(stored_value(at(".f")), "0x6\0"s);
}

TEST_F(attribute_service, data_times_and_other_extended_attributes_are_untouched) {
    write_file(at("f"), "precious data");
    ASSERT_EQ(setxattr(at("f").c_str(), "user.other", "keep", 4, 0), 0);
    timespec old_times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("f").c_str(), old_times, 0), 0);
    ASSERT_TRUE(set_attributes("f", ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE));
    // This set starts from a read-only file, so it also covers giving write permission back while
    // a new value is stored.
    ASSERT_TRUE(set_attributes("f", 0));
    struct stat st;
    ASSERT_EQ(stat(at("f").c_str(), &st), 0);
    // Changing permissions or extended attributes leaves the modification time alone, so a new
    // time would mean the data was written or the file replaced.
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(read_file(at("f")), "precious data");
    char buf[16];
    ASSERT_EQ(getxattr(at("f").c_str(), "user.other", buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "keep");
}

TEST_F(attribute_service, a_link_changes_the_file_it_points_to) {
    write_file(at("target"), "x");
    ASSERT_EQ(symlink("target", at("link").c_str()), 0);
    ASSERT_TRUE(set_attributes("link", ATTR_ARCHIVE | ATTR_READONLY));
    EXPECT_EQ(stored_value(at("target")), "0x21\0"s);
    EXPECT_EQ(file_mode(at("target")) & 0222, 0u);
}

}  // namespace
