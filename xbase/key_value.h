#pragma once
// The encodings of key values the walkers share (see walk.h for what each
// format keeps): read, and compared in a tree's order.

#include "xbase.h"

#include <optional>
#include <string>
#include <string_view>

// An NTX number written as text (leading zeros, a negative's digits as the
// bytes 2Ch - d), as JSON writes it; none when the bytes are no such text.
std::optional<std::string> ntx_number(std::string_view value);
// A CDX, IDX or NSX number: a big-endian double with its sign bit set when
// not negative and every bit inverted when negative; a 4-byte key is a
// 32-bit integer plus 80000000h. None for another length.
std::optional<double> sortable_double(std::string_view value);
// An NDX or MDX double, little-endian (the first 8 bytes).
double little_double(std::string_view value);

// A dBASE IV BCD number: byte 0 the exponent plus 34h (digits before the
// point), byte 1 the sign (80h) and the count of digits, then two digits a
// byte. `digits` without leading or trailing zeros; empty for zero.
struct bcd_number {
    bool negative = false;
    int exponent = 0;
    std::string digits;
};
std::optional<bcd_number> bcd_value(std::string_view value);
std::string bcd_text(const bcd_number& n);

// -1, 0 or 1 as `a` sorts before, with or after `b` in a tree of `order`.
int compare_keys(key_order order, std::string_view a, std::string_view b);
