// The same-work floor for keylist on multi-tag files (*.MDX, *.CDX): per
// file what the search needs (open, stat, stored attributes), then the
// header read by the same reader keylist uses, through 4 KiB windows read
// with pread, and the entry printed, with none of the DOS layers around.
//   ref_keylist_tags DIR
#include "bench_common.h"
#include "entry_text.h"
#include "index_header.h"

#include <cstdlib>
#include <sys/stat.h>
#include <sys/xattr.h>

int main(int argc, char** argv) {
    if (argc != 2 || chdir(argv[1]) != 0) return 2;
    static char out[65536];
    std::setvbuf(stdout, out, _IOFBF, sizeof out);
    char value[256];
    std::vector<char> window(4096);
    for (const auto& name : bench::names_with(".", {".mdx", ".cdx"})) {
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            continue;
        }
        fgetxattr(fd, "user.DOSATTRIB", value, sizeof value);
        std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
        long long at = -1;
        std::size_t have = 0;
        byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
            if (offset > size || count > size - offset) return {read_status::past_end, {}};
            auto start = static_cast<long long>(offset);
            if (at < 0 || start < at || start + static_cast<long long>(count) > at + static_cast<long long>(have)) {
                std::size_t want = std::min<std::uint64_t>(std::max<std::size_t>(count, 4096), size - offset);
                window.resize(want);
                ssize_t n = pread(fd, window.data(), want, start);
                if (n < 0) return {read_status::failed, {}};
                at = start;
                have = static_cast<std::size_t>(n);
                if (have < count) return {read_status::past_end, {}};
            }
            return {read_status::ok, std::string_view(window.data() + (start - at), count)};
        };
        auto first = reader(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, 4096)));
        auto r = read_index(first.bytes, size, reader);
        close(fd);
        std::optional<index_description> d;
        if (r.outcome == index_outcome::described) d = std::move(r.description);
        std::string text = entry_lines(d, "", false);
        std::string lines;
        for (char c : text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
        std::printf("C:\\BENCH\\%s:\r\n%s", name.c_str(), lines.c_str());
    }
    return 0;
}
