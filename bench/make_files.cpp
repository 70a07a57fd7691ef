// Makes COUNT index files named I0000001.NTX ... in DIR, each a copy of the
// first 1024 bytes (the header) of one of the given index files in turn.
//   make_files DIR COUNT INDEX...
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string dir = argv[1];
    long count = std::stol(argv[2]);
    std::vector<std::string> headers;
    for (int i = 3; i < argc; ++i) {
        char buf[1024];
        int fd = open(argv[i], O_RDONLY);
        long n = fd < 0 ? -1 : read(fd, buf, sizeof buf);
        if (fd >= 0) close(fd);
        if (n <= 0) return 1;
        headers.emplace_back(buf, static_cast<std::size_t>(n));
    }
    for (long i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/I%07ld.NTX", i + 1);
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return 1;
        const std::string& h = headers[static_cast<std::size_t>(i) % headers.size()];
        if (write(fd, h.data(), h.size()) != static_cast<ssize_t>(h.size())) return 1;
        close(fd);
    }
    return 0;
}
