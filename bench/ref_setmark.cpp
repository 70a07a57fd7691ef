// The floor for setmark: per file the same system calls that setmark makes
// (the search opens the file and reads its stat and stored attributes; the
// probe closes it; the attribute read opens the name again and checks it is
// the same file; the write, its read-back, the close), with none of the
// layers around them.
//   ref_setmark DIR +A|-A
#include "bench_common.h"

#include <sys/stat.h>
#include <sys/xattr.h>

int main(int argc, char** argv) {
    if (argc != 3 || chdir(argv[1]) != 0) return 2;
    bool set = argv[2][0] == '+';
    const char* value = set ? "0x20" : "0x0";
    std::size_t len = std::strlen(value) + 1;
    char buf[256];
    static char err[65536];
    std::setvbuf(stderr, err, _IOFBF, sizeof err);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (const auto& name : bench::names_with(".", {".ntx"})) {
        const char* n = name.c_str();
        struct stat found, st;
        int fd = open(n, flags | O_NOFOLLOW);                              // search
        if (fd < 0) continue;
        fstat(fd, &found);
        fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf);
        close(fd);                                                         // probe
        fd = open(n, flags);                                               // get
        if (fd < 0) return 1;
        if (fstat(fd, &st) != 0 || st.st_ino != found.st_ino) return 1;
        fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf);
        bool ok = fsetxattr(fd, "user.DOSATTRIB", value, len, 0) == 0 &&   // set
                  fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf) == static_cast<ssize_t>(len);
        close(fd);
        std::fprintf(stderr, ok ? "Attributes of file %s successfully changed\r\n\r\n"
                                : "\aError changing attributes of file %s\r\n\r\n", n);
    }
    return 0;
}
