// xBase expressions evaluated record by record: each node fills its slot
// from its children's, C results in the slot's own buffer, which keeps its
// capacity from record to record.
#include "expression_program.h"

#include "ascii_case.h"

#include <algorithm>
#include <cmath>

namespace {

using V = value_type;

// The engine's comparison of two strings with SET EXACT OFF: by unsigned
// byte up to the shorter; a left side longer than the right is equal when
// the right is its start ("ABC" = "AB"), a shorter one is less.
int compare_text(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The casts matter: where plain char is signed, a code-page byte such as 80h would be
        // negative and sort before every ASCII letter.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // The result is not symmetric: "ABC" against "AB" gives 0, but "AB" against "ABC" gives -1.
    // Swapping the operands of a comparison therefore changes its answer.
    return b.size() > a.size() ? -1 : 0;
}

template <typename T>
int three_way(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A numeric argument where the engine wants a whole number: truncated
// toward zero, kept well inside the range of the sizes it is used for.
long long whole(double d) {
    // NaN and the infinities become 0 before the clamp, because converting them to an integer is
    // undefined.
    if (!std::isfinite(d)) return 0;
    d = std::clamp(d, -1e15, 1e15);
    return static_cast<long long>(d);
}

// The wider blank set serves EMPTY(), VAL() and the left side of LTRIM() and ALLTRIM(); trimming
// on the right removes spaces only.
bool blank_like(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Fills a numeric value; `length` counts the places before the decimal point, and 0 asks for the
// default width of the number. A negative zero, as from negating 0, is stored as plain 0 so that
// no sign can reach the text made from it.
void set_number(xbase_value& v, double number, int length, int decimals) {
    v.type = V::numeric;
    v.number = number == 0 ? 0.0 : number;
    v.length = length > 0 ? length : default_length(number);
    v.decimals = decimals;
}

}  // namespace

// Walks the node tree for one record. Node i writes its result to slot i, and operands are held as
// references into other slots, so the slot vector must keep its size during a run. C values are
// views, either of the record's bytes or of a slot's buffer.
struct expression_runner {
    const xbase_expression::program& p;
    xbase_expression::state& s;
    std::string_view record;
    std::uint32_t recno;

    // Each call evaluates the whole subtree again, so a case calls this once per operand and keeps
    // the reference.
    const xbase_value& arg(const expression_node& n, int k) { return run(n.arg[k]); }

    // The slot's buffer as the node's C result.
    std::string& text_out(expression_slot& slot) {
        slot.buffer.clear();
        return slot.buffer;
    }
    // Must follow the last change to the buffer: an append may move its storage and leave an
    // earlier view dangling. An oversized text is emptied and flagged rather than thrown, so the
    // parent nodes still read a valid, empty value while the run finishes.
    void text_done(expression_slot& slot) {
        if (slot.buffer.size() > xbase_expression::MAX_STRING) {
            s.too_long = true;
            slot.buffer.clear();
        }
        slot.value.type = V::character;
        slot.value.bytes = slot.buffer;
    }
    // Room for a result of `size` bytes, or false (and the evaluation
    // failed) when no result may be that long.
    bool fits(long long size) {
        // 65535 passes and 65536 fails. Negative sizes pass too, so callers deal with those
        // themselves. After a false the caller still has to finish its slot.
        if (size <= static_cast<long long>(xbase_expression::MAX_STRING)) return true;
        s.too_long = true;
        return false;
    }

    // A number, a date or a logical as PADR() and its kin write it.
    void pad_text(const xbase_value& v, std::string& out) {
        switch (v.type) {
        case V::character: out.assign(v.bytes); break;
        case V::numeric: {
            // The number is written at its full width and then loses its leading blanks, so PADR()
            // of a five-wide field holding 42 starts from "42" and not from "   42".
            str_text(v.number, v.width() > 0 ? v.width() : 10, v.decimals, out);
            out.erase(0, out.find_first_not_of(' '));
            break;
        }
        case V::date: dtoc(v.date, out); break;
        case V::logical: out.assign(v.logical ? "T" : "F"); break;
        }
    }

    static void dtoc(std::int32_t julian, std::string& out) {
        civil_date c = civil_from_julian(julian);
        // Day 0 is the empty date, which is written as blanks between the slashes.
        if (julian <= 0) {
            out.assign("  /  /  ");
            return;
        }
        // Only the last two digits of the year survive: 5 March 1998 gives "03/05/98", and 1898
        // would give the same text.
        int parts[3] = {c.month, c.day, c.year % 100};
        out.clear();
        for (int i = 0; i < 3; ++i) {
            if (i) out += '/';
            out += static_cast<char>('0' + parts[i] / 10);
            out += static_cast<char>('0' + parts[i] % 10);
        }
    }

    // CTOD() with the default MM/DD/YY: three groups of digits; a year of
    // two digits is in 1900-1999.
    static std::int32_t ctod(std::string_view text) {
        long part[3] = {0, 0, 0};
        int digits[3] = {0, 0, 0};
        int k = 0;
        std::size_t i = 0;
        while (i < text.size() && k < 3) {
            while (i < text.size() && (text[i] < '0' || text[i] > '9')) ++i;
            if (i >= text.size()) break;
            // Nine digits are the most a group takes, which keeps the sum within a 32-bit long;
            // further digits of the same run start the next group.
            while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits[k] < 9) {
                part[k] = part[k] * 10 + (text[i] - '0');
                ++digits[k], ++i;
            }
            ++k;
        }
        // Fewer than three groups of digits, as in a blank text, give the empty date.
        if (k < 3) return 0;
        long year = part[2];
        // The test is on the digits written, not on the value: "98" becomes 1998 and "5" becomes
        // 1905, while "0098" stays the year 98.
        if (digits[2] <= 2) year += 1900;
        if (year > 9999) return 0;
        // The groups arrive as month, day, year and are passed as year, month, day: "03/05/98"
        // calls julian_day(1998, 3, 5).
        return julian_day(static_cast<int>(year), static_cast<int>(part[0]), static_cast<int>(part[1]));
    }

    // Shared by STR() and STRZERO(). With one argument the value's own width and decimals apply; a
    // second argument replaces both, and a third moves part of that width behind the point.
    void str(expression_slot& slot, const expression_node& n, bool zeros) {
        const xbase_value& x = arg(n, 0);
        std::string& out = text_out(slot);
        int length = std::min(x.length, 90), decimals = x.decimals;
        if (n.argc >= 2) {
            long long w = whole(arg(n, 1).number);
            if (!fits(w)) return text_done(slot);
            // A requested width below 1 falls back to 10. The value's own decimals are dropped as
            // soon as a width is given, so STR(x, 8) writes a whole number.
            length = w < 1 ? 10 : static_cast<int>(w);
            decimals = 0;
        }
        if (n.argc >= 3) {
            long long d = whole(arg(n, 2).number);
            if (d < 0) decimals = 0;
            else if (d > 0) {
                if (!fits(d)) return text_done(slot);
                decimals = static_cast<int>(d);
                // The decimals and the point come out of the requested width. STR(x, 8, 2) leaves
                // 8 - 3 = 5 places before the point, and the size below adds up to 5 + 1 + 2 = 8
                // again.
                length -= decimals + 1;
            }
        }
        int size = decimals > 0 ? length + 1 + decimals : length;
        if (size > 0) str_text(x.number, size, decimals, out);
        // The sign is lifted out, the leading blanks become zeros, and the sign returns at the
        // front: "  -42" becomes "   42", then "00042", then "-0042". The width does not change.
        if (zeros) {
            std::size_t minus = out.find('-');
            if (minus != std::string::npos) out[minus] = ' ';
            for (char& c : out) {
                if (c != ' ') break;
                c = '0';
            }
            if (minus != std::string::npos) out[0] = '-';
        }
        text_done(slot);
    }

    // PADR(), PADL(), PADC(): the text made in the slot's buffer, then cut
    // or filled there.
    void pad(expression_slot& slot, const expression_node& n) {
        const xbase_value& x = arg(n, 0);
        long long size = whole(arg(n, 1).number);
        char fill = ' ';
        if (n.argc == 3) {
            std::string_view f = arg(n, 2).bytes;
            // Only the first byte of the fill text counts, and an empty one leaves the blank.
            if (!f.empty()) fill = f[0];
        }
        std::string& out = text_out(slot);
        // A size of zero or less gives an empty string and is no failure; a size above the limit
        // fails the record.
        if (size <= 0 || !fits(size)) return text_done(slot);
        pad_text(x, out);
        std::size_t want = static_cast<std::size_t>(size);
        // All three functions keep the left part when cutting, PADL() included: PADL("ABCDE", 3)
        // is "ABC".
        if (out.size() >= want) out.resize(want);
        else {
            std::size_t room = want - out.size();
            // For PADC() an odd blank goes to the right: "AB" padded to 5 has room 3, so 1 goes
            // before it and 2 after.
            std::size_t before = n.op == expression_op::fn_padl ? room : n.op == expression_op::fn_padc ? room / 2 : 0;
            out.insert(0, before, fill);
            out.append(room - before, fill);
        }
        text_done(slot);
    }

    // Evaluates one node by recursion into its operands and returns its own slot's value. Each
    // case sets the type along with the value.
    const xbase_value& run(int index) {
        const expression_node& n = p.nodes[static_cast<std::size_t>(index)];
        expression_slot& slot = s.slots[static_cast<std::size_t>(index)];
        xbase_value& v = slot.value;
        switch (n.op) {
        // The constructor has already filled this slot, so it must not be written during a run.
        case expression_op::constant: break;
        case expression_op::field_c:
            v.type = V::character;
            // A view into the record, not a copy, so the record's bytes must outlive the value.
            // The length check in evaluate() comes before any such access.
            v.bytes = record.substr(n.offset, n.length);
            break;
        case expression_op::field_n:
            set_number(v, decode_number(record.substr(n.offset, n.length)).value, n.number_length, n.decimals);
            break;
        case expression_op::field_d:
            v.type = V::date;
            v.date = decode_date(record.substr(n.offset, n.length)).julian;
            break;
        case expression_op::field_l:
            v.type = V::logical;
            // Any content other than a yes, an undecided one included, counts as false.
            v.logical = decode_logical(record.substr(n.offset, n.length)) == dbf_logical::yes;
            break;
        case expression_op::deleted:
            v.type = V::logical;
            // The first byte of a record is its deletion mark; an empty record counts as not
            // deleted.
            v.logical = !record.empty() && record[0] == '*';
            break;
        case expression_op::recno: set_number(v, recno, 0, 0); break;
        case expression_op::negate: {
            const xbase_value& x = arg(n, 0);
            // The width is worked out afresh from the negated number, whereas ABS() keeps its
            // operand's width.
            set_number(v, -x.number, 0, x.decimals);
            break;
        }
        case expression_op::logical_not:
            v.type = V::logical;
            v.logical = !arg(n, 0).logical;
            break;
        case expression_op::logical_and:
            v.type = V::logical;
            // The right operand runs only when the left one is true, so an overlong string on a
            // skipped side does not fail the record. The OR below skips its right side in the same
            // way when the left is true.
            v.logical = arg(n, 0).logical && arg(n, 1).logical;
            break;
        case expression_op::logical_or:
            v.type = V::logical;
            v.logical = arg(n, 0).logical || arg(n, 1).logical;
            break;
        case expression_op::add: case expression_op::subtract: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            double r = n.op == expression_op::add ? a.number + b.number : a.number - b.number;
            set_number(v, r, 0, std::max(a.decimals, b.decimals));
            break;
        }
        case expression_op::multiply: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            set_number(v, a.number * b.number, 0, a.decimals + b.decimals);
            break;
        }
        case expression_op::divide: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            // This zero has no decimals, unlike other quotients, so STR() of it is 10 bytes wide
            // instead of 13.
            if (b.number == 0) set_number(v, 0, 0, 0);
            else set_number(v, a.number / b.number, 0, 2);
            break;
        }
        case expression_op::modulus: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            if (b.number == 0) set_number(v, 0, 0, 0);
            else set_number(v, std::fmod(a.number, b.number), 0, a.decimals == 0 && b.decimals == 0 ? 0 : 2);
            break;
        }
        case expression_op::power: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            set_number(v, std::pow(a.number, b.number), 0, 2);
            break;
        }
        case expression_op::concat: case expression_op::concat_trim: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            // The sum is tested before anything is appended, so the buffer does not grow for a
            // result that would be rejected. The slot is still emptied, or the parent would read
            // the previous record's text.
            if (!fits(static_cast<long long>(a.bytes.size() + b.bytes.size()))) {
                text_out(slot);
                text_done(slot);
                break;
            }
            std::string& out = text_out(slot);
            if (n.op == expression_op::concat) {
                out.append(a.bytes);
                out.append(b.bytes);
            } else {
                // The total length is the same as with +: "AB  " - "CD" keeps 2 bytes, appends
                // "CD" and then the 2 blanks, giving "ABCD  ".
                std::size_t kept = a.bytes.size();
                while (kept > 0 && a.bytes[kept - 1] == ' ') --kept;
                out.append(a.bytes.substr(0, kept));
                out.append(b.bytes);
                out.append(a.bytes.size() - kept, ' ');
            }
            text_done(slot);
            break;
        }
        case expression_op::date_add: case expression_op::date_subtract: case expression_op::number_add_date: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            long long date = n.op == expression_op::number_add_date ? b.date : a.date;
            long long days = whole(n.op == expression_op::number_add_date ? a.number : b.number);
            long long r = n.op == expression_op::date_subtract ? date - days : date + days;
            v.type = V::date;
            // The sum is made in 64 bits, and a result outside the positive day numbers becomes
            // the empty date instead of wrapping.
            v.date = r > 0 && r < 0x7FFFFFFF ? static_cast<std::int32_t>(r) : 0;
            break;
        }
        case expression_op::date_diff: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            // Converting the first date to double before subtracting avoids overflow in 32-bit
            // arithmetic.
            set_number(v, static_cast<double>(a.date) - b.date, 0, 0);
            break;
        }
        case expression_op::compare: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            int c = 0;
            // Only the left type is examined, so both operands must have the same type by the time
            // they get here.
            switch (a.type) {
            case V::character:
                // Here 1 only means different and gives no order, which is enough because == tests
                // for zero alone.
                if (n.relation == expression_relation::exactly_equal) c = a.bytes == b.bytes ? 0 : 1;
                else c = compare_text(a.bytes, b.bytes);
                break;
            case V::numeric: c = three_way(a.number, b.number); break;
            case V::date: c = three_way(a.date, b.date); break;
            case V::logical: c = three_way(a.logical, b.logical); break;
            }
            bool r = false;
            switch (n.relation) {
            case expression_relation::equal: case expression_relation::exactly_equal: r = c == 0; break;
            case expression_relation::not_equal: r = c != 0; break;
            case expression_relation::less: r = c < 0; break;
            case expression_relation::greater: r = c > 0; break;
            case expression_relation::less_equal: r = c <= 0; break;
            case expression_relation::greater_equal: r = c >= 0; break;
            }
            v.type = V::logical;
            v.logical = r;
            break;
        }
        case expression_op::contains: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            v.type = V::logical;
            // find() reports an empty text at position 0, so the first test is what makes "" $ x
            // false.
            v.logical = !a.bytes.empty() && b.bytes.find(a.bytes) != std::string_view::npos;
            break;
        }
        case expression_op::fn_upper: case expression_op::fn_lower: {
            const xbase_value& x = arg(n, 0);
            std::string& out = text_out(slot);
            out.assign(x.bytes);
            bool up = n.op == expression_op::fn_upper;
            for (char& c : out) c = up ? int21::ascii_upper(c) : int21::ascii_lower(c);
            text_done(slot);
            break;
        }
        case expression_op::fn_substr: {
            std::string_view t = arg(n, 0).bytes;
            long long size = static_cast<long long>(t.size());
            long long at = whole(arg(n, 1).number);
            // A negative start counts from the end and stops at the first byte: in "ABCDE", -2
            // becomes offset 3. Starts 0 and 1 both mean the first byte.
            if (at < 0) at = std::max(0LL, at + size);
            else if (at > 0) --at;
            long long count = n.argc == 3 ? whole(arg(n, 2).number) : size - at;
            // Limits the count to what is left: SUBSTR("ABCDE", 4, 9) has offset 3 and takes
            // min(9, 2) = 2 bytes, "DE". A start past the end makes the count zero or negative,
            // which gives an empty string.
            count = std::min(count, size - at);
            std::string& out = text_out(slot);
            if (at < size && count > 0) out.assign(t.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(count)));
            text_done(slot);
            break;
        }
        case expression_op::fn_left: case expression_op::fn_right: {
            std::string_view t = arg(n, 0).bytes;
            // Clamping to the text's length also keeps the subtraction for RIGHT() from wrapping
            // below zero. Nothing is padded: LEFT("AB", 5) is "AB".
            long long count = std::clamp(whole(arg(n, 1).number), 0LL, static_cast<long long>(t.size()));
            std::size_t c = static_cast<std::size_t>(count);
            std::string& out = text_out(slot);
            out.assign(n.op == expression_op::fn_left ? t.substr(0, c) : t.substr(t.size() - c));
            text_done(slot);
            break;
        }
        case expression_op::fn_padr: case expression_op::fn_padl: case expression_op::fn_padc: pad(slot, n); break;
        case expression_op::fn_str: str(slot, n, false); break;
        case expression_op::fn_strzero: str(slot, n, true); break;
        case expression_op::fn_dtos: {
            // Of a date field, the field's own text when it is a date.
            const expression_node& x = p.nodes[static_cast<std::size_t>(n.arg[0])];
            // The field node itself is not run here, so its slot is not refreshed. The result is a
            // view of the record's eight bytes, or of a literal of blanks when they do not form a
            // date.
            if (x.op == expression_op::field_d) {
                std::string_view raw = record.substr(x.offset, x.length);
                v.type = V::character;
                v.bytes = julian_from_dtos(raw) ? raw : std::string_view("        ");
                break;
            }
            std::string& out = text_out(slot);
            out = dtos(arg(n, 0).date);
            text_done(slot);
            break;
        }
        // The argument and the cleared buffer may be evaluated in either order, since the operand
        // writes only to other slots.
        case expression_op::fn_dtoc: dtoc(arg(n, 0).date, text_out(slot)); text_done(slot); break;
        case expression_op::fn_ctod:
            v.type = V::date;
            v.date = ctod(arg(n, 0).bytes);
            break;
        case expression_op::fn_year: case expression_op::fn_month: case expression_op::fn_day: {
            civil_date c = civil_from_julian(arg(n, 0).date);
            if (n.op == expression_op::fn_year) set_number(v, c.year, 5, 0);
            else set_number(v, n.op == expression_op::fn_month ? c.month : c.day, 3, 0);
            break;
        }
        case expression_op::fn_val: {
            std::string_view t = arg(n, 0).bytes;
            std::size_t start = 0;
            while (start < t.size() && blank_like(t[start])) ++start;
            dbf_number x = decode_number(t.substr(start));
            int decimals = 0;
            // The decimals come from the digits written after the point, so VAL("12.50") keeps 2
            // although its number is 12.5. The position is an offset in the whole text, not in the
            // part after the blanks.
            std::size_t point = t.find('.', start);
            if (point != std::string_view::npos)
                while (point + 1 + decimals < t.size() && t[point + 1 + decimals] >= '0' && t[point + 1 + decimals] <= '9')
                    ++decimals;
            set_number(v, x.value, 0, decimals);
            break;
        }
        case expression_op::fn_abs: {
            const xbase_value& x = arg(n, 0);
            set_number(v, std::fabs(x.number), x.length, x.decimals);
            break;
        }
        case expression_op::fn_int: {
            const xbase_value& x = arg(n, 0);
            // Truncates toward zero, -2.7 to -2, and keeps the places before the point: INT() of
            // an N(12,2) field has width 9.
            set_number(v, std::trunc(x.number), x.length, 0);
            break;
        }
        case expression_op::fn_round: {
            const xbase_value& x = arg(n, 0);
            long long d = std::clamp(whole(arg(n, 1).number), -300LL, 300LL);
            // Negative places round to the left of the point and leave no decimals: ROUND(1250,
            // -2) is 1300, halves going away from zero.
            if (d == 0 && x.decimals == 0) set_number(v, x.number, 0, 0);
            else set_number(v, round_half_away(x.number, static_cast<int>(d)), 0, static_cast<int>(std::max(d, 0LL)));
            break;
        }
        case expression_op::fn_len: set_number(v, static_cast<double>(arg(n, 0).bytes.size()), 0, 0); break;
        case expression_op::fn_rtrim: case expression_op::fn_ltrim: case expression_op::fn_alltrim: {
            std::string_view t = arg(n, 0).bytes;
            if (n.op != expression_op::fn_ltrim)
                while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
            // The two ends differ: a leading tab or line break is removed, a trailing one stays
            // and also protects the spaces before it.
            if (n.op != expression_op::fn_rtrim)
                while (!t.empty() && blank_like(t.front())) t.remove_prefix(1);
            text_out(slot).assign(t);
            text_done(slot);
            break;
        }
        // Only the chosen branch is evaluated. The copy takes over its width and decimals, so
        // these may vary from record to record, and its bytes still point into the branch's buffer
        // or the record.
        case expression_op::fn_iif: v = arg(n, 0).logical ? arg(n, 1) : arg(n, 2); break;
        case expression_op::fn_descend: {
            const xbase_value& x = arg(n, 0);
            switch (x.type) {
            case V::character: {
                std::string& out = text_out(slot);
                out.assign(x.bytes);
                // Turns the byte order around: "A" (65) becomes 191 and "B" (66) becomes 190. A
                // zero byte gives 256, which wraps back to 0.
                for (char& c : out) c = static_cast<char>(256 - static_cast<unsigned char>(c));
                text_done(slot);
                break;
            }
            case V::numeric: set_number(v, -x.number, 0, 2); break;
            case V::date: set_number(v, 5231808.0 - x.date, 0, 0); break;
            case V::logical: v.type = V::logical; v.logical = !x.logical; break;
            }
            break;
        }
        case expression_op::fn_empty: {
            const xbase_value& x = arg(n, 0);
            bool empty = false;
            switch (x.type) {
            // A string of no bytes also counts as empty, since all_of holds for an empty range.
            case V::character: empty = std::all_of(x.bytes.begin(), x.bytes.end(), blank_like); break;
            case V::numeric: empty = x.number == 0; break;
            case V::date: empty = x.date == 0; break;
            case V::logical: empty = !x.logical; break;
            }
            v.type = V::logical;
            v.logical = empty;
            break;
        }
        case expression_op::fn_space: case expression_op::fn_replicate: {
            bool space = n.op == expression_op::fn_space;
            std::string_view unit = space ? std::string_view(" ") : arg(n, 0).bytes;
            // The count is SPACE()'s first argument but REPLICATE()'s second. A count of zero or
            // less gives an empty string without failing the record.
            long long times = whole(arg(n, space ? 0 : 1).number);
            std::string& out = text_out(slot);
            if (times > 0 && !unit.empty() && fits(times * static_cast<long long>(unit.size())))
                for (long long i = 0; i < times; ++i) out.append(unit);
            text_done(slot);
            break;
        }
        case expression_op::fn_at: {
            std::string_view needle = arg(n, 0).bytes, hay = arg(n, 1).bytes;
            // An empty needle is answered with 0, not found, where find() would have reported a
            // match at the start.
            std::size_t at = needle.empty() ? std::string_view::npos : hay.find(needle);
            set_number(v, at == std::string_view::npos ? 0.0 : static_cast<double>(at + 1), 0, 0);
            break;
        }
        case expression_op::fn_chr: {
            std::string& out = text_out(slot);
            // The number is reduced to its low byte: CHR(321) is "A" (321 - 256 = 65). CHR(0) is a
            // string of one zero byte, not an empty one.
            out.assign(1, static_cast<char>(static_cast<unsigned char>(whole(arg(n, 0).number) & 0xFF)));
            text_done(slot);
            break;
        }
        case expression_op::fn_asc: {
            std::string_view t = arg(n, 0).bytes;
            set_number(v, t.empty() ? 0 : static_cast<unsigned char>(t[0]), 0, 0);
            break;
        }
        case expression_op::fn_max: case expression_op::fn_min: {
            const xbase_value& a = arg(n, 0);
            const xbase_value& b = arg(n, 1);
            // On a tie the first argument wins, which shows in the result because the decimals are
            // taken from the chosen one.
            bool first = a.type == V::date ? (n.op == expression_op::fn_max ? a.date >= b.date : a.date <= b.date)
                                           : (n.op == expression_op::fn_max ? a.number >= b.number : a.number <= b.number);
            const xbase_value& chosen = first ? a : b;
            if (a.type == V::date) {
                v.type = V::date;
                v.date = chosen.date;
            } else set_number(v, chosen.number, 0, chosen.decimals);
            break;
        }
        }
        return v;
    }
};

xbase_expression::xbase_expression(std::shared_ptr<const program> p) : program_(std::move(p)), state_(std::make_unique<state>()) {
    // Sized once, before any view is taken: a later resize could move the buffers and leave the
    // values' bytes dangling.
    state_->slots.resize(program_->nodes.size());
    for (std::size_t i = 0; i < program_->nodes.size(); ++i) {
        const expression_node& n = program_->nodes[i];
        if (n.op != expression_op::constant) continue;
        expression_slot& slot = state_->slots[i];
        slot.value = n.constant;
        slot.buffer = n.text;
        // The view must be of this slot's buffer and be taken after the buffer is assigned, so
        // that it does not depend on storage elsewhere.
        if (n.type == V::character) slot.value.bytes = slot.buffer;
    }
}

// Copies share the read-only program and get a state of their own, so evaluating one does not
// disturb the other's last value or error.
xbase_expression::xbase_expression(const xbase_expression& other) : xbase_expression(other.program_) {}
// A moved-from expression has neither program nor state left; it may only be assigned to or
// destroyed.
xbase_expression::xbase_expression(xbase_expression&&) noexcept = default;
xbase_expression& xbase_expression::operator=(const xbase_expression& other) {
    // The new state is complete before the old one is released, so a failed allocation leaves this
    // object as it was. On success, pointers from earlier evaluations are no longer valid.
    if (this != &other) *this = xbase_expression(other.program_);
    return *this;
}
xbase_expression& xbase_expression::operator=(xbase_expression&&) noexcept = default;
// Defined here, where `state` is a complete type, because the unique_ptr has to delete it.
xbase_expression::~xbase_expression() = default;

// The last node is the root of the tree; evaluate() starts from the same one, so the program must
// keep it at the end.
value_type xbase_expression::type() const { return program_->nodes.back().type; }

const std::string& xbase_expression::error() const { return state_->error; }

const xbase_value* xbase_expression::evaluate(const dbf_record& record, std::uint32_t recno) {
    state& s = *state_;
    s.error.clear();
    s.too_long = false;
    // Guards the fields' substr() calls, which throw when an offset lies past the end. Longer
    // records are accepted.
    if (record.all().size() < program_->record_bytes) {
        s.error = "the record is shorter than the fields the expression names";
        return nullptr;
    }
    expression_runner runner{*program_, s, record.all(), recno};
    const xbase_value& v = runner.run(static_cast<int>(program_->nodes.size() - 1));
    // The flag is read only after the whole run, so an overlong intermediate string fails the
    // record even if the final result is short, as with LEFT(SPACE(70000), 3).
    if (s.too_long) {
        s.error = "a string longer than " + std::to_string(MAX_STRING) + " bytes";
        return nullptr;
    }
    // Points into the root's slot, which the next evaluation overwrites. A C value may also view
    // the record, so the caller must keep the record's bytes while using it.
    return &v;
}
