// The part of support.h that catches standard output, for both hosts.
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace testsupport {

// Points descriptor 1 at a temporary file while body runs, so writes that bypass stdio are caught
// too.
std::string capture_stdout(const std::function<void()>& body) {
    // Text buffered earlier would otherwise land in the capture.
    std::fflush(stdout);
    int saved = dup(1);
    FILE* tmp = std::tmpfile();
    if (saved < 0 || !tmp) {
        ADD_FAILURE() << "cannot catch standard output: " << std::strerror(errno);
        if (tmp) std::fclose(tmp);
        if (saved >= 0) close(saved);
        return {};
    }
    dup2(fileno(tmp), 1);
    body();
    // Must precede the restore, or body's buffered text goes to the real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    // Descriptor 1 shared this file's offset, which the writes moved.
    std::rewind(tmp);
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, tmp)) > 0;) out.append(buf, n);
    std::fclose(tmp);
    return out;
}

}  // namespace testsupport
