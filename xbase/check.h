#pragma once
// Whether a tag's keys are what its table gives now: a visitor of the
// tag's walk (walk.h), and the table's records in their order.
//
// The walk gives the keys in the tag's order, the table its records in
// theirs; neither is held. Per record the check keeps two bytes: from the
// walk, 0 for no key or a fingerprint (1 to 251) of the record number and
// the key's value; from the table, the fingerprint of what the key
// expression gives the record, or whether the FOR condition excludes it;
// per 64 records a 64-bit sum of the whole hashes from each side, which
// tells a changed value the fingerprints missed (1 in 251) apart from a
// sound one. The two sides touch none of each other's state, so a caller
// may walk the tree and read the table at the same time; findings() then
// compares them, record by record.
//
// A unique tag leaves the records whose value an earlier record gave
// without a key: for those the check also keeps a filter of the keys'
// values, a byte per record, which passes a value that is no key at most
// once in about 40 times (such a record is then taken as sound), and its
// table is read after its walk (check_walk_first()).
//
// So memory goes with the table's records (two bytes a record, and for a
// unique tag three), never with the keys. A check may be kept to runs of
// records (those a tag_screen found its sums differ in): it then keeps
// the marks of those records alone.
//
//     tag_check check(description, tag, table_header, key_expression, "", for_expression, "");
//     walk_result walk = walk_tag(description, tag, size, reader, check, {check.key_type()});
//     check.end_walk();
//     scan_records(table_header, 1, table_header.records, fill, buffer,
//                  [&](std::uint32_t r, const dbf_record& rec) { check.record(r, rec); return true; });
//     check.findings();

#include "dbf.h"
#include "expression.h"
#include "walk.h"
#include "xbase.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Record numbers a finding lists at most.
inline constexpr std::size_t FIRST_RECORDS = 5;

struct stale_records {
    std::uint64_t count = 0;
    std::vector<std::uint32_t> first;  // the first FIRST_RECORDS record numbers, in the order found
    void add(std::uint32_t record) {
        ++count;
        if (first.size() < FIRST_RECORDS) first.push_back(record);
    }
};

// The kinds of staleness, in the order a verdict lists them.
enum class stale_kind {
    no_key,       // a record without its key (one the FOR condition includes)
    value,        // a key whose value is not what the key expression gives for its record now
    excluded,     // a key for a record the FOR condition now excludes
    past_end,     // a key for a record past the table's end (or record 0)
};
inline constexpr std::size_t STALE_KINDS = 4;

// "records without their key", ...
const char* stale_kind_text(stale_kind kind, bool has_for);
// "no_key", "value", "excluded", "past_end": the JSON names.
const char* stale_kind_name(stale_kind kind);

struct check_findings {
    std::array<stale_records, STALE_KINDS> stale;
    // Why keys were not compared with the table's values ("it uses FOO()"),
    // or why the FOR condition was not evaluated; empty when they were.
    std::string values_unchecked;
    std::string for_unchecked;
    // Records whose key or FOR could not be evaluated (a record shorter than
    // its fields): left out of the comparison.
    std::uint64_t unevaluated = 0;

    bool stale_any() const {
        for (const auto& s : stale)
            if (s.count) return true;
        return false;
    }
    const stale_records& of(stale_kind k) const { return stale[static_cast<std::size_t>(k)]; }
};

// Runs of record numbers [first, last], in their order, apart.
using record_runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

class tag_check : public key_visitor {
public:
    // `key` and `for_condition` compiled against the table's fields (none
    // when they were not: `problem` says why, in the findings). A tag
    // without a FOR has no `for_condition` and no `for_problem`.
    //
    // With `runs`, only the records in them are compared (keys and records
    // outside them pass unlooked at), and the marks are kept for those
    // alone; `past_end` false leaves the keys for records past the table's
    // end unsaid (checks of the runs a screen found, in turn, name them
    // once).
    tag_check(const index_description& file, std::size_t tag, const dbf_header& table,
              std::optional<xbase_expression> key, std::string key_problem,
              std::optional<xbase_expression> for_condition, std::string for_problem,
              std::optional<record_runs> runs = std::nullopt, bool past_end = true);

    // The type the table gives the keys, when the key expression compiled.
    std::optional<value_type> key_type() const;

    // The walk's side.
    void begin(value_type type) override { type_ = type; }
    bool key(std::uint32_t record, std::string_view value) override;
    // After the walk's last key.
    void end_walk();
    // The table's side: each record of the table, from 1 up.
    void record(std::uint32_t recno, const dbf_record& record);
    // Whether the table's side must wait for the walk's end (a unique tag).
    bool check_walk_first() const { return !filter_.empty(); }
    // What the walk and the records found: call after both sides are done.
    const check_findings& findings();

    // Bytes the check holds for the table's records.
    std::size_t memory() const;

private:
    void explain(std::uint64_t group) { explained_[group / 64] |= std::uint64_t{1} << (group % 64); }
    // Where a record's marks are: its number, or with runs its place among
    // theirs from 1 (0: not in them).
    bool whole() const { return !runs_; }
    std::uint32_t slot(std::uint32_t record) const;
    std::uint32_t record_at(std::uint32_t slot) const;

    const index_description& file_;
    const index_key& tag_;
    std::uint32_t records_;
    std::optional<xbase_expression> key_;
    std::optional<xbase_expression> for_;
    bool has_for_;
    bool past_end_;
    std::optional<record_runs> runs_;
    std::vector<std::uint32_t> run_slots_;  // the slots before each run
    std::uint32_t slots_ = 0;
    check_findings findings_;
    bool finished_ = false;
    std::vector<std::uint64_t> explained_;  // per 64 records, a bit: a finding already names one of them
    std::vector<std::uint64_t> filter_;     // a unique tag: the keys' values
    // The walk's side.
    value_type type_ = value_type::character;
    std::vector<std::uint8_t> marks_;       // per record: 0 no key, else the key's fingerprint
    std::vector<std::uint64_t> key_sums_;   // per 64 records: the keys' hashes
    std::string key_text_;
    // The table's side.
    value_type record_type_;
    std::vector<std::uint8_t> expected_;    // per record: the fingerprint of its key, or why none
    std::vector<std::uint64_t> record_sums_;
    std::uint64_t record_unevaluated_ = 0;
    std::string record_text_;
    // Keys whose marks are set a few keys later, fetched meanwhile.
    struct pending_key {
        std::uint32_t record = 0, slot = 0;
        std::uint64_t hash = 0;
    };
    static constexpr std::size_t PENDING = 16;
    pending_key pending_[PENDING];
    std::size_t pending_next_ = 0, pending_count_ = 0;
    void mark(const pending_key& k);
};

// The first look at a large tag, which costs no memory a record: the
// records are taken in at most SCREEN_GROUPS runs of consecutive record
// numbers, and per run one 64-bit sum, to which each key adds a hash of its
// record number and value and each record the tag should key subtracts
// the hash of the value the key expression gives it (a record whose key or
// FOR cannot be evaluated spoils its run's sum). A tag is sound when every
// sum comes back to 0 and no key named a record past the table's end. Else
// tag_check names what is stale, in the runs whose sums did not (runs()).
//
// Keys may come from several threads at once (the parts of a walk, each
// with a key_side of its own), and records too (parts of the table, each
// with a record_side of its own, holding its own copies of the
// expressions); each side keeps its own sums and adds them to the
// screen's at its end().
//
// A unique tag (whose records without a key are the ones an earlier record
// gave their value), a custom order (which keys what a program added by
// hand) and a tag of several keys a record cannot be told by sums: screens() says which tags can; a tag whose
// FOR condition could not be compiled has no records to compare.
inline constexpr std::size_t SCREEN_GROUPS = 1024;

class tag_screen {
public:
    static bool screens(const index_key& tag, bool for_compiled);

    tag_screen(const index_description& file, std::size_t tag, const dbf_header& table,
               std::optional<xbase_expression> key, std::optional<xbase_expression> for_condition);

    class key_side : public key_visitor {
    public:
        explicit key_side(tag_screen& screen);
        void begin(value_type type) override { type_ = type; }
        bool key(std::uint32_t record, std::string_view value) override;
        void end();

    private:
        tag_screen& screen_;
        value_type type_ = value_type::character;
        std::string text_;
        std::vector<std::uint64_t> sums_;
        bool past_end_ = false;
    };

    class record_side {
    public:
        explicit record_side(tag_screen& screen);
        void record(std::uint32_t recno, const dbf_record& record);
        void end();

    private:
        tag_screen& screen_;
        std::optional<xbase_expression> key_, for_;
        std::string text_;
        std::vector<std::uint64_t> sums_;
    };

    // Once both sides are done: whether the tag is sound, and else the
    // runs of records [first, last] whose sums did not come back to 0.
    bool sound() const;
    bool past_end() const { return past_end_; }
    record_runs runs() const;

private:
    std::size_t group_of(std::uint32_t record) const { return record >> shift_; }
    void add(const std::vector<std::uint64_t>& sums, bool past_end);

    const index_description& file_;
    const index_key& tag_;
    std::uint32_t records_;
    std::optional<xbase_expression> key_, for_;
    value_type record_type_;
    unsigned shift_ = 0;
    std::mutex lock_;
    std::vector<std::uint64_t> sums_;
    bool past_end_ = false;
};
