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
