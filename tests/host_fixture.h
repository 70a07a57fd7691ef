#pragma once
// In-process tests of the host layer work in a fresh temporary folder that
// is the working directory; the drive table starts as at program start and
// is put back afterwards.

#include "drives.h"
#include "host_result.h"
#include "support.h"

#include <gtest/gtest.h>
#include <unistd.h>

// A host result as a DOS routine gives it: the value, or -1.
template <class T>
long long dos_value(const int21::result<T>& r) {
    return r ? static_cast<long long>(*r) : -1;
}

class host_test : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_cwd_ = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        testsupport::forget_drive_map();
        int21::reset_drives();
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd_.c_str()), 0);
        int21::reset_drives();
    }
    std::string at(std::string_view name) const { return dir / name; }

    testsupport::temp_dir dir;

private:
    std::string saved_cwd_;
};
