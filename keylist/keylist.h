#pragma once
// The listing driver's buffers that the header key reader shares: the
// directory text the driver shows and get_key's messages name, the key
// text get_key fills, and where keylist's DOS messages go.

#include "ascii_case.h"
#include "console.h"

#include <cstddef>
#include <string>

// The directory text of the pattern in hand (C:\DATA), shown in entries
// and in get_key's messages.
inline std::string dirpath;
// The key text get_key fills: the probe's key text (at most 255
// characters), or a recognised file's first key cut to 255. Entries are
// printed from get_key's header_read, which keeps every text whole.
inline char keyexpr[256];
inline constexpr std::size_t KEY_MAX = sizeof keyexpr - 1;

// Where keylist's DOS messages go: standard output, or standard error when
// standard output carries JSON.
inline int21::con_stream messages = int21::con_stream::out;
// A failure DOS never had was told (the run's exit status is then 1).
inline bool told_failure = false;

// In place, a-z to A-Z only.
using int21::ascii_upcase;
using int21::ascii_upper;
