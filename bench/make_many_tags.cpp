// Makes a FoxPro CDX of COUNT tags, T0001 ... : the tag directory an
// interior root over leaves of 54 names each, then per tag its header and
// an empty root leaf. Each tag's key is UPPER(Fnnnn).
//   make_many_tags FILE COUNT
#include "put_bytes.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr std::size_t NODE = 512, HEADER = 1024, NAME = 10, PER_LEAF = 54, ENTRY = 4;

using bench::put16;
using bench::put32;
void put32_big(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

std::string tag_name(std::size_t i) {
    char n[16];
    std::snprintf(n, sizeof n, "T%04zu", i + 1);
    return n;
}

// A compact index header: root, options, key length, the key in the pool.
void header(std::string& b, std::size_t at, std::uint32_t root, unsigned options, const std::string& key) {
    put32(b, at, root);
    put32(b, at + 4, 0xffffffff);
    put16(b, at + 12, NAME);
    b[at + 14] = static_cast<char>(options);
    b[at + 15] = 1;
    put16(b, at + 16, 0x400);
    put16(b, at + 18, 0x200);
    put16(b, at + 504, static_cast<unsigned>(key.size() + 1));  // an empty FOR after the key
    put16(b, at + 506, 1);
    put16(b, at + 508, 0);
    put16(b, at + 510, static_cast<unsigned>(key.size() + 1));
    b.replace(at + 512, key.size(), key);
}

// A leaf's header fields: entries of 4 bytes, 24 bits of record number,
// 4 of duplicate and 4 of trailing count.
void leaf(std::string& b, std::size_t at, unsigned attributes, std::size_t keys, std::uint32_t left, std::uint32_t right) {
    put16(b, at, attributes);
    put16(b, at + 2, static_cast<unsigned>(keys));
    put32(b, at + 4, left);
    put32(b, at + 8, right);
    put16(b, at + 12, static_cast<unsigned>(NODE - 24 - keys * (ENTRY + 5)));
    put32(b, at + 14, 0x00ffffff);
    b[at + 18] = 0x0f;
    b[at + 19] = 0x0f;
    b[at + 20] = 24;
    b[at + 21] = 4;
    b[at + 22] = 4;
    b[at + 23] = ENTRY;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::size_t count = std::stoul(argv[2]);
    std::size_t leaves = (count + PER_LEAF - 1) / PER_LEAF;
    if (count == 0 || leaves * (NAME + 8) + 12 > NODE) return 2;
    std::size_t first_tag = HEADER + NODE * (1 + leaves);
    std::string b(first_tag + count * (HEADER + NODE), '\0');
    auto tag_at = [&](std::size_t i) { return static_cast<std::uint32_t>(first_tag + i * (HEADER + NODE)); };

    header(b, 0, HEADER, 0xe0, "");
    // The interior root: per leaf its last name, that tag's header and the leaf.
    put16(b, HEADER, 1);
    put16(b, HEADER + 2, static_cast<unsigned>(leaves));
    put32(b, HEADER + 4, 0xffffffff);
    put32(b, HEADER + 8, 0xffffffff);
    for (std::size_t l = 0; l < leaves; ++l) {
        std::size_t at = HEADER + NODE * (1 + l), from = l * PER_LEAF, to = std::min(count, from + PER_LEAF);
        std::size_t e = HEADER + 12 + l * (NAME + 8);
        std::string last = tag_name(to - 1);
        b.replace(e, NAME, last + std::string(NAME - last.size(), ' '));
        put32_big(b, e + NAME, tag_at(to - 1));
        put32_big(b, e + NAME + 4, static_cast<std::uint32_t>(at));
        leaf(b, at, 2, to - from, l == 0 ? 0xffffffff : static_cast<std::uint32_t>(at - NODE),
             l + 1 == leaves ? 0xffffffff : static_cast<std::uint32_t>(at + NODE));
        std::size_t key_end = at + NODE;
        for (std::size_t i = from; i < to; ++i) {
            std::string name = tag_name(i);
            std::uint32_t v = tag_at(i) | static_cast<std::uint32_t>(NAME - name.size()) << 28;
            put32(b, at + 24 + (i - from) * ENTRY, v);
            key_end -= name.size();
            b.replace(key_end, name.size(), name);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = tag_at(i);
        std::string name = tag_name(i);
        header(b, at, static_cast<std::uint32_t>(at + HEADER), 0x60, "UPPER(F" + name.substr(1) + ")");
        leaf(b, at + HEADER, 3, 0, 0xffffffff, 0xffffffff);
    }
    std::ofstream(argv[1], std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
    return 0;
}
