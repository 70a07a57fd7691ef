// The bare floor for keylist: one directory pass, then per matching file
// open, one read of the header, close, and the entry printed.
//   ref_keylist_bare DIR
#include "bench_common.h"

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    for (const auto& name : bench::ntx_names(".")) {
        int fd = open(name.c_str(), O_RDONLY);
        if (fd >= 0) bench::list_open(fd, name);
    }
    return 0;
}
