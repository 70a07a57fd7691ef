// Descriptors the program is done with, closed by the read-ahead's
// threads: every one is closed by the time the search ends, and while it
// runs no more stay open than the read-ahead's window holds.
#include "_vq_func.h"
#include "get_key.h"
#include "host_fixture.h"
#include "read_ahead.h"
#include "search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testsupport;

int open_count() { return testsupport::open_descriptors(); }

struct no_look {};

TEST(close_later, every_descriptor_handed_over_is_closed_and_no_more_than_a_window_stay_open) {
    // With no thread the program closes them itself as it gives out the
    // batches.
    for (std::size_t threads : {3u, 0u})
    for (std::size_t count : {1u, 9u, 1000u}) {
        int21::read_ahead_plan plan{threads, 8, 4, 0};
        const int bound = static_cast<int>(plan.kept() + plan.batch);
        const int base = open_count();
        int most = 0;
        {
            int21::read_ahead<no_look> ahead(count, [](std::size_t, no_look&) {}, plan);
            for (std::size_t i = 0; i < count; ++i) {
                ahead.take(i);
                int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                ahead.close_later(fd);
                most = std::max(most, open_count() - base);
            }
        }
        EXPECT_LE(most, bound) << threads << " threads, " << count;
        EXPECT_EQ(open_count(), base) << threads << " threads, " << count;
    }
}

using close_later_search = host_test;

TEST_F(close_later_search, a_listing_that_reads_ahead_leaves_no_descriptor_open) {
    const auto& plan = int21::read_ahead_config();
    const int files = static_cast<int>(plan.min_entries + 5 * plan.kept());
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "I%04d.NTX", i);
        copy_index("CUST.NTX", at(name));
    }
    const int base = open_count();
    int most = 0, listed = 0;
    for (char* name = FIND_FIRST("*.NTX"); name; name = FIND_NEXT()) {
        ASSERT_NE(get_key(DTA, keyexpr), -1) << name;
        ASSERT_STREQ(keyexpr, "custno");
        ++listed;
        most = std::max(most, open_count() - base);
    }
    EXPECT_EQ(listed, files);
    // The window's files held open, and those closed later, a batch behind.
    EXPECT_LE(most, static_cast<int>(2 * plan.kept() + plan.batch));
    EXPECT_EQ(open_count(), base);
}

TEST(read_ahead_plan, a_low_limit_of_descriptors_gets_a_smaller_window_or_none) {
    const int21::read_ahead_plan plan{};
    struct row {
        rlim_t limit;
        std::size_t threads, batches_ahead;
    };
    const std::size_t fits_all = 4 * (plan.batches_ahead + 2) * plan.batch;
    const row rows[] = {
        {1024 * 1024, plan.threads, plan.batches_ahead},
        {fits_all, plan.threads, plan.batches_ahead},
        {fits_all - 1, plan.threads, plan.batches_ahead - 1},
        {4 * 4 * plan.batch, plan.threads, 2},
        {4 * 4 * plan.batch - 1, 0, 2},
        {3, 0, 2},
    };
    for (const row& r : rows) {
        auto got = int21::plan_for_descriptors(plan, r.limit);
        EXPECT_EQ(got.threads, r.threads) << r.limit;
        EXPECT_EQ(got.batches_ahead, r.batches_ahead) << r.limit;
        EXPECT_EQ(got.batch, plan.batch) << r.limit;
    }
}

TEST(read_ahead_plan, a_process_on_few_processors_gets_fewer_threads) {
    const int21::read_ahead_plan plan{};
    ASSERT_EQ(plan.threads, 4u);
    // processors: threads (0: the host did not say)
    const std::pair<std::size_t, std::size_t> rows[] = {{0, 4}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {64, 4}};
    for (auto [processors, threads] : rows) {
        auto got = int21::plan_for_processors(plan, processors);
        EXPECT_EQ(got.threads, threads) << processors;
        EXPECT_EQ(got.batch, plan.batch);
        EXPECT_EQ(got.batches_ahead, plan.batches_ahead);
    }
}

TEST(read_ahead_plan, a_file_system_whose_calls_wait_gets_more_looks_in_flight_within_the_same_bounds) {
    const int21::read_ahead_plan local{};
    const int21::read_ahead_plan waiting = int21::plan_for_waiting(local);
    EXPECT_GT(waiting.threads, local.threads);
    EXPECT_LT(waiting.min_entries, local.min_entries);
    // Every thread can have a batch of its own in the window.
    EXPECT_GE(waiting.batches_ahead, waiting.threads);
    // The usual soft limit of 1024 descriptors holds the whole window, within
    // its quarter; a lower one trims it as it trims the local plan.
    EXPECT_LE(waiting.held(), 1024u / 4);
    EXPECT_EQ(int21::plan_for_descriptors(waiting, 1024).batches_ahead, waiting.batches_ahead);
    EXPECT_LT(int21::plan_for_descriptors(waiting, 512).held(), 512u / 4 + 1);
    EXPECT_EQ(int21::plan_for_descriptors(waiting, 3).threads, 0u);
    // This test's own folder is on a local file system (tmpfs or a disk).
    testsupport::temp_dir dir;
    int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(int21::calls_wait(fd)) << dir.path();
    close(fd);
}

// The size of this process's table of descriptors, as the host reports it.
long descriptor_table_size() {
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long size = -1;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "FDSize: %ld", &size) == 1) break;
    if (f) std::fclose(f);
    return size;
}

// A process started by sh or Python holds descriptors 0 to 2 only: its table
// has the host's first 64 entries, and the window would grow it twice while
// the threads share it. The table is grown once, before they start.
TEST(read_ahead_plan, the_table_of_descriptors_is_grown_once_before_the_threads_start) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A table is not shrunk by closes, but a process forked after them
        // gets a table as big as its open descriptors need: the first 64.
        for (int fd = 3; fd < 65536; ++fd) close(fd);
        pid_t fresh = fork();
        if (fresh < 0) _exit(2);
        if (fresh > 0) {
            int st = 0;
            _exit(waitpid(fresh, &st, 0) == fresh && WIFEXITED(st) ? WEXITSTATUS(st) : 2);
        }
        if (descriptor_table_size() != 64) _exit(77);
        // A window wider than any search of this process has had.
        auto plan = int21::plan_for_waiting({});
        plan.batches_ahead *= 2;
        int21::make_room_for(plan, 0);
        long size = descriptor_table_size();
        int probe = fcntl(0, F_DUPFD, static_cast<int>(plan.held()) + 32);
        long after = descriptor_table_size();
        _exit(size >= static_cast<long>(plan.held()) + 64 && probe >= 0 && after == size ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this process's table of descriptors is grown already";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the table was not made big enough for the window, once";
}

TEST_F(close_later_search, keylist_under_a_low_limit_of_descriptors_lists_as_without_reading_ahead) {
    const int files = static_cast<int>(int21::read_ahead_config().min_entries + 500);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "I%04d.NTX", i);
        copy_index(i % 2 ? "CUST.NTX" : "NAMES.NTX", at(name));
    }
    const std::vector<std::string> args = {"--nofile=64", keylist_bin(), "*.NTX"};
    auto low = run("prlimit", args, dir.path());
    auto in_turn = run("prlimit", args, dir.path(), {}, {{"DOSUTILS_READ_AHEAD", "0"}});
    EXPECT_EQ(low.status, 0) << low.err.substr(0, 200);
    EXPECT_EQ(low.err, "");
    EXPECT_TRUE(low.out == in_turn.out);
    EXPECT_GT(low.out.size(), static_cast<std::size_t>(files) * 20);
}

}  // namespace
