// The index header reader on arbitrary files, through the window reader: it
// must end, read nothing outside the file, ask for each part at most once,
// and keep to its bound on tags.
#include "xbase.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    // Through the window reader keylist uses, filling from the input.
    std::size_t reads = 0;
    std::vector<char> window;
    window_reader reader(size, [&](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
        ++reads;
        if (offset > size) std::abort();
        std::size_t n = std::min<std::size_t>(count, size - offset);
        std::memcpy(buffer, data + offset, n);
        return static_cast<long long>(n);
    }, window);
    auto first = reader(0, std::min<std::size_t>(size, 4096));
    if (first.status != read_status::ok) std::abort();
    auto r = read_index(first.bytes, size, std::ref(reader));
    if (r.outcome != index_outcome::described) return 0;
    const auto& keys = r.description.keys;
    if (keys.size() > MAX_TAGS) std::abort();
    // One read per tag header and per directory node, no more.
    if (reads > keys.size() + size / 512 + 2) std::abort();
    for (const auto& k : keys) {
        if (k.key.size() > 512 || k.tag.size() > 240) std::abort();
        if (k.for_condition && k.for_condition->size() > 512) std::abort();
    }
    if (!r.description.multi_tag() && keys.size() != 1) std::abort();
    return 0;
}
