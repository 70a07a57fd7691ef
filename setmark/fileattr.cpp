#include "fileattr.h"

#include "target.h"

using namespace int21;

int FILEATTR(target& FILENAME, const attribute_change& ATTRIBS, int* cause) {
    auto read = get_attributes(FILENAME);
    if (!read) {
        if (cause) *cause = read.error();
        return -1;
    }

    // FILE_FOUND: the word is read; the text must start with a sign.
    if (!ATTRIBS.starts_with_sign) return -1;

    // CHANGE_IT: set even when nothing changed (nothing is then written).
    status written = set_attributes(*read, ATTRIBS.applied_to(read->word()));
    let_go(*read);
    if (!written && cause) *cause = written.error();
    return written ? 0 : -1;
}

int FILEATTR(const char* FILENAME, const char* ATTRIBS) {
    auto file = path_target(FILENAME);
    if (!file) return -1;
    return FILEATTR(*file, parse_attribute_change(ATTRIBS));
}
