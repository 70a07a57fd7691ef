// Names given one per argument: a search of a name without wildcards
// holds the drive's own folder while it lasts, and keylist looks the
// names of the following arguments up ahead of their turn, which changes
// nothing a user sees.
#include "_vq_ext.h"
#include "_vq_func.h"
#include "host_fixture.h"
#include "unique_fd.h"

#include "get_key.h"
#include "read_ahead.h"
#include "read_ahead_threads.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;

using name_search = host_test;

TEST_F(name_search, holds_its_folder_while_the_drive_lets_go_of_it) {
    copy_index("CUST.NTX", at("a.ntx"));
    make_dir(at("ONE"));
    make_dir(at("TWO"));
    copy_index("NAMES.NTX", at("TWO/a.ntx"));
    struct stat found;
    ASSERT_EQ(stat(at("a.ntx").c_str(), &found), 0);
    ASSERT_NE(FIND_FIRST("a.ntx"), nullptr);
    // Two changes of directory: the drive holds neither its first current
    // directory nor the one it left any more.
    ASSERT_EQ(SET_DIR("ONE"), 0);
    ASSERT_EQ(SET_DIR("..\\TWO"), 0);
    // Descriptors opened meanwhile take the numbers the table closed.
    std::vector<int21::unique_fd> others;
    for (int i = 0; i < 4; ++i) others.emplace_back(open(at("TWO/a.ntx").c_str(), O_RDONLY | O_CLOEXEC));
    auto match = int21::take_match(DTA, int21::match_take::name_only);
    auto opened = int21::open_match(match, O_RDONLY);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->st.st_ino, found.st_ino);
    EXPECT_EQ(FIND_NEXT(), nullptr);
}

std::string numbered(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "I%04d.NTX", i);
    return name;
}

// keylist's arguments for names searched in the order of `names`: the last
// argument is searched first.
std::vector<char*> as_arguments(std::vector<std::string>& names) {
    std::vector<char*> args;
    for (auto it = names.rbegin(); it != names.rend(); ++it) args.push_back(it->data());
    return args;
}

class names_looked_ahead : public host_test {
protected:
    const int FILES = static_cast<int>(int21::NAMES_AHEAD_MIN + 2 * window() + 10);
    std::vector<std::string> names;
    void SetUp() override {
        host_test::SetUp();
        for (int i = 0; i < FILES; ++i) {
            names.push_back(numbered(i));
            copy_index("CUST.NTX", at(names.back()));
        }
        make_dir(dir / "outside");
        copy_index("AMT.NTX", dir / "outside/victim.ntx");
    }
    void TearDown() override {
        _VQ_FIND_AHEAD(nullptr, 0);  // a plan not searched to its end ends here, with its threads
        unsetenv("DOSUTILS_READ_AHEAD");
        host_test::TearDown();
    }
    void plan(std::vector<std::string>& list) {
        auto args = as_arguments(list);
        _VQ_FIND_AHEAD(args.data(), static_cast<int>(args.size()));
    }
    // Each name searched in turn, as keylist searches its arguments: the
    // name found and the key get_key read, or "none".
    std::string search_all(int from = 0) {
        std::string out;
        for (int i = from; i < FILES; ++i) {
            char* name = FIND_FIRST(names[i].c_str());
            if (!name) {
                out += names[i] + " none\n";
                continue;
            }
            bool read = get_key(DTA, keyexpr) >= 0;
            out += std::string(name) + " " + (read ? keyexpr : "unreadable") + "\n";
            EXPECT_EQ(FIND_NEXT(), nullptr);
        }
        return out;
    }
    // Names past the window, which no look has reached while the program
    // holds the first, replaced: by another index, a folder, a link to a
    // file outside, nothing, a FIFO.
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
    void restore() {
        const int first = FILES / 2;
        for (int i = first; i < first + 5; ++i) {
            std::string p = at(numbered(i));
            if (rmdir(p.c_str()) != 0) unlink(p.c_str());
            copy_index("CUST.NTX", p);
        }
    }
    std::string run_swapped() {
        plan(names);
        char* name = FIND_FIRST(names[0].c_str());
        if (!name) return "none";
        EXPECT_EQ(FIND_NEXT(), nullptr);
        swap_beyond_the_window();
        return search_all(1);
    }
};

TEST_F(names_looked_ahead, a_few_names_are_looked_up_in_turn_and_many_ahead_on_threads_that_end_with_them) {
    int before = thread_count();
    std::vector<std::string> few(names.begin(), names.begin() + int21::NAMES_AHEAD_MIN - 1);
    plan(few);
    EXPECT_EQ(thread_count(), before);
    plan(names);
    EXPECT_GT(thread_count(), before);
    std::string listed = search_all();
    EXPECT_EQ(threads_down_to(before), before);
    EXPECT_EQ(listed.find("none"), std::string::npos);
    EXPECT_NE(listed.find(numbered(FILES - 1) + " "), std::string::npos);
}

TEST_F(names_looked_ahead, a_file_replaced_before_its_look_is_the_file_now_there_as_without_looking_ahead) {
    int before = thread_count();
    std::string ahead = run_swapped();
    restore();
    setenv("DOSUTILS_READ_AHEAD", "0", 1);
    EXPECT_EQ(threads_down_to(before), before);
    std::string in_turn = run_swapped();
    EXPECT_EQ(thread_count(), before);

    EXPECT_EQ(ahead, in_turn);
    const int first = FILES / 2;
    auto line_of = [&](int i) {
        std::istringstream lines(ahead);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(numbered(i) + " ", 0) == 0) return line;
        return std::string();
    };
    EXPECT_EQ(line_of(first), numbered(first) + " lastname+firstname");
    EXPECT_EQ(line_of(first - 1), numbered(first - 1) + " custno");
    // The link is followed, as a name on the command line is.
    EXPECT_EQ(line_of(first + 2), numbered(first + 2) + " str(amount,10,2)");
    for (int gone : {first + 1, first + 3, first + 4}) EXPECT_EQ(line_of(gone), numbered(gone) + " none");
}

TEST_F(names_looked_ahead, a_file_replaced_after_its_look_is_still_the_file_the_search_found) {
    ASSERT_GE(int21::read_ahead_config().batch, 2u);
    int before = thread_count();
    plan(names);
    ASSERT_GT(thread_count(), before);
    ASSERT_NE(FIND_FIRST(names[0].c_str()), nullptr);
    // The first search took its look with the rest of its batch made: the
    // second file is held open, its header read.
    copy_index("NAMES.NTX", at("new.tmp"));
    ASSERT_EQ(rename(at("new.tmp").c_str(), at(names[1]).c_str()), 0);
    char* name = FIND_FIRST(names[1].c_str());
    ASSERT_NE(name, nullptr);
    ASSERT_STREQ(name, names[1].c_str());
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

TEST_F(names_looked_ahead, a_name_searched_in_another_folder_or_out_of_turn_is_looked_up_there_and_then) {
    make_dir(at("SUB"));
    copy_index("NAMES.NTX", at("SUB/" + names[1]));
    plan(names);
    ASSERT_NE(FIND_FIRST(names[0].c_str()), nullptr);
    // The next name planned, searched in another folder: that folder's file.
    ASSERT_EQ(SET_DIR("SUB"), 0);
    ASSERT_NE(FIND_FIRST(names[1].c_str()), nullptr);
    EXPECT_GE(get_key(DTA, keyexpr), 0);
    EXPECT_STREQ(keyexpr, "lastname+firstname");
    ASSERT_EQ(SET_DIR(".."), 0);
    // Out of turn (the name planned next is the one the search in SUB did
    // not take), then in turn again: each its own file.
    ASSERT_NE(FIND_FIRST(names[2].c_str()), nullptr);
    EXPECT_GE(get_key(DTA, keyexpr), 0);
    EXPECT_STREQ(keyexpr, "custno");
    std::string rest = search_all(1);
    EXPECT_EQ(rest.find("none"), std::string::npos);
    EXPECT_EQ(rest.find("lastname"), std::string::npos);
    EXPECT_NE(rest.find(numbered(FILES - 1) + " custno"), std::string::npos);
}

// --- the built program, with and without looking ahead ---

TEST(keylist_names_ahead, names_one_per_argument_list_byte_for_byte_as_without_looking_ahead) {
    temp_dir dir;
    const char* index[] = {"AMT.NTX", "CITY.NDX", "CUST.NDX", "CUST.NTX", "LONGKEY.NTX", "NAMES.NDX",
                           "NAMES.NTX", "lower.ntx"};
    const int files = static_cast<int>(int21::NAMES_AHEAD_MIN + 2 * window() + 20);
    std::vector<std::string> args;
    for (int i = 0; i < files; ++i) {
        std::string name = numbered(i);
        if (i % 40 == 9) write_file(dir / name, std::string(24, 'A'));  // too short
        else copy_index(index[i % 8], dir / name);
        if (i % 40 == 17) store_value(dir / name, "0x2");  // hidden: not found
        switch (i % 40) {
        case 7: name[0] = 'i'; break;                    // another case than the file's
        case 13: args.push_back("MISSING.NTX"); break;   // no such file
        case 21: args.push_back(name); break;            // given twice
        }
        args.push_back(name);
    }
    make_dir(dir / "SUB");
    copy_index("NAMES.NTX", dir / ("SUB/" + numbered(3)));
    copy_index("AMT.NTX", dir / ("SUB/" + numbered(4)));
    make_dir(dir / "FOLDER.NTX");
    ASSERT_EQ(symlink(numbered(5).c_str(), (dir / "LINK.NTX").c_str()), 0);
    copy_index("CUST.NTX", dir / ".HIDDEN.NTX");
    // In a folder, on a drive named, a folder, a link, a dot name, among
    // the names; the one in SUB right after (so searched right before) the
    // same name here.
    args.insert(args.begin() + 4, "SUB\\" + numbered(3));
    args.insert(args.begin() + 6, "SUB/" + numbered(4));
    args.insert(args.begin() + 100, "C:" + numbered(11));
    args.insert(args.begin() + 200, "FOLDER.NTX");
    args.insert(args.begin() + 250, "LINK.NTX");
    args.insert(args.begin() + 300, ".HIDDEN.NTX");
    for (const char* form : {"", "--json"}) {
        std::vector<std::string> argv = args;
        if (*form) argv.insert(argv.begin(), form);
        auto ahead = run(keylist_bin(), argv, dir.path());
        auto in_turn = run(keylist_bin(), argv, dir.path(), {}, {{"DOSUTILS_READ_AHEAD", "0"}});
        // Compared whole; a difference is not printed (tens of KiB).
        EXPECT_TRUE(ahead.out == in_turn.out) << form;
        EXPECT_EQ(ahead.err, in_turn.err) << form;
        EXPECT_EQ(ahead.status, in_turn.status) << form;
        EXPECT_GT(ahead.out.size(), 50 * window()) << form;
        std::string all = ahead.out + ahead.err;
        for (std::string seen : {std::string("MISSING.NTX"), std::string("LINK.NTX"), std::string(".HIDDEN.NTX"),
                                 std::string("FOLDER.NTX"), std::string("I0007.NTX")})
            EXPECT_NE(all.find(seen), std::string::npos) << form << " " << seen;
    }
}

// The calls of one run of keylist in `dir` by name, from strace's record of
// every call. Left out: the C library's allocator reading
// /proc/sys/vm/overcommit_memory (open, read, close), which it does once,
// in whichever thread first gives memory of a thread's arena back, and so
// only in some runs.
std::map<std::string, long> calls_by_name(const std::string& dir, const std::vector<std::string>& args) {
    std::string record = dir + "/../calls.txt";
    std::vector<std::string> argv{"-f", "-o", record, keylist_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = run("strace", argv, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, long> calls;
    std::map<std::string, int> allocator_calls_left;  // by thread
    std::istringstream lines(read_file(record));
    for (std::string line; std::getline(lines, line);) {
        // "PID name(args) = result", or "PID name(args <unfinished ...>"
        // and later "PID <... name resumed>...": each call counted once.
        std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        // strace pads the PID to five places: short PIDs are followed by more blanks.
        std::size_t from = line.find_first_not_of(' ', blank);
        if (from == std::string::npos) continue;
        std::string pid = line.substr(0, blank), call = line.substr(from);
        std::size_t paren = call.find('(');
        if (call.starts_with("<...") || call.starts_with("+++") || call.starts_with("---") || paren == std::string::npos)
            continue;
        std::string name = call.substr(0, paren);
        if (name == "openat" && call.find("\"/proc/sys/vm/overcommit_memory\"") != std::string::npos) {
            allocator_calls_left[pid] = 2;  // its read and its close follow
            continue;
        }
        if ((name == "read" || name == "close") && allocator_calls_left[pid] > 0) {
            --allocator_calls_left[pid];
            continue;
        }
        ++calls[name];
    }
    return calls;
}

TEST(keylist_names_ahead, a_name_costs_five_calls_as_a_file_of_a_pattern_does) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "counted in the build without sanitizers";  // their runtimes make calls of their own
#endif
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
    // Two runs over one folder, both of enough names to be looked up ahead,
    // that differ only in their number of names: what a run makes once
    // drops out.
    temp_dir tmp;
    std::string dir = tmp / "names";
    make_dir(dir);
    const int FEW = static_cast<int>(int21::NAMES_AHEAD_MIN) + 16, MANY = FEW + 800;
    std::vector<std::string> few, many;
    for (int i = 0; i < MANY; ++i) {
        copy_index("CUST.NTX", dir + "/" + numbered(i));
        if (i < FEW) few.push_back(numbered(i));
        many.push_back(numbered(i));
    }
    auto a = calls_by_name(dir, few), b = calls_by_name(dir, many);
    // Reading ahead hands looks over between threads (futex); memory and
    // the output's writes are not calls on the files.
    long per_run = 0;
    for (const auto& [name, n] : b) {
        if (name == "futex" || name == "mmap" || name == "munmap" || name == "brk" || name == "madvise" ||
            name == "mprotect" || name == "write")
            continue;
        per_run += n - a[name];
    }
    EXPECT_LE(static_cast<double>(per_run) / (MANY - FEW), 5.0);
    EXPECT_EQ(b["openat"] - a["openat"], MANY - FEW);
    // Each file closed once, on whichever thread closes it.
    EXPECT_EQ(b["close"] - a["close"], MANY - FEW);
    EXPECT_EQ(b["getdents64"], 0);
}

}  // namespace
