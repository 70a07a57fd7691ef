// Every xBase reader on arbitrary files, through the window reader keylist
// uses: it must end, read nothing outside the file, read each part at most
// once (no more bytes than the file holds plus the first read), keep to its
// bound on tags, and give the probe's key for a file no format recognises.
// The entry texts are made from every description too, as stored and
// decoded from a code page (then valid UTF-8 throughout).
#include "code_page.h"
#include "entry_text.h"
#include "utf.h"
#include "xbase.h"
#include "probe_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t fills = 0;
    std::vector<char> window;
    window_reader reader(size, [&](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
        ++fills;
        if (offset > size || count > size - offset) std::abort();
        std::memcpy(buffer, data + offset, count);
        return static_cast<long long>(count);
    }, window);
    auto first = reader(0, std::min<std::size_t>(size, FIRST_BYTES));
    if (first.status != read_status::ok) std::abort();
    auto r = read_index(first.bytes, size, std::ref(reader));
    if (reader.bytes_filled() > std::min<std::size_t>(size, FIRST_BYTES) + size) std::abort();
    if (r.outcome != index_outcome::described) {
        if (size < MIN_INDEX_SIZE && r.outcome != index_outcome::broken) std::abort();
        return 0;
    }
    const auto& d = r.description;
    const auto& keys = d.keys;
    if (keys.size() > MAX_TAGS) std::abort();
    // The first read, and one per tag header and directory node.
    if (fills > keys.size() + size / 512 + 2) std::abort();
    for (const auto& k : keys) {
        if (k.key.size() > 512 || k.tag.size() > 240) std::abort();
        if (k.for_condition && k.for_condition->size() > 512) std::abort();
    }
    if (d.format == index_format::probed) {
        if (keys.size() != 1 || keys.front().key != expected_probe(data, size)) std::abort();
    } else if (!d.resembled.empty()) {
        std::abort();
    }
    if (!d.multi_tag() && keys.size() != 1) std::abort();
    std::string lines = entry_lines(d, true);
    if (lines.empty() || lines.back() != '\n') std::abort();
    std::string json = json_lines(d, "/x", "C:\\X");
    for (char c : json)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
    static const auto cp = int21::code_page::open("850");
    if (!cp) std::abort();
    const stored_decoder decode = [](std::string_view bytes) { return cp->to_utf8(bytes); };
    std::u32string points;
    if (!int21::utf8_to_code_points(entry_lines(d, true, decode), points)) std::abort();
    std::string decoded_json = json_lines(d, "/x", "C:\\X", decode);
    if (!int21::utf8_to_code_points(decoded_json, points)) std::abort();
    for (char c : decoded_json)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n') std::abort();
    return 0;
}
