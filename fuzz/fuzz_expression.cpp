// The table reader and the key expression evaluator on arbitrary bytes: a
// two-byte length, that many bytes of expression text, then a table file.
// The header must be refused or hold together; every record the header
// counts is read once, in blocks, and decoded field by field; the
// expression must compile or say why, and each evaluation must give a value
// of the expression's type, or say why not, and give it again the same.
#include "dbf.h"
#include "expression.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// A table for expressions over a file whose header is refused.
const std::vector<dbf_field>& fallback_fields() {
    static const std::vector<dbf_field> fields = [] {
        std::vector<dbf_field> f = {{"NAME", 'C', 10, 0, 1}, {"AMOUNT", 'N', 12, 2, 11}, {"QTY", 'N', 5, 0, 23},
                                    {"BIRTH", 'D', 8, 0, 28}, {"ACTIVE", 'L', 1, 0, 36}, {"NOTES", 'M', 10, 0, 37}};
        return f;
    }();
    return fields;
}

void check(const xbase_value* v, xbase_expression& e) {
    if (!v) {
        if (e.error().empty()) std::abort();
        return;
    }
    if (v->type != e.type()) std::abort();
    if (v->type == value_type::character && v->bytes.size() > xbase_expression::MAX_STRING) std::abort();
    if (v->type == value_type::numeric && (v->length < 1 || v->decimals < 0)) std::abort();
}

bool same(const xbase_value& a, const xbase_value& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
    case value_type::character: return a.bytes == b.bytes;
    case value_type::numeric:
        return (a.number == b.number || (a.number != a.number && b.number != b.number)) && a.length == b.length &&
               a.decimals == b.decimals;
    case value_type::date: return a.date == b.date;
    case value_type::logical: return a.logical == b.logical;
    }
    return false;
}

void evaluate_twice(xbase_expression& e, xbase_expression& copy, const dbf_record& record, std::uint32_t recno) {
    const xbase_value* v = e.evaluate(record, recno);
    check(v, e);
    const xbase_value* w = copy.evaluate(record, recno);
    if ((v == nullptr) != (w == nullptr) || (v && !same(*v, *w))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    std::string_view text(reinterpret_cast<const char*>(data) + 2, length);
    std::string_view file(reinterpret_cast<const char*>(data) + 2 + length, size - 2 - length);

    dbf_reading r = read_dbf_header(file, file.size());
    if (r.outcome == dbf_outcome::need_more) std::abort();  // every byte was given
    if (r.outcome == dbf_outcome::broken && r.failed.empty()) std::abort();
    const dbf_header& h = r.header;
    if (r.outcome == dbf_outcome::table) {
        unsigned end = 1;
        for (const auto& f : h.fields) {
            if (f.offset != end || f.length == 0) std::abort();
            end += f.length;
        }
        if (end != h.record_length) std::abort();
        if (h.header_length + std::uint64_t{h.records} * h.record_length > file.size()) std::abort();
    }
    const std::vector<dbf_field>& fields = r.outcome == dbf_outcome::table ? h.fields : fallback_fields();

    compiled_expression c = xbase_expression::compile(text, fields, "TABLE");
    if (!c.expression && (c.problem.kind == expression_problem::none || c.problem.text().empty())) std::abort();

    if (r.outcome == dbf_outcome::table) {
        std::optional<xbase_expression> copy;
        if (c.expression) copy = *c.expression;
        std::vector<char> buffer;
        std::uint32_t next = 1, last = std::min<std::uint32_t>(h.records, 2000);
        auto fill = [&](std::uint64_t offset, char* to, std::size_t count) -> long long {
            if (offset > file.size()) std::abort();
            std::size_t n = std::min<std::size_t>(count, file.size() - offset);
            std::memcpy(to, file.data() + offset, n);
            return static_cast<long long>(n);
        };
        auto s = scan_records(h, 1, last, fill, buffer, [&](std::uint32_t recno, const dbf_record& record) {
            if (recno != next++ || record.all().size() != h.record_length) std::abort();
            for (const auto& f : h.fields) {
                std::string_view b = record.bytes(f);
                if (b.size() != f.length) std::abort();
                decode_number(b);
                decode_date(b);
                decode_logical(b);
            }
            if (c.expression) evaluate_twice(*c.expression, *copy, record, recno);
            return true;
        }, 4096);
        if (s.status != scan_status::complete || s.records != last) std::abort();
        if (buffer.size() > std::max<std::size_t>(4096, h.record_length)) std::abort();
    } else if (c.expression) {
        // The file's bytes as records of the fallback table, short ones too.
        xbase_expression copy = *c.expression;
        for (std::size_t at = 0, recno = 1; at <= file.size() && recno <= 64; at += 47, ++recno)
            evaluate_twice(*c.expression, copy, dbf_record(file.substr(at, 47)), static_cast<std::uint32_t>(recno));
    }
    return 0;
}
