// The start of a Windows program. The C runtime hands main its arguments in
// the ANSI code page, which cannot hold most names (a u-umlaut comes as the
// byte FCh, a Greek letter as '?'); the system keeps the command line in
// UTF-16. The program is started through wmain (linked with -municode), and
// its own main, which cmake/windows.cmake compiles as program_main, gets
// each argument in UTF-8, as the layers above take names on both hosts.

#include "host_object.h"

#include <new>
#include <string>
#include <vector>

int program_main(int argc, char** argv);

extern "C" int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> texts;
    std::vector<char*> args;
    try {
        texts.reserve(static_cast<std::size_t>(argc));
        for (int i = 0; i < argc; ++i) texts.push_back(int21::narrow(argv[i]));
        for (auto& t : texts) args.push_back(t.data());
        args.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return program_main(argc, args.data());
}
