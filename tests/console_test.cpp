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

TEST(console, a_name_never_drives_the_terminal) {
    struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"\x1b]0;root\x07x.txt", "?]0;root?x.txt"},          // a title set by ESC ] ... BEL
        {"\x1b[2J\x1b[H", "?[2J?[H"},                        // the screen wiped
        {"A.TXT\rAttributes of file X", "A.TXT?Attributes of file X"},
        {"two\nlines\ttab\x7f", "two?lines?tab?"},
        {"\xc2\x9b" "31m", "?31m"},                            // CSI as a UTF-8 C1 control
        {"\xc2\x85\xc2\xa0\xc2", "?\xc2\xa0\xc2"},         // NEL; a no-break space stays
        {"\x9b" "31m \xe9t\xe9", "\x9b" "31m \xe9t\xe9"},     // bytes of a name that is no UTF-8 stay
        {"\xc3\xa9t\xc3\xa9.ntx", "\xc3\xa9t\xc3\xa9.ntx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printed("File %s not found\n", c.name), std::string("File ") + c.shown + " not found\r\n") << c.name;
        EXPECT_EQ(printed("%c", c.name[0]), std::string(1, c.name[0] < 0x20 && c.name[0] >= 0 ? '?' : c.name[0]));
    }
    // The format's own bell and line ends are written as they are.
    EXPECT_EQ(printed("\aNo matching files found:  %s\n\n", "\a"), "\aNo matching files found:  ?\r\n\r\n");
}

}  // namespace
