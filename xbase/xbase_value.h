#pragma once
// The values xBase tables and key expressions deal in, and the texts the
// engines make of them: dates as Julian day numbers and YYYYMMDD, numbers
// as STR() writes them.

#include <cstdint>
#include <string>
#include <string_view>

enum class value_type : char { character = 'C', numeric = 'N', date = 'D', logical = 'L' };

// One value as the engine holds it.
//  C: `bytes`, every byte kept (code-page bytes above 7Fh too).
//  N: `number`, with the engine's `length` (places before the point, as it
//     counts them: a field's width less its decimals and point, 10 for most
//     results of arithmetic) and `decimals`; width() is the whole text STR()
//     writes for it, which is also the key size an NTX gives such a key (an
//     NTX keeps N keys as that text, with the header's decimals).
//  D: `date`, a Julian day number (2451545 is 1 January 2000); 0 is the empty
//     date.
//  L: `logical`.
struct xbase_value {
    value_type type = value_type::logical;
    std::string_view bytes;
    double number = 0;
    int length = 0;
    int decimals = 0;
    std::int32_t date = 0;
    bool logical = false;

    int width() const { return length + (decimals > 0 ? decimals + 1 : 0); }
};

// The places an engine gives a number that carries none of its own: 10,
// or 20 for a number of more than ten digits.
int default_length(double number);

// The Julian day number of a date of the proleptic Gregorian calendar, or 0
// when there is no such date (month 13, 30 February, a year outside 0-9999).
std::int32_t julian_day(int year, int month, int day);
struct civil_date {
    int year = 0, month = 0, day = 0;  // all 0 for the empty date
};
civil_date civil_from_julian(std::int32_t julian);

// DTOS(): YYYYMMDD, eight blanks for the empty date.
std::string dtos(std::int32_t julian);
// The Julian day of a YYYYMMDD text: 0 for blanks, for a text that is not
// eight digits, and for a date that does not exist.
std::int32_t julian_from_dtos(std::string_view text);

// xBase rounding: half away from zero at `decimals` places.
double round_half_away(double number, int decimals);
// STR(number, width, decimals): right-aligned in `width` bytes, rounded half
// away from zero; `width` asterisks when it does not fit.
void str_text(double number, int width, int decimals, std::string& out);
std::string str_text(double number, int width, int decimals);
