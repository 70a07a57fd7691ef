/*
 * One left-to-right pass turns the text into two masks that never share a bit, ready for
 * applied_to.
 */
#include "attribute_change.h"

#include "ascii_case.h"

using namespace int21;

attribute_change parse_attribute_change(std::string_view text) {
    attribute_change change;
    if (text.empty() || (text[0] != '+' && text[0] != '-')) return change;
    change.starts_with_sign = true;
    bool set_mode = text[0] == '+';
    for (char c : text.substr(1)) {
        if (c == '+' || c == '-') {
            set_mode = c == '+';
            continue;
        }
        attr_word bit;
        switch (ascii_upper(c)) {
        case 'A': bit = ATTR_ARCHIVE; break;
        case 'H': bit = ATTR_HIDDEN; break;
        case 'R': bit = ATTR_READONLY; break;
        case 'S': bit = ATTR_SYSTEM; break;
        default: continue;
        }
        // applied_to ORs set in last, so without the removal below a later minus would lose: +RH-R
        // must end with set H, clear R.
        attr_word& on = set_mode ? change.set : change.clear;
        attr_word& off = set_mode ? change.clear : change.set;
        on |= bit;
        off &= static_cast<attr_word>(~bit);
    }
    return change;
}
