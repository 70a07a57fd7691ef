#include "console.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

// What con_printf writes to standard output, caught in a file.
template <class... Args>
std::string printed(const char* format, Args... args) {
    return testsupport::capture_stdout([&] {
        int21::con_printf(int21::con_stream::out, format, args...);
        int21::con_flush();
    });
}

TEST(console, formats_texts_and_characters_as_dos_text) {
    EXPECT_EQ(printed("%s\\%s:\n\t%s\n\n", "C:\\DATA", "CUST.NTX", "CUSTNO"), "C:\\DATA\\CUST.NTX:\r\n\tCUSTNO\r\n\r\n");
    EXPECT_EQ(printed("\aInvalid drive specification:  %c\n\n", 'Q'), "\aInvalid drive specification:  Q\r\n\r\n");
    EXPECT_EQ(printed("100%% done, %s", "ok"), "100% done, ok");
    EXPECT_EQ(printed("%d stays%"), "%d stays%");
    EXPECT_EQ(printed("%s", static_cast<const char*>(nullptr)), "(null)");
    EXPECT_EQ(printed("a line\nend"), "a line\r\nend");
}

}  // namespace
