// keylist --check: the file is opened again after its entry is printed;
// every tag's tree is walked once, each key marked against its record, and
// then the table is read once from its first record to its last, in large
// reads, each record compared with what every tag holds of it.
//
// A large index or table is first looked at in parts, side by side: each
// tag's tree walked a part of its subtrees a thread, the table a range of
// records a thread, the two compared by sums (tag_screen). A tag found
// sound so is done; any other is looked at again in one walk and one read
// of the table, which names what it finds.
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

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using int21::con_printf;

namespace {

// Tables of this many records and more are read while the trees are walked,
// and in parts, as are index files of IN_PARTS_FROM_BYTES and more.
constexpr std::uint32_t TOGETHER_RECORDS = 20000;
constexpr std::uint64_t IN_PARTS_FROM_BYTES = 1 << 20;
// Reads of a table's part, and the blocks of a walk's part.
constexpr std::size_t PART_TABLE_BYTES = 128 * 1024;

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
    bool compared = false;  // with the table
    check_findings findings;
};

std::string records_text(const stale_records& s) {
    std::string out = std::to_string(s.count) + " (record";
    if (s.first.size() > 1) out += 's';
    for (std::size_t i = 0; i < s.first.size(); ++i) out += (i ? ", " : " ") + std::to_string(s.first[i]);
    if (s.count > s.first.size()) out += ", ...";
    return out + ")";
}

bool sound(const tag_verdict& v) { return v.walk.whole() && !v.findings.stale_any(); }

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
    if (!v.compared) return out + "; its structure only: " + table.problem + "\n";
    out += ", against " + table.name + "\n";
    const check_findings& f = v.findings;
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
    if (!v.compared) return out + ",\"table\":null,\"structure_only\":" + json_string(table.problem) + "}\n";
    out += ",\"table\":" + json_string(table.name) + ",\"stale\":{";
    const check_findings& f = v.findings;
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

// A tag's expressions compiled against the table.
struct tag_plan {
    bool compared = false;
    std::optional<xbase_expression> key, condition;
    std::string key_problem, for_problem;
    std::unique_ptr<tag_screen> screen;
    bool done = false;     // its verdict had from the look in parts
    bool screened = false; // walked whole in parts against a whole table: its runs say where to look
};

tag_plan plan_tag(const index_key& tag, const table_file& table, const std::string& alias) {
    tag_plan p;
    if (table.handle == -1) return p;
    p.compared = true;
    auto key = xbase_expression::compile(tag.key, table.header.fields, alias);
    if (tag.for_condition) {
        auto c = xbase_expression::compile(*tag.for_condition, table.header.fields, alias);
        if (c.expression && c.expression->type() != value_type::logical) p.for_problem = "it is not a logical expression";
        else if (c.expression) p.condition = std::move(c.expression);
        else p.for_problem = c.problem.text();
    }
    p.key_problem = key.expression ? "" : key.problem.text();
    p.key = std::move(key.expression);
    // A record's keys are what the program that keeps them made of it: the
    // key expression gives one of them, or none. Which records have keys
    // and which keys are past the table's end is still told.
    if (tag.several_keys && p.key) {
        p.key.reset();
        p.key_problem = "the tag keeps several keys a record";
    }
    return p;
}

// Parts of a walk, and of the table, side by side: one for each BYTES_A_PART
// of the file, on at most half the processors each, and at most 4 (more
// threads cost more to start than they save on the largest files).
constexpr std::uint64_t BYTES_A_PART = 256 << 10;
std::size_t most_parts() { return static_cast<std::size_t>(std::clamp(_VQ_PROCESSORS() / 2, 1, 4)); }
std::size_t parts_for(std::uint64_t bytes) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(bytes / BYTES_A_PART, 1, most_parts()));
}

block_reader part_reader(int handle, std::uint64_t length) {
    return block_reader(length, [handle](std::uint64_t offset, char* buffer, std::size_t count) {
        return READ_FILE_AT(handle, static_cast<long long>(offset), buffer, count);
    });
}

// The pages above a split, each read by itself (they lie apart in the
// file) and kept: every part walks them, from here, so that each page of
// the file is read once. A few dozen pages: the split is the first depth
// with some subtrees a part.
class pages_above {
public:
    pages_above(int handle, std::uint64_t length) : handle_(handle), length_(length) {}
    // While the split is looked for, one thread.
    read_bytes read(std::uint64_t offset, std::size_t count) {
        if (auto kept = find(offset, count)) return *kept;
        if (offset > length_ || count > length_ - offset) return {read_status::past_end, {}};
        std::string bytes(count, '\0');
        long long got = READ_FILE_AT(handle_, static_cast<long long>(offset), bytes.data(), count);
        if (got < 0) return {read_status::failed, {}};
        if (static_cast<std::size_t>(got) < count) return {read_status::past_end, {}};
        return {read_status::ok, pages_.emplace(offset, std::move(bytes)).first->second};
    }
    // From the parts, side by side: the page when it is kept.
    std::optional<read_bytes> find(std::uint64_t offset, std::size_t count) const {
        auto at = pages_.find(offset);
        if (at == pages_.end() || at->second.size() != count) return std::nullopt;
        return read_bytes{read_status::ok, at->second};
    }

private:
    int handle_;
    std::uint64_t length_;
    std::map<std::uint64_t, std::string> pages_;
};

struct no_visitor : key_visitor {
    bool key(std::uint32_t, std::string_view) override { return true; }
};

// Jobs run side by side on a few threads and the caller's: each thread
// takes the next job not taken. The threads are all started before any
// job runs (a thread started while others fault in their buffers waits on
// them), and the first exception a job threw is thrown again at the end.
void run_jobs(std::vector<std::function<void()>>& jobs, std::size_t threads) {
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::condition_variable started;
    bool go = false;
    std::exception_ptr failure;
    auto work = [&] {
        for (std::size_t j; (j = next.fetch_add(1)) < jobs.size();) {
            try {
                jobs[j]();
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        for (std::size_t t = 1; t < std::min(threads, jobs.size()); ++t)
            pool.emplace_back([&] {
                {
                    std::unique_lock<std::mutex> hold(lock);
                    started.wait(hold, [&] { return go; });
                }
                work();
            });
    } catch (...) {
        // No thread to be had: the caller does the rest.
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        go = true;
    }
    started.notify_all();
    work();
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

// A tag's tree walked in parts side by side: where it splits (the first
// depth with some subtrees a part, up to depth 6), the pages above the
// split, and each part's visitor and result.
struct parts_walk {
    std::size_t tag = 0;
    walk_options options;
    unsigned split = 0;
    std::uint64_t subtrees = 0;
    std::unique_ptr<pages_above> above;
    std::unique_ptr<shared_page_set> seen;
    part_result top;
    std::vector<std::unique_ptr<key_visitor>> visitors;
    std::vector<block_reader> readers;
    std::vector<part_result> results;
};

// Whether the tree splits into `parts` parts; if it does, the pages above
// the split are read and kept.
bool split_tree(const index_description& header, std::uint64_t length, int handle, parts_walk& w, std::size_t parts) {
    w.above = std::make_unique<pages_above>(handle, length);
    pages_above& above = *w.above;
    byte_reader pages = [&above](std::uint64_t offset, std::size_t count) { return above.read(offset, count); };
    for (unsigned depth = 2; depth <= 6; ++depth) {
        no_visitor none;
        part_result shape = walk_tag_part(header, w.tag, length, pages, none, w.options, {depth, 0, 0});
        if (!shape.walk.whole() || shape.split_pages == 0) break;
        w.split = depth;
        w.subtrees = shape.split_pages;
        if (w.subtrees >= 4 * parts) break;
    }
    if (w.subtrees < 2 * parts) return false;
    w.seen = std::make_unique<shared_page_set>(length);
    no_visitor none;
    w.top = walk_tag_part(header, w.tag, length, pages, none, w.options, {w.split, 0, 0, w.seen.get(), true});
    if (!w.top.walk.whole() || w.top.split_pages != w.subtrees) return false;
    w.results.resize(w.visitors.size());
    for (std::size_t j = 0; j < w.visitors.size(); ++j) w.readers.push_back(part_reader(handle, length));
    return true;
}

void walk_part_of(const index_description& header, std::uint64_t length, parts_walk& w, std::size_t j) {
    std::size_t parts = w.visitors.size();
    block_reader& blocks = w.readers[j];
    const pages_above& above = *w.above;
    byte_reader reader = [&above, &blocks](std::uint64_t offset, std::size_t count) {
        if (auto kept = above.find(offset, count)) return *kept;
        return blocks(offset, count);
    };
    walk_part part{w.split, w.subtrees * j / parts, w.subtrees * (j + 1) / parts, w.seen.get()};
    w.results[j] = walk_tag_part(header, w.tag, length, reader, *w.visitors[j], w.options, part);
}

// The parts' walk: none when the parts did not each find the tree whole
// (one walk of the whole tree then says what it finds).
std::optional<walk_result> joined_walk(const index_description& header, const parts_walk& w) {
    walk_result whole = w.top.walk;
    whole.keys = 0;
    for (const part_result& r : w.results) {
        if (!r.walk.whole() || r.walk.type != w.results[0].walk.type || r.split_pages != w.subtrees) return std::nullopt;
        whole.keys += r.walk.keys;
        whole.pages += r.walk.pages - w.top.walk.pages;
        whole.depth = std::max(whole.depth, r.walk.depth);
    }
    if (!parts_in_order(header, w.tag, w.results)) return std::nullopt;
    whole.type = w.results[0].walk.type;
    return whole;
}

// The look in parts: the tags that can be screened (all of them when there
// is no table) walked in parts while the table is read in parts; the tags
// found whole and sound get their verdicts.
void look_in_parts(const index_description& header, std::uint64_t length, int handle, const table_file& table,
                   std::vector<tag_plan>& plans, std::vector<tag_verdict>& verdicts) {
    bool large_table = table.handle != -1 && table.header.records >= TOGETHER_RECORDS;
    if (!large_table && length < IN_PARTS_FROM_BYTES) return;
    if (most_parts() < 2) return;
    std::size_t parts = std::max<std::size_t>(2, parts_for(length));
    std::vector<parts_walk> walks;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        tag_plan& p = plans[i];
        if (p.compared && !tag_screen::screens(header.keys[i], p.condition.has_value())) continue;
        if (p.compared) p.screen = std::make_unique<tag_screen>(header, i, table.header, p.key, p.condition);
        parts_walk& w = walks.emplace_back();
        w.tag = i;
        if (p.key) w.options.type = p.key->type();
        for (std::size_t j = 0; j < parts; ++j) {
            if (p.screen) w.visitors.push_back(std::make_unique<tag_screen::key_side>(*p.screen));
            else w.visitors.push_back(std::make_unique<no_visitor>());
        }
    }
    if (walks.empty()) return;

    std::vector<std::function<void()>> jobs;
    // The table's parts, each a range of whole groups of 64 records.
    std::vector<scan_status> scans;
    std::vector<std::vector<char>> buffers;
    if (table.handle != -1) {
        std::uint32_t records = table.header.records;
        std::size_t table_parts = parts_for(table.size);
        std::uint64_t step = (std::uint64_t{records} / table_parts + 64) / 64 * 64;
        std::size_t count = static_cast<std::size_t>((records + step - 1) / step);
        scans.assign(count, scan_status::failed);
        buffers.resize(count);
        for (std::size_t k = 0; k < count; ++k)
            jobs.emplace_back([&, k, step, records] {
                auto first = static_cast<std::uint32_t>(k * step + 1);
                auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, (k + 1) * step));
                std::vector<std::unique_ptr<tag_screen::record_side>> sides;
                for (const parts_walk& w : walks)
                    if (plans[w.tag].screen) sides.push_back(std::make_unique<tag_screen::record_side>(*plans[w.tag].screen));
                int table_handle = table.handle;
                scan_result r = scan_records(
                    table.header, first, last,
                    [table_handle](std::uint64_t offset, char* to, std::size_t n) {
                        return READ_FILE_AT(table_handle, static_cast<long long>(offset), to, n);
                    },
                    buffers[k],
                    [&](std::uint32_t recno, const dbf_record& rec) {
                        for (auto& side : sides) side->record(recno, rec);
                        return true;
                    },
                    PART_TABLE_BYTES);
                for (auto& side : sides) side->end();
                scans[k] = r.status;
            });
    }
    // The trees' parts.
    std::vector<bool> split(walks.size());
    for (std::size_t n = 0; n < walks.size(); ++n) {
        split[n] = split_tree(header, length, handle, walks[n], parts);
        if (split[n])
            for (std::size_t j = 0; j < parts; ++j)
                jobs.emplace_back([&, n, j] { walk_part_of(header, length, walks[n], j); });
    }
    run_jobs(jobs, 2 * most_parts());
    bool table_whole = std::all_of(scans.begin(), scans.end(), [](scan_status s) { return s == scan_status::complete; });

    for (std::size_t n = 0; n < walks.size(); ++n) {
        parts_walk& w = walks[n];
        tag_plan& p = plans[w.tag];
        for (auto& v : w.visitors)
            if (p.screen) static_cast<tag_screen::key_side&>(*v).end();
        std::optional<walk_result> walked = split[n] ? joined_walk(header, w) : std::nullopt;
        p.screened = walked && p.screen && table_whole;
        if (!walked || (p.screen && !(table_whole && p.screen->sound()))) continue;
        verdicts[w.tag].walk = *walked;
        verdicts[w.tag].compared = p.compared;
        verdicts[w.tag].findings.values_unchecked = p.key_problem;
        verdicts[w.tag].findings.for_unchecked = p.for_problem;
        p.done = true;
    }
}

// Records a check of runs looks at in one walk at most: their marks take
// two bytes a record, so that a walk's marks never take more than a bit a
// record of the table.
std::uint64_t records_a_walk(std::uint32_t records) { return std::max<std::uint64_t>(records / 16, 4096); }

void add_findings(check_findings& to, const check_findings& from) {
    for (std::size_t k = 0; k < STALE_KINDS; ++k) {
        to.stale[k].count += from.stale[k].count;
        for (std::uint32_t r : from.stale[k].first)
            if (to.stale[k].first.size() < FIRST_RECORDS) to.stale[k].first.push_back(r);
    }
    to.unevaluated += from.unevaluated;
}

// A tag the look in parts did not find sound: the runs of records its
// sums named, looked at in one walk each batch of them, and those records
// read. False when the index or the table could not be read.
bool check_runs(const index_description& header, std::size_t i, std::uint64_t length, int handle,
                const table_file& table, tag_plan& p, tag_verdict& v) {
    record_runs runs = p.screen->runs();
    std::vector<record_runs> batches(1);
    std::uint64_t in_batch = 0, most = records_a_walk(table.header.records);
    for (auto run : runs) {
        // A run longer than a walk takes is cut.
        while (run.first <= run.second) {
            if (in_batch == most) {
                batches.emplace_back();
                in_batch = 0;
            }
            std::uint64_t take = std::min<std::uint64_t>(most - in_batch, run.second - run.first + 1);
            auto last = static_cast<std::uint32_t>(run.first + take - 1);
            batches.back().emplace_back(run.first, last);
            in_batch += take;
            if (last == run.second) break;
            run.first = last + 1;
        }
    }
    v.compared = true;
    v.findings.values_unchecked = p.key_problem;
    v.findings.for_unchecked = p.for_problem;
    for (std::size_t b = 0; b < batches.size(); ++b) {
        tag_check check(header, i, table.header, p.key, p.key_problem, p.condition, p.for_problem, batches[b], b == 0);
        block_reader reader = part_reader(handle, length);
        walk_options options;
        options.type = check.key_type();
        v.walk = walk_tag(header, i, length, std::ref(reader), check, options);
        if (v.walk.outcome == walk_outcome::unreadable) return false;
        check.end_walk();
        std::vector<char> buffer;
        int table_handle = table.handle;
        for (auto [first, last] : batches[b]) {
            scan_result scan = scan_records(
                table.header, first, last,
                [table_handle](std::uint64_t offset, char* to, std::size_t count) {
                    return READ_FILE_AT(table_handle, static_cast<long long>(offset), to, count);
                },
                buffer, [&](std::uint32_t recno, const dbf_record& rec) {
                    check.record(recno, rec);
                    return true;
                },
                PART_TABLE_BYTES);
            if (scan.status != scan_status::complete) return false;
        }
        add_findings(v.findings, check.findings());
        if (!v.walk.whole()) break;
    }
    p.done = true;
    return true;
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

    table_file table;
    open_table(table, header, record.name, table_name);
    std::string alias = alias_of(table.name);

    std::vector<tag_plan> plans;
    for (const index_key& tag : header.keys) plans.push_back(plan_tag(tag, table, alias));
    std::vector<tag_verdict> verdicts(header.keys.size());
    try {
        look_in_parts(header, static_cast<std::uint64_t>(length), handle, table, plans, verdicts);
    } catch (...) {
        CLOSE_FILE(handle);
        if (table.handle != -1) CLOSE_FILE(table.handle);
        throw;
    }

    // The tags the look in parts found stale: the runs of records it named.
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (plans[i].done || !plans[i].screened) continue;
        if (!check_runs(header, i, static_cast<std::uint64_t>(length), handle, table, plans[i], verdicts[i])) {
            bool index_failed = verdicts[i].walk.outcome == walk_outcome::unreadable;
            CLOSE_FILE(handle);
            if (index_failed) file_message("\aError reading file:  %s\\%s\n\n", record.name);
            else con_printf(messages, "\aError reading file:  %s\n\n", table.name.c_str());
            CLOSE_FILE(table.handle);
            return false;
        }
    }

    // The tags the look in parts left: each tag's comparison with the
    // table, when there is one.
    std::vector<std::unique_ptr<tag_check>> checks(header.keys.size());
    bool any_compared = false, walk_first = false;
    for (std::size_t i = 0; i < header.keys.size(); ++i) {
        tag_plan& p = plans[i];
        if (p.done || !p.compared) continue;
        checks[i] = std::make_unique<tag_check>(header, i, table.header, std::move(p.key), p.key_problem,
                                                std::move(p.condition), p.for_problem);
        verdicts[i].compared = true;
        any_compared = true;
        walk_first = walk_first || checks[i]->check_walk_first();
    }
    block_reader reader(static_cast<std::uint64_t>(length), [handle](std::uint64_t offset, char* buffer, std::size_t count) {
        return fill_from(handle, offset, buffer, count);
    });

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
                for (auto& c : checks)
                    if (c) c->record(recno, rec);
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
        if (plans[i].done) continue;
        tag_verdict& v = verdicts[i];
        no_visitor counter;
        walk_options options;
        if (checks[i]) options.type = checks[i]->key_type();
        key_visitor& visitor = checks[i] ? static_cast<key_visitor&>(*checks[i]) : counter;
        v.walk = walk_tag(header, i, static_cast<std::uint64_t>(length), std::ref(reader), visitor, options);
        if (checks[i]) checks[i]->end_walk();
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
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (checks[i]) verdicts[i].findings = checks[i]->findings();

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
