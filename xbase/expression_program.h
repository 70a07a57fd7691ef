#pragma once
// What a compiled xBase expression is: a tree of typed nodes, children
// before their parent, the root last; and the slots an evaluation fills,
// one per node, each with a buffer of its own that outlives the record.

#include "expression.h"

#include <string>
#include <vector>

enum class expression_op : std::uint8_t {
    constant,
    field_c, field_n, field_d, field_l,
    deleted, recno,
    negate, logical_not, logical_and, logical_or,
    add, subtract, multiply, divide, modulus, power,  // N op N
    concat, concat_trim,                              // C + C, C - C
    date_add, number_add_date, date_subtract, date_diff,  // D + N, N + D, D - N, D - D
    compare, contains,
    fn_upper, fn_lower, fn_substr, fn_left, fn_right, fn_padr, fn_padl, fn_padc,
    fn_str, fn_strzero, fn_dtos, fn_dtoc, fn_ctod, fn_year, fn_month, fn_day,
    fn_val, fn_abs, fn_int, fn_round, fn_len, fn_rtrim, fn_ltrim, fn_alltrim,
    fn_iif, fn_descend, fn_empty, fn_space, fn_replicate, fn_at, fn_chr, fn_asc, fn_max, fn_min,
};

// = (SET EXACT OFF), ==, != <> #, <, >, <=, >=.
enum class expression_relation : std::uint8_t { equal, exactly_equal, not_equal, less, greater, less_equal, greater_equal };

struct expression_node {
    expression_op op = expression_op::constant;
    value_type type = value_type::logical;
    expression_relation relation = expression_relation::equal;
    std::uint8_t argc = 0;
    int arg[3] = {-1, -1, -1};
    // A field: where its bytes lie in a record, and for N its length
    // before the point and its decimals.
    unsigned offset = 0, length = 0;
    int number_length = 0, decimals = 0;
    // A constant's value; a C constant's bytes are `text`.
    xbase_value constant;
    std::string text;
};

struct xbase_expression::program {
    std::vector<expression_node> nodes;
    std::size_t record_bytes = 0;  // the least a record must hold for the fields named
};

struct expression_slot {
    xbase_value value;
    std::string buffer;
};

struct xbase_expression::state {
    std::vector<expression_slot> slots;
    std::string error;
    bool too_long = false;
};
