#pragma once
// The DOS file attribute word, as INT 21h 43h reports it and the search
// record carries it. Every other file names these bits through this header.

#include <cstdint>

namespace int21 {

using attr_word = std::uint16_t;

inline constexpr attr_word ATTR_READONLY = 0x01;
inline constexpr attr_word ATTR_HIDDEN = 0x02;
inline constexpr attr_word ATTR_SYSTEM = 0x04;
inline constexpr attr_word ATTR_VOLUME = 0x08;
inline constexpr attr_word ATTR_DIRECTORY = 0x10;
inline constexpr attr_word ATTR_ARCHIVE = 0x20;

// The bits a user may change and that the host keeps in user.DOSATTRIB.
inline constexpr attr_word ATTR_CHANGEABLE = ATTR_READONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// Bits that keep an entry out of a search unless the search mask names them.
inline constexpr attr_word ATTR_SPECIAL = ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY;

}  // namespace int21
