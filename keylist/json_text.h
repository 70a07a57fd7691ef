#pragma once
// JSON text for keylist --json.

#include <string>
#include <string_view>

// `bytes` as a JSON string, quotes included. Valid UTF-8 passes through;
// each byte that is not part of valid UTF-8 is written as \u0080 to \u00ff,
// the character of the same value (as ISO 8859-1 reads the byte), so the
// text is always valid JSON. Control characters, the quote and the
// backslash are escaped.
std::string json_string(std::string_view bytes);

// A text stored in an index header as a JSON string, quotes included: every
// byte above 7Fh is written as \u0080 to \u00ff (the stored byte, read as
// ISO 8859-1 reads it, whatever the code page it was written in); control
// characters, the quote and the backslash are escaped.
std::string json_stored(std::string_view bytes);

// A file name as a JSON member: "FIELD":"..." when `bytes` is valid UTF-8;
// otherwise "FIELD_bytes":"..." with the bytes in base64 (RFC 4648, padded),
// as ripgrep's JSON gives such names, so that no two files share a text.
std::string json_name(std::string_view field, std::string_view bytes);

// `bytes` in base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);
