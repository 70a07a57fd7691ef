// Every walker on arbitrary files: each tag of what read_index describes
// is walked through a reader that ends the run when the walk reads outside
// the file, reads a byte of it twice or in a read of another length than
// the tree's pages; the walk must end within MAX_DEPTH levels, give no more
// keys than its pages can hold, each of the tag's key length, in the tag's
// order when it says the tree is whole; and its keys decode and print.
// Each tag is also walked in parts, as a check of a large index walks it
// side by side: parts that each find the tree whole and follow on in order
// give the walk's own keys, and only a whole walk's. Each tag is then
// checked against a small table of the fields real indexes name, its
// records cut from the file's bytes: the findings name records of their
// kind, in the table or past it, each counted.
#include "check.h"
#include "entry_text.h"
#include "key_value.h"
#include "walk.h"
#include "xbase.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct checking_visitor : key_visitor {
    const index_description& d;
    const index_key& tag;
    value_type type = value_type::character;
    int begun = 0;
    std::uint64_t keys = 0;
    std::string previous;

    checking_visitor(const index_description& d, const index_key& tag) : d(d), tag(tag) {}

    void begin(value_type t) override {
        type = t;
        ++begun;
    }
    bool key(std::uint32_t record, std::string_view value) override {
        if (begun != 1 || value.size() != tag.tree.key_length) std::abort();
        // The walk checked the order before giving the key.
        if (keys > 0) {
            int c = compare_keys(tag.tree.order, previous, value);
            if (tag.descending ? c < 0 : c > 0) std::abort();
            if (tag.unique && c == 0) std::abort();
        }
        previous.assign(value);
        // The first keys of a tag are decoded and printed: the rest decode
        // as they do, and would only slow the fuzzing.
        if (++keys > 256) return true;
        key_value v = decode_key(d.format, tag.tree, type, value);
        std::string line = key_line(record, v), json = key_json("/x", 1, tag, record, v);
        if (line.back() != '\n' || json.back() != '\n') std::abort();
        for (std::size_t i = 0; i + 1 < json.size(); ++i)
            if (static_cast<unsigned char>(json[i]) < 0x20) std::abort();
        return true;
    }
};

// A table of 40 records of the fields the engines' files name.
const dbf_header& fuzz_table() {
    static const dbf_header table = [] {
        dbf_header t;
        t.records = 40;
        t.header_length = 32 * 9 + 1;
        unsigned offset = 1;
        auto add = [&](const char* name, char type, unsigned length, unsigned decimals) {
            t.fields.push_back({name, type, length, decimals, offset});
            offset += length;
        };
        add("CUSTNO", 'C', 8, 0);
        add("LASTNAME", 'C', 20, 0);
        add("FIRSTNAME", 'C', 15, 0);
        add("CITY", 'C', 20, 0);
        add("AMOUNT", 'N', 12, 2);
        add("QTY", 'N', 5, 0);
        add("BIRTH", 'D', 8, 0);
        add("ACTIVE", 'L', 1, 0);
        t.record_length = offset;
        return t;
    }();
    return table;
}

struct kept_keys : key_visitor {
    std::vector<std::pair<std::uint32_t, std::string>> keys;
    bool key(std::uint32_t record, std::string_view value) override {
        keys.emplace_back(record, std::string(value));
        return true;
    }
};

void walk_in_parts(const index_description& d, std::size_t t, std::string_view file, const walk_result& whole) {
    byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        if (offset > file.size() || count > file.size() - offset) return {read_status::past_end, {}};
        return {read_status::ok, file.substr(offset, count)};
    };
    kept_keys all;
    walk_tag(d, t, file.size(), reader, all);
    for (unsigned split : {2u, 3u}) {
        kept_keys none;
        part_result shape = walk_tag_part(d, t, file.size(), reader, none, {}, {split, 0, 0});
        std::uint64_t n = shape.split_pages;
        if (!shape.walk.whole() || n < 2) continue;
        shared_page_set seen(file.size());
        part_result top = walk_tag_part(d, t, file.size(), reader, none, {}, {split, 0, 0, &seen, true});
        if (!top.walk.whole() || top.split_pages != n) continue;
        std::vector<part_result> parts;
        std::vector<std::pair<std::uint32_t, std::string>> keys;
        bool each_whole = true;
        for (std::uint64_t j = 0; j < 2; ++j) {
            kept_keys k;
            parts.push_back(walk_tag_part(d, t, file.size(), reader, k, {}, {split, n * j / 2, n * (j + 1) / 2, &seen}));
            each_whole = each_whole && parts.back().walk.whole() && parts.back().walk.type == parts[0].walk.type;
            keys.insert(keys.end(), k.keys.begin(), k.keys.end());
        }
        if (each_whole && parts_in_order(d, t, parts) && (!whole.whole() || keys != all.keys)) std::abort();
    }
}

void check_against_table(const index_description& d, std::size_t t, std::string_view file) {
    const dbf_header& table = fuzz_table();
    const index_key& tag = d.keys[t];
    auto key = xbase_expression::compile(tag.key, table.fields);
    std::optional<xbase_expression> condition;
    if (tag.for_condition) {
        auto c = xbase_expression::compile(*tag.for_condition, table.fields);
        if (c.expression && c.expression->type() == value_type::logical) condition = std::move(c.expression);
    }
    std::optional<tag_screen> screen;
    if (tag_screen::screens(tag, condition.has_value())) screen.emplace(d, t, table, key.expression, condition);
    tag_check check(d, t, table, std::move(key.expression), key.problem.text(), std::move(condition),
                    tag.for_condition ? "not logical" : "");
    walk_options options;
    options.type = check.key_type();
    byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        if (offset > file.size() || count > file.size() - offset) return {read_status::past_end, {}};
        return {read_status::ok, file.substr(offset, count)};
    };
    auto w = walk_tag(d, t, file.size(), reader, check, options);
    check.end_walk();
    if (!w.whole()) return;
    std::optional<tag_screen::key_side> keys;
    std::optional<tag_screen::record_side> records;
    if (screen) {
        keys.emplace(*screen);
        walk_tag(d, t, file.size(), reader, *keys, options);
        keys->end();
        records.emplace(*screen);
    }
    std::string record(table.record_length, ' ');
    for (std::uint32_t r = 1; r <= table.records; ++r) {
        for (std::size_t i = 0; i < record.size() && !file.empty(); ++i)
            record[i] = file[(std::size_t{r} * record.size() + i) % file.size()];
        check.record(r, dbf_record(record));
        if (records) records->record(r, dbf_record(record));
    }
    if (records) records->end();
    const check_findings& f = check.findings();
    // Sums that come back to 0 are a tag the marks find nothing stale in.
    if (screen && screen->sound() && f.stale_any()) std::abort();
    for (std::size_t k = 0; k < STALE_KINDS; ++k) {
        const stale_records& s = f.stale[k];
        if (s.first.size() > FIRST_RECORDS || s.count < s.first.size()) std::abort();
        for (std::uint32_t r : s.first) {
            bool past = r == 0 || r > table.records;
            if (past != (static_cast<stale_kind>(k) == stale_kind::past_end)) std::abort();
        }
    }
    if (f.of(stale_kind::past_end).count > w.keys || f.of(stale_kind::no_key).count > table.records ||
        f.of(stale_kind::excluded).count > table.records || f.of(stale_kind::value).count > w.keys + table.records)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view file(reinterpret_cast<const char*>(data), size);
    std::vector<char> window;
    window_reader header_reader(size, [&](std::uint64_t offset, char* buffer, std::size_t count) -> long long {
        std::memcpy(buffer, data + offset, count);
        return static_cast<long long>(count);
    }, window);
    auto first = header_reader(0, std::min<std::size_t>(size, FIRST_BYTES));
    if (first.status != read_status::ok) std::abort();
    auto r = read_index(first.bytes, size, std::ref(header_reader));
    if (r.outcome != index_outcome::described) return 0;
    const auto& d = r.description;
    for (std::size_t t = 0; t < d.keys.size(); ++t) {
        const auto& tag = d.keys[t];
        std::map<std::uint64_t, std::uint64_t> read;  // start: end of each read
        std::uint64_t pages = 0;
        byte_reader walk_reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
            if (offset > size || count > size - offset || count != tag.tree.page_size) std::abort();
            auto next = read.lower_bound(offset);
            if (next != read.end() && next->first < offset + count) std::abort();
            if (next != read.begin() && std::prev(next)->second > offset) std::abort();
            read.emplace_hint(next, offset, offset + count);
            ++pages;
            return {read_status::ok, file.substr(offset, count)};
        };
        checking_visitor visitor(d, tag);
        auto w = walk_tag(d, t, size, walk_reader, visitor);
        if (visitor.begun != 1 || w.keys != visitor.keys || w.pages != pages || w.depth > MAX_DEPTH) std::abort();
        if (w.outcome == walk_outcome::unreadable || w.outcome == walk_outcome::stopped) std::abort();
        if (w.keys > pages * 8192) std::abort();
        if (w.whole() != (w.fault == walk_rule::none)) std::abort();
        std::string end = keys_end(w);
        if (end.size() < 2 || end.substr(end.size() - 2) != "\n\n") std::abort();
        walk_in_parts(d, t, file, w);
        check_against_table(d, t, file);
    }
    return 0;
}
