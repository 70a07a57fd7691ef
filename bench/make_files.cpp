// Makes COUNT index files named I0000001.NTX ... in DIR, each a copy of the
// first BYTES bytes of one of the given index files in turn. With
// --keep-extension each copy keeps its source's extension (I0000001.MDX,
// I0000002.CDX, ...).
//   make_files [--keep-extension] DIR COUNT BYTES INDEX...
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    bool keep = argc > 1 && std::strcmp(argv[1], "--keep-extension") == 0;
    if (keep) {
        --argc;
        ++argv;
    }
    if (argc < 5) return 2;
    std::string dir = argv[1];
    long count = std::stol(argv[2]);
    std::size_t bytes = std::stoul(argv[3]);
    struct source {
        std::string data, extension;
    };
    std::vector<source> sources;
    for (int i = 4; i < argc; ++i) {
        std::vector<char> buf(bytes);
        int fd = open(argv[i], O_RDONLY);
        long n = fd < 0 ? -1 : read(fd, buf.data(), buf.size());
        if (fd >= 0) close(fd);
        if (n <= 0) return 1;
        std::string ext = ".NTX";
        if (const char* dot = std::strrchr(argv[i], '.'); keep && dot) {
            ext = dot;
            for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        sources.push_back({std::string(buf.data(), static_cast<std::size_t>(n)), ext});
    }
    for (long i = 0; i < count; ++i) {
        const source& s = sources[static_cast<std::size_t>(i) % sources.size()];
        char name[32];
        std::snprintf(name, sizeof name, "/I%07ld%s", i + 1, s.extension.c_str());
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 1;
        if (write(fd, s.data.data(), s.data.size()) != static_cast<ssize_t>(s.data.size())) return 1;
        close(fd);
    }
    return 0;
}
