// Dates and numbers as the xBase engines write them.
#include "xbase_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

double power_of_ten(int places) {
    double p = 1;
    for (int i = 0; i < places; ++i) p *= 10;
    return p;
}

}  // namespace

int default_length(double number) { return number >= 1e10 || number <= -1e9 ? 20 : 10; }

// The day count of Fliegel and Van Flandern, which the engines' date
// arithmetic and the CDX date keys use.
std::int32_t julian_day(int year, int month, int day) {
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return 0;
    long a = month < 3 ? -1 : 0;
    return static_cast<std::int32_t>((a + 4800 + year) * 1461 / 4 + (month - 2 - a * 12) * 367 / 12 -
                                     (a + 4900 + year) / 100 * 3 / 4 + day - 32075);
}

civil_date civil_from_julian(std::int32_t julian) {
    static const std::int32_t first = julian_day(0, 1, 1), last = julian_day(9999, 12, 31);
    if (julian < first || julian > last) return {};
    long l = julian + 68569L;
    long w = 4 * l / 146097;
    l -= (146097 * w + 3) / 4;
    long x = 4000 * (l + 1) / 1461001;
    l -= 1461 * x / 4 - 31;
    long v = 80 * l / 2447;
    long u = v / 11;
    return {static_cast<int>(x + u + (w - 49) * 100), static_cast<int>(v + 2 - u * 12),
            static_cast<int>(l - 2447 * v / 80)};
}

std::string dtos(std::int32_t julian) {
    if (julian <= 0) return std::string(8, ' ');
    civil_date c = civil_from_julian(julian);
    std::string s(8, '0');
    int parts[3][2] = {{c.year, 4}, {c.month, 2}, {c.day, 2}};
    std::size_t at = 8;
    for (int i = 2; i >= 0; --i)
        for (int n = parts[i][0], k = 0; k < parts[i][1]; ++k, n /= 10) s[--at] = static_cast<char>('0' + n % 10);
    return s;
}

std::int32_t julian_from_dtos(std::string_view text) {
    if (text.size() != 8) return 0;
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        v[i] = text[i] - '0';
    }
    return julian_day(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

namespace {

// |number| times 10 to the `decimals`, rounded half away from zero, when it
// is a whole number below 10 to the 15. A double holds a number to 15
// significant decimal digits, and rounding goes by those digits, as the
// number's text reads: 5202.315, held as 5202.31499..., rounds up, as a
// user of the engines sees it round. Away from a half the binary value
// gives the same answer without making that text.
enum class scaled_kind { whole, zero, too_long };
scaled_kind round_scaled(double number, int decimals, long long& kept) {
    double a = std::fabs(number);
    if (decimals >= 0 && decimals <= 15) {
        double scaled = a * power_of_ten(decimals);
        if (scaled < 1e12) {
            double floor = std::floor(scaled), fraction = scaled - floor;
            if (std::fabs(fraction - 0.5) > 0.01) {
                kept = static_cast<long long>(floor) + (fraction > 0.5);
                return scaled_kind::whole;
            }
        }
    }
    char text[64];
    auto [end, ec] = std::to_chars(text, text + sizeof text, a, std::chars_format::scientific, 14);
    if (ec != std::errc()) return scaled_kind::too_long;
    // d.dddddddddddddde+x: the first digit's place is 10 to the x.
    char digits[15];
    digits[0] = text[0];
    std::copy(text + 2, text + 16, digits + 1);
    int exponent = 0;
    std::from_chars(text + 17 + (text[17] == '+'), end, exponent);
    int keep = exponent + 1 + decimals;
    if (keep < 0) return scaled_kind::zero;
    if (keep >= 15) return scaled_kind::too_long;
    kept = 0;
    for (int i = 0; i < keep; ++i) kept = kept * 10 + (digits[i] - '0');
    if (digits[keep] >= '5') ++kept;
    return scaled_kind::whole;
}

}  // namespace

double round_half_away(double number, int decimals) {
    if (number == 0 || !std::isfinite(number)) return number;
    decimals = std::clamp(decimals, -300, 300);
    long long kept = 0;
    switch (round_scaled(number, decimals, kept)) {
    case scaled_kind::zero: return 0.0;
    case scaled_kind::too_long: return number;  // no digit to round within its 15
    case scaled_kind::whole: break;
    }
    double r = decimals >= 0 ? static_cast<double>(kept) / power_of_ten(decimals)
                             : static_cast<double>(kept) * power_of_ten(-decimals);
    return r == 0 ? 0.0 : number < 0 ? -r : r;
}

void str_text(double number, int width, int decimals, std::string& out) {
    if (width < 1) width = 1;
    if (decimals < 0) decimals = 0;
    out.assign(static_cast<std::size_t>(width), '*');
    if (!std::isfinite(number) || decimals > 300) return;
    char text[700];
    std::size_t n = 0;
    long long kept = 0;
    scaled_kind k = number == 0 ? scaled_kind::zero : round_scaled(number, decimals, kept);
    if (k == scaled_kind::too_long) {
        auto [end, ec] = std::to_chars(text, text + sizeof text, number, std::chars_format::fixed, decimals);
        if (ec != std::errc()) return;
        n = static_cast<std::size_t>(end - text);
    } else {
        if (k == scaled_kind::zero) kept = 0;
        // The digits of `kept` from the right, the point `decimals` in,
        // a 0 before it, the sign.
        char reversed[400];
        std::size_t r = 0;
        for (int place = 0; kept > 0 || place <= decimals; ++place) {
            if (place == decimals && decimals > 0) reversed[r++] = '.';
            reversed[r++] = static_cast<char>('0' + kept % 10);
            kept /= 10;
        }
        bool zero = std::all_of(reversed, reversed + r, [](char c) { return c == '0' || c == '.'; });
        if (number < 0 && !zero) reversed[r++] = '-';
        for (std::size_t i = 0; i < r; ++i) text[i] = reversed[r - 1 - i];
        n = r;
    }
    if (n > static_cast<std::size_t>(width)) return;
    std::fill(out.begin(), out.end() - static_cast<std::ptrdiff_t>(n), ' ');
    std::copy(text, text + n, out.end() - static_cast<std::ptrdiff_t>(n));
}

std::string str_text(double number, int width, int decimals) {
    std::string out;
    str_text(number, width, decimals, out);
    return out;
}
