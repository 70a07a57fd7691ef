/*
 * Linux-only helpers that build scratch files, read and set an extended attribute, spell out
 * expected program output and run programs in child processes. The run functions are thin fronts
 * for run_as, which forks, sets up the child's streams, environment and folder, then feeds its
 * input and gathers both outputs in one poll loop. Setup that fails in the parent throws
 * std::runtime_error; in the child it shows as exit status 126 (folder) or 127 (exec).
 */
#include "support.h"

#include <dirent.h>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

temp_dir::temp_dir() {
    std::string tmpl = (fs::temp_directory_path() / "dosutils-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it gets the string's own writable
    // buffer.
    char* p = mkdtemp(tmpl.data());
    if (!p) throw std::runtime_error("mkdtemp failed");
    // The physical path, so that it compares with what getcwd reports.
    path_ = fs::canonical(p).string();
}

temp_dir::~temp_dir() {
    // The error_code overloads report failure without throwing, which a destructor must not do.
    std::error_code ec;
    // Read-only folders inside would stop the removal.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // The mode is changed before increment steps into the folder, so the iterator can open it.
        // Links are passed over because is_directory and chmod both follow them, and the target
        // may lie outside.
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
}

void write_file(const std::string& path, std::string_view data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

int make_deep_folders(const std::string& base, int levels, const std::string& name) {
    int fd = open(base.c_str(), O_DIRECTORY | O_RDONLY);
    // Each step names one folder relative to the descriptor of the last, so no long path reaches
    // the kernel. With levels 0 the result is base itself. A failed openat leaves -1 in fd, which
    // ends the loop and throws below. The caller closes the descriptor returned.
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (mkdirat(fd, name.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
        int next = openat(fd, name.c_str(), O_DIRECTORY | O_RDONLY);
        close(fd);
        fd = next;
    }
    if (fd < 0) throw std::runtime_error("cannot open the folders made below " + base);
    return fd;
}

void make_dir(const std::string& path) { fs::create_directories(path); }

void copy_index(const std::string& name, const std::string& to) { write_file(to, index_data(name)); }

std::string stored_value(const std::string& path) {
    char buf[1024];
    ssize_t n = getxattr(path.c_str(), "user.DOSATTRIB", buf, sizeof buf);
    if (n < 0) return "<none>";
    return std::string(buf, static_cast<std::size_t>(n));
}

void store_value(const std::string& path, std::string_view value) {
    // Flags of 0 let the call create the attribute or replace the one there.
    if (setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) != 0)
        throw std::runtime_error("setxattr failed on " + path + ": " + std::strerror(errno));
}

unsigned file_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) throw std::runtime_error("stat failed on " + path);
    // Drops the file type bits: a regular file's 0100444 becomes 0444.
    return st.st_mode & 07777;
}

std::string dos_upper(const std::string& host_dir) {
    std::string out = "C:";
    // toupper is undefined for negative values, hence the cast to unsigned char. For example
    // /tmp/a gives C:\TMP\A.
    for (char c : host_dir) out += c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string entry(const std::string& dir_text, const std::string& name, const std::string& key) {
    return dir_text + "\\" + name + ":\r\n\t" + key + "\r\n\r\n";
}

std::string changed(const std::string& name) { return "Attributes of file " + name + " successfully changed\r\n\r\n"; }

std::string failed(const std::string& name) { return "\aError changing attributes of file " + name + "\r\n\r\n"; }

namespace {

void drain(int fd, std::string& into, bool& open) {
    char buf[65536];
    // One read per call, made after poll has reported the descriptor. End of file or an error
    // marks the stream closed; an interrupted read leaves it open for the next round.
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) open = false;
}

run_result run_as(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                  const std::string& input, bool unprivileged, int cwd_fd = -1, const env_list& env = {}) {
    // A child that ends before it has read its input must not end the tests.
    static bool ignore_sigpipe = (signal(SIGPIPE, SIG_IGN), true);
    (void)ignore_sigpipe;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The originals must go once they are duplicated: a child still holding in[1] would keep
        // its own standard input from ever ending.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // An ignored signal stays ignored across exec, so the program gets the default action
        // back.
        signal(SIGPIPE, SIG_DFL);
        // Before the caller's variables, so that a test can still set DOSDRIVES or XDG_CONFIG_HOME
        // through env.
        forget_drive_map();
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        // A descriptor, when given, wins over cwd. _exit leaves the exit handlers and buffered
        // output copied from the parent alone.
        if (cwd_fd >= 0 ? fchdir(cwd_fd) != 0 : chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<std::string> full;
        if (unprivileged) full = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        full.push_back(program);
        full.insert(full.end(), args.begin(), args.end());
        exec_program(std::move(full));
    }
    // With the parent's copies of the write ends open, reading out[0] and err[0] would never come
    // to an end.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    run_result r;
    std::size_t sent = 0;
    if (input.empty()) {
        close(in[1]);
        in[1] = -1;
    }
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        pollfd p[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
        // poll passes over a negative descriptor and sets its revents to 0, so finished streams
        // need no special case below.
        if (!out_open) p[0].fd = -1;
        if (!err_open) p[1].fd = -1;
        // The 30 seconds start anew with each poll, so they limit silence, not the whole run.
        if (poll(p, 3, 30000) <= 0) {
            // A program that hangs fails its test instead of hanging it.
            kill(pid, SIGKILL);
            r.err += "[killed: no output for 30 seconds]";
            break;
        }
        // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and drain must
        // then read the end of file.
        if (p[0].revents) drain(out[0], r.out, out_open);
        if (p[1].revents) drain(err[0], r.err, err_open);
        if (in[1] >= 0 && p[2].revents) {
            ssize_t n = (p[2].revents & POLLOUT) ? write(in[1], input.data() + sent, input.size() - sent) : -1;
            if (n > 0) sent += static_cast<std::size_t>(n);
            // Closing the pipe is what tells the child that its input has ended. A child that
            // stops reading early just loses the rest.
            if (n < 0 || sent == input.size()) {
                close(in[1]);
                in[1] = -1;
            }
        }
    }
    if (in[1] >= 0) close(in[1]);
    close(out[0]);
    close(err[0]);
    int status;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
}

}  // namespace

void exec_program(std::vector<std::string> full) {
    std::vector<char*> argv;
    for (auto& a : full) argv.push_back(a.data());
    argv.push_back(nullptr);
    // execvp searches PATH, so bare names such as setpriv and true work. It returns only on
    // failure.
    execvp(argv[0], argv.data());
    _exit(127);
}

run_result run(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const std::string& input, const env_list& env) {
    return run_as(program, args, cwd, input, false, -1, env);
}

void forget_drive_map() {
    unsetenv("DOSDRIVES");
    setenv("XDG_CONFIG_HOME", "/nonexistent/dosutils-tests", 1);
}

run_result run_at(int dir_fd, const std::string& program, const std::vector<std::string>& args) {
    return run_as(program, args, {}, {}, false, dir_fd);
}

run_result run_unprivileged(const std::string& program, const std::vector<std::string>& args,
                            const std::string& cwd, const std::string& input, const env_list& env) {
    return run_as(program, args, cwd, input, true, -1, env);
}

bool can_run_unprivileged() {
    // Worked out once and kept. Running true through setpriv also proves that setpriv is there:
    // without it the status is 127.
    static const bool ok = geteuid() == 0 && run_as("true", {}, "/", {}, true).status == 0;
    return ok;
}

std::string keylist_bin() { return KEYLIST_BIN; }
std::string setmark_bin() { return SETMARK_BIN; }

int open_descriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n - 1;
}

}  // namespace testsupport
