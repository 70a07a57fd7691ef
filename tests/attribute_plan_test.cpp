// What a change of the attribute word writes, as a table: the change is
// planned from the word read (stored value, write bits, dot name), nothing
// is written when that word stays, the write permission bits change only
// when read-only does, and hidden from a dot name is never stored.
#include "attribute_word.h"

#include <gtest/gtest.h>

namespace {

using namespace int21;
using namespace std::string_literals;

TEST(attribute_plan, planned_from_the_word_read) {
    struct {
        mode_t mode;
        bool dot;
        std::string stored;  // empty: none
        attr_word word;      // the word asked for
        mode_t umask;
        mode_t mode_after;
        bool writes_value;
        std::string value_after;  // what is written, when it is
    } cases[] = {
        // Stored read-only on a file its owner may write: +A keeps every bit.
        {0644, false, "0x1", ATTR_READONLY | ATTR_ARCHIVE, 022, 0644, true, "0x21\0"s},
        // The owner may not write, others may: +A keeps them.
        {0466, false, "", ATTR_READONLY | ATTR_ARCHIVE, 022, 0466, true, "0x21\0"s},
        {0444, false, "", ATTR_READONLY | ATTR_HIDDEN, 022, 0444, true, "0x3\0"s},
        // Read-only set: every write bit goes.
        {0666, false, "", ATTR_READONLY, 022, 0444, true, "0x1\0"s},
        {0664, false, "0x20", ATTR_READONLY | ATTR_ARCHIVE, 022, 0444, true, "0x21\0"s},
        // Read-only cleared: write comes back to the owner and to each class
        // that may read, less the umask, as Wine gives it back.
        {0444, false, "", 0, 022, 0644, false, ""},
        {0444, false, "", 0, 002, 0664, false, ""},
        {0440, false, "0x21", ATTR_ARCHIVE, 002, 0660, true, "0x20\0"s},
        {0404, false, "", 0, 0, 0606, false, ""},
        {0400, false, "", 0, 0, 0600, false, ""},
        {0644, false, "0x1", 0, 022, 0644, true, "0x0\0"s},
        // The word read does not change: nothing is written, also where the
        // stored value alone would differ (read-only from the write bits, a
        // lone sign, a value in another program's form).
        {0444, false, "", ATTR_READONLY, 022, 0444, false, ""},
        {0644, false, "0x20", ATTR_ARCHIVE, 022, 0644, false, ""},
        {0644, false, "", 0, 022, 0644, false, ""},
        {04755, false, "0x2", ATTR_HIDDEN, 022, 04755, false, ""},
        {0644, false, "not ours", 0, 022, 0644, false, ""},
        {0644, true, "", ATTR_HIDDEN, 022, 0644, false, ""},
        // Hidden from a dot name is the name's: it is not stored.
        {0644, true, "", ATTR_HIDDEN | ATTR_ARCHIVE, 022, 0644, true, "0x20\0"s},
        {0644, true, "0x2", ATTR_HIDDEN | ATTR_SYSTEM, 022, 0644, true, "0x6\0"s},
        {0444, true, "", ATTR_HIDDEN, 022, 0644, false, ""},
    };
    for (const auto& c : cases) {
        attribute_state old{c.mode, c.dot, {}, c.umask};
        if (!c.stored.empty()) old.value = {value_state::stored, c.stored};
        auto plan = plan_attributes(old, c.word);
        std::string what = (c.dot ? ".name " : "") + std::to_string(c.mode) + " '" + c.stored + "' word " +
                           std::to_string(c.word) + " umask " + std::to_string(c.umask);
        ASSERT_TRUE(plan) << what;
        EXPECT_EQ(plan->mode, c.mode_after) << what;
        EXPECT_EQ(plan->write_value, c.writes_value) << what;
        if (c.writes_value) {
            EXPECT_EQ(plan->value, c.value_after) << what;
        }
    }
}

TEST(attribute_plan, refuses_what_it_cannot_store) {
    attribute_state dot{0644, true, {}, 022};
    EXPECT_EQ(plan_attributes(dot, ATTR_ARCHIVE).error(), EPERM);
    attribute_state foreign{0644, false, {value_state::stored, "not ours"}, 022};
    EXPECT_EQ(plan_attributes(foreign, ATTR_ARCHIVE).error(), EINVAL);
    attribute_state no_xattrs{0644, false, {value_state::unsupported, {}}, 022};
    EXPECT_EQ(plan_attributes(no_xattrs, ATTR_ARCHIVE).error(), ENOTSUP);
    // A change that does not change the word read succeeds even there.
    EXPECT_TRUE(plan_attributes(no_xattrs, 0));
}

}  // namespace
