#pragma once
// xBase key expressions and FOR conditions, evaluated as the engine that
// wrote the index evaluates them, so that each key can be compared with
// what its record gives now.
//
// An expression is compiled once against a table's fields, then evaluated
// record after record, each from the bytes of the record as read: compiling
// resolves the fields and functions, checks the types and sets aside every
// buffer, so that an evaluation reads the record's bytes and allocates
// nothing once the buffers have grown to the longest values seen.
//
//     auto c = xbase_expression::compile(key_text, table.fields, "PEOPLE");
//     if (!c.expression) complain("keys not compared with the table: " + c.problem.text());
//     ...
//     const xbase_value* v = c.expression->evaluate(dbf_record(bytes), recno);
//     if (!v) complain(c.expression->error());  // this record only
//
// The value is C, N, D or L (xbase_value.h): C as its bytes, N as a number
// with the width and decimals the engine gives it, D as a Julian day number
// (0 the empty date), L as true or false. An N field keeps its width and
// decimals; a result of arithmetic has 10 places before the point (20 past
// ten digits) and the larger of its operands' decimals for + and -, their
// sum for *, and 2 (the engine's SET DECIMALS) for / ** ^; YEAR() has
// width 5, MONTH() and DAY() 3. So STR(x) of a field is the field's text
// and STR(QTY*2+AMOUNT) for N(5) and N(12,2) has 13 bytes: the key size and
// decimals an NTX header gives such a key, whose keys are the text
// STR(value, key size, header decimals) writes. A CDX, NSX, NDX or MDX
// keeps an N key as the number; every format keeps a C key as the value
// blank-padded or cut to the key size, a D key as the date.
//
// The language is what real indexes use: fields by name in any case, also
// behind FIELD->, _FIELD-> or the table's alias; literals "..", '..',
// [..], numbers, .T., .F. (.Y., .N.); + - * / % ** ^; for strings + and -
// (which moves the first's trailing blanks to the end); = == != <> # < >
// <= >= $; .AND. .OR. .NOT. !; and the functions UPPER LOWER SUBSTR LEFT
// RIGHT PADR PADL PADC STR STRZERO DTOS DTOC CTOD YEAR MONTH DAY VAL ABS INT
// ROUND LEN TRIM RTRIM LTRIM ALLTRIM IIF IF DELETED RECNO DESCEND EMPTY
// SPACE REPLICATE AT CHR ASC MAX MIN. Strings compare by unsigned byte, as
// with SET EXACT OFF: "Paris " = "Paris" and "ABC" = "AB" hold, "AB" = "ABC"
// does not; == compares length and bytes. UPPER and LOWER change the ASCII
// letters only: code-page bytes above 7Fh are kept as they are. DTOC and
// CTOD use the engine's default MM/DD/YY; DESCEND() of a date is the number
// 5231808 less its day; a division by zero gives 0, as the engine's default
// error handler gives it. IIF()'s two results must have one type, as an
// index's keys do.

#include "dbf.h"
#include "xbase_value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Why an expression was not compiled.
struct expression_problem {
    enum kind_t {
        none,
        syntax,    // not an expression: `what` says what was found where
        unknown,   // it uses what this evaluator does not know: `names`
        no_field,  // it names a field the table does not have: `names`
        types,     // operands or arguments of the wrong type: `what`
        arguments, // a function given too few or too many arguments: `what`
    } kind = none;
    std::size_t at = 0;              // byte offset in the text of the first problem
    std::vector<std::string> names;  // unknown: "FOO()", "&", "M->NAME", "NOTES (a field of type M)"
    std::string what;

    // One line for a message: "it uses FOO(), BAR()"; "it uses CITTY, which
    // is not a field of the table"; "a syntax error at byte 7: ..."; "a type
    // error at byte 5: C + N"; "an argument error at byte 1: SUBSTR() takes
    // 2 or 3 arguments, not 1".
    std::string text() const;
};

class xbase_expression;
struct compiled_expression;

class xbase_expression {
public:
    // Compiles `text` (an index's key or FOR text, every byte as stored)
    // against the fields of a table. `alias` is the table's alias (its base
    // name) that an ALIAS-> prefix may name; empty takes any alias but M
    // and MEMVAR for the table.
    static compiled_expression compile(std::string_view text, const std::vector<dbf_field>& fields,
                                       std::string_view alias = {});

    xbase_expression(const xbase_expression& other);
    xbase_expression(xbase_expression&&) noexcept;
    xbase_expression& operator=(const xbase_expression& other);
    xbase_expression& operator=(xbase_expression&&) noexcept;
    ~xbase_expression();

    // The type every evaluation gives.
    value_type type() const;

    // The value for one record, from its bytes (a record of the table the
    // expression was compiled for; `recno` counted from 1, for RECNO()).
    // Valid until the next evaluation. Null when this record's evaluation
    // failed (a record shorter than the fields it names, a string result
    // longer than MAX_STRING): error() says why.
    const xbase_value* evaluate(const dbf_record& record, std::uint32_t recno);
    const std::string& error() const;

    // Longest string a result may be.
    static constexpr std::size_t MAX_STRING = 65535;
    // Deepest nesting of parentheses, signs and calls in a text, and the
    // most operators in a row (1+1+...): a 512-byte key has at most 256.
    static constexpr int MAX_NESTING = 128;
    static constexpr int MAX_HEIGHT = 1024;

    struct program;
    struct state;

private:
    xbase_expression(std::shared_ptr<const program> p);
    std::shared_ptr<const program> program_;
    std::unique_ptr<state> state_;
};

struct compiled_expression {
    std::optional<xbase_expression> expression;  // none: see `problem`
    expression_problem problem;
};
