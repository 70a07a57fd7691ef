// The key expressions and FOR conditions of every order the engines wrote,
// evaluated on every record of its table and compared with what the engine
// gave for that record (the `table` part of each keys.jsonl line): the
// Harbour engine's files, the NDX and MDX files of xbase64, and the sound,
// stale and broken files whose tables are kept with them.
#include "expression.h"
#include "header_bytes.h"
#include "json_reader.h"
#include "fixture_manifest.h"
#include "support.h"
#include "xbase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

namespace {

using testsupport::json;
using testsupport::read_file;

const std::string data = TEST_DATA_DIR;

using testsupport::tables_of;

index_reading read_index_bytes(const std::string& bytes) {
    byte_reader reader = [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        if (offset > bytes.size() || count > bytes.size() - offset) return {read_status::past_end, {}};
        return {read_status::ok, std::string_view(bytes).substr(offset, count)};
    };
    return read_index(std::string_view(bytes).substr(0, std::min<std::size_t>(bytes.size(), FIRST_BYTES)), bytes.size(),
                      reader);
}

std::string base_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

std::string shown(std::string_view bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) s += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s + "\"";
}

// What the check found in one folder.
struct tally {
    std::size_t orders = 0, records = 0, dtos_of_blank = 0;
};

// Compares the value with what the engine gave; empty when they agree.
std::string differs(const xbase_value& v, const json& expected, const std::string& keytype, bool xbase64, tally& t) {
    if (std::string(1, static_cast<char>(v.type)) != keytype)
        return std::string("type ") + static_cast<char>(v.type) + ", the order's is " + keytype;
    switch (v.type) {
    case value_type::character: {
        std::string want = expected.s;
        // xbase64 gives DTOS() of a blank date as 13917040; the engines
        // whose files these are give eight blanks, and so does this
        // evaluator (the fixture's README names the quirk).
        if (xbase64 && want.rfind("13917040", 0) == 0 && v.bytes.substr(0, 8) == "        ") {
            want.replace(0, 8, "        ");
            ++t.dtos_of_blank;
        }
        return v.bytes == want ? "" : shown(v.bytes) + ", the engine's " + shown(want);
    }
    case value_type::numeric: {
        int d = std::max(v.decimals, 0);
        std::string ours = str_text(v.number, 40, d), theirs = str_text(expected.n, 40, d);
        return ours == theirs ? "" : "N " + ours + ", the engine's " + theirs;
    }
    case value_type::date: {
        std::string ours = v.date ? dtos(v.date) : "";
        return ours == expected.s ? "" : "D \"" + ours + "\", the engine's \"" + expected.s + "\"";
    }
    case value_type::logical:
        return v.logical == expected.b ? "" : std::string("L ") + (v.logical ? ".T." : ".F.");
    }
    return "?";
}

tally check_folder(const std::string& folder) {
    const std::string dir = data + "/" + folder;
    const bool xbase64 = folder == "xbase64";
    auto tables = tables_of(dir);
    std::ifstream in(dir + "/keys.jsonl", std::ios::binary);
    tally t;
    std::string line;
    while (std::getline(in, line)) {
        json order = json::parse(line);
        if (!order.has("table")) continue;  // an order the engine could not read back
        const std::string file = order["file"].s;
        const std::size_t n = static_cast<std::size_t>(order["order"].n);
        const std::string keytype = order["keytype"].s;
        SCOPED_TRACE(folder + "/" + file + " order " + std::to_string(n));

        std::string index = read_file(dir + "/" + file);
        index_reading r = read_index_bytes(index);
        if (r.outcome != index_outcome::described || r.description.keys.size() < n) {
            ADD_FAILURE() << "the index is not read";
            continue;
        }
        const index_key& key = r.description.keys[n - 1];
        if (!key.tag.empty()) {
            EXPECT_EQ(key.tag, order["tag"].s);
        }

        if (!tables.count(file)) {
            ADD_FAILURE() << "no table in the manifest";
            continue;
        }
        std::string table_file = dir + "/" + tables[file];
        std::string dbf = read_file(table_file);
        dbf_reading h = read_dbf_header(dbf, dbf.size());
        if (h.outcome != dbf_outcome::table) {
            ADD_FAILURE() << table_file << ": " << h.failed;
            continue;
        }
        EXPECT_EQ(h.header.records, order["records"].n);

        auto compiled_key = xbase_expression::compile(key.key, h.header.fields, base_name(table_file));
        if (!compiled_key.expression) {
            ADD_FAILURE() << key.key << ": " << compiled_key.problem.text();
            continue;
        }
        std::optional<xbase_expression> condition;
        if (key.for_condition) {
            auto c = xbase_expression::compile(*key.for_condition, h.header.fields, base_name(table_file));
            if (!c.expression) {
                ADD_FAILURE() << *key.for_condition << ": " << c.problem.text();
                continue;
            }
            EXPECT_EQ(c.expression->type(), value_type::logical);
            condition = std::move(c.expression);
        }
        // An NTX keeps an N key as the text of its key size with the
        // header's decimals, both taken from the expression's value; a C
        // key's size is the value's length.
        bool ntx = r.description.format == index_format::ntx && !r.description.several_tags;
        header_bytes ntx_header(index);

        int failures = 0;
        for (const json& row : order["table"].items) {
            std::uint32_t recno = static_cast<std::uint32_t>(row[0].n);
            dbf_record record(std::string_view(dbf).substr(h.header.record_offset(recno), h.header.record_length));
            const xbase_value* v = compiled_key.expression->evaluate(record, recno);
            std::string wrong;
            if (!v) wrong = compiled_key.expression->error();
            else {
                wrong = differs(*v, row[1], keytype, xbase64, t);
                if (wrong.empty() && ntx && v->type == value_type::numeric &&
                    (v->width() != static_cast<int>(ntx_header.u16(14)) || v->decimals != static_cast<int>(ntx_header.u16(16))))
                    wrong = "N of width " + std::to_string(v->width()) + " and " + std::to_string(v->decimals) +
                            " decimals, the NTX's key " + std::to_string(ntx_header.u16(14)) + " and " +
                            std::to_string(ntx_header.u16(16));
                if (wrong.empty() && ntx && v->type == value_type::character && v->bytes.size() != ntx_header.u16(14))
                    wrong = std::to_string(v->bytes.size()) + " bytes, the NTX's key " + std::to_string(ntx_header.u16(14));
            }
            bool for_true = true;
            if (condition) {
                const xbase_value* c = condition->evaluate(record, recno);
                if (!c) wrong += " FOR: " + condition->error();
                else for_true = c->logical;
            }
            if (for_true != row[2].b) wrong += std::string(" FOR ") + (for_true ? ".T." : ".F.");
            if (!wrong.empty() && ++failures <= 3)
                ADD_FAILURE() << key.key << " on record " << recno << ": " << wrong;
            ++t.records;
        }
        ++t.orders;
    }
    return t;
}

// Every order with a table: engine 210 (all but the NSX it cannot read
// back), xbase64 24, health 9; every record of each.
TEST(expression_fixtures, engine_orders_give_what_the_engine_gave) {
    tally t = check_folder("engine");
    EXPECT_EQ(t.orders, 210u);
    EXPECT_EQ(t.records, 73566u);
}

TEST(expression_fixtures, xbase64_orders_give_what_xbase64_gave_but_dtos_of_a_blank_date) {
    tally t = check_folder("xbase64");
    EXPECT_EQ(t.orders, 24u);
    EXPECT_EQ(t.records, 18250u);
    // The nine records of MMIX.MDX's DCUST with a blank BIRTH.
    EXPECT_EQ(t.dtos_of_blank, 9u);
}

TEST(expression_fixtures, health_orders_give_what_the_engine_gave) {
    tally t = check_folder("health");
    EXPECT_EQ(t.orders, 9u);
    EXPECT_EQ(t.records, 3001u);
}

}  // namespace
