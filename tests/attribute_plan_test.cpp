// What a change of the attribute word writes, as a table: the write
// permission bits change only when read-only does between the word read
// and the word written, and nothing is written when the stored word stays.
#include "attribute_word.h"

#include <gtest/gtest.h>

namespace {

using namespace int21;
using namespace std::string_literals;

TEST(attribute_plan, write_bits_change_only_when_read_only_does) {
    struct {
        mode_t mode;
        std::string stored;  // empty: none
        attr_word word;      // the word written
        mode_t mode_after;
        bool writes_value;
    } cases[] = {
        // Stored read-only on a file its owner may write: +A keeps every bit.
        {0644, "0x1", ATTR_READONLY | ATTR_ARCHIVE, 0644, true},
        // The owner may not write, others may: +A keeps them.
        {0466, "", ATTR_READONLY | ATTR_ARCHIVE, 0466, true},
        {0444, "", ATTR_READONLY | ATTR_HIDDEN, 0444, true},
        // Read-only set: every write bit goes.
        {0666, "", ATTR_READONLY, 0444, true},
        {0664, "0x20", ATTR_READONLY | ATTR_ARCHIVE, 0444, true},
        // Read-only cleared: the owner may write again, nothing else changes.
        {0444, "", 0, 0644, false},
        {0644, "0x1", 0, 0644, true},
        {0440, "0x21", ATTR_ARCHIVE, 0640, true},
        // Nothing changes: nothing is written.
        {0644, "0x20", ATTR_ARCHIVE, 0644, false},
        {0644, "", 0, 0644, false},
        // Read-only from the mode alone is stored, for Samba, which reads it there.
        {0444, "", ATTR_READONLY, 0444, true},
        {04755, "0x2", ATTR_HIDDEN, 04755, false},
    };
    for (const auto& c : cases) {
        attribute_state old{c.mode, false, {}};
        if (!c.stored.empty()) old.value = {value_state::stored, c.stored};
        auto plan = plan_attributes(old, c.word);
        ASSERT_TRUE(plan) << std::oct << c.mode << " " << c.stored;
        EXPECT_EQ(plan->mode, c.mode_after) << std::oct << c.mode << " " << c.stored << " word " << c.word;
        EXPECT_EQ(plan->write_value, c.writes_value) << std::oct << c.mode << " " << c.stored << " word " << c.word;
    }
}

}  // namespace
