// DOS attributes as a Windows client of a Samba share sees them: a real
// smbd on loopback serves a temporary folder, and smbclient changes and
// reports attributes the way such a client does.
#include "target.h"
#include "support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace testsupport;

// Tries each PATH entry in turn and returns the first candidate that may be executed. The sbin
// folders are appended because smbd usually lives there and a user's PATH may omit them. An empty
// result means not found, which SetUpTestSuite turns into a skip.
std::string find_program(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin";
    std::size_t at = 0;
    // The last entry sets at to size + 1, which ends the loop. With PATH unset the string begins
    // with a colon, so the first candidate is "/smbd".
    while (at <= path.size()) {
        std::size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        std::string candidate = path.substr(at, end - at) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one. The
// socket is closed before returning so that smbd can bind the number itself.
int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// A completed connect means that something is listening on loopback. SetUpTestSuite polls this to
// learn when smbd is ready; nothing is sent.
bool port_open(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

// One smbd and one share serve the whole suite, so files left by one test are still there for the
// next. Each test therefore uses names of its own, and only the first creates .NTX files, because
// it compares the complete listing of *.NTX.
class samba_share : public ::testing::Test {
protected:
    // Runs once, before the first test. A missing requirement is noted in skip_ instead of
    // failing, and the early returns leave root_ null and pid_ at -1, so the teardown has nothing
    // to undo.
    static void SetUpTestSuite() {
        smbd_ = find_program("smbd");
        smbclient_ = find_program("smbclient");
        if (smbd_.empty() || smbclient_.empty()) {
            skip_ = "samba and smbclient are not installed (Debian packages samba, smbclient)";
            return;
        }
        if (geteuid() != 0) {
            skip_ = "smbd needs root to serve files as the test's user";
            return;
        }
        root_ = new temp_dir;
        for (const char* d : {"share", "state", "cache", "lock", "private", "pid", "ncalrpc"}) make_dir(*root_ / d);
        port_ = free_port();
        // Used below as both guest account and forced user, so smbd handles the files as the same
        // user that the tests create them with.
        std::string user = getpwuid(geteuid())->pw_name;
        const std::string& r = root_->path();
        conf_ = *root_ / "smb.conf";
        // The password database is a new file in the temporary folder. A login under a name it
        // does not hold becomes a guest session through "Bad User", "guest ok" admits it to the
        // share, and "force user" decides who touches the files.
        write_file(conf_, "[global]\n"
                          "interfaces = 127.0.0.1\n"
                          "bind interfaces only = yes\n"
                          "smb ports = " + std::to_string(port_) + "\n"
                          "disable netbios = yes\n"
                          "state directory = " + r + "/state\n"
                          "cache directory = " + r + "/cache\n"
                          "lock directory = " + r + "/lock\n"
                          "private dir = " + r + "/private\n"
                          "pid directory = " + r + "/pid\n"
                          "ncalrpc dir = " + r + "/ncalrpc\n"
                          "log file = " + r + "/log.%m\n"
                          "passdb backend = tdbsam:" + r + "/private/passdb.tdb\n"
                          "map to guest = Bad User\n"
                          "guest account = " + user + "\n"
                          "[share]\n"
                          "path = " + r + "/share\n"
                          "read only = no\n"
                          "guest ok = yes\n"
                          "force user = " + user + "\n");
        // In a session of its own: when smbd ends it signals its whole
        // process group, which must not be the tests'.
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // --foreground keeps smbd from detaching, so pid_ stays the process that the teardown
            // signals and waits for.
            execl(smbd_.c_str(), smbd_.c_str(), "-s", conf_.c_str(), "--foreground", "--no-process-group",
                  static_cast<char*>(nullptr));
            // Reached only if exec fails. _exit ends the child without running the test program's
            // exit handlers; the parent then finds no open port and skips after its wait.
            _exit(127);
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!port_open(port_) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The loop ends on success or on timeout, so the port is probed once more to tell which.
        // After a timeout pid_ is still set, and the teardown stops and reaps the child as usual.
        if (!port_open(port_)) skip_ = "smbd did not start; see " + r + "/log.smbd";
    }

    static void TearDownTestSuite() {
        // The guard matters: pid_ is -1 when no server was started, and kill(-1) would signal
        // every process this user may signal. smbd is reaped before root_ is deleted, so it no
        // longer uses the folder by then.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (root_) {
            delete root_;
            root_ = nullptr;
        }
    }

    // GTEST_SKIP in SetUp keeps the test body from running, so no test talks to a server that is
    // not there.
    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
    }

    std::string share(const std::string& name) const { return *root_ / ("share/" + name); }

    // What smbclient's allinfo reports as the attributes of `name`.
    unsigned client_attributes(const std::string& name) {
        auto r = client("allinfo " + name);
        std::size_t line = r.find("attributes:");
        EXPECT_NE(line, std::string::npos) << r;
        // A function that returns a value cannot use ASSERT_*, so the failure is recorded above
        // and a word with all bits set goes back to the caller.
        if (line == std::string::npos) return ~0u;
        std::size_t open = r.find('(', line);
        // stoul stops at the first character that is no hex digit, so "(22)" gives 0x22.
        return static_cast<unsigned>(std::stoul(r.substr(open + 1), nullptr, 16));
    }

    // The text after `field` on each name's lines of allinfo, in one client
    // session for all of them.
    std::vector<std::string> allinfo_field(const std::vector<std::string>& names, const std::string& field) {
        std::string commands;
        for (const auto& n : names) commands += "allinfo " + n + ";";
        std::string out = client(commands);
        std::vector<std::string> values;
        // Values come in the order of the names, since the commands were joined in that order. A
        // report without the field adds no entry, so callers must check the count before pairing
        // values with names.
        for (std::size_t at = out.find(field); at != std::string::npos; at = out.find(field, at + 1)) {
            std::size_t end = out.find('\n', at);
            std::size_t start = out.find_first_not_of(' ', at + field.size());
            // If the last line has no newline, end is npos and the count is larger than what is
            // left, so substr takes the rest.
            values.push_back(out.substr(start, end - start));
        }
        return values;
    }
    std::vector<unsigned> attribute_fields(const std::vector<std::string>& names) {
        std::vector<unsigned> words;
        for (const auto& v : allinfo_field(names, "attributes:"))
            words.push_back(static_cast<unsigned>(std::stoul(v.substr(v.find('(') + 1), nullptr, 16)));
        return words;
    }
    std::vector<std::string> create_times(const std::vector<std::string>& names) {
        return allinfo_field(names, "create_time:");
    }

    // Each call is a separate smbclient session, with -N to suppress the password prompt. A
    // non-zero exit is recorded as a failure, yet the output is still returned for the caller to
    // parse.
    std::string client(const std::string& command) {
        auto r = run(smbclient_, {"-s", conf_, "-p", std::to_string(port_), "-N", "//127.0.0.1/share", "-c", command},
                     root_->path());
        EXPECT_EQ(r.status, 0) << command << ": " << r.out << r.err;
        return r.out;
    }

    // Static because GoogleTest builds a new fixture object for each test. An empty skip_ means
    // that the server is up.
    static inline std::string skip_, smbd_, smbclient_, conf_;
    static inline temp_dir* root_ = nullptr;
    static inline int port_ = 0;
    static inline pid_t pid_ = -1;
};

TEST_F(samba_share, bits_a_client_sets_are_what_setmark_and_keylist_see) {
    copy_index("CUST.NTX", share("HIDDEN.NTX"));
    copy_index("NAMES.NTX", share("SHOWN.NTX"));
    client("setmode HIDDEN.NTX +h");
    client("setmode SHOWN.NTX +rs");
    // Taking one bit away must leave the other, so read-only alone is expected below.
    client("setmode SHOWN.NTX -s");

    auto w = int21::get_attributes("C:" + share("HIDDEN.NTX"));
    ASSERT_TRUE(w);
    EXPECT_EQ(*w & int21::ATTR_CHANGEABLE, int21::ATTR_HIDDEN);
    w = int21::get_attributes("C:" + share("SHOWN.NTX"));
    ASSERT_TRUE(w);
    EXPECT_EQ(*w & int21::ATTR_CHANGEABLE, int21::ATTR_READONLY);

    // keylist's search leaves the file the client hid out.
    auto listed = run(keylist_bin(), {"*.NTX"}, *root_ / "share");
    EXPECT_EQ(listed.out, dos_upper(*root_ / "share") + "\\SHOWN.NTX:\r\n\tLASTNAME+FIRSTNAME\r\n\r\n");
    // setmark finds it, and unhides it for the client.
    auto changed = run(setmark_bin(), {"HIDDEN.NTX", "-H+A"}, *root_ / "share");
    EXPECT_EQ(changed.err, "Attributes of file HIDDEN.NTX successfully changed\r\n\r\n");
    // 27h covers read-only 01h, hidden 02h, system 04h and archive 20h. Other bits that Samba
    // reports, such as 80h for a file without attributes, are masked off.
    EXPECT_EQ(client_attributes("HIDDEN.NTX") & 0x27u, 0x20u);
}

TEST_F(samba_share, bits_setmark_sets_are_what_the_client_reports) {
    write_file(share("DOC.TXT"), "text");
    // The steps build on each other: each word is what the previous one becomes. From 03h, "-R+A"
    // drops 01h and adds 20h, giving 22h; a sign holds for all letters up to the next sign.
    const struct {
        const char* text;
        unsigned word;
    } steps[] = {{"+R", 0x01}, {"+H", 0x03}, {"-R+A", 0x22}, {"-HA+R", 0x01}, {"-R", 0x00}, {"+RHSA", 0x27}};
    // A system file is found no more, so +S comes last.
    for (const auto& s : steps) {
        auto r = run(setmark_bin(), {"DOC.TXT", s.text}, *root_ / "share");
        EXPECT_EQ(r.err, "Attributes of file DOC.TXT successfully changed\r\n\r\n") << s.text;
        EXPECT_EQ(client_attributes("DOC.TXT") & 0x27u, s.word) << s.text;
    }
}

TEST_F(samba_share, a_change_keeps_the_create_time_samba_recorded) {
    write_file(share("KEEP.TXT"), "text");
    // Changing the attributes through the client makes Samba store its own value, which setmark
    // then has to rewrite.
    client("setmode KEEP.TXT +a");
    std::string before = stored_value(share("KEEP.TXT"));
    ASSERT_EQ(before.size(), 24u);
    auto r = run(setmark_bin(), {"KEEP.TXT", "+HS-A"}, *root_ / "share");
    EXPECT_EQ(r.err, "Attributes of file KEEP.TXT successfully changed\r\n\r\n");
    std::string after = stored_value(share("KEEP.TXT"));
    ASSERT_EQ(after.size(), before.size());
    // The attribute word ends at byte 16 and the eight bytes after it are the create time, which
    // must come through unchanged.
    EXPECT_EQ(after.substr(16), before.substr(16));
    EXPECT_EQ(client_attributes("KEEP.TXT") & 0x27u, 0x06u);
    auto info = client("allinfo KEEP.TXT");
    EXPECT_NE(info.find("create_time:"), std::string::npos);
}

}  // namespace

namespace {

using namespace testsupport;

// Low byte first whatever the host's order: 0x1020 becomes 20 10 00 00. The initializer list keeps
// zero bytes in the string.
std::string le32(unsigned v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A version 3 value: valid fields (attribute, create time), attribute, EA
// size, size, allocation size, create time, change time.
std::string samba_v3(unsigned word) {
    // 0x11 marks attribute (01h) and create time (10h) as valid. The explicit length of 8 is
    // needed because the time begins with a zero byte, which would otherwise end the literal.
    return samba_v3_lead(word) + le32(0x11) + le32(word) + le32(0) + std::string(16, '\0') +
           std::string("\x00\x80\x3e\xd5\xde\xb1\xd7\x01", 8) + std::string(8, '\0');
}

}  // namespace

TEST_F(samba_share, version_3_values_setmark_rewrites_read_right_for_every_word) {
    // Every word 00h..3Fh, and one of four hex digits: the leading text
    // changes length, and Samba must still find every field after it.
    std::vector<unsigned> words;
    for (unsigned w = 0; w < 0x40; ++w) words.push_back(w);
    words.push_back(0x1020);
    std::vector<std::string> names;
    for (unsigned w : words) {
        char name[16];
        std::snprintf(name, sizeof name, "W%04X.TXT", w);
        names.push_back(name);
        write_file(share(name), "x");
        // Start from the other changeable bits (system never: setmark
        // could not find the file) and the same bits beyond the four.
        unsigned start = (w & ~0x27u) | (~w & 0x23u);
        store_value(share(name), samba_v3(start));
        // For a word without any of the four bits the text stays "-RHSA+", and the bare plus must
        // set nothing.
        std::string text = "-RHSA+";
        if (w & 0x01) text += 'R';
        if (w & 0x02) text += 'H';
        if (w & 0x04) text += 'S';
        if (w & 0x20) text += 'A';
        auto r = run(setmark_bin(), {name, text}, *root_ / "share");
        EXPECT_EQ(r.err, changed(name)) << name;
        EXPECT_EQ(stored_value(share(name)), samba_v3(w)) << name;
    }
    // Holds the same create time but is never given to setmark, so what Samba prints for it is the
    // reference for the others.
    write_file(share("UNTOUCHED.TXT"), "x");
    store_value(share("UNTOUCHED.TXT"), samba_v3(0x20));

    auto seen = attribute_fields(names);
    auto created = create_times(names);
    std::string untouched = create_times({"UNTOUCHED.TXT"})[0];
    ASSERT_EQ(seen.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Samba shows no volume bit, and a file without bits as normal (80h).
        unsigned want = words[i] & ~0x08u;
        if (want == 0) want = 0x80;
        EXPECT_EQ(seen[i], want) << names[i];
        EXPECT_EQ(created[i], untouched) << names[i] << ": Samba read another create time";
    }
}

TEST_F(samba_share, a_value_without_the_attribute_flag_is_read_as_samba_reads_it) {
    // Valid fields: create time only (10h); the attribute field holds
    // hidden and archive, which Samba shows all the same.
    std::string value = std::string("\0\0\x05\0", 4) + le32(5) + le32(0x10) + le32(0x22) +
                        std::string("\x7c\xf5\xd3\xab\xbc\x91\xdd\x01", 8);
    write_file(share("NOFLAG.TXT"), "x");
    store_value(share("NOFLAG.TXT"), value);
    // Checks the premise first: if Samba did not show these bits, the rest of the test would prove
    // nothing.
    ASSERT_EQ(client_attributes("NOFLAG.TXT") & 0x27u, 0x22u);
    auto listed = run(setmark_bin(), {"--list", "NOFLAG.TXT"}, *root_ / "share");
    EXPECT_EQ(listed.out.substr(0, 5), "A H  ");
    // A change keeps the bits Samba shows, and marks the field valid.
    auto r = run(setmark_bin(), {"NOFLAG.TXT", "+R"}, *root_ / "share");
    EXPECT_EQ(r.err, changed("NOFLAG.TXT"));
    EXPECT_EQ(client_attributes("NOFLAG.TXT") & 0x27u, 0x23u);
    std::string now = stored_value(share("NOFLAG.TXT"));
    ASSERT_EQ(now.size(), value.size());
    // Bytes 8 to 15 are the valid fields and the attribute word: 10h gains the attribute flag and
    // becomes 11h, and 22h gains read-only and becomes 23h.
    EXPECT_EQ(now.substr(8, 8), le32(0x11) + le32(0x23));
    EXPECT_EQ(now.substr(16), value.substr(16));
}
