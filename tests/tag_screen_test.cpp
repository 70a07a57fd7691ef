// The first look of a check at a large tag: sums of the keys' and the
// records' hashes, which come back to 0 for a sound tag and only for one;
// keys and records given in parts, as the threads of a check give them.
#include "check.h"
#include "dbf.h"
#include "expression.h"
#include "support.h"
#include "walk.h"
#include "xbase.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

std::string fixture(const std::string& name) { return testsupport::read_file(std::string(TEST_DATA_DIR) + "/" + name); }

// What screen found. When screens is false the other members keep their defaults and say nothing
// about the tag.
struct screened {
    bool screens = false;
    bool sound = false;
    bool past_end = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
};

// Tag `tag` of `index` against `table`: its keys in one walk given to two
// key sides in turn, its records to three record sides, each a third.
screened screen(const std::string& index, std::size_t tag, const std::string& table, const std::string& alias) {
    auto reading = read_index(std::string_view(index).substr(0, std::min(index.size(), FIRST_BYTES)), index.size(),
                              [&](std::uint64_t offset, std::size_t count) -> read_bytes {
                                  // The offset is tested first so that the subtraction cannot
                                  // wrap. A range that is only partly inside counts as past the
                                  // end; nothing is cut short.
                                  if (offset > index.size() || count > index.size() - offset) return {read_status::past_end, {}};
                                  return {read_status::ok, std::string_view(index).substr(offset, count)};
                              });
    const index_description& d = reading.description;
    auto t = read_dbf_header(table, table.size());
    EXPECT_EQ(t.outcome, dbf_outcome::table);
    const index_key& k = d.keys.at(tag);
    auto key = xbase_expression::compile(k.key, t.header.fields, alias);
    std::optional<xbase_expression> condition;
    if (k.for_condition) condition = xbase_expression::compile(*k.for_condition, t.header.fields, alias).expression;
    screened out;
    // A tag the screen does not take ends here, before its keys are walked or its records read.
    out.screens = tag_screen::screens(k, condition.has_value());
    if (!out.screens) return out;
    // Declared before the key and record sides built on it, so that it is destroyed after them.
    tag_screen s(d, tag, t.header, key.expression, condition);

    struct halves : key_visitor {
        tag_screen::key_side a, b;
        std::uint64_t n = 0;
        explicit halves(tag_screen& s) : a(s), b(s) {}
        // Both sides are told the type, since either may be given keys.
        void begin(value_type type) override {
            a.begin(type);
            b.begin(type);
        }
        // Keys alternate, the first to b, the second to a, so neighbours in key order land on
        // different sides and the result must not depend on who summed what.
        bool key(std::uint32_t record, std::string_view value) override { return (n++ % 2 ? a : b).key(record, value); }
    } keys(s);
    walk_options options;
    // A key expression that compiled settles the type for the walk; otherwise the option stays at
    // its default.
    if (key.expression) options.type = key.expression->type();
    auto w = walk_tag(d, tag, index.size(), [&](std::uint64_t offset, std::size_t count) -> read_bytes {
        if (offset > index.size() || count > index.size() - offset) return {read_status::past_end, {}};
        return {read_status::ok, std::string_view(index).substr(offset, count)};
    }, keys, options);
    EXPECT_TRUE(w.whole());
    // Both key sides are ended before the verdict is asked for, as is each record side below.
    keys.a.end();
    keys.b.end();

    // The added 1 keeps the step above zero for tables of fewer than three records. With 300
    // records third is 101, and the parts are 1-101, 102-202 and 203-300. An empty table gets no
    // record side at all.
    std::uint32_t records = t.header.records, third = records / 3 + 1;
    for (std::uint32_t first = 1; first <= records; first += third) {
        tag_screen::record_side side(s);
        std::vector<char> buffer;
        scan_records(t.header, first, std::min(records, first + third - 1),
                     [&](std::uint64_t offset, char* to, std::size_t count) -> long long {
                         // Unlike the index reader above, this one gives a short count at the end
                         // of the table, and 0 beyond it.
                         if (offset >= table.size()) return 0;
                         std::size_t n = std::min<std::size_t>(count, table.size() - offset);
                         std::copy_n(table.data() + offset, n, to);
                         return static_cast<long long>(n);
                     },
                     buffer, [&](std::uint32_t recno, const dbf_record& rec) {
                         side.record(recno, rec);
                         return true;
                     });
        side.end();
    }
    out.sound = s.sound();
    out.past_end = s.past_end();
    out.runs = s.runs();
    return out;
}

// Runs include both their ends: a run of 301 to 305 holds record 305.
bool in_runs(const screened& s, std::uint32_t record) {
    return std::any_of(s.runs.begin(), s.runs.end(), [&](auto run) { return run.first <= record && record <= run.second; });
}

TEST(tag_screen, sound_for_the_sound_files_and_the_stale_records_in_the_runs_it_gives) {
    std::string sound = fixture("health/SOUND.DBF");
    auto s = screen(fixture("health/SOUND.NTX"), 0, sound, "SOUND");
    EXPECT_TRUE(s.screens && s.sound);
    auto f = screen(fixture("health/SOUNDFOR.NTX"), 0, sound, "SOUND");
    EXPECT_TRUE(f.screens && f.sound);
    // A unique tag's records without a key cannot be told by sums.
    EXPECT_FALSE(screen(fixture("health/SOUNDUNQ.NTX"), 0, sound, "SOUND").screens);

    auto changed = screen(fixture("health/CHANGED.NTX"), 0, fixture("health/CHANGED.DBF"), "CHANGED");
    EXPECT_FALSE(changed.sound);
    // Sums cannot name a single record, so the tests ask only that the stale one lies in some run.
    EXPECT_TRUE(in_runs(changed, 17));
    auto appended = screen(fixture("health/APPENDED.NTX"), 0, fixture("health/APPENDED.DBF"), "APPENDED");
    EXPECT_FALSE(appended.sound);
    for (std::uint32_t r = 301; r <= 305; ++r) EXPECT_TRUE(in_runs(appended, r)) << r;
    auto packed = screen(fixture("health/PACKED.NTX"), 0, fixture("health/PACKED.DBF"), "PACKED");
    EXPECT_FALSE(packed.sound);
    // Here and for BADREC the test asks for past_end besides the failed verdict, and leaves the
    // runs alone.
    EXPECT_TRUE(packed.past_end);
    auto badrec = screen(fixture("health/BADREC.NTX"), 0, fixture("health/BADREC.DBF"), "BADREC");
    EXPECT_FALSE(badrec.sound);
    EXPECT_TRUE(badrec.past_end);
    std::string cdx = fixture("health/STALECDX.CDX"), cdx_table = fixture("health/STALECDX.DBF");
    for (std::size_t tag = 0; tag < 3; ++tag) {
        auto c = screen(cdx, tag, cdx_table, "STALECDX");
        // Tags that cannot be screened are passed over, so the checks below hold for those that
        // can.
        if (!c.screens) continue;
        EXPECT_FALSE(c.sound) << tag;
        EXPECT_TRUE(in_runs(c, 401) && in_runs(c, 402)) << tag;
    }

    // One byte of one record's key field, or of a field the key does not
    // read: the first is stale in that record's run, the second sound.
    auto t = read_dbf_header(sound, sound.size()).header;
    const dbf_field* last = t.field("LASTNAME");
    ASSERT_TRUE(last);
    // Far apart on purpose: in a table of 300 records, each would fall to a different one of the
    // three record sides.
    for (std::uint32_t record : {1u, 150u, 300u}) {
        std::string b = sound;
        // Flipping the lowest bit always changes the byte and keeps the table's length. The copy
        // is made anew each time, so one change never adds to another.
        b[t.record_offset(record) + last->offset] ^= 1;
        auto one = screen(fixture("health/SOUND.NTX"), 0, b, "SOUND");
        EXPECT_FALSE(one.sound) << record;
        EXPECT_TRUE(in_runs(one, record)) << record;
        // One changed record must not spoil more than the run it lies in.
        EXPECT_EQ(one.runs.size(), 1u) << record;
    }
    const dbf_field* other = nullptr;
    // There is no break, so this ends with the last field that is neither of the two names; which
    // one does not matter.
    for (const auto& field : t.fields)
        if (field.name != "LASTNAME" && field.name != "FIRSTNAME") other = &field;
    ASSERT_TRUE(other);
    std::string b = sound;
    b[t.record_offset(150) + other->offset] ^= 1;
    EXPECT_TRUE(screen(fixture("health/SOUND.NTX"), 0, b, "SOUND").sound);
}

}  // namespace
