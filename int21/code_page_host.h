#pragma once
// What each host's converter does for code_page.cpp: the character of one
// byte in a code page.

#include <string>

namespace int21::code_page_host {

enum class byte_char { defined, undefined, not_single_byte };

// The character of `byte` in code page `number`, in UTF-8, into `utf8`.
// not_single_byte also stands for a code page the host cannot convert.
byte_char decode_byte(unsigned number, unsigned char byte, std::string& utf8);

unsigned dos_code_page();

}  // namespace int21::code_page_host
