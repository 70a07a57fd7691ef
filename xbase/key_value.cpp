// Key values in each format's encoding: decoded by their type, compared in
// their tree's order, and the type of a tag whose header stores none.
#include "key_value.h"

#include "walk.h"

#include "ascii_case.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The cast to unsigned char keeps code-page bytes above 7Fh from turning negative, which would
// spoil the shifts and range tests built on it. The index is not checked, so callers keep `i`
// below the size.
unsigned byte_at(std::string_view v, std::size_t i) { return static_cast<unsigned char>(v[i]); }

// A decimal number as JSON writes it: no leading zeros, no trailing zeros
// after the point, no point without a fraction, no sign on zero.
std::string decimal_text(bool negative, std::string whole, std::string fraction) {
    std::size_t lead = whole.find_first_not_of('0');
    // No digit but zeros, or no digits at all, leaves a single `0`, so a fraction alone such as
    // `.5` comes out as `0.5`.
    whole = lead == std::string::npos ? "0" : whole.substr(lead);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = whole;
    if (!fraction.empty()) out += "." + fraction;
    // The sign goes on last, once the zeros are gone: a negative `0.00` has shrunk to `0` by now
    // and stays unsigned.
    if (negative && out != "0") out.insert(out.begin(), '-');
    return out;
}

// A double as the engines show it, to 15 significant digits (a key made
// from 2920.9 by arithmetic may be stored as 2920.8999999999996).
std::optional<std::string> double_text(double x) {
    // JSON has no infinity or NaN. No value here makes decode_key fall back to the raw bytes.
    if (!std::isfinite(x)) return std::nullopt;
    char buffer[40];
    // Negative zero equals 0, so the test swaps it for plain 0.0 and no `-0` is printed. From 1E15
    // up, `%.15g` changes to exponent form, `1e+15`; the longest result still fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.15g", x == 0 ? 0.0 : x);
    return std::string(buffer);
}

// Reads the first `n` bytes, most significant first. The caller has checked that they are there,
// and `n` above 8 would push the leading bytes out of the result.
std::uint64_t big_endian(std::string_view v, std::size_t n) {
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < n; ++i) x = x << 8 | byte_at(v, i);
    return x;
}

double bits_to_double(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// An empty date as the engines key it: 0 (FoxPro, Harbour), 1E100 (dBASE),
// or the 21474835648 one dBASE-compatible engine writes.
bool empty_date(double x) { return x == 0 || x == 1e100 || x == 21474835648.0; }

// A whole Julian day of a date YYYYMMDD can write.
bool whole_day(double x) {
    // Both limits are computed once, on the first call. A NaN fails the comparisons and so is no
    // day.
    static const double first = julian_day(0, 1, 1), last = julian_day(9999, 12, 31);
    return x >= first && x <= last && x == std::floor(x);
}

std::optional<std::string> date_of_day(double x) {
    // The empty forms are tested before the range, since they are no days within it: they give an
    // empty text, which is a valid empty date, while no value means the number is not a date at
    // all.
    if (empty_date(x)) return std::string();
    if (!whole_day(x)) return std::nullopt;
    return dtos(static_cast<std::int32_t>(x));
}

}  // namespace

// NTX: a number written as text of the key's size, leading blanks as `0`;
// a negative one with its sign as `0` and each digit d as 2Ch - d.
std::optional<std::string> ntx_number(std::string_view v) {
    // Digits go to `whole` or `fraction` by whether the point has been seen, and the two flags
    // record which digit form was met. For example `,+*.'` is 2Ch 2Bh 2Ah, the point, 27h: digits
    // 0, 1, 2 and 5, so -12.5.
    std::string whole, fraction;
    bool point = false, positive = false, negative = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
        unsigned c = byte_at(v, i);
        // A second point is not taken here and matches no digit range below, so it rejects the
        // key.
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        char digit;
        if (c >= '0' && c <= '9') {
            positive = true;
            digit = static_cast<char>(c);
        } else if (c >= 0x23 && c <= 0x2c) {
            negative = true;
            digit = static_cast<char>('0' + (0x2c - c));
        } else if (c == ' ' && !point && whole.empty()) {
            // Blanks count only as left padding; one after a digit or the point means this is not
            // a number.
            continue;
        } else {
            return std::nullopt;
        }
        (point ? fraction : whole) += digit;
    }
    if (positive == negative) return std::nullopt;  // no digits, or both forms
    return decimal_text(negative, whole, fraction);
}

// CDX, IDX, NSX: an IEEE double, big-endian, its sign bit set when it is
// not negative and every bit inverted when it is; a 4-byte key is a 32-bit
// integer plus 80000000h.
std::optional<double> sortable_double(std::string_view v) {
    // 80000005h gives 5 and 7FFFFFFFh gives -1. The subtraction is done signed, since an unsigned
    // one would wrap for the negative numbers.
    if (v.size() == 4) return static_cast<double>(static_cast<long long>(big_endian(v, 4)) - 0x80000000LL);
    if (v.size() != 8) return std::nullopt;
    std::uint64_t bits = big_endian(v, 8);
    // A set top bit marks a number that is not negative, and clearing it restores the double;
    // otherwise inverting every bit brings the sign bit back too. 1.0 is stored as
    // BFF0000000000000h, -1.0 as 400FFFFFFFFFFFFFh, so plain byte order is numeric order.
    bits = (bits >> 63) ? bits & ~(std::uint64_t{1} << 63) : ~bits;
    return bits_to_double(bits);
}

double little_double(std::string_view v) {
    std::uint64_t bits = 0;
    // Each byte is widened before its shift, because shifting a 32-bit value by 32 or more is
    // undefined. Bytes missing from a short value count as zero, and those past the eighth are
    // ignored.
    for (std::size_t i = 0; i < 8 && i < v.size(); ++i) bits |= std::uint64_t{byte_at(v, i)} << (8 * i);
    return bits_to_double(bits);
}

// The result reads as 0.DIGITS times ten to the exponent: digits `125` with exponent 1 are 1.25.
// Byte 0 holds the exponent plus 34h, the top bit of byte 1 the sign, and the rest two digits a
// byte, high nibble first.
std::optional<bcd_number> bcd_value(std::string_view v) {
    if (v.size() < 2) return std::nullopt;
    bcd_number n;
    n.negative = byte_at(v, 1) & 0x80;
    n.exponent = static_cast<int>(byte_at(v, 0)) - 0x34;
    for (std::size_t i = 2; i < v.size(); ++i) {
        for (unsigned nibble : {byte_at(v, i) >> 4, byte_at(v, i) & 0x0fu}) {
            // One nibble above 9 rejects the whole value; compare_bcd then goes by the bytes and
            // decode_key shows them as text.
            if (nibble > 9) return std::nullopt;
            n.digits += static_cast<char>('0' + nibble);
        }
    }
    // Leading zeros move the point; trailing zeros say nothing.
    while (!n.digits.empty() && n.digits.front() == '0') {
        // Digits `0125` with exponent 2 become `125` with exponent 1, still 1.25. With the first
        // digit never zero, compare_bcd can rank magnitudes by exponent alone when the exponents
        // differ.
        n.digits.erase(n.digits.begin());
        --n.exponent;
    }
    while (!n.digits.empty() && n.digits.back() == '0') n.digits.pop_back();
    // Every zero gets one form, without sign or exponent, whatever its bytes said.
    if (n.digits.empty()) {
        n.negative = false;
        n.exponent = 0;
    }
    return n;
}

std::string bcd_text(const bcd_number& n) {
    if (n.digits.empty()) return "0";
    std::string whole, fraction;
    // The exponent says how many digits stand before the point. `5` with exponent -1 is 0.05,
    // `125` with exponent 1 is 1.25, and `12` with exponent 3 is filled up to 120.
    if (n.exponent <= 0) {
        fraction = std::string(static_cast<std::size_t>(-n.exponent), '0') + n.digits;
    } else {
        std::size_t e = static_cast<std::size_t>(n.exponent);
        whole = n.digits.substr(0, std::min(e, n.digits.size()));
        if (e > n.digits.size()) whole += std::string(e - n.digits.size(), '0');
        else fraction = n.digits.substr(e);
    }
    return decimal_text(n.negative, whole, fraction);
}

namespace {

int compare_bcd(std::string_view a, std::string_view b) {
    auto x = bcd_value(a), y = bcd_value(b);
    // If either side does not decode, both are compared as bytes, so the call still gives an
    // answer.
    if (!x || !y) return a.compare(b) < 0 ? -1 : a.compare(b) > 0;
    auto sign = [](const bcd_number& n) { return n.digits.empty() ? 0 : n.negative ? -1 : 1; };
    int sx = sign(*x), sy = sign(*y);
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    // A larger exponent means a larger magnitude, as neither number has leading zeros. With equal
    // exponents the digits compare as text from the left, so `12` is below `125`, as 0.12 is below
    // 0.125.
    int magnitude = x->exponent != y->exponent ? (x->exponent < y->exponent ? -1 : 1)
                                               : (x->digits < y->digits ? -1 : x->digits > y->digits);
    // Among negative numbers the larger magnitude comes first, so the sign turns the result round.
    return sx * magnitude;
}

}  // namespace

// Returns -1, 0 or 1. The cases that leave the switch by `break` share the byte comparison after
// it.
int compare_keys(key_order order, std::string_view a, std::string_view b) {
    switch (order) {
    case key_order::bytes: break;
    case key_order::double_le: {
        double x = little_double(a), y = little_double(b);
        if (x < y) return -1;
        if (x > y) return 1;
        if (x == y) return 0;
        break;  // a NaN: by its bytes
    }
    case key_order::bcd: return compare_bcd(a, b);
    }
    // Bytes compare as unsigned, so those above 7Fh follow ASCII, and a key that is a prefix of
    // another comes before it.
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0;
}

// Each case sets `text` only when the bytes fit the type. The type returned may therefore differ
// from the one asked for, and a caller must look at `out.type`.
key_value decode_key(index_format format, const tag_tree& tree, value_type type, std::string_view v) {
    key_value out;
    out.type = type;
    std::optional<std::string> text;
    switch (type) {
    case value_type::character: text = std::string(v); break;
    case value_type::logical:
        if (v.size() >= 1 && (v[0] == 'T' || v[0] == 'F')) text = std::string(1, v[0]);
        break;
    case value_type::numeric:
        // NTX is tested before the tree's order because its numbers are text, not a binary form.
        if (format == index_format::ntx) {
            text = ntx_number(v);
        } else if (tree.order == key_order::bcd) {
            if (auto n = bcd_value(v)) text = bcd_text(*n);
        } else if (tree.order == key_order::double_le) {
            if (v.size() >= 8) text = double_text(little_double(v));
        } else if (auto x = sortable_double(v)) {
            text = double_text(*x);
        }
        // The number is read back from the text, so the two agree: a stored 2920.8999999999996
        // gives `2920.9` and the number 2920.9.
        if (text) out.number = std::strtod(text->c_str(), nullptr);
        break;
    case value_type::date:
        if (format == index_format::ntx) {
            // A key of blanks is an empty date and gives an empty text, not a failure.
            bool blank = v.find_first_not_of(' ') == std::string_view::npos;
            bool digits = v.size() == 8 && v.find_first_not_of("0123456789") == std::string_view::npos;
            if (blank) text = std::string();
            else if (digits) text = std::string(v);
        } else if (tree.order == key_order::double_le) {
            if (v.size() >= 8) text = date_of_day(little_double(v));
        } else if (v.size() == 8) {
            if (auto x = sortable_double(v)) text = date_of_day(*x);
        }
        break;
    }
    // Bytes that do not fit the type are handed on unchanged as characters, so no key is lost.
    if (!text) {
        out.type = value_type::character;
        text = std::string(v);
    }
    out.text = std::move(*text);
    return out;
}

// What the text of a key expression says of its type. Enough of xBase's
// syntax to find the outermost operator or function: strings in quotes or
// brackets, parentheses, the alias arrow, and function names.
namespace {

bool name_char(char c) {
    // Plain ASCII ranges keep the answer independent of the locale; code-page letters are not name
    // characters.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

std::string upper_text(std::string_view s) {
    std::string out(s);
    int21::ascii_upcase(out);
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The end of the string literal that starts at `i`, or npos.
std::size_t literal_end(std::string_view s, std::size_t i) {
    // A bracket closes with its partner, a quote with the same quote. There is no escape: the
    // first closing character ends the literal. For `'AB'` at 0 the result is 4, one past the
    // closing quote.
    char close = s[i] == '[' ? ']' : s[i];
    std::size_t end = s.find(close, i + 1);
    return end == std::string_view::npos ? end : end + 1;
}

// Calls `each(i)` for every position of `s` at parenthesis depth 0 (the
// parentheses that open and close that level too) outside literals, and
// for the start of each literal there; false when the text does not
// balance.
template <class Each>
bool top_level(std::string_view s, Each each) {
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A bracket after a name or a parenthesis indexes; elsewhere it
        // opens a string.
        bool bracket = c == '[' && (i == 0 || (!name_char(s[i - 1]) && s[i - 1] != ')'));
        // `[` at the start or after an operator opens a string, but in `A[1]` it follows a name
        // and is an ordinary character.
        if (c == '"' || c == '\'' || bracket) {
            std::size_t end = literal_end(s, i);
            if (end == std::string_view::npos) return false;
            if (depth == 0) each(i);
            // The loop's own increment then steps past the closing quote, so operators inside a
            // literal are never reported.
            i = end - 1;
        } else if (c == '(') {
            // The depth is tested before it rises here and after it falls below, so both
            // parentheses of an outermost pair are reported and nothing between them is.
            if (depth++ == 0) each(i);
        } else if (c == ')') {
            if (--depth < 0) return false;
            if (depth == 0) each(i);
        } else if (depth == 0) {
            each(i);
        }
    }
    return depth == 0;
}

// `STR(A,5),B` splits into `STR(A,5)` and `B`, since the inner comma is not at the top level.
// There is always at least one part, so empty parentheses give one empty argument. The parts are
// views into `s`.
std::vector<std::string_view> split_top(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    top_level(s, [&](std::size_t i) {
        if (s[i] == separator) {
            parts.push_back(s.substr(from, i - from));
            from = i + 1;
        }
    });
    parts.push_back(s.substr(from));
    return parts;
}

// Functions whose result type does not depend on their arguments; term_type handles the others
// before it searches here. Names must be in capitals, as they are compared with an upcased name.
struct function_type {
    const char* name;
    value_type type;
};
constexpr function_type FUNCTIONS[] = {
    {"UPPER", value_type::character},    {"LOWER", value_type::character},   {"SUBSTR", value_type::character},
    {"LEFT", value_type::character},     {"RIGHT", value_type::character},   {"PADR", value_type::character},
    {"PADL", value_type::character},     {"PADC", value_type::character},    {"STR", value_type::character},
    {"STRZERO", value_type::character},  {"DTOS", value_type::character},    {"DTOC", value_type::character},
    {"TRIM", value_type::character},     {"RTRIM", value_type::character},   {"LTRIM", value_type::character},
    {"ALLTRIM", value_type::character},  {"SPACE", value_type::character},   {"REPLICATE", value_type::character},
    {"CHR", value_type::character},      {"TRANSFORM", value_type::character}, {"SOUNDEX", value_type::character},
    {"STUFF", value_type::character},    {"STRTRAN", value_type::character}, {"CDOW", value_type::character},
    {"CMONTH", value_type::character},   {"TIME", value_type::character},    {"YEAR", value_type::numeric},
    {"MONTH", value_type::numeric},      {"DAY", value_type::numeric},       {"DOW", value_type::numeric},
    {"VAL", value_type::numeric},        {"ABS", value_type::numeric},       {"INT", value_type::numeric},
    {"ROUND", value_type::numeric},      {"LEN", value_type::numeric},       {"RECNO", value_type::numeric},
    {"ASC", value_type::numeric},        {"AT", value_type::numeric},        {"RAT", value_type::numeric},
    {"MOD", value_type::numeric},        {"SQRT", value_type::numeric},      {"LOG", value_type::numeric},
    {"EXP", value_type::numeric},        {"RECCOUNT", value_type::numeric},  {"LASTREC", value_type::numeric},
    {"CTOD", value_type::date},          {"DATE", value_type::date},         {"STOD", value_type::date},
    {"DELETED", value_type::logical},    {"EMPTY", value_type::logical},     {"ISALPHA", value_type::logical},
    {"ISDIGIT", value_type::logical},    {"ISUPPER", value_type::logical},   {"ISLOWER", value_type::logical},
};

// Declared ahead because classify and term_type call each other; `depth` grows with each nested
// level and stops the recursion.
std::optional<value_type> classify(std::string_view e, int depth);

// One operand: a literal, a parenthesised expression, a function call, or
// a field (whose type only the table knows).
std::optional<value_type> term_type(std::string_view t, int depth) {
    t = trimmed(t);
    if (t.empty()) return std::nullopt;
    char c = t.front();
    // The literal must fill the whole operand; anything after its closing quote leaves the type
    // unknown.
    if (c == '"' || c == '\'' || c == '[') return literal_end(t, 0) == t.size() ? std::optional(value_type::character) : std::nullopt;
    if ((c >= '0' && c <= '9') || c == '.') {
        std::string u = upper_text(t);
        if (u == ".T." || u == ".F." || u == ".Y." || u == ".N.") return value_type::logical;
        return t.find_first_not_of("0123456789.") == std::string_view::npos ? std::optional(value_type::numeric) : std::nullopt;
    }
    // The first and last parentheses need not be a pair: `(A)(B)` is cut to `A)(B`, which classify
    // finds unbalanced and leaves unknown.
    if (c == '(' && t.back() == ')') return classify(t.substr(1, t.size() - 2), depth + 1);
    std::size_t n = 0;
    while (n < t.size() && name_char(t[n])) ++n;
    std::string_view rest = trimmed(t.substr(n));
    // A bare field, or one behind an alias arrow, has no parenthesis after its first name and ends
    // here as unknown.
    if (n == 0 || rest.empty() || rest.front() != '(' || rest.back() != ')') return std::nullopt;
    std::string name = upper_text(t.substr(0, n));
    auto arguments = split_top(rest.substr(1, rest.size() - 2), ',');
    auto argument = [&](std::size_t i) { return i < arguments.size() ? classify(arguments[i], depth + 1) : std::nullopt; };
    if (name == "IIF" || name == "IF") {
        // Either branch may tell the type: in `IIF(X, NAME, "none")` the field says nothing, so
        // the literal makes it character.
        auto a = argument(1);
        return a ? a : argument(2);
    }
    if (name == "DESCEND") {
        auto a = argument(0);
        // A descending date is keyed as a number; other arguments keep their type, and an unknown
        // one stays unknown.
        return a == value_type::date ? std::optional(value_type::numeric) : a;
    }
    if (name == "MAX" || name == "MIN") return argument(0);
    for (const auto& f : FUNCTIONS)
        if (name == f.name) return f.type;
    return std::nullopt;
}

// Looks for the operator that binds loosest: comparisons and logical operators first, then
// arithmetic, then `+` and `-`, whose type depends on their operands. Only text with none of these
// goes to term_type.
std::optional<value_type> classify(std::string_view e, int depth) {
    e = trimmed(e);
    // The depth limit bounds the stack used for deeply nested text, whose type is then unknown.
    if (e.empty() || depth > 64) return std::nullopt;
    bool logical = false, arithmetic = false;
    std::vector<std::size_t> joins;  // binary + and - at the top level
    // Tells a binary sign from a unary one: in `A - -1` the first minus follows an operand and is
    // a join, the second does not. Blanks leave the flag as it was.
    bool operand_before = false;
    bool balanced = top_level(e, [&](std::size_t i) {
        char c = e[i];
        char next = i + 1 < e.size() ? e[i + 1] : '\0';
        // Both characters of the arrow are skipped, or `CUST->NAME` would look like a subtraction
        // and a comparison.
        if (c == '-' && next == '>') return;  // the alias arrow
        if (c == '>' && i > 0 && e[i - 1] == '-') return;
        if (c == '=' || c == '<' || c == '>' || c == '#' || c == '$' || c == '!') logical = true;
        // The bound leaves room for five characters from the dot, so an operator at the very end,
        // without an operand, is not recognised.
        if (c == '.' && i + 4 < e.size()) {
            std::string word = upper_text(e.substr(i, 5));
            if (word == ".AND." || word == ".NOT." || upper_text(e.substr(i, 4)) == ".OR.") logical = true;
        }
        if (c == '*' || c == '/' || c == '%' || c == '^') arithmetic = true;
        if ((c == '+' || c == '-') && operand_before) joins.push_back(i);
        if (c != ' ' && c != '\t') operand_before = !(c == '+' || c == '-' || c == '*' || c == '/' || c == '(' ||
                                                      c == ',' || c == '%' || c == '^');
    });
    if (!balanced) return std::nullopt;
    // A comparison decides over whatever it compares: `A*2>B` is logical, not numeric.
    if (logical) return value_type::logical;
    if (arithmetic) return value_type::numeric;
    if (e.front() == '-' && joins.empty()) return value_type::numeric;  // a negated operand
    if (joins.empty()) return term_type(e.front() == '+' ? e.substr(1) : e, depth);
    bool text = false, date = false, unknown = false;
    std::size_t from = 0;
    // The end of the text serves as a last join, so the loop also takes the final operand.
    // `STR(A,5)+NAME` has joins 8 and 13, giving `STR(A,5)` and `NAME`.
    joins.push_back(e.size());
    for (std::size_t at : joins) {
        std::string_view t = e.substr(from, at - from);
        from = at + 1;
        auto type = classify(t, depth + 1);
        if (!type) unknown = true;
        else if (*type == value_type::character) text = true;
        else if (*type == value_type::date) date = true;
        else if (*type == value_type::logical) return std::nullopt;
    }
    // Tested before `unknown`, so one operand known to be text settles the type even beside
    // fields.
    if (text) return value_type::character;  // text joined to anything is text
    if (unknown) return std::nullopt;
    return date ? value_type::date : value_type::numeric;
}

bool all_of(const std::vector<std::string_view>& sample, bool (*test)(std::string_view)) {
    // An empty sample proves nothing, so it must not confirm a type.
    if (sample.empty()) return false;
    for (auto v : sample)
        if (!test(v)) return false;
    return true;
}

bool true_or_false(std::string_view v) { return v.size() == 1 && (v[0] == 'T' || v[0] == 'F'); }

bool ntx_date(std::string_view v) {
    // Blank keys pass as empty dates, so the caller also asks for one key that is not blank.
    return v.find_first_not_of(' ') == std::string_view::npos || julian_from_dtos(v) != 0;
}

bool some_of(const std::vector<std::string_view>& sample, bool (*test)(std::string_view)) {
    for (auto v : sample)
        if (test(v)) return true;
    return false;
}

// A number in the sortable double form: its first byte is 80h-FFh (not
// negative) or 3Ch-40h (negative, of the size numbers in tables have).
bool double_form(std::string_view v) {
    if (v.empty()) return false;
    unsigned first = byte_at(v, 0);
    // -1.0 is stored with first byte 40h, at the top of the negative range; larger magnitudes have
    // lower first bytes.
    return first >= 0x80 || (first >= 0x3c && first <= 0x40);
}

}  // namespace

std::optional<value_type> expression_key_type(std::string_view expression) { return classify(expression, 0); }

// Sources are tried from the firmest to the weakest: the type stored in the index, the caller's
// option, NTX decimals, the key expression, and last the look of the sampled keys. Changing the
// order would let a guess override a stated type.
value_type resolve_key_type(index_format format, const index_key& key, const walk_options& options,
                          const std::vector<std::string_view>& sample) {
    const tag_tree& tree = key.tree;
    if (tree.stored_type) return *tree.stored_type;
    if (options.type) return *options.type;
    if (format == index_format::ntx && tree.decimals > 0) return value_type::numeric;
    if (auto t = expression_key_type(key.key)) return *t;
    if (tree.key_length == 1 && all_of(sample, true_or_false)) return value_type::logical;
    switch (format) {
    case index_format::ntx:
        // A tag whose sampled keys are all blank is not called a date; at least one must hold a
        // real one.
        if (tree.key_length == 8 && all_of(sample, ntx_date) &&
            some_of(sample, [](std::string_view v) { return v.find_first_not_of(' ') != std::string_view::npos; }))
            return value_type::date;
        // Digits alone could be a text code such as `00123`, so one negative key is required as
        // proof. The second lambda uses the result of ntx_number unchecked, which relies on all_of
        // having passed first.
        if (all_of(sample, [](std::string_view v) { return ntx_number(v).has_value(); }) &&
            some_of(sample, [](std::string_view v) { return ntx_number(v)->front() == '-'; }))
            return value_type::numeric;
        return value_type::character;
    case index_format::ndx:
        // Numbers and dates alike are doubles: dates are whole Julian days.
        if (some_of(sample, [](std::string_view v) { return !empty_date(little_double(v)); }) &&
            all_of(sample, [](std::string_view v) {
                double x = little_double(v);
                return empty_date(x) || whole_day(x);
            }))
            return value_type::date;
        return value_type::numeric;
    default: break;
    }
    // The sortable forms are 8 or 4 bytes wide, so a key of another width is taken for text.
    if (tree.key_length != 8 && tree.key_length != 4) return value_type::character;
    std::size_t numbers = 0;
    for (auto v : sample) numbers += double_form(v);
    // More than half of the sample must look like numbers: 2 of 4 is still character, 3 of 4 goes
    // on.
    if (sample.empty() || numbers * 2 <= sample.size()) return value_type::character;
    // Zero counts as an empty date, so one nonzero key is needed; otherwise a column of zeros
    // would become dates. A value that does not decode is given -1, which is no day and rules
    // dates out.
    if (tree.key_length == 8 &&
        some_of(sample, [](std::string_view v) { return sortable_double(v).value_or(0) != 0; }) &&
        all_of(sample, [](std::string_view v) {
            double x = sortable_double(v).value_or(-1);
            return x == 0 || whole_day(x);
        }))
        return value_type::date;
    return value_type::numeric;
}
