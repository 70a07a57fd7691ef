// Reading ahead: the looks of a search made early on a few threads change
// nothing a user sees; they stay within their window; a file swapped
// before its look is the file now there, one swapped after it is not the
// match any more.
#include "_vq_func.h"
#include "host_fixture.h"
#include "get_key.h"
#include "lookup.h"
#include "name_runs.h"
#include "read_ahead.h"
#include "read_ahead_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace testsupport;

std::string numbered(int i, const char* ext = "NTX") {
    char name[32];
    std::snprintf(name, sizeof name, "I%04d.%s", i, ext);
    return name;
}

// --- the read-ahead itself, over a job that records what it was asked ---

struct probe_look {
    std::size_t index = 0;
    bool looked = false;
};

TEST(read_ahead_window, hands_out_every_look_in_order_and_never_runs_past_its_window) {
    // With no thread at all the program makes every look itself, as it does
    // for the looks of its batch that no thread has begun.
    for (std::size_t threads : {3u, 0u})
    for (std::size_t count : {1u, 7u, 8u, 9u, 1000u}) {
        int21::read_ahead_plan plan{threads, 8, 4, 0};
        const std::size_t limit = plan.batch * plan.batches_ahead;
        std::atomic<std::size_t> taken{0}, beyond{0}, started{0};
        {
            int21::read_ahead<probe_look> ahead(count, [&](std::size_t i, probe_look& out) {
                ++started;
                if (i >= taken.load() + limit) ++beyond;
                out = {i, true};
            }, plan);
            // Taking entry i, the program has it: the window reaches from
            // there.
            for (std::size_t i = 0; i < count; ++i) {
                taken = i + 1;
                probe_look l = ahead.take(i);
                ASSERT_TRUE(l.looked) << count << " " << i;
                ASSERT_EQ(l.index, i);
            }
        }
        EXPECT_EQ(beyond.load(), 0u) << count;
        EXPECT_EQ(started.load(), count);
    }
}

TEST(read_ahead_window, a_search_given_up_early_stops_within_its_window) {
    int21::read_ahead_plan plan{4, 8, 4, 0};
    std::atomic<std::size_t> started{0};
    {
        int21::read_ahead<probe_look> ahead(100000, [&](std::size_t i, probe_look& out) {
            ++started;
            out = {i, true};
        }, plan);
        for (std::size_t i = 0; i < 10; ++i) ASSERT_EQ(ahead.take(i).index, i);
    }
    EXPECT_LE(started.load(), 10 + plan.batch * plan.batches_ahead);
}

// --- keylist's searches ---

using read_ahead_search = host_test;

TEST_F(read_ahead_search, a_few_files_are_looked_at_without_threads_and_many_with) {
    const std::size_t few = int21::read_ahead_config().min_entries - 1;
    for (std::size_t i = 0; i < few; ++i) copy_index("CUST.NTX", at(numbered(static_cast<int>(i))));
    int before = thread_count();
    ASSERT_NE(FIND_FIRST("*.NTX"), nullptr);
    EXPECT_EQ(thread_count(), before);

    copy_index("CUST.NTX", at(numbered(static_cast<int>(few))));
    ASSERT_NE(FIND_FIRST("*.NTX"), nullptr);
    EXPECT_GT(thread_count(), before);
    while (FIND_NEXT()) {
    }
    // The search's end stops its threads.
    EXPECT_EQ(threads_down_to(before), before);
}

class swapped_during_search : public host_test {
protected:
    const int FILES = static_cast<int>(int21::read_ahead_config().min_entries + 2 * window() + 10);
    void SetUp() override {
        host_test::SetUp();
        ASSERT_LT(window() + 5, static_cast<std::size_t>(FILES) / 2);
        for (int i = 0; i < FILES; ++i) copy_index("CUST.NTX", at(numbered(i)));
        make_dir(dir / "outside");
        copy_index("AMT.NTX", dir / "outside/victim.ntx");
    }
    void TearDown() override {
        unsetenv("DOSUTILS_READ_AHEAD");
        host_test::TearDown();
    }
    // Files beyond the window, which no look has reached while the search
    // holds its first match, replaced: by another index, a folder, a link
    // to a file outside, nothing, a FIFO.
    void swap_beyond_the_window() {
        const int first = FILES / 2;
        copy_index("NAMES.NTX", at("new.tmp"));
        ASSERT_EQ(rename(at("new.tmp").c_str(), at(numbered(first)).c_str()), 0);
        ASSERT_EQ(unlink(at(numbered(first + 1)).c_str()), 0);
        make_dir(at(numbered(first + 1)));
        ASSERT_EQ(unlink(at(numbered(first + 2)).c_str()), 0);
        ASSERT_EQ(symlink((dir / "outside/victim.ntx").c_str(), at(numbered(first + 2)).c_str()), 0);
        ASSERT_EQ(unlink(at(numbered(first + 3)).c_str()), 0);
        ASSERT_EQ(unlink(at(numbered(first + 4)).c_str()), 0);
        ASSERT_EQ(mkfifo(at(numbered(first + 4)).c_str(), 0644), 0);
    }
    std::vector<std::string> run_swapped() {
        std::vector<std::string> out;
        char* name = FIND_FIRST("*.NTX");
        if (!name) return out;
        swap_beyond_the_window();
        for (; name; name = FIND_NEXT()) {
            int r = get_key(DTA, keyexpr);
            out.push_back(std::string(name) + " " + std::to_string(r) + " " + keyexpr);
        }
        return out;
    }
    void restore() {
        const int first = FILES / 2;
        for (int i = first; i < first + 5; ++i) {
            std::string p = at(numbered(i));
            if (rmdir(p.c_str()) != 0) unlink(p.c_str());
            copy_index("CUST.NTX", p);
        }
    }
};

TEST_F(swapped_during_search, a_file_replaced_before_its_look_is_the_file_now_there_as_without_read_ahead) {
    int before = thread_count();
    std::vector<std::string> ahead = run_swapped();
    restore();
    setenv("DOSUTILS_READ_AHEAD", "0", 1);
    EXPECT_EQ(threads_down_to(before), before);
    std::vector<std::string> in_turn = run_swapped();
    EXPECT_EQ(thread_count(), before);

    ASSERT_FALSE(ahead.empty());
    EXPECT_EQ(ahead, in_turn);
    const int first = FILES / 2;
    auto line_of = [&](int i) {
        for (const auto& line : ahead)
            if (line.rfind(numbered(i) + " ", 0) == 0) return line;
        return std::string();
    };
    std::string replaced = line_of(first);
    for (char& c : replaced) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(replaced.ends_with(" LASTNAME+FIRSTNAME")) << replaced;
    EXPECT_TRUE(line_of(first - 1).ends_with(" custno")) << line_of(first - 1);
    for (int gone : {first + 1, first + 3, first + 4}) EXPECT_EQ(line_of(gone), "");
}

TEST_F(swapped_during_search, a_file_replaced_after_its_look_is_still_the_file_the_search_found) {
    ASSERT_GE(int21::read_ahead_config().batch, 2u);
    int before = thread_count();
    char* name = FIND_FIRST("*.NTX");
    ASSERT_NE(name, nullptr);
    ASSERT_GT(thread_count(), before);
    // The first match was handed out with the rest of its batch looked at:
    // the second file is held open, its header read.
    copy_index("NAMES.NTX", at("new.tmp"));
    ASSERT_EQ(rename(at("new.tmp").c_str(), at(numbered(1)).c_str()), 0);
    ASSERT_NE(FIND_NEXT(), nullptr);
    ASSERT_STREQ(name, numbered(1).c_str());
    std::uint32_t size = DTA.size;  // a field of the packed record
    EXPECT_EQ(size, index_data("CUST.NTX").size());
    // Opened anew by its name it is not the match: another file has taken
    // its place.
    auto by_name = int21::take_match(DTA, int21::match_take::name_only);
    auto again = int21::open_match(by_name, O_RDONLY);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ENOENT);
    // The match itself is the file found, whole.
    EXPECT_GE(get_key(DTA, keyexpr), 0);
    EXPECT_STREQ(keyexpr, "custno");
}

// --- the built program, with and without reading ahead ---

class keylist_read_ahead : public ::testing::Test {
protected:
    temp_dir dir;

    void SetUp() override {
        const char* index[] = {"AMT.NTX", "CITY.NDX", "CUST.NDX", "CUST.NTX", "LONGKEY.NTX", "NAMES.NDX",
                               "NAMES.NTX", "lower.ntx"};
        const char* formats[] = {"CLIENTS.CDX", "CUSTNO.IDX", "CUSTOMER.MDX", "LASTNAME.IDX", "MANYTAGS.CDX",
                                 "ORDERS.MDX"};
        const int files = static_cast<int>(int21::read_ahead_config().min_entries + 3 * window() + 7);
        for (int i = 0; i < files; ++i) {
            switch (i % 10) {
            case 0: write_file(dir / numbered(i), std::string(24, 'A')); break;   // too short
            case 1: write_file(dir / numbered(i), std::string(600, '\0')); break; // no key
            case 2:
                write_file(dir / numbered(i, "CDX"),
                           read_file(std::string(TEST_DATA_DIR) + "/formats/" + formats[i / 10 % 6]));
                break;
            case 3:
                copy_index(index[i % 8], dir / numbered(i));
                store_value(dir / numbered(i), i % 20 < 10 ? "0x2" : "0x4");  // hidden, system
                break;
            default: copy_index(index[i % 8], dir / numbered(i)); break;
            }
        }
        copy_index("CUST.NTX", dir / ".HIDDEN.NTX");
        make_dir(dir / "FOLDER.NTX");
        ASSERT_EQ(mkfifo((dir / "PIPE.NTX").c_str(), 0644), 0);
        ASSERT_EQ(symlink(numbered(5).c_str(), (dir / "LINK.NTX").c_str()), 0);
        ASSERT_EQ(symlink("nothing", (dir / "DANGLING.NTX").c_str()), 0);
    }
};

TEST_F(keylist_read_ahead, a_big_folder_lists_byte_for_byte_as_without_it) {
    const std::vector<std::vector<std::string>> runs = {
        {"*.NTX"}, {"*.*"}, {"--long", "*.*"}, {"--json", "*.*"}, {"I00*.*", "*.NTX", "/P"}};
    for (const auto& args : runs) {
        auto ahead = run(keylist_bin(), args, dir.path(), std::string(100, ' '));
        auto in_turn = run(keylist_bin(), args, dir.path(), std::string(100, ' '), {{"DOSUTILS_READ_AHEAD", "0"}});
        std::string what = args.back();
        // Compared whole; a difference is not printed (tens of KiB).
        EXPECT_TRUE(ahead.out == in_turn.out) << what;
        EXPECT_EQ(ahead.err, in_turn.err) << what;
        EXPECT_EQ(ahead.status, in_turn.status) << what;
        EXPECT_GT(ahead.out.size(), 100 * window()) << what;
    }
}

TEST_F(keylist_read_ahead, a_host_that_refuses_threads_gets_the_same_listing) {
    if (!can_run_unprivileged()) GTEST_SKIP() << "needs root and setpriv";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // One process for the user: the program runs, no thread of it starts.
    // (In the sanitizer build the leak checker would start one at the end.)
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string no_leak_check = std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0";
    auto refused = run_unprivileged("prlimit", {"--nproc=1", "env", no_leak_check, keylist_bin(), "*.*"}, dir.path());
    auto ahead = run_unprivileged(keylist_bin(), {"*.*"}, dir.path());
    EXPECT_EQ(refused.status, 0) << refused.err;
    EXPECT_TRUE(refused.out == ahead.out);
    EXPECT_EQ(refused.err, ahead.err);
    EXPECT_GT(ahead.out.size(), 100 * window());
}

}  // namespace

namespace {

// --- the names of a big folder, in coded runs ---

bool bytes_before(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

TEST(name_runs, merges_its_runs_into_one_order_with_every_name_and_type_whole) {
    // Runs as a search makes them: each sorted, the names of all of them
    // mixed; names that share much, little or nothing with their neighbour.
    const std::vector<std::vector<std::string>> runs = {
        {"A.NTX", "AB.NTX", "ABC.NTX", "I0000001.NTX", "I0000010.NTX", "z"},
        {"", "AA", "ABD.NTX", std::string(255, 'x')},
        {"I0000002.NTX"},
        {"B", "I0000001.NTX0", "ZZZ"},
    };
    int21::name_runs names;
    std::vector<std::pair<std::string, unsigned char>> expected;
    unsigned char type = 0;
    for (const auto& run : runs) {
        for (const auto& n : run) {
            names.add(n.c_str(), type);
            expected.emplace_back(n, type);
            type = static_cast<unsigned char>(type + 1);
        }
        names.end_run();
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names.size(), expected.size());
    names.start(bytes_before);
    std::vector<std::pair<std::string, unsigned char>> got;
    char name[256];
    unsigned char t;
    while (names.next(name, t)) got.emplace_back(name, t);
    EXPECT_EQ(got, expected);
}

using big_folder = host_test;

TEST_F(big_folder, more_names_than_one_run_come_in_order_with_and_without_read_ahead) {
    const int files = 34000;  // more than two runs of 16384 names
    int21::set_dta(&DTA);
    std::vector<std::string> expected;
    for (int i = 0; i < files; ++i) {
        // Made out of order, so that the directory's order is not theirs.
        char name[32];
        std::snprintf(name, sizeof name, "%c%05d.ntx", "QAZ"[i % 3], (i * 7919) % files);
        int fd = open(at(name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name;
        close(fd);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    for (bool read_heads : {true, false}) {
        std::vector<std::string> got;
        for (bool ok = bool(int21::find_first("*.NTX", 0, read_heads)); ok; ok = bool(int21::find_next()))
            got.push_back(DTA.name);
        EXPECT_EQ(got, expected) << read_heads;
    }
}

}  // namespace
