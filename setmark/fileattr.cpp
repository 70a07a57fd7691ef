#include "fileattr.h"

#include "attributes.h"

using namespace int21;

int FILEATTR(const char* FILENAME, const char* ATTRIBS) {
    auto read = get_attributes(FILENAME);
    if (!read) return -1;
    attr_word word = *read;

    // FILE_FOUND: the word is read; the text must start with a sign.
    bool set_mode;
    if (ATTRIBS[0] == '+') set_mode = true;
    else if (ATTRIBS[0] == '-') set_mode = false;
    else return -1;

    for (const char* p = ATTRIBS + 1; *p; ++p) {
        if (*p == '+' || *p == '-') {
            set_mode = *p == '+';
            continue;
        }
        attr_word bit;
        switch (*p & ~0x20) {  // a-z to A-Z
        case 'A': bit = ATTR_ARCHIVE; break;
        case 'H': bit = ATTR_HIDDEN; break;
        case 'R': bit = ATTR_READONLY; break;
        case 'S': bit = ATTR_SYSTEM; break;
        default: continue;
        }
        if (set_mode) word |= bit;
        else word &= static_cast<attr_word>(~bit);
    }

    // CHANGE_IT: written even when nothing changed.
    return set_attributes(FILENAME, word) ? 0 : -1;
}
