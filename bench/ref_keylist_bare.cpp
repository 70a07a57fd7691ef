// The bare floor for keylist: one directory pass, then per matching file
// open, its size, one read of the header, close, and the entry printed.
//   ref_keylist_bare DIR
#include "bench_common.h"

#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    for (const auto& name : bench::names_with(".", {".ntx"})) {
        int fd = open(name.c_str(), O_RDONLY);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0) bench::list_open(fd, name, static_cast<std::uint64_t>(st.st_size));
    }
    return 0;
}
