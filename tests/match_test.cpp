// A search's match is the file the search found: reached by name in the
// folder searched, never read as a DOS path, and never another file that
// has taken its name since.
#include "target.h"
#include "files.h"
#include "host_fixture.h"
#include "lookup.h"
#include "search.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using namespace int21;
using namespace std::string_literals;
using testsupport::file_mode;
using testsupport::make_dir;
using testsupport::read_file;
using testsupport::stored_value;
using testsupport::write_file;

std::string contents_of(int fd) {
    char buf[64];
    ssize_t n = pread(fd, buf, sizeof buf, 0);
    return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

class match : public host_test {
protected:
    dos_dta dta{};
    void SetUp() override {
        host_test::SetUp();
        set_dta(&dta);
    }
    // The match, as the search record hands it over.
    found_match found() const { return take_match(dta); }
    result<opened_file> open_found(int flags) {
        auto m = found();
        return open_match(m, flags);
    }
    result<attr_word> get_found() {
        target t = found();
        auto h = get_attributes(t);
        if (!h) return host_error{h.error()};
        return h->word();
    }
    status set_found(attr_word word) {
        target t = found();
        auto h = get_attributes(t);
        if (!h) return host_error{h.error()};
        return set_attributes(*h, word);
    }
};

TEST_F(match, a_name_with_a_colon_is_that_file_in_the_folder_searched) {
    make_dir(at("sub"));
    for (const char* n : {"c:x.ntx", "x.ntx", "a:b.ntx", "b.ntx"}) write_file(at(std::string("sub/") + n), n);
    std::vector<std::string> seen;
    for (bool ok = bool(find_first("sub\\*.ntx", 0)); ok; ok = bool(find_next())) {
        auto f = open_found(O_RDONLY);
        ASSERT_TRUE(f) << dta.name;
        seen.push_back(contents_of(f->fd.get()));
        // A second open of the match reaches it anew, by name in its folder.
        auto again = open_found(O_RDONLY);
        ASSERT_TRUE(again) << dta.name;
        EXPECT_EQ(contents_of(again->fd.get()), dta.name);
        target t = found();
        auto w = get_attributes(t);
        ASSERT_TRUE(w) << dta.name;
        ASSERT_TRUE(set_attributes(*w, w->word() | ATTR_ARCHIVE));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a:b.ntx", "b.ntx", "c:x.ntx", "x.ntx"}));
    for (const char* n : {"c:x.ntx", "x.ntx", "a:b.ntx", "b.ntx"})
        EXPECT_EQ(stored_value(at(std::string("sub/") + n)), "0x20\0"s) << n;
    // The same text read as a DOS path names drive A, which is no drive.
    EXPECT_EQ(open_file("a:b.ntx", O_RDONLY).error(), ENODEV);
}

TEST_F(match, the_first_open_takes_the_file_the_search_holds) {
    write_file(at("a.txt"), "found");
    ASSERT_TRUE(find_first("*.TXT", 0x23));
    // Replaced after the search: the open still reaches what was found.
    ASSERT_EQ(rename(at("a.txt").c_str(), at("aside").c_str()), 0);
    write_file(at("a.txt"), "impostor");
    auto f = open_found(O_RDONLY);
    ASSERT_TRUE(f);
    EXPECT_EQ(contents_of(f->fd.get()), "found");
    // Every later reach of the match finds another file there and fails.
    EXPECT_EQ(open_found(O_RDONLY).error(), ENOENT);
    EXPECT_EQ(get_found().error(), ENOENT);
}

TEST_F(match, a_folder_or_file_put_in_the_matchs_place_is_never_changed) {
    write_file(at("a.txt"), "found");
    write_file(at("b.txt"), "found");
    chmod(at("b.txt").c_str(), 0644);
    ASSERT_TRUE(find_first("a.txt", 0x23));
    (void)open_found(O_RDONLY);  // the probe open
    ASSERT_EQ(rename(at("a.txt").c_str(), at("a.moved").c_str()), 0);
    make_dir(at("a.txt"));
    chmod(at("a.txt").c_str(), 0755);
    EXPECT_FALSE(set_found(ATTR_READONLY));
    EXPECT_EQ(file_mode(at("a.txt")), 0755u);
    EXPECT_EQ(stored_value(at("a.txt")), "<none>");

    ASSERT_TRUE(find_first("b.txt", 0x23));
    (void)open_found(O_RDONLY);
    ASSERT_EQ(rename(at("b.txt").c_str(), at("b.moved").c_str()), 0);
    write_file(at("b.txt"), "other");
    chmod(at("b.txt").c_str(), 0644);
    EXPECT_FALSE(get_found());
    EXPECT_FALSE(set_found(ATTR_READONLY));
    EXPECT_EQ(file_mode(at("b.txt")), 0644u);
    EXPECT_EQ(stored_value(at("b.txt")), "<none>");
    EXPECT_EQ(stored_value(at("b.moved")), "<none>");
}

TEST_F(match, a_set_after_a_get_changes_the_file_the_get_read) {
    write_file(at("a.txt"), "found");
    chmod(at("a.txt").c_str(), 0644);
    testsupport::store_value(at("a.txt"), testsupport::samba_value("v5-archive.hex"));
    ASSERT_TRUE(find_first("*.txt", 0x23));
    target t = found();
    auto w = get_attributes(t);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->word(), ATTR_ARCHIVE);
    // Between the get and the set another file takes the name.
    ASSERT_EQ(rename(at("a.txt").c_str(), at("a.moved").c_str()), 0);
    write_file(at("a.txt"), "other");
    chmod(at("a.txt").c_str(), 0644);
    ASSERT_TRUE(set_attributes(*w, ATTR_ARCHIVE | ATTR_HIDDEN | ATTR_READONLY));
    EXPECT_EQ(file_mode(at("a.txt")), 0644u);
    EXPECT_EQ(stored_value(at("a.txt")), "<none>");
    EXPECT_EQ(file_mode(at("a.moved")), 0444u);
    std::string changed = stored_value(at("a.moved"));
    std::string before = testsupport::samba_value("v5-archive.hex");
    ASSERT_EQ(changed.size(), before.size());
    EXPECT_EQ(changed.substr(16), before.substr(16)) << "the create time changed";
}

TEST_F(match, a_set_without_a_get_checks_the_match_too) {
    write_file(at("a.txt"), "found");
    ASSERT_TRUE(find_first("*.txt", 0x23));
    ASSERT_EQ(unlink(at("a.txt").c_str()), 0);
    write_file(at("a.txt"), "other");
    EXPECT_EQ(set_found(ATTR_HIDDEN).error(), ENOENT);
    EXPECT_EQ(stored_value(at("a.txt")), "<none>");
}

}  // namespace
