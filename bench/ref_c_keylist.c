/* The minimal C program that does keylist's work on *.NTX: one directory
 * pass, the names sorted, then per file open, fstat, fgetxattr (to leave
 * hidden and system files out, as a DOS search does), one 4 KiB read,
 * close, and the key printed as a DOS entry. With THREADS the files are
 * read by that many threads and printed in order once all are read: the
 * machine's limit for this work.
 *   ref_c_keylist DIR [THREADS] */
#define _GNU_SOURCE
#include "c_common.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

enum { KEY_ROOM = 112, CHUNK = 16 };

static char** names;
static size_t count;
static char* keys;            /* KEY_ROOM per file; first byte 1 when skipped */
static atomic_size_t next_file;

static void read_one(size_t i) {
    unsigned char head[4096];
    char value[256];
    char* key = keys + i * KEY_ROOM;
    struct stat st;
    ssize_t n;
    long len;
    int fd = open(names[i], O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    key[0] = 1;
    if (fd < 0) return;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return;
    }
    len = (long)fgetxattr(fd, "user.DOSATTRIB", value, sizeof value);
    if (hidden_or_system(value, len)) {
        close(fd);
        return;
    }
    n = pread(fd, head, sizeof head, 0);
    close(fd);
    if (n < 0) return;
    probe_key(head, (size_t)n, key, KEY_ROOM);
}

static void print_one(size_t i) {
    const char* key = keys + i * KEY_ROOM;
    char upper[KEY_ROOM];
    size_t k;
    if (key[0] == 1) return;
    for (k = 0; key[k]; ++k) upper[k] = (key[k] >= 'a' && key[k] <= 'z') ? (char)(key[k] - 32) : key[k];
    upper[k] = '\0';
    printf("C:\\BENCH\\%s:\r\n\t%s\r\n\r\n", names[i], upper);
}

static void* worker(void* unused) {
    size_t first, i;
    (void)unused;
    while ((first = atomic_fetch_add(&next_file, CHUNK)) < count)
        for (i = first; i < first + CHUNK && i < count; ++i) read_one(i);
    return NULL;
}

int main(int argc, char** argv) {
    static char out[65536];
    int threads = argc > 2 ? atoi(argv[2]) : 1, t;
    pthread_t ids[64];
    size_t i;
    if (argc < 2 || argc > 3 || chdir(argv[1]) != 0 || threads < 1 || threads > 64) return 2;
    setvbuf(stdout, out, _IOFBF, sizeof out);
    names = ntx_names(&count);
    keys = malloc(count * KEY_ROOM + 1);
    if (threads == 1) {
        /* One file at a time, printed as it is read. */
        for (i = 0; i < count; ++i) {
            read_one(i);
            print_one(i);
        }
        return 0;
    }
    for (t = 0; t < threads; ++t) pthread_create(&ids[t], NULL, worker, NULL);
    for (t = 0; t < threads; ++t) pthread_join(ids[t], NULL);
    for (i = 0; i < count; ++i) print_one(i);
    return 0;
}
