// The floor for keylist: one directory pass, then per file an open, one
// read and a close, and the entry printed.
//   ref_keylist_bare DIR
#include "bench_common.h"

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    unsigned char block[4096];
    for (const auto& name : bench::ntx_names(".")) {
        int fd = open(name.c_str(), O_RDONLY);
        if (fd < 0) continue;
        long n = read(fd, block, sizeof block);
        close(fd);
        bench::print_entry("C:\\BENCH", name.c_str(), block, n);
    }
    return 0;
}
