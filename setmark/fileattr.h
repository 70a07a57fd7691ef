#pragma once

// Applies an attribute text to one file: its first character is the
// operation (+ sets, - clears), then letters A, H, R and S name the
// archive, hidden, read-only and system bits, and further signs switch the
// operation for the letters after them; anything else is ignored. Returns 0
// when the new attribute word has been written, -1 otherwise.
int FILEATTR(const char* FILENAME, const char* ATTRIBS);
