// Thousands of random attribute texts applied by FILEATTR to real files with
// random starting words, stored forms and permission bits, each compared
// with a model of what the text must do. Nothing but the four bits and the
// write permission bits may ever change; Samba's create time never; a
// failed change leaves the file exactly as it was.
#include "fileattr.h"
#include "attribute_word.h"
#include "host_fixture.h"

#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

using namespace std::string_literals;
using testsupport::file_mode;
using testsupport::read_file;
using testsupport::stored_value;
using testsupport::write_file;

enum class form { none, text, samba_v5, samba_v3, foreign };

const std::string CREATE_TIME = "\xc2\x98\xf3\xb7\xbc\x91\xdd\x01"s;

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

std::string samba_v5(std::uint32_t word) { return "\0\0\x05\0"s + le32(5) + le32(0x11) + le32(word) + CREATE_TIME; }

std::string samba_v3(std::uint32_t word) {
    return testsupport::samba_v3_lead(word) + le32(0x11) + le32(word) + le32(0) + std::string(16, '\x07') + CREATE_TIME +
           std::string(8, '\x09');
}

struct model_result {
    int result;
    unsigned mode;
    std::uint32_t word;  // stored word after a successful change
};

// What the attribute text must do, stated per letter rather than as a walk
// through the text: each of A, H, R and S (either case) takes the sign in
// force at its last occurrence, which is the nearest sign before it, found
// by reading the text backwards from there; the first character is a sign.
model_result model(const std::string& name, unsigned mode, form f, std::uint32_t stored, const std::string& text,
                   unsigned umask) {
    bool known = f == form::text || f == form::samba_v5 || f == form::samba_v3;
    std::uint32_t word = (known ? stored & 0x27 : 0) | (mode & 0200 ? 0 : 0x01) | (name[0] == '.' ? 0x02 : 0);
    const std::uint32_t read = word;
    model_result unchanged{-1, mode, stored};
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return unchanged;
    const std::pair<char, unsigned> letters[] = {{'A', 0x20}, {'H', 0x02}, {'R', 0x01}, {'S', 0x04}};
    for (auto [letter, bit] : letters) {
        std::size_t last = text.size();
        while (--last > 0 && text[last] != letter && text[last] != letter + 32) {}
        if (last == 0) continue;  // the letter does not occur
        std::size_t sign = last;
        while (text[sign] != '+' && text[sign] != '-') --sign;
        word = text[sign] == '+' ? word | bit : word & ~bit;
    }
    // The word read does not change: nothing is written, and that succeeds.
    if (word == read) return {0, mode, known ? stored : 0};
    if (f == form::foreign || (name[0] == '.' && !(word & 0x02))) return unchanged;
    bool was_read_only = read & 0x01;
    // Clearing read-only gives write back to the owner and to each class
    // that may read, less the umask.
    unsigned new_mode = was_read_only == bool(word & 0x01) ? mode
                        : (word & 0x01)                    ? mode & ~0222u
                                                           : mode | 0200u | (((mode & 044u) >> 1) & ~umask);
    std::uint32_t old_stored = known ? stored : 0;
    // Hidden from a dot name is the name's: the stored bit stays.
    std::uint32_t bits = name[0] == '.' ? (word & 0x25u) | (old_stored & 0x02u) : word & 0x27u;
    return {0, new_mode, (old_stored & ~0x27u) | bits};
}

using attribute_property = host_test;

TEST_F(attribute_property, random_texts_on_random_files_match_the_model) {
    std::mt19937 rng(20261222);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string names[] = {"plain.dat", "UPPER.DAT", ".dotted", ".x"};
    const std::string alphabet = "+-AHRSahrsXx 1\xff\n";
    const int rounds = 5000;
    const unsigned umask = ::umask(0);
    ::umask(umask);

    for (int round = 0; round < rounds; ++round) {
        const std::string& name = names[pick(4)];
        std::string path = at(name);
        std::string data = "data " + std::to_string(round);
        write_file(path, data);
        unsigned mode = 0400 | static_cast<unsigned>(pick(01000));
        chmod(path.c_str(), mode);
        removexattr(path.c_str(), "user.DOSATTRIB");
        std::string other = "other " + std::to_string(pick(1000));
        ASSERT_EQ(setxattr(path.c_str(), "user.other", other.data(), other.size(), 0), 0);
        timespec times[2] = {{1234567890, 0}, {1234567890, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);

        form f = static_cast<form>(pick(5));
        std::uint32_t stored = static_cast<std::uint32_t>(pick(2) ? pick(0x40) : pick(0x1000));
        std::string start;
        switch (f) {
        case form::none: break;
        case form::text:
            start = int21::dosattrib_text(stored);
            if (pick(2)) start.pop_back();  // the NUL is optional
            break;
        case form::samba_v5: start = samba_v5(stored); break;
        case form::samba_v3: start = samba_v3(stored); break;
        case form::foreign: start = "FOREIGN" + std::to_string(stored); break;
        }
        if (f != form::none) testsupport::store_value(path, start);

        std::string text;
        for (int n = pick(10); n > 0; --n) text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
        if (pick(4)) text.insert(0, 1, "+-"[pick(2)]);

        auto want = model(name, mode, f, stored, text, umask);
        SCOPED_TRACE("round " + std::to_string(round) + ": " + name + " mode " + std::to_string(mode) + " form " +
                     std::to_string(static_cast<int>(f)) + " stored " + std::to_string(stored) + " text '" + text + "'");
        ASSERT_EQ(FILEATTR(name.c_str(), text.c_str()), want.result);

        ASSERT_EQ(file_mode(path), want.mode);
        ASSERT_EQ(read_file(path), data);
        char buf[64];
        ASSERT_EQ(getxattr(path.c_str(), "user.other", buf, sizeof buf), static_cast<ssize_t>(other.size()));
        ASSERT_EQ(std::string(buf, other.size()), other);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        ASSERT_EQ(st.st_mtim.tv_sec, 1234567890);

        std::string now = stored_value(path);
        // A stored word that does not change is not written.
        if (want.result != 0 || want.word == (f == form::none || f == form::foreign ? 0 : stored)) {
            ASSERT_EQ(now, f == form::none ? "<none>"s : start);
            continue;
        }
        switch (f) {
        case form::none:
        case form::text: ASSERT_EQ(now, int21::dosattrib_text(want.word)); break;
        case form::samba_v5: ASSERT_EQ(now, samba_v5(want.word)); break;
        case form::samba_v3: ASSERT_EQ(now, samba_v3(want.word)); break;
        case form::foreign: FAIL() << "a foreign value was changed";
        }
    }
}

}  // namespace
