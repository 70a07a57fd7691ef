// The floor for setmark: per file the same system calls that setmark makes
// (the search's stat and stored-attribute read, the probe open and close,
// the attribute read, and the write with its read-back), with none of the
// layers around them.
//   ref_setmark DIR +A|-A
#include "bench_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 || chdir(argv[1]) != 0) return 2;
    bool set = argv[2][0] == '+';
    const char* value = set ? "0x20" : "0x0";
    std::size_t len = std::strlen(value) + 1;
    char buf[256];
    static char err[65536];
    std::setvbuf(stderr, err, _IOFBF, sizeof err);
    for (const auto& name : bench::ntx_names(".")) {
        const char* n = name.c_str();
        struct stat st;
        if (stat(n, &st) != 0) continue;                                   // search
        getxattr(n, "user.DOSATTRIB", buf, sizeof buf);
        int fd = open(n, O_RDONLY);                                        // probe
        if (fd < 0) return 1;
        close(fd);
        stat(n, &st);                                                      // get
        getxattr(n, "user.DOSATTRIB", buf, sizeof buf);
        stat(n, &st);                                                      // set
        bool ok = setxattr(n, "user.DOSATTRIB", value, len, 0) == 0 &&
                  getxattr(n, "user.DOSATTRIB", buf, sizeof buf) == static_cast<ssize_t>(len);
        std::fprintf(stderr, ok ? "Attributes of file %s successfully changed\r\n\r\n"
                                : "\aError changing attributes of file %s\r\n\r\n", n);
    }
    return 0;
}
