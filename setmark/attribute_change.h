#pragma once
// setmark's attribute text, parsed once for every file: its first
// character is the operation (+ sets, - clears), then letters A, H, R and S
// (either case) name the archive, hidden, read-only and system bits, and
// further signs switch the operation for the letters after them; anything
// else is passed over. Of a letter given with both signs, the later in the
// text wins.

#include "attribute_word.h"

#include <string_view>

struct attribute_change {
    bool starts_with_sign = false;  // a text without it changes no file
    int21::attr_word set = 0;
    int21::attr_word clear = 0;

    int21::attr_word applied_to(int21::attr_word word) const {
        return static_cast<int21::attr_word>((word & ~clear) | set);
    }
};

attribute_change parse_attribute_change(std::string_view text);
