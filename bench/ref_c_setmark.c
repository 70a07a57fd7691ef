/* The minimal C program that does setmark's work on *.NTX with +A or -A:
 * per file open, fstat, fgetxattr, fsetxattr, the read-back fgetxattr and
 * close, and the outcome message, written as it is made (as setmark
 * writes it: standard error is not buffered).
 *   ref_c_setmark DIR +A|-A */
#define _GNU_SOURCE
#include "c_common.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char buf[256];
    const char* value;
    size_t count, i, len;
    char** names;
    if (argc != 3 || chdir(argv[1]) != 0) return 2;
    value = argv[2][0] == '+' ? "0x20" : "0x0";
    len = strlen(value) + 1;
    names = ntx_names(&count);
    for (i = 0; i < count; ++i) {
        struct stat st;
        int ok;
        int fd = open(names[i], O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf);
        ok = fsetxattr(fd, "user.DOSATTRIB", value, len, 0) == 0 &&
             fgetxattr(fd, "user.DOSATTRIB", buf, sizeof buf) == (ssize_t)len;
        close(fd);
        fprintf(stderr, ok ? "Attributes of file %s successfully changed\r\n\r\n"
                           : "\aError changing attributes of file %s\r\n\r\n", names[i]);
    }
    return 0;
}
