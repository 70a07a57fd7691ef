// Makes a table and a sound NTX over it for the check rows of bench/run.sh:
//   make_check_files DIR NAME RECORDS KEY_LENGTH
// DIR/NAME.DBF holds RECORDS records of CUSTNO C(8) and NAME C(KEY_LENGTH),
// the names random letters; DIR/NAME.NTX is an index on NAME, its pages
// full, as an engine's rebuild leaves them. Prints the index's size.
#include <algorithm>
#include "put_bytes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t PAGE = 1024;

using bench::put16;
using bench::put32;

struct item {
    std::uint32_t record;
    std::string key;
};

struct ntx_writer {
    std::ofstream& out;
    unsigned key_length, max;
    std::uint64_t size = PAGE;  // the header page

    // One page of `items` (at most max) with their children and, after
    // them, the child of the keys above the last.
    std::uint32_t page(const item* items, std::size_t n, const std::uint32_t* children) {
        std::string p(PAGE, '\0');
        put16(p, 0, static_cast<unsigned>(n));
        std::size_t first = 2 + 2 * (max + 1), entry = key_length + 8;
        for (std::size_t i = 0; i <= max; ++i) put16(p, 2 + 2 * i, static_cast<unsigned>(first + i * entry));
        for (std::size_t i = 0; i <= n; ++i) {
            std::size_t at = first + i * entry;
            put32(p, at, children ? children[i] : 0);
            if (i < n) {
                put32(p, at + 4, items[i].record);
                std::memcpy(&p[at + 8], items[i].key.data(), key_length);
            }
        }
        out.write(p.data(), PAGE);
        auto offset = static_cast<std::uint32_t>(size);
        size += PAGE;
        return offset;
    }

    // The tree over `items` in order, `children` the pages below them
    // (items.size() + 1 of them, or empty for leaves); its root.
    std::uint32_t tree(const std::vector<item>& items, const std::vector<std::uint32_t>& children) {
        std::size_t n = items.size();
        const std::uint32_t* below = children.empty() ? nullptr : children.data();
        if (n <= max) return page(items.data(), n, below);
        std::size_t pages = (n + 1 + max) / (max + 1), kept = n - (pages - 1);
        std::vector<item> up;
        std::vector<std::uint32_t> up_children;
        std::size_t at = 0;
        for (std::size_t g = 0; g < pages; ++g) {
            std::size_t count = kept / pages + (g < kept % pages ? 1 : 0);
            up_children.push_back(page(items.data() + at, count, below ? below + at : nullptr));
            at += count;
            if (g + 1 < pages) up.push_back(items[at++]);
        }
        return tree(up, up_children);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_check_files DIR NAME RECORDS KEY_LENGTH\n");
        return 2;
    }
    std::string dir = argv[1], name = argv[2];
    auto records = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    auto key_length = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));

    std::vector<item> items;
    items.reserve(records);
    std::uint64_t seed = 0x9e3779b97f4a7c15ULL;
    std::string record_bytes;
    {
        std::ofstream dbf(dir + "/" + name + ".DBF", std::ios::binary);
        unsigned fields = 2, header_length = 32 + 32 * fields + 1, record_length = 1 + 8 + key_length;
        std::string h(header_length, '\0');
        h[0] = 3;
        h[1] = 126, h[2] = 12, h[3] = 25;
        put32(h, 4, records);
        put16(h, 8, header_length);
        put16(h, 10, record_length);
        auto field = [&](int i, const char* fname, char type, unsigned length) {
            std::size_t at = 32 + 32 * i;
            std::memcpy(&h[at], fname, std::strlen(fname));
            h[at + 11] = type;
            h[at + 16] = static_cast<char>(length);
        };
        field(0, "CUSTNO", 'C', 8);
        field(1, "NAME", 'C', key_length);
        h[header_length - 1] = 0x0d;
        dbf.write(h.data(), h.size());
        std::string block;
        for (std::uint32_t r = 1; r <= records; ++r) {
            char custno[16];
            std::snprintf(custno, sizeof custno, "C%07u", r % 10000000);
            std::string key(key_length, ' ');
            for (unsigned i = 0; i < key_length && i < 12; ++i) {
                seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
                key[i] = static_cast<char>('A' + (seed >> 33) % 26);
            }
            block += ' ';
            block += custno;
            block += key;
            items.push_back({r, key});
            if (block.size() >= (1 << 20)) dbf.write(block.data(), block.size()), block.clear();
        }
        block += '\x1a';
        dbf.write(block.data(), block.size());
    }
    std::sort(items.begin(), items.end(),
              [](const item& a, const item& b) { return a.key != b.key ? a.key < b.key : a.record < b.record; });

    std::ofstream ntx(dir + "/" + name + ".NTX", std::ios::binary);
    unsigned max = static_cast<unsigned>((PAGE - 2) / (key_length + 10) - 1);
    ntx_writer w{ntx, key_length, max};
    std::string header(PAGE, '\0');
    ntx.write(header.data(), PAGE);  // written again below, with the root
    std::uint32_t root = w.tree(items, {});
    put16(header, 0, 6);
    put16(header, 2, 1);
    put32(header, 4, root);
    put16(header, 12, key_length + 8);
    put16(header, 14, key_length);
    put16(header, 18, max);
    put16(header, 20, max / 2);
    std::memcpy(&header[22], "NAME", 4);
    ntx.seekp(0);
    ntx.write(header.data(), PAGE);
    ntx.close();
    std::printf("%llu\n", static_cast<unsigned long long>(w.size));
    return 0;
}
