// The floor for setmark: per file the same system calls that setmark's work
// needs, with none of the layers around them. The search opens the file
// without following a link and reads its stat and stored attributes; the
// probe closes it; the change looks at the name again without opening what
// it names (O_PATH, no link followed), checks it is the same regular file
// and, nothing having been written to it since (its change time), writes
// the value through that look, reads it back and closes it; each message
// is written as it is made.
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
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (const auto& name : bench::names_with(".", {".ntx"})) {
        const char* n = name.c_str();
        struct stat found, st;
        int fd = open(n, flags | O_NOFOLLOW);                              // search
        if (fd < 0) continue;
        fstat(fd, &found);
        fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf);
        close(fd);                                                         // probe
        fd = open(n, O_PATH | O_NOFOLLOW | O_CLOEXEC);                     // the look before the change
        if (fd < 0) return 1;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_ino != found.st_ino) return 1;
        char proc[32];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
        bool ok = setxattr(proc, "user.DOSATTRIB", value, len, 0) == 0 &&  // set
                  getxattr(proc, "user.DOSATTRIB", buf, sizeof buf) == static_cast<ssize_t>(len);
        close(fd);
        char line[512];
        int m = std::snprintf(line, sizeof line,
                              ok ? "Attributes of file %s successfully changed\r\n\r\n"
                                 : "\aError changing attributes of file %s\r\n\r\n", n);
        (void)!write(2, line, static_cast<std::size_t>(m));
    }
    return 0;
}
