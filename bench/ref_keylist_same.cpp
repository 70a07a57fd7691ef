// The same-work floor for keylist: the bare floor plus, per matching file,
// what a DOS search needs to fill its record and leave hidden and system
// files out: the file's stat and its stored attributes, read on the file
// as it is opened. The files are *.NTX, with "tags" *.MDX and *.CDX, with
// "all" every index file (*.NTX, *.NDX, *.MDX, *.CDX, *.IDX, *.NSX).
//   ref_keylist_same DIR [tags | all]
#include "bench_common.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || chdir(argv[1]) != 0) return 2;
    bool tags = argc == 3 && std::strcmp(argv[2], "tags") == 0;
    bool all = argc == 3 && std::strcmp(argv[2], "all") == 0;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    char value[256];
    auto names = all    ? bench::names_with(".", {".ntx", ".ndx", ".mdx", ".cdx", ".idx", ".nsx"})
                 : tags ? bench::names_with(".", {".mdx", ".cdx"})
                        : bench::names_with(".", {".ntx"});
    for (const auto& name : names) {
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        ssize_t len = fgetxattr(fd, "user.DOSATTRIB", value, sizeof value - 1);
        if (len > 2 && value[0] == '0' && value[1] == 'x') {
            value[len] = '\0';
            if (std::strtoul(value + 2, nullptr, 16) & 0x06) {  // hidden or system
                close(fd);
                continue;
            }
        }
        bench::list_open(fd, name, static_cast<std::uint64_t>(st.st_size));
    }
    return 0;
}
