// The floor for keylist: one directory pass, then per file an open, one
// read and a close, and the entry printed.
//   ref_keylist_bare DIR
#include "bench_common.h"


int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    for (const auto& name : bench::ntx_names(".")) bench::list_one(name);
    return 0;
}
