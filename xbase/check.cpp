#include "check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::uint64_t GROUP = 64;
constexpr unsigned FILTER_BITS_PER_RECORD = 8;
constexpr unsigned FILTER_HASHES = 5;

std::uint64_t mix(std::uint64_t h) {
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

std::uint64_t word(const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
}

std::uint64_t round(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0x9fb21c651e98df25ULL;
    return h << 23 | h >> 41;
}

// A hash of the text: 32 bytes at a time in four independent lanes, then
// 8 at a time, then the last 8.
std::uint64_t hash_text(std::uint64_t seed, std::string_view text) {
    std::uint64_t h = mix(seed + 0x9e3779b97f4a7c15ULL) ^ text.size();
    const char* p = text.data();
    std::size_t n = text.size(), i = 0;
    if (n >= 32) {
        std::uint64_t a = h, b = h ^ 0x243f6a8885a308d3ULL, c = h ^ 0x13198a2e03707344ULL, d = h ^ 0xa4093822299f31d0ULL;
        for (; i + 32 <= n; i += 32) {
            a = round(a, word(p + i));
            b = round(b, word(p + i + 8));
            c = round(c, word(p + i + 16));
            d = round(d, word(p + i + 24));
        }
        h = round(round(round(a, b), c), d);
    }
    for (; i + 8 <= n; i += 8) h = round(h, word(p + i));
    std::uint64_t tail = 0;
    if (i < n) {
        // The last 8 bytes (or fewer, in a text shorter than 8).
        if (n >= 8) tail = word(p + n - 8);
        else
            for (std::size_t j = i; j < n; ++j) tail = tail << 8 | static_cast<unsigned char>(p[j]);
    }
    return mix(h ^ tail);
}

// A record's expected mark: a fingerprint of its key, or what it is when
// it has none to compare.
constexpr std::uint8_t EXCLUDED = 0, FOR_UNKNOWN = 254, NO_VALUE = 255;
std::uint8_t fingerprint(std::uint64_t h) { return static_cast<std::uint8_t>(1 + h % 251); }

void number_text(double n, bool fixed, unsigned decimals, std::string& out) {
    if (n == 0) n = 0;  // -0 is 0
    char buffer[64];
    if (fixed) std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), n);
    else std::snprintf(buffer, sizeof buffer, "%.15g", n);
    out += buffer;
}

// A character key's value as the index keeps it: its bytes blank-padded
// or cut to the key length.
std::string_view character_text(std::string_view bytes, std::size_t length, std::string& out) {
    out.assign(bytes.substr(0, length));
    out.resize(length, ' ');
    return out;
}

// The key's value as a text that is equal for equal values in this tag's
// encoding, from the stored key (decoded by `type`) or from the
// expression's value (for a tag whose keys are of `record_type`): a
// character key's bytes, or a typed text kept in `text`.
std::string_view stored_text(const index_description& file, const index_key& tag, value_type type,
                             std::string_view value, std::string& text) {
    // Character keys are their bytes in every format, whole as stored
    // (the walk restores what a compressed format cut); the rest decoded.
    if (type == value_type::character && value.size() == tag.tree.key_length) return value;
    if (type == value_type::character) return character_text(value, tag.tree.key_length, text);
    key_value v = decode_key(file.format, tag.tree, type, value);
    text.assign(1, static_cast<char>(v.type));
    switch (v.type) {
    case value_type::character: text.assign(1, '?') += v.text; break;
    case value_type::numeric: number_text(v.number, file.format == index_format::ntx, tag.tree.decimals, text); break;
    case value_type::date:
    case value_type::logical: text += v.text; break;
    }
    return text;
}

std::string_view value_text(const index_description& file, const index_key& tag, value_type record_type,
                            const xbase_value& v, std::string& text) {
    if (v.type == value_type::character && record_type == value_type::character) {
        if (v.bytes.size() == tag.tree.key_length) return v.bytes;
        return character_text(v.bytes, tag.tree.key_length, text);
    }
    text.assign(1, static_cast<char>(v.type));
    switch (v.type) {
    case value_type::character: text.assign(1, '?') += v.bytes; break;
    case value_type::numeric:
        // An NTX keeps the number as STR() writes it with the header's
        // decimals; the other formats keep the number itself.
        if (file.format == index_format::ntx)
            number_text(round_half_away(v.number, static_cast<int>(tag.tree.decimals)), true, tag.tree.decimals, text);
        else number_text(v.number, false, 0, text);
        break;
    case value_type::date:
        if (v.date != 0) text += dtos(v.date);
        break;
    case value_type::logical: text += v.logical ? 'T' : 'F'; break;
    }
    return text;
}

}  // namespace

const char* stale_kind_text(stale_kind kind, bool has_for) {
    switch (kind) {
    case stale_kind::no_key: return has_for ? "records the FOR condition includes without their key" : "records without their key";
    case stale_kind::value: return "keys not what the key expression gives for their record now";
    case stale_kind::excluded: return "keys for records the FOR condition now excludes";
    case stale_kind::past_end: return "keys for records past the table's end";
    }
    return "";
}

const char* stale_kind_name(stale_kind kind) {
    switch (kind) {
    case stale_kind::no_key: return "no_key";
    case stale_kind::value: return "value";
    case stale_kind::excluded: return "excluded";
    case stale_kind::past_end: return "past_end";
    }
    return "";
}

tag_check::tag_check(const index_description& file, std::size_t tag, const dbf_header& table,
                     std::optional<xbase_expression> key, std::string key_problem,
                     std::optional<xbase_expression> for_condition, std::string for_problem,
                     std::optional<record_runs> runs, bool past_end)
    : file_(file),
      tag_(file.keys[tag]),
      records_(table.records),
      key_(std::move(key)),
      for_(std::move(for_condition)),
      has_for_(tag_.for_condition.has_value()),
      past_end_(past_end),
      runs_(std::move(runs)),
      record_type_(tag_.tree.stored_type.value_or(key_ ? key_->type() : value_type::character)) {
    std::uint64_t slots = records_;
    if (!whole()) {
        slots = 0;
        for (auto [first, last] : *runs_) {
            run_slots_.push_back(static_cast<std::uint32_t>(slots));
            slots += last - first + 1;
        }
    }
    slots_ = static_cast<std::uint32_t>(slots);
    explained_.assign(slots_ / GROUP / 64 + 1, 0);
    marks_.assign(std::size_t{slots_} + 1, 0);
    key_sums_.assign(slots_ / GROUP + 1, 0);
    expected_.assign(std::size_t{slots_} + 1, EXCLUDED);
    record_sums_.assign(slots_ / GROUP + 1, 0);
    findings_.values_unchecked = std::move(key_problem);
    findings_.for_unchecked = std::move(for_problem);
    if (tag_.unique && key_) filter_.assign((std::uint64_t{records_} * FILTER_BITS_PER_RECORD) / 64 + 1, 0);
}

std::uint32_t tag_check::slot(std::uint32_t record) const {
    if (whole()) return record;
    const record_runs& runs = *runs_;
    auto after = std::upper_bound(runs.begin(), runs.end(), record,
                                  [](std::uint32_t r, const std::pair<std::uint32_t, std::uint32_t>& run) { return r < run.first; });
    if (after == runs.begin()) return 0;
    std::size_t k = static_cast<std::size_t>(after - runs.begin()) - 1;
    if (record > runs[k].second) return 0;
    return run_slots_[k] + (record - runs[k].first) + 1;
}

std::uint32_t tag_check::record_at(std::uint32_t slot) const {
    if (whole()) return slot;
    auto after = std::upper_bound(run_slots_.begin(), run_slots_.end(), slot - 1);
    std::size_t k = static_cast<std::size_t>(after - run_slots_.begin()) - 1;
    return (*runs_)[k].first + (slot - 1 - run_slots_[k]);
}

std::optional<value_type> tag_check::key_type() const {
    if (!key_) return std::nullopt;
    return key_->type();
}

std::size_t tag_check::memory() const {
    return marks_.size() + expected_.size() + 8 * (key_sums_.size() + record_sums_.size() + explained_.size() + filter_.size());
}

bool tag_check::key(std::uint32_t record, std::string_view value) {
    if (record == 0 || record > records_) {
        if (past_end_) findings_.stale[static_cast<std::size_t>(stale_kind::past_end)].add(record);
        return true;
    }
    std::uint32_t at = slot(record);
    if (at == 0) return true;
    std::uint64_t h = 0;
    if (key_) {
        std::string_view text = stored_text(file_, tag_, type_, value, key_text_);
        h = hash_text(record, text);
        if (!filter_.empty()) {
            std::uint64_t v = hash_text(0, text), step = mix(v) | 1, bits = filter_.size() * 64;
            for (unsigned i = 0; i < FILTER_HASHES; ++i, v += step) filter_[(v % bits) / 64] |= std::uint64_t{1} << (v % 64);
        }
    }
    // Keys come in the tag's order, their records scattered over the table:
    // each key's mark is fetched ahead and set PENDING keys later.
    __builtin_prefetch(&marks_[at], 1);
    __builtin_prefetch(&key_sums_[at / GROUP], 1);
    if (pending_count_ == PENDING) mark(pending_[pending_next_]);
    else ++pending_count_;
    pending_[pending_next_] = {record, at, h};
    pending_next_ = (pending_next_ + 1) % PENDING;
    return true;
}

void tag_check::mark(const pending_key& k) {
    std::uint64_t group = k.slot / GROUP;
    if (marks_[k.slot] != 0) {
        if (tag_.several_keys) return;
        // A second key for one record: at most one of them is its value.
        findings_.stale[static_cast<std::size_t>(stale_kind::value)].add(k.record);
        explain(group);
        return;
    }
    marks_[k.slot] = key_ ? fingerprint(k.hash) : 1;
    key_sums_[group] += k.hash;
}

void tag_check::end_walk() {
    std::size_t first = (pending_next_ + PENDING - pending_count_) % PENDING;
    for (std::size_t i = 0; i < pending_count_; ++i) mark(pending_[(first + i) % PENDING]);
    pending_count_ = 0;
}

void tag_check::record(std::uint32_t recno, const dbf_record& record) {
    if (recno == 0 || recno > records_) return;
    std::uint32_t at = slot(recno);
    if (at == 0) return;
    std::uint8_t& code = expected_[at];
    // Whether the record belongs in the tag: unknown when the FOR could not be had.
    if (has_for_) {
        const xbase_value* f = for_ ? for_->evaluate(record, recno) : nullptr;
        if (for_ && !f) ++record_unevaluated_;
        if (!f) {
            code = FOR_UNKNOWN;
            return;
        }
        if (f->type != value_type::logical || !f->logical) {
            code = EXCLUDED;
            return;
        }
    }
    const xbase_value* v = key_ ? key_->evaluate(record, recno) : nullptr;
    if (key_ && !v) ++record_unevaluated_;
    if (!v) {
        code = NO_VALUE;
        return;
    }
    std::string_view text = value_text(file_, tag_, record_type_, *v, record_text_);
    std::uint64_t h = hash_text(recno, text);
    // A unique tag keys only the first record of each value: a record
    // without a key whose value is among the keys is where it should be.
    // (The tag's walk is over: check_walk_first.)
    if (!filter_.empty() && marks_[at] == 0) {
        std::uint64_t f = hash_text(0, text), step = mix(f) | 1, bits = filter_.size() * 64;
        bool seen = true;
        for (unsigned i = 0; seen && i < FILTER_HASHES; ++i, f += step)
            seen = filter_[(f % bits) / 64] & (std::uint64_t{1} << (f % 64));
        if (seen) {
            code = EXCLUDED;
            return;
        }
    }
    code = fingerprint(h);
    record_sums_[at / GROUP] += h;
}

const check_findings& tag_check::findings() {
    if (finished_) return findings_;
    finished_ = true;
    end_walk();
    findings_.unevaluated += record_unevaluated_;
    auto add = [&](stale_kind kind, std::uint32_t r) { findings_.stale[static_cast<std::size_t>(kind)].add(r); };
    for (std::uint32_t at = 1; at <= slots_; ++at) {
        std::uint32_t r = whole() ? at : record_at(at);
        bool keyed = marks_[at] != 0;
        std::uint8_t code = expected_[at];
        std::uint64_t group = at / GROUP;
        switch (code) {
        case FOR_UNKNOWN:
            if (keyed) explain(group);
            break;
        case EXCLUDED:
            if (keyed) {
                add(stale_kind::excluded, r);
                explain(group);
            }
            break;
        case NO_VALUE:
            if (keyed) explain(group);
            // A custom order holds the keys a program added by hand, and no
            // more; of a unique tag only the values tell.
            else if (!tag_.custom && !tag_.unique) add(stale_kind::no_key, r);
            break;
        default:
            if (!keyed) {
                if (!tag_.custom) add(stale_kind::no_key, r);
                explain(group);
            } else if (code != marks_[at]) {
                add(stale_kind::value, r);
                explain(group);
            }
        }
    }
    // A group whose sums differ though no fingerprint did holds a changed
    // value the fingerprints missed: it is named by its group's first record.
    if (key_)
        for (std::size_t g = 0; g < key_sums_.size(); ++g)
            if (key_sums_[g] != record_sums_[g] && !(explained_[g / 64] >> (g % 64) & 1))
                add(stale_kind::value, record_at(static_cast<std::uint32_t>(std::min<std::uint64_t>(slots_, std::max<std::uint64_t>(1, g * GROUP)))));
    return findings_;
}

bool tag_screen::screens(const index_key& tag, bool for_compiled) {
    return !tag.unique && !tag.custom && !tag.several_keys && (!tag.for_condition || for_compiled);
}

tag_screen::tag_screen(const index_description& file, std::size_t tag, const dbf_header& table,
                       std::optional<xbase_expression> key, std::optional<xbase_expression> for_condition)
    : file_(file),
      tag_(file.keys[tag]),
      records_(table.records),
      key_(std::move(key)),
      for_(std::move(for_condition)),
      record_type_(tag_.tree.stored_type.value_or(key_ ? key_->type() : value_type::character)) {
    while ((std::uint64_t{records_} >> shift_) >= SCREEN_GROUPS) ++shift_;
    sums_.assign(group_of(records_) + 1, 0);
}

void tag_screen::add(const std::vector<std::uint64_t>& sums, bool past_end) {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t g = 0; g < sums.size(); ++g) sums_[g] += sums[g];
    past_end_ = past_end_ || past_end;
}

tag_screen::key_side::key_side(tag_screen& screen) : screen_(screen), sums_(screen.sums_.size(), 0) {}

bool tag_screen::key_side::key(std::uint32_t record, std::string_view value) {
    const tag_screen& s = screen_;
    if (record == 0 || record > s.records_) {
        past_end_ = true;
        return true;
    }
    std::string_view text = s.key_ ? stored_text(s.file_, s.tag_, type_, value, text_) : std::string_view();
    sums_[s.group_of(record)] += hash_text(record, text);
    return true;
}

void tag_screen::key_side::end() { screen_.add(sums_, past_end_); }

tag_screen::record_side::record_side(tag_screen& screen)
    : screen_(screen), key_(screen.key_), for_(screen.for_), sums_(screen.sums_.size(), 0) {}

void tag_screen::record_side::record(std::uint32_t recno, const dbf_record& record) {
    const tag_screen& s = screen_;
    if (recno == 0 || recno > s.records_) return;
    // What spoils a run's sum: a record whose values cannot be had.
    constexpr std::uint64_t UNKNOWN = 0x9e3779b97f4a7c15ULL;
    std::uint64_t& sum = sums_[s.group_of(recno)];
    if (for_) {
        const xbase_value* f = for_->evaluate(record, recno);
        if (!f) {
            sum += UNKNOWN;
            return;
        }
        if (f->type != value_type::logical || !f->logical) return;
    }
    std::string_view text;
    if (key_) {
        const xbase_value* v = key_->evaluate(record, recno);
        if (!v) {
            sum += UNKNOWN;
            return;
        }
        text = value_text(s.file_, s.tag_, s.record_type_, *v, text_);
    }
    sum -= hash_text(recno, text);
}

void tag_screen::record_side::end() { screen_.add(sums_, false); }

bool tag_screen::sound() const {
    if (past_end_) return false;
    for (std::uint64_t sum : sums_)
        if (sum != 0) return false;
    return true;
}

record_runs tag_screen::runs() const {
    record_runs out;
    for (std::size_t g = 0; g < sums_.size(); ++g) {
        if (sums_[g] == 0) continue;
        auto first = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::uint64_t{g} << shift_));
        auto last = static_cast<std::uint32_t>(std::min<std::uint64_t>(records_, ((std::uint64_t{g} + 1) << shift_) - 1));
        if (!out.empty() && out.back().second + 1 == first) out.back().second = last;
        else out.emplace_back(first, last);
    }
    return out;
}
