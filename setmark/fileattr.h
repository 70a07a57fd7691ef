#pragma once

#include "attribute_change.h"
#include "target.h"

// Applies an attribute change to one file: the word is read first, then,
// when the text started with a sign, the changed word is set (when it is
// the word read, the service writes nothing, and the change succeeds).
// Returns 0 when the new attribute word is in place, -1 otherwise; `cause`,
// when given, receives the host's error of a failed get or set (0 for a
// text without its sign).
int FILEATTR(int21::target& FILENAME, const attribute_change& ATTRIBS, int* cause = nullptr);

// The same for a file named by a DOS path and an attribute text parsed on
// the spot.
int FILEATTR(const char* FILENAME, const char* ATTRIBS);
