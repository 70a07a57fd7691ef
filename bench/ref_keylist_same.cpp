// The same-work floor for keylist: the bare floor plus, per matching file,
// the stat and the stored-attribute read that a DOS search needs to fill
// its record and leave hidden and system files out.
//   ref_keylist_same DIR
#include "bench_common.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    char value[256];
    for (const auto& name : bench::ntx_names(".")) {
        struct stat st;
        if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        ssize_t len = getxattr(name.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
        if (len > 2 && value[0] == '0' && value[1] == 'x') {
            value[len] = '\0';
            if (std::strtoul(value + 2, nullptr, 16) & 0x06) continue;  // hidden or system
        }
        bench::list_one(name);
    }
    return 0;
}
