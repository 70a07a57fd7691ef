/* Shared by the minimal C references: the directory pass (the names that
 * end in .NTX without regard to case, in byte order) and the key probe. */
#ifndef C_COMMON_H
#define C_COMMON_H

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

static inline int by_bytes(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

/* The matching names of the current directory, sorted; *count of them. */
static inline char** ntx_names(size_t* count) {
    size_t n = 0, room = 1024;
    char** names = malloc(room * sizeof *names);
    DIR* d = opendir(".");
    struct dirent* e;
    if (!d) exit(2);
    while ((e = readdir(d))) {
        size_t len = strlen(e->d_name);
        if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
        if (len < 4 || strcasecmp(e->d_name + len - 4, ".ntx") != 0) continue;
        if (n == room) names = realloc(names, (room *= 2) * sizeof *names);
        names[n++] = strdup(e->d_name);
    }
    closedir(d);
    qsort(names, n, sizeof *names, by_bytes);
    *count = n;
    return names;
}

/* The key text of a header: at offset 10, 22 or 24, whichever first holds
 * a letter, up to the first byte below 32 as a signed byte. */
static inline void probe_key(const unsigned char* head, size_t len, char* key, size_t room) {
    static const size_t at[] = {10, 22, 24};
    size_t i, k = 0;
    key[0] = '\0';
    if (len < 25) return;
    for (i = 0; i < 3; ++i) {
        unsigned char c = head[at[i]];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            size_t p = at[i];
            while (p < len && k + 1 < room && (signed char)head[p] >= 32) key[k++] = (char)head[p++];
            key[k] = '\0';
            return;
        }
    }
}

/* Hidden or system in a stored value in the text form. */
static inline int hidden_or_system(const char* value, long len) {
    char text[64];
    if (len <= 2 || len >= (long)sizeof text || value[0] != '0' || value[1] != 'x') return 0;
    memcpy(text, value, (size_t)len);
    text[len] = '\0';
    return (strtoul(text + 2, NULL, 16) & 0x06) != 0;
}

#endif
