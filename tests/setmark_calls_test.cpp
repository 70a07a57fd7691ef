// setmark makes only the calls its work needs: the search's open file,
// stat and stored value serve the probe open and FILEATTR's get; the set
// writes the value (and the mode when R changes) and reads it back once;
// the search closes the files a run at a time. Counted with strace over two folders that differ only in
// their number of files, so that what a run makes once drops out. And when
// one of those calls fails after the change has written something, what
// it wrote is put back: strace makes the call fail.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::run;
using testsupport::setmark_bin;
using testsupport::temp_dir;
using testsupport::write_file;

// The calls of one run of setmark in `dir`, from strace's summary.
long calls_of(const std::string& dir, const std::vector<std::string>& args) {
    std::string summary = dir + "/../" + "calls.txt";
    std::vector<std::string> argv{"-f", "-c", "-o", summary, setmark_bin()};
    argv.insert(argv.end(), args.begin(), args.end());
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The leak checker of a sanitizer build cannot run under a tracer.
    auto r = run("strace", argv, dir, {}, {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(testsupport::read_file(summary));
    std::string line, last;
    while (std::getline(lines, line))
        if (line.find(" total") != std::string::npos) last = line;
    std::istringstream fields(last);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5) {
        ADD_FAILURE() << "no total in strace's summary: " << last;
        return -1;
    }
    return std::stol(f[3]);  // % time, seconds, usecs/call, calls
}

class setmark_calls : public ::testing::Test {
protected:
    temp_dir tmp;
    std::string few = tmp / "few", many = tmp / "many";
    static constexpr int FEW = 10, MANY = 40;

    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's runtime maps memory and reads its maps as setmark
        // allocates, calls of its own that grow with the files.
        GTEST_SKIP() << "counted in the build without sanitizers";
#endif
        if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
        testsupport::make_dir(few);
        testsupport::make_dir(many);
        for (int i = 0; i < MANY; ++i) {
            std::string name = testsupport::cat("F", std::to_string(100 + i), ".TXT");
            if (i < FEW) write_file(few + "/" + name, "x");
            write_file(many + "/" + name, "x");
        }
    }
    double per_file(const std::vector<std::string>& args) {
        long a = calls_of(few, args), b = calls_of(many, args);
        return static_cast<double>(b - a) / (MANY - FEW);
    }
};

TEST_F(setmark_calls, a_change_of_archive_makes_six_calls_per_file_its_message_and_a_share_of_a_close) {
    // The files are closed a run at a time (close_range): a call for many.
    EXPECT_LE(per_file({"*.TXT", "+A"}), 7.2);
    EXPECT_EQ(testsupport::stored_value(many + "/F100.TXT"), std::string("0x20\0", 5));
}

TEST_F(setmark_calls, a_change_of_read_only_adds_the_mode) {
    EXPECT_LE(per_file({"*.TXT", "+R"}), 8.2);
    EXPECT_EQ(testsupport::file_mode(many + "/F100.TXT") & 0222, 0u);
}

struct undo_case {
    const char* what;
    unsigned mode;       // of the file before the change
    const char* value;   // its stored value, or null for none
    const char* change;  // setmark's attribute text
    const char* fails;   // the call that fails, as strace injects the failure
};

class setmark_undo : public ::testing::TestWithParam<undo_case> {};

// The change fails, the file is said not to have changed, and it has not:
// its mode and its stored value are as they were.
TEST_P(setmark_undo, a_change_that_fails_part_way_puts_back_what_it_wrote) {
    const undo_case& c = GetParam();
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs strace, allowed to trace";
    // Write permission is granted for the value only to an ordinary user
    // (root needs none): that case runs as one.
    bool as_user = c.mode == 0444;
    if (as_user && geteuid() == 0 && !testsupport::can_run_unprivileged())
        GTEST_SKIP() << "needs root to run as an ordinary user through setpriv";
    temp_dir tmp;
    std::string file = tmp / "F.TXT";
    write_file(file, "x");
    if (c.value) testsupport::store_value(file, c.value);
    chmod(file.c_str(), c.mode);
    std::string call(c.fails, std::string_view(c.fails).find(':'));
    std::vector<std::string> argv{"-f", "-o", "/dev/null", "-e", "trace=" + call, "-e", "inject=" + std::string(c.fails)};
    if (as_user && geteuid() == 0) {
        chmod(tmp.path().c_str(), 0777);
        if (chown(file.c_str(), 65534, 65534) != 0) FAIL() << "chown";
        argv.insert(argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    }
    argv.insert(argv.end(), {setmark_bin(), "F.TXT", c.change});
    const char* asan = std::getenv("ASAN_OPTIONS");
    auto r = run("strace", argv, tmp.path(), {}, {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}});
    EXPECT_EQ(r.err, testsupport::failed("F.TXT")) << c.what;
    EXPECT_EQ(testsupport::file_mode(file), c.mode) << c.what;
    EXPECT_EQ(testsupport::stored_value(file), c.value ? c.value : "<none>") << c.what;
}

INSTANTIATE_TEST_SUITE_P(table, setmark_undo, ::testing::Values(
    undo_case{"the final mode cannot be set after the value was written", 0644, "0x20", "+R", "fchmod:error=EPERM:when=1"},
    undo_case{"the value written cannot be read back", 0644, "0x20", "+R", "fgetxattr:error=EIO:when=2"},
    undo_case{"the value cannot be written after write permission was granted", 0444, nullptr, "+H",
              "fsetxattr:error=ENOSPC:when=1"}));

}  // namespace
