// The header key reader on arbitrary file contents. A header it does not
// recognise is checked against the probe rules: offsets 10, 22, 24, the
// first holding a letter; key text up to a control or high byte, the end of
// file, or 255 characters. A recognised one gives its first key, cut to
// 255 characters.
#include "console.h"
#include "get_key.h"
#include "probe_model.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The folder the file under test is written in: a fresh one in $TMPDIR,
// removed with the file when the fuzzer ends.
std::string work_dir;

void remove_work_dir() {
    if (work_dir.empty()) return;
    unlink((work_dir + "/F.NTX").c_str());
    rmdir(work_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-get-key-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) std::abort();
    work_dir = dir;
    std::atexit(remove_work_dir);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int fd = open("F.NTX", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);

    char name[] = "F.NTX";
    char key[300];
    std::memset(key, 'Z', sizeof key);
    int result = get_key(name, key);
    int21::con_flush();

    std::size_t len = strnlen(key, sizeof key);
    if (len > 255) std::abort();
    if (size < 25) {
        if (result != -1 || len != 0) std::abort();
    } else if (header_read.format != index_format::probed) {
        std::string first = header_read.keys.empty() ? std::string() : header_read.keys.front().key;
        if (result < 0 || std::string(key) != first.substr(0, 255)) std::abort();
    } else if (result < 0 ? len != 0 : std::string(key) != expected_probe(data, size)) {
        std::abort();
    }
    return 0;
}
