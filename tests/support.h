#pragma once
// Shared helpers for the tests: temporary folders on the real file system,
// files and extended attributes in them, and running the built programs.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// A fresh folder under the system's temporary directory, removed with all
// it holds when the object goes.
class temp_dir {
public:
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

void write_file(const std::string& path, std::string_view data);
// `levels` folders named `name`, one in the other, below `base`, made
// through descriptors (the path may be longer than the host takes); the
// deepest, open for reading.
int make_deep_folders(const std::string& base, int levels, const std::string& name);

// Descriptors this process has open (those /proc/self/fd lists, less the
// listing's own).
int open_descriptors();
std::string read_file(const std::string& path);
// What `body` writes to standard output (file descriptor 1), caught in a
// file; `body` flushes what it buffers itself.
std::string capture_stdout(const std::function<void()>& body);
void make_dir(const std::string& path);
// A copy of one of the real index files kept in tests/data/index.
void copy_index(const std::string& name, const std::string& to);
std::string index_data(const std::string& name);
// A Samba value from tests/data/samba, as bytes.
std::string samba_value(const std::string& name);

// The start of a Samba version 3 value of `word`, as smbd reads it: the
// hex text and its NUL, padded to even; the version twice, as 16-bit
// words; padding to a multiple of 4. The valid-fields word follows.
std::string samba_v3_lead(unsigned word);

// The raw user.DOSATTRIB of a file; "<none>" when it has none.
std::string stored_value(const std::string& path);
void store_value(const std::string& path, std::string_view value);
unsigned file_mode(const std::string& path);

// Texts joined by appending each to the last. (GCC 12 warns, wrongly, of
// overlapping copies (-Wrestrict) in a release build where a literal is
// added to a temporary string with +.)
template <class... Parts>
std::string cat(const Parts&... parts) {
    std::string out;
    (out += ... += parts);
    return out;
}

// The DOS form of a host folder as keylist prints it: C: and the path with
// backslashes, upper-cased.
std::string dos_upper(const std::string& host_dir);

// What the programs print, byte for byte: a keylist entry, and setmark's
// two outcome messages.
std::string entry(const std::string& dir_text, const std::string& name, const std::string& key);
std::string changed(const std::string& name);
std::string failed(const std::string& name);

struct run_result {
    std::string out, err;
    int status = -1;   // exit status, or -1 when a signal ended the program
    int signal = 0;
};

// Environment variables set for one run, over the tests' own environment
// (in which DOSDRIVES is unset and XDG_CONFIG_HOME names no folder, so that
// no drive map of the user's counts).
using env_list = std::vector<std::pair<std::string, std::string>>;

// Runs a program in `cwd` with `input` on standard input (closed at its end).
run_result run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::string& input = {}, const env_list& env = {});

// Leaves the drive map out of this process's environment (see env_list).
void forget_drive_map();

// The same in the folder open as `dir_fd`, for folders no path can name.
run_result run_at(int dir_fd, const std::string& program, const std::vector<std::string>& args);

// The same as an ordinary user (uid and gid 65534, through setpriv) when
// the tests run as root. Check can_run_unprivileged first.
run_result run_unprivileged(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& input = {}, const env_list& env = {});
bool can_run_unprivileged();

// execv of argv[0] with these arguments; ends the process if it fails.
[[noreturn]] void exec_program(std::vector<std::string> argv);

// Paths of the built programs.
std::string keylist_bin();
std::string setmark_bin();

}  // namespace testsupport
