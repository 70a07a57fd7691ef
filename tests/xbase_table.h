#pragma once
// Small xBase tables made in a test: a dBASE III header with the given
// fields, the records as given (each its deletion flag and field bytes),
// and the end-of-file byte.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct table_field {
    const char* name;
    char type;
    unsigned length, decimals;
};

inline std::string make_table(const std::vector<table_field>& fields, const std::vector<std::string>& records) {
    unsigned record_length = 1;
    for (const auto& f : fields) record_length += f.length;
    unsigned header_length = 32 + 32 * static_cast<unsigned>(fields.size()) + 1;
    std::string h(32, '\0');
    h[0] = 3;
    h[1] = 126, h[2] = 12, h[3] = 25;
    auto put16 = [](std::string& s, std::size_t at, unsigned v) {
        s[at] = static_cast<char>(v & 0xFF);
        s[at + 1] = static_cast<char>(v >> 8 & 0xFF);
    };
    std::uint32_t count = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<char>(count >> (8 * i) & 0xFF);
    put16(h, 8, header_length);
    put16(h, 10, record_length);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        d.replace(0, std::string(f.name).size(), f.name);
        d[11] = f.type;
        // A C field longer than 255 keeps its length's high byte where N
        // keeps its decimals.
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.type == 'C' ? f.length >> 8 : f.decimals);
        h += d;
    }
    h += '\x0D';
    for (const auto& r : records) h += r;
    h += '\x1A';
    return h;
}

// `text` blank-padded to `width` bytes.
inline std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

}  // namespace testsupport
