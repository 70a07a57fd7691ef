// The part of support.h that reads test data: host-neutral, so the Windows
// build of the table tests links it alone (support.cpp knows Linux's
// extended attributes, processes and terminals).
#include "support.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string index_data(const std::string& name) { return read_file(std::string(TEST_DATA_DIR) + "/index/" + name); }

std::string samba_value(const std::string& name) {
    std::string hex = read_file(std::string(TEST_DATA_DIR) + "/samba/" + name);
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) break;
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

std::string samba_v3_lead(unsigned word) {
    char text[16];
    int n = std::snprintf(text, sizeof text, "0x%x", word);
    std::string v(text, static_cast<std::size_t>(n) + 1);
    if (v.size() % 2) v += '\0';
    v += std::string("\x03\0\x03\0", 4);
    while (v.size() % 4) v += '\0';
    return v;
}

}  // namespace testsupport
