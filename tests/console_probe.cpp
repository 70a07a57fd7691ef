// A small program on the Windows console, run by console_windows_test.cpp
// with its standard handles on pipes:
//   console_probe write      DOS text, raw bytes, a message, then C stdio; status 3
//   console_probe key-line   one key without echo, then one line of text
//   console_probe flood      writes until standard output fails
#include "console.h"

#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "write") {
        int21::con_write(int21::con_stream::out, "C:\\DATA\\CUST.NTX:\n\tCUSTNO\n");
        int21::con_write(int21::con_stream::err, "\aFile not found\n\n");
        int21::con_write(int21::con_stream::out, "\xc3\x89t\xc3\xa9 \x8e\n");
        int21::con_write_raw(int21::con_stream::out, "{\"key\":\"A\"}\n");
        int21::con_flush();
        // The C library's standard output is in binary mode too.
        std::fputs("crt\r\n", stdout);
        std::fflush(stdout);
        int21::con_finish();
        return 3;
    }
    if (mode == "key-line") {
        int key = int21::con_read_key();
        std::string line;
        bool got = int21::con_read_line(line);
        // As read, control bytes too (a message's %s and %c would show them as "?").
        int21::con_write(int21::con_stream::out,
                         "key " + std::string(1, static_cast<char>(key)) + " line " + (got ? line : "-") + "\n");
        int rest = int21::con_read_char();
        int21::con_printf(int21::con_stream::out, "%s\n", rest < 0 ? "end" : "more");
        int21::con_finish();
        return 0;
    }
    if (mode == "flood") {
        std::string block(4096, 'x');
        for (int i = 0; i < 100000; ++i) int21::con_write(int21::con_stream::out, block);
        int21::con_finish();
        return 0;
    }
    return 2;
}
