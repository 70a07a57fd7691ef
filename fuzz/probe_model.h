#pragma once
// The probe rules as the fuzz targets check them, written apart from the
// readers: offsets 10, 22 and 24, the first holding a letter; key text up
// to a control or high byte, the end of the data, or 255 characters.

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string expected_probe(const std::uint8_t* data, std::size_t size) {
    auto letter = [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    for (std::size_t at : {10, 22, 24}) {
        if (!letter(data[at])) continue;
        std::string key;
        while (at < size && key.size() < 255 && static_cast<std::int8_t>(data[at]) >= 32) key += static_cast<char>(data[at++]);
        return key;
    }
    return {};
}
