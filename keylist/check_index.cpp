// keylist --check: the file is opened again after its entry is printed;
// every tag's tree is walked once, each key marked against its record, and
// then the table is read once from its first record to its last, in large
// reads, each record compared with what every tag holds of it.
#include "check_index.h"

#include "_vq_ext.h"
#include "_vq_func.h"
#include "check.h"
#include "console.h"
#include "dbf.h"
#include "entry_text.h"
#include "get_key.h"
#include "json_text.h"
#include "walk.h"

#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using int21::con_printf;

namespace {

// Tables of this many records and more are read while the trees are walked.
constexpr std::uint32_t TOGETHER_RECORDS = 20000;

// The table a file's keys are compared with.
struct table_file {
    std::string name;     // as opened (and shown)
    int handle = -1;
    std::uint64_t size = 0;
    dbf_header header;
    std::string problem;  // why there is none to compare with
};

std::string base_name(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// The alias an ALIAS-> prefix names: the table's base name, without its
// directory.
std::string alias_of(std::string_view path) {
    std::size_t slash = path.find_last_of("\\/:");
    return base_name(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

long long fill_from(int handle, std::uint64_t offset, char* buffer, std::size_t count) {
    auto start = static_cast<long long>(offset);
    return SEEK_FILE(handle, start, 0) == start ? READ_FILE(handle, buffer, count) : -1;
}

void open_table(table_file& t, const index_description& header, std::string_view match_name, const std::string& named) {
    if (!named.empty()) t.name = named;
    else if (header.format == index_format::mdx && !header.table.empty()) t.name = base_name(header.table) + ".DBF";
    else t.name = base_name(match_name) + ".DBF";
    ascii_upcase(t.name);
    t.handle = OPEN_FILE(t.name.c_str(), 0);
    if (t.handle == -1) {
        t.problem = named.empty() ? "no table " + t.name + " beside it" : "the table " + t.name + " cannot be opened";
        return;
    }
    long long size = SEEK_FILE(t.handle, 0, 2);
    std::string bytes(DBF_MIN_HEADER, '\0');
    for (;;) {
        long long got = size < 0 ? -1 : fill_from(t.handle, 0, bytes.data(), bytes.size());
        if (got < 0) {
            t.problem = "the table " + t.name + " cannot be read";
            break;
        }
        bytes.resize(static_cast<std::size_t>(got));
        dbf_reading r = read_dbf_header(bytes, static_cast<std::uint64_t>(size));
        if (r.outcome == dbf_outcome::need_more && r.needed > bytes.size() && static_cast<long long>(r.needed) <= size) {
            bytes.resize(r.needed);
            continue;
        }
        if (r.outcome == dbf_outcome::table) {
            t.header = std::move(r.header);
            t.size = static_cast<std::uint64_t>(size);
            return;
        }
        t.problem = "the table " + t.name + " is no table: " + (r.failed.empty() ? "its header ends early" : r.failed);
        break;
    }
    CLOSE_FILE(t.handle);
    t.handle = -1;
}

// One tag's walk and its comparison with the table.
struct tag_verdict {
    walk_result walk;
    std::unique_ptr<tag_check> check;
};

std::string records_text(const stale_records& s) {
    std::string out = std::to_string(s.count) + " (record";
    if (s.first.size() > 1) out += 's';
    for (std::size_t i = 0; i < s.first.size(); ++i) out += (i ? ", " : " ") + std::to_string(s.first[i]);
    if (s.count > s.first.size()) out += ", ...";
    return out + ")";
}

bool sound(const tag_verdict& v) { return v.walk.whole() && !(v.check && v.check->findings().stale_any()); }

const char* verdict_word(const tag_verdict& v) {
    if (!v.walk.whole()) return "broken";
    return sound(v) ? "sound" : "stale";
}

std::string verdict_lines(const index_description& header, const index_key& tag, const tag_verdict& v,
                          const table_file& table, const stored_decoder& decode) {
    std::string out = "\t";
    if (header.multi_tag()) out += shown_upper(tag.tag, decode) + ": ";
    out += verdict_word(v);
    out += ": ";
    if (!v.walk.whole()) out += fault_text(v.walk) + "; ";
    out += std::to_string(v.walk.keys) + (v.walk.keys == 1 ? " key" : " keys");
    if (!v.walk.whole()) out += " walked";
    out += ", depth " + std::to_string(v.walk.depth);
    if (!v.walk.whole()) return out + "\n";
    if (!v.check) return out + "; its structure only: " + table.problem + "\n";
    out += ", against " + table.name + "\n";
    const check_findings& f = v.check->findings();
    for (std::size_t k = 0; k < STALE_KINDS; ++k)
        if (f.stale[k].count)
            out += std::string("\t\t") + stale_kind_text(static_cast<stale_kind>(k), tag.for_condition.has_value()) +
                   ": " + records_text(f.stale[k]) + "\n";
    if (!f.values_unchecked.empty()) out += "\t\tkeys not compared with the table: " + f.values_unchecked + "\n";
    if (!f.for_unchecked.empty()) out += "\t\tFOR condition not evaluated: " + f.for_unchecked + "\n";
    if (f.unevaluated) out += "\t\trecords not evaluated: " + std::to_string(f.unevaluated) + "\n";
    return out;
}

std::string verdict_json(std::string_view host_path, std::size_t order, const index_key& tag, const tag_verdict& v,
                         const table_file& table, const stored_decoder& decode) {
    std::string out = "{\"path\":" + json_string(host_path) + ",\"order\":" + std::to_string(order) +
                      tag_json(tag, decode) + ",\"verdict\":\"" + verdict_word(v) +
                      "\",\"keys\":" + std::to_string(v.walk.keys) + ",\"depth\":" + std::to_string(v.walk.depth);
    if (!v.walk.whole())
        return out + ",\"broken\":" + json_string(walk_rule_text(v.walk.fault)) + ",\"page\":" +
               std::to_string(v.walk.page) + ",\"target\":" + std::to_string(v.walk.target) + "}\n";
    if (!v.check) return out + ",\"table\":null,\"structure_only\":" + json_string(table.problem) + "}\n";
    out += ",\"table\":" + json_string(table.name) + ",\"stale\":{";
    const check_findings& f = v.check->findings();
    bool first = true;
    for (std::size_t k = 0; k < STALE_KINDS; ++k) {
        if (!f.stale[k].count) continue;
        out += std::string(first ? "" : ",") + "\"" + stale_kind_name(static_cast<stale_kind>(k)) +
               "\":{\"count\":" + std::to_string(f.stale[k].count) + ",\"records\":[";
        for (std::size_t i = 0; i < f.stale[k].first.size(); ++i)
            out += (i ? "," : "") + std::to_string(f.stale[k].first[i]);
        out += "]}";
        first = false;
    }
    out += "}";
    if (!f.values_unchecked.empty()) out += ",\"values_unchecked\":" + json_string(f.values_unchecked);
    if (!f.for_unchecked.empty()) out += ",\"for_unchecked\":" + json_string(f.for_unchecked);
    if (f.unevaluated) out += ",\"unevaluated\":" + std::to_string(f.unevaluated);
    return out + "}\n";
}

void print(std::string_view text, bool json) {
    if (json) int21::con_write_raw(int21::con_stream::out, text);
    else int21::con_write(int21::con_stream::out, text);
}

// A file read as no index format: broken when it carried a format's marks
// (its header points outside itself), else not an index keylist can check.
bool check_probed(const index_description& header, std::string_view host_path, bool json) {
    bool resembled = !header.resembled.empty();
    std::string why = resembled ? header.failed_check : "no index format keylist reads";
    if (json)
        print("{\"path\":" + json_string(host_path) + ",\"order\":1,\"tag\":null,\"verdict\":\"" +
                  (resembled ? "broken" : "unchecked") + "\",\"keys\":0,\"depth\":0,\"broken\":" + json_string(why) +
                  "}\n",
              true);
    else print(std::string("\t") + (resembled ? std::string("broken: ") + (header.resembled == "CDX" ? "a " : "an ") + header.resembled + " header, but " : std::string("not checked: ")) + why + "\n\n", false);
    return false;
}

}  // namespace

bool check_index(int21::dos_dta& record, const index_description& header, std::string_view host_path,
                 const std::string& table_name, bool json, const stored_decoder& decode) {
    if (header.format == index_format::probed) return check_probed(header, host_path, json);
    int handle = OPEN_MATCH(record, 0);
    if (handle == -1) {
        file_message("\aError opening file %s\\%s\n\n", record.name);
        return false;
    }
    long long length = SEEK_FILE(handle, 0, 2);
    if (length < 0) {
        file_message("\aError reading file:  %s\\%s\n\n", record.name);
        CLOSE_FILE(handle);
        return false;
    }
    block_reader reader(static_cast<std::uint64_t>(length), [handle](std::uint64_t offset, char* buffer, std::size_t count) {
        return fill_from(handle, offset, buffer, count);
    });

    table_file table;
    open_table(table, header, record.name, table_name);
    std::string alias = alias_of(table.name);

    // Each tag's comparison with the table, when there is one.
    std::vector<tag_verdict> verdicts(header.keys.size());
    bool any_compared = false, walk_first = false;
    for (std::size_t i = 0; table.handle != -1 && i < header.keys.size(); ++i) {
        const index_key& tag = header.keys[i];
        auto key = xbase_expression::compile(tag.key, table.header.fields, alias);
        std::optional<xbase_expression> condition;
        std::string for_problem;
        if (tag.for_condition) {
            auto c = xbase_expression::compile(*tag.for_condition, table.header.fields, alias);
            if (c.expression && c.expression->type() != value_type::logical) for_problem = "it is not a logical expression";
            else if (c.expression) condition = std::move(c.expression);
            else for_problem = c.problem.text();
        }
        std::string key_problem = key.expression ? "" : key.problem.text();
        verdicts[i].check = std::make_unique<tag_check>(header, i, table.header, std::move(key.expression), key_problem,
                                                        std::move(condition), for_problem);
        any_compared = true;
        walk_first = walk_first || verdicts[i].check->check_walk_first();
    }

    // The table is read once, each record given to every tag's check.
    scan_result scan;
    auto read_table = [&] {
        static std::vector<char> buffer;
        int table_handle = table.handle;
        scan = scan_records(
            table.header, 1, table.header.records,
            [table_handle](std::uint64_t offset, char* to, std::size_t count) {
                return fill_from(table_handle, offset, to, count);
            },
            buffer, [&](std::uint32_t recno, const dbf_record& rec) {
                for (auto& v : verdicts)
                    if (v.check) v.check->record(recno, rec);
                return true;
            });
    };
    // A large table is read while the trees are walked: the two sides of
    // each check share nothing until their findings are compared, and the
    // two files are read through their own handles, both open before and
    // after. A unique tag needs its keys before its records.
    bool together = any_compared && !walk_first && table.header.records >= TOGETHER_RECORDS;
    std::exception_ptr table_failure;
    std::thread table_reader;
    if (together) table_reader = std::thread([&] {
        try {
            read_table();
        } catch (...) {
            table_failure = std::current_exception();
        }
    });

    bool readable = true;
    for (std::size_t i = 0; readable && i < header.keys.size(); ++i) {
        tag_verdict& v = verdicts[i];
        struct structure_only : key_visitor {
            bool key(std::uint32_t, std::string_view) override { return true; }
        } counter;
        walk_options options;
        if (v.check) options.type = v.check->key_type();
        key_visitor& visitor = v.check ? static_cast<key_visitor&>(*v.check) : counter;
        v.walk = walk_tag(header, i, static_cast<std::uint64_t>(length), std::ref(reader), visitor, options);
        if (v.check) v.check->end_walk();
        if (v.walk.outcome == walk_outcome::unreadable) readable = false;
    }
    if (together) table_reader.join();
    CLOSE_FILE(handle);
    if (table_failure) {
        if (table.handle != -1) CLOSE_FILE(table.handle);
        std::rethrow_exception(table_failure);
    }
    if (any_compared && !together && readable) read_table();
    if (any_compared && readable && scan.status != scan_status::complete) {
        con_printf(messages, "\aError reading file:  %s\n\n", table.name.c_str());
        CLOSE_FILE(table.handle);
        return false;
    }
    if (table.handle != -1) CLOSE_FILE(table.handle);
    if (!readable) {
        file_message("\aError reading file:  %s\\%s\n\n", record.name);
        return false;
    }

    bool all_sound = true;
    std::string out;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        out += json ? verdict_json(host_path, i + 1, header.keys[i], verdicts[i], table, decode)
                    : verdict_lines(header, header.keys[i], verdicts[i], table, decode);
        all_sound = all_sound && sound(verdicts[i]);
    }
    if (!json) out += "\n";
    print(out, json);
    return all_sound;
}
