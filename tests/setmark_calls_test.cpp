// setmark makes only the calls its work needs: the search's open file,
// stat and stored value serve the probe open and FILEATTR's get; the set
// writes the value (and the mode when R changes), reads it back once and
// closes once. Counted with strace over two folders that differ only in
// their number of files, so that what a run makes once drops out.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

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
            std::string name = "F" + std::to_string(100 + i) + ".TXT";
            if (i < FEW) write_file(few + "/" + name, "x");
            write_file(many + "/" + name, "x");
        }
    }
    double per_file(const std::vector<std::string>& args) {
        long a = calls_of(few, args), b = calls_of(many, args);
        return static_cast<double>(b - a) / (MANY - FEW);
    }
};

TEST_F(setmark_calls, a_change_of_archive_makes_seven_calls_per_file_and_its_message) {
    EXPECT_LE(per_file({"*.TXT", "+A"}), 8.0);
    EXPECT_EQ(testsupport::stored_value(many + "/F100.TXT"), std::string("0x20\0", 5));
}

TEST_F(setmark_calls, a_change_of_read_only_adds_the_mode) {
    EXPECT_LE(per_file({"*.TXT", "+R"}), 9.0);
    EXPECT_EQ(testsupport::file_mode(many + "/F100.TXT") & 0222, 0u);
}

}  // namespace
