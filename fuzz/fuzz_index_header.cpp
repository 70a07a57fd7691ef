// The index header reader on arbitrary files: it must end, read nothing
// outside the file, ask for each part at most once, and keep to its bound
// on tags.
#include "index_header.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    std::size_t reads = 0;
    byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        ++reads;
        if (offset > size || count > size - offset) return {read_status::past_end, {}};
        return {read_status::ok, file.substr(offset, count)};
    };
    auto r = read_index(file.substr(0, 4096), size, reader);
    if (r.outcome != index_outcome::described) return 0;
    const auto& keys = r.description.keys;
    if (keys.size() > MAX_TAGS) std::abort();
    // One read per tag header and per directory node, no more.
    if (reads > keys.size() + size / 512 + 1) std::abort();
    for (const auto& k : keys) {
        if (k.key.size() > 512 || k.tag.size() > 240) std::abort();
        if (k.for_condition && k.for_condition->size() > 512) std::abort();
    }
    if (!r.description.multi_tag() && keys.size() != 1) std::abort();
    return 0;
}
