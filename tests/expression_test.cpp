// The key expression evaluator on a small table made here: the xBase
// semantics the engines' files rely on, case by case; what it refuses to
// compile and why; what fails for one record; and that an evaluation
// allocates nothing once its buffers have grown.
#include "allocation_count.h"
#include "expression.h"
#include "xbase_table.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::padded;

// NAME C10, CITY C20, AMOUNT N12.2, QTY N5, BIRTH D, ACTIVE L, NOTES M10.
const std::vector<testsupport::table_field> fields = {
    {"NAME", 'C', 10, 0},   {"CITY", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"QTY", 'N', 5, 0},
    {"BIRTH", 'D', 8, 0},   {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0},
};

// The \x81 and \x94 bytes are u and o with an umlaut in the DOS code pages 437 and 850. Each
// escape ends where it should because the next letter, r or l, is not a hex digit. Being above
// 7Fh, they show whether a function or comparison keeps such bytes as stored.
const std::string zurich = "Z\x81rich", koln = "K\x94ln";

// Each row is a deletion flag and then the fields at full width with no separators:
// 1+10+20+12+5+8+1+10 = 67 bytes. A piece of the wrong length would shift every field after it.
// Record 1 is ordinary. Record 2 is deleted and has negative numbers, an empty date and an unknown
// logical. Record 3 has a blank name, blank numbers and a leap day. The cases below depend on
// these values.
const std::string table = testsupport::make_table(
    fields, {
                " " + padded("Moore", 10) + padded(zurich, 20) + "     5202.31" + "  487" + "19770211" + "T" + "         1",
                "*" + padded("smith", 10) + padded(koln, 20) + "    -2286.99" + "  -12" + "        " + "?" + padded("", 10),
                " " + padded("", 10) + padded("Paris", 20) + padded("", 12) + padded("", 5) + "20000229" + "f" + padded("", 10),
            });

// Parsed once, at the first call, and kept for the whole run, so the reference returned stays
// valid in every test.
const dbf_header& header() {
    static const dbf_header h = read_dbf_header(table, table.size()).header;
    return h;
}

// Record numbers count from 1, as RECNO() does. The view points into the global table, so nothing
// is copied and the bytes outlive every evaluation.
dbf_record record(std::uint32_t recno) {
    return dbf_record(std::string_view(table).substr(header().record_offset(recno), header().record_length));
}

// The alias given is T, which is why the case "t -> name" finds the field while OTHER->NAME is
// refused.
compiled_expression compile(const std::string& text) { return xbase_expression::compile(text, header().fields, "T"); }

// A value as the cases write it: C:bytes, N:text/width.decimals, D:YYYYMMDD
// (D:empty), .T. or .F.
std::string shown(const xbase_value& v) {
    // The type is part of the text, so a case fails when the evaluator gives the right characters
    // with the wrong type, such as C:2 for a number.
    switch (v.type) {
    case value_type::character: return "C:" + std::string(v.bytes);
    case value_type::numeric: {
        // A width of 40 leaves room for the sign and digits of every case here, so no asterisks
        // appear. The padding it adds on the left is then cut off. The value's own width and
        // decimals follow the slash: AMOUNT of record 2 becomes N:-2286.99/12.2.
        std::string t = str_text(v.number, 40, v.decimals);
        return "N:" + t.substr(t.find_first_not_of(' ')) + "/" + std::to_string(v.width()) + "." + std::to_string(v.decimals);
    }
    // A date of zero is the empty one and gets its own word, which keeps it apart from any real
    // day.
    case value_type::date: return v.date ? "D:" + dtos(v.date) : "D:empty";
    case value_type::logical: return v.logical ? ".T." : ".F.";
    }
    return "?";
}

// The expected value is written in the form shown() gives, so one string comparison checks type,
// value, width and decimals together.
struct value_case {
    std::string expression;
    std::uint32_t recno;
    std::string value;
};

TEST(expression, gives_what_the_engine_gives) {
    // A field's value keeps its trailing blanks, so CITY is 20 bytes long although the name in it
    // has 6.
    const std::string city1 = padded(zurich, 20);
    // Some results worked out. NAME-CITY moves the five blanks after Moore to the end.
    // QTY*2+AMOUNT is 974+5202.31 = 6176.31, and STR gives arithmetic 10 places, a point and 2
    // decimals, so 13 bytes. PADC('ab',5,'-') has three bytes to fill, one on the left and two on
    // the right. BIRTH+30 passes the 28 days of February 1977: 11+30-28 is 13 March. DESCEND takes
    // each byte from 256, 41h giving BFh, and leaves 0 as it is. With = only the right side's
    // length counts, so CITY = 'Z' holds and 'Z' = CITY does not.
    const std::vector<value_case> cases = {
        // Fields in any case, behind FIELD->, _FIELD-> and the table's alias.
        {"name", 1, "C:Moore     "},
        {"FIELD->NAME", 1, "C:Moore     "},
        {"_field->Name", 1, "C:Moore     "},
        {"t -> name", 1, "C:Moore     "},
        {"AMOUNT", 2, "N:-2286.99/12.2"},
        {"AMOUNT", 3, "N:0.00/12.2"},  // a blank N field reads as 0
        {"QTY", 2, "N:-12/5.0"},
        {"BIRTH", 2, "D:empty"},
        {"ACTIVE", 1, ".T."},
        {"ACTIVE", 2, ".F."},  // ? reads as false
        {"ACTIVE", 3, ".F."},
        // + and -, code-page bytes kept.
        {"NAME+CITY", 1, "C:Moore     " + city1},
        {"NAME-CITY", 1, "C:Moore" + city1 + "     "},
        {"[ab]+'cd'+\"ef\"", 1, "C:abcdef"},
        {"UPPER(CITY)", 1, "C:" + padded("Z\x81RICH", 20)},
        {"LOWER(NAME)", 1, "C:moore     "},
        {"UPPER(CITY)", 2, "C:" + padded("K\x94LN", 20)},
        // STR: a field's width and decimals, 10 places for arithmetic,
        // rounding half away from zero, asterisks when it does not fit.
        {"STR(AMOUNT)", 1, "C:     5202.31"},
        {"STR(AMOUNT)", 3, "C:        0.00"},
        {"STR(QTY)", 1, "C:  487"},
        {"STR(AMOUNT,10,2)", 1, "C:   5202.31"},
        {"STR(AMOUNT,6)", 1, "C:  5202"},
        {"STR(QTY*2+AMOUNT)", 1, "C:      6176.31"},
        {"STR(-QTY)", 1, "C:      -487"},
        {"STR(5202.315,10,2)", 1, "C:   5202.32"},
        {"STR(2.5,1)", 1, "C:3"},
        {"STR(-2.5,2)", 1, "C:-3"},
        {"STR(1234567,5)", 1, "C:*****"},
        {"STR(RECNO())", 2, "C:         2"},
        {"STRZERO(QTY,7)", 1, "C:0000487"},
        {"STRZERO(-5,4)", 1, "C:-005"},
        {"STRZERO(QTY)", 2, "C:-0012"},
        // SUBSTR, LEFT, RIGHT out of range.
        {"SUBSTR(NAME,2,3)", 1, "C:oor"},
        {"SUBSTR(NAME,20)", 1, "C:"},
        {"SUBSTR(NAME,-3)", 1, "C:   "},
        {"SUBSTR(NAME,0,2)", 1, "C:Mo"},
        {"SUBSTR(NAME,3,100)", 1, "C:ore     "},
        {"SUBSTR(NAME,2,-1)", 1, "C:"},
        {"LEFT(NAME,2)", 1, "C:Mo"},
        {"LEFT(NAME,-1)", 1, "C:"},
        {"RIGHT(TRIM(NAME),3)", 1, "C:ore"},
        {"RIGHT(NAME,50)", 1, "C:Moore     "},
        {"PADR(TRIM(NAME),8,'*')", 1, "C:Moore***"},
        {"PADL('ab',4)", 1, "C:  ab"},
        {"PADC('ab',5,'-')", 1, "C:-ab--"},
        {"PADR(NAME,3)", 1, "C:Moo"},
        {"PADL('abcdef',3)", 1, "C:abc"},
        {"PADR(QTY,6)", 1, "C:487   "},
        {"PADR(BIRTH,10)", 1, "C:02/11/77  "},
        {"PADR(ACTIVE,2)", 1, "C:T "},
        {"LEN(NAME)", 1, "N:10/10.0"},
        {"LEN(TRIM(NAME))", 1, "N:5/10.0"},
        {"TRIM(NAME)", 1, "C:Moore"},
        {"RTRIM(' a ')", 1, "C: a"},
        {"LTRIM('  a ')", 1, "C:a "},
        {"ALLTRIM(' a ')", 1, "C:a"},
        // Dates: empty, arithmetic, the default MM/DD/YY.
        {"DTOS(BIRTH)", 1, "C:19770211"},
        {"DTOS(BIRTH)", 2, "C:        "},
        {"DTOC(BIRTH)", 1, "C:02/11/77"},
        {"DTOC(BIRTH)", 2, "C:  /  /  "},
        {"CTOD('02/11/77')", 1, "D:19770211"},
        {"CTOD('02/30/77')", 1, "D:empty"},
        {"CTOD('12/31/1999')", 1, "D:19991231"},
        {"CTOD('')", 1, "D:empty"},
        {"BIRTH+30", 1, "D:19770313"},
        {"30+BIRTH", 1, "D:19770313"},
        {"BIRTH-1", 1, "D:19770210"},
        {"BIRTH+1", 3, "D:20000301"},
        {"BIRTH-CTOD('01/01/77')", 1, "N:41/10.0"},
        {"YEAR(BIRTH)", 1, "N:1977/5.0"},
        {"MONTH(BIRTH)", 1, "N:2/3.0"},
        {"DAY(BIRTH)", 1, "N:11/3.0"},
        {"YEAR(BIRTH)", 2, "N:0/5.0"},
        // Numbers.
        {"VAL('  12.50')", 1, "N:12.50/13.2"},
        {"VAL('abc')", 1, "N:0/10.0"},
        {"ABS(AMOUNT)", 2, "N:2286.99/12.2"},
        {"INT(AMOUNT)", 1, "N:5202/9.0"},
        {"INT(-2.7)", 1, "N:-2/10.0"},
        {"ROUND(AMOUNT,1)", 1, "N:5202.3/12.1"},
        {"ROUND(2.5,0)", 1, "N:3/10.0"},
        {"ROUND(1234.5,-2)", 1, "N:1200/10.0"},
        {"-QTY", 1, "N:-487/10.0"},
        {"QTY*AMOUNT", 1, "N:2533524.97/13.2"},
        {"1 + 2 * 3", 1, "N:7/10.0"},
        {"(1+2)*3", 1, "N:9/10.0"},
        {"2 ** 3", 1, "N:8.00/13.2"},
        {"2 ^ 3", 1, "N:8.00/13.2"},
        {"-2 ^ 2", 1, "N:4.00/13.2"},
        {"7 % 3", 1, "N:1/10.0"},
        {"7 / 2", 1, "N:3.50/13.2"},
        {"1/0", 1, "N:0/10.0"},
        {"1.50", 1, "N:1.50/13.2"},
        {".5", 1, "N:0.5/12.1"},
        {"MAX(1,2)", 1, "N:2/10.0"},
        {"MAX(AMOUNT,1)", 1, "N:5202.31/13.2"},
        {"MIN(BIRTH,CTOD('01/01/70'))", 1, "D:19700101"},
        {"AT('r',NAME)", 1, "N:4/10.0"},
        {"ASC('A')", 1, "N:65/10.0"},
        {"CHR(65)", 1, "C:A"},
        {"SPACE(3)", 1, "C:   "},
        {"REPLICATE('ab',3)", 1, "C:ababab"},
        {"RECNO()", 3, "N:3/10.0"},
        // DESCEND of each type.
        {"DESCEND('AB')", 1, "C:\xBF\xBE"},
        {"DESCEND(CHR(0))", 1, std::string("C:") + '\0'},
        {"DESCEND(QTY)", 1, "N:-487.00/13.2"},
        {"DESCEND(BIRTH)", 1, "N:2788622/10.0"},
        {"DESCEND(.T.)", 1, ".F."},
        // IIF, DELETED, EMPTY.
        {"IIF(ACTIVE,'Y','N')", 1, "C:Y"},
        {"IIF(ACTIVE,'Y','N')", 2, "C:N"},
        {"IF(QTY>100,1,2)", 1, "N:1/10.0"},
        {"DELETED()", 1, ".F."},
        {"DELETED()", 2, ".T."},
        {"!DELETED()", 2, ".F."},
        {".NOT. DELETED()", 1, ".T."},
        {"EMPTY(AMOUNT)", 3, ".T."},
        {"EMPTY(AMOUNT)", 1, ".F."},
        {"EMPTY(BIRTH)", 2, ".T."},
        {"EMPTY(NAME)", 1, ".F."},
        {"EMPTY(NAME)", 3, ".T."},
        {"EMPTY(ACTIVE)", 2, ".T."},
        {"EMPTY(CHR(9)+' ')", 1, ".T."},
        // Comparisons with SET EXACT OFF, == exact, by unsigned byte.
        {"CITY = 'Z'", 1, ".T."},
        {"'Z' = CITY", 1, ".F."},
        {"CITY = '" + zurich + "'", 1, ".T."},
        {"CITY == '" + zurich + "'", 1, ".F."},
        {"TRIM(CITY) == '" + zurich + "'", 1, ".T."},
        {"CITY <> '" + koln + "'", 2, ".F."},
        {"CITY <> '" + koln + "'", 1, ".T."},
        {"CITY # 'x'", 1, ".T."},
        {"CITY != 'Z'", 1, ".F."},
        {"'ABC' > 'AB'", 1, ".F."},
        {"'ABC' >= 'AB'", 1, ".T."},
        {"'AB' < 'ABC'", 1, ".T."},
        {"'' = 'A'", 1, ".F."},
        {"'A' = ''", 1, ".T."},
        {"'A ' == 'A'", 1, ".F."},
        {"CHR(129) > 'z'", 1, ".T."},
        {"'oor' $ NAME", 1, ".T."},
        {"'x' $ NAME", 1, ".F."},
        {"'' $ NAME", 1, ".F."},
        {"BIRTH < CTOD('01/01/78')", 1, ".T."},
        {"BIRTH < CTOD('01/01/78')", 2, ".T."},  // the empty date is the least
        {"ACTIVE = .T.", 1, ".T."},
        {"AMOUNT > 100 .AND. QTY < 300", 1, ".F."},
        {"AMOUNT > 100 .and. QTY > 300", 1, ".T."},
        {"QTY < 0 .Or. NAME = 'M'", 1, ".T."},
        {".y. .AND. !.n.", 1, ".T."},
        {"!ACTIVE = .T.", 1, ".F."},
    };
    // Each case is compiled afresh, and one that fails is reported and passed over, so a single
    // run shows all the cases that are wrong.
    for (const auto& c : cases) {
        auto compiled = compile(c.expression);
        // There is no expression to evaluate when compiling failed, so the loop must go on to the
        // next case before the pointer-like access below.
        if (!compiled.expression) {
            ADD_FAILURE() << c.expression << ": " << compiled.problem.text();
            continue;
        }
        const xbase_value* v = compiled.expression->evaluate(record(c.recno), c.recno);
        // A null result means the evaluation failed for this record, and error() says why. It must
        // be tested before the value is read.
        if (!v) {
            ADD_FAILURE() << c.expression << ": " << compiled.expression->error();
            continue;
        }
        EXPECT_EQ(shown(*v), c.value) << c.expression << " on record " << c.recno;
        // The type known after compiling must be the type of the value that comes out, since
        // callers can ask for it before any record is read, as a check that a FOR condition is
        // logical does.
        EXPECT_EQ(v->type, compiled.expression->type()) << c.expression;
    }
}

TEST(xbase_value, str_and_round_write_numbers_as_the_engines_write_them) {
    // The width counts the sign and the point as well as the digits: -12 fits in 3 places, while
    // -123 needs 4 and gives asterisks.
    struct str_case {
        double number;
        int width, decimals;
        const char* text;
    };
    // Rounding comes before the test for fit: 0.5 becomes 1 and fits one place, while 1234.5
    // becomes 1235 and does not fit three. The case of 2.675 needs care, as its double lies just
    // below the tie and plain rounding of the stored value would give 2.67. A small negative that
    // rounds to zero, -0.004, loses its minus sign.
    for (const auto& c : std::vector<str_case>{
             {5202.315, 10, 2, "   5202.32"},
             {-5202.315, 10, 2, "  -5202.32"},
             {2.675, 5, 2, " 2.68"},  // held as 2.67499999...
             {0.005, 5, 2, " 0.01"},
             {-0.004, 5, 2, " 0.00"},
             {0.5, 1, 0, "1"},
             {-0.5, 2, 0, "-1"},
             {123.5, 3, 0, "124"},
             {1234.5, 3, 0, "***"},
             {-12, 3, 0, "-12"},
             {-123, 3, 0, "***"},
             {0, 4, 2, "0.00"},
             {1e15, 20, 2, " 1000000000000000.00"},
             {1e-20, 25, 20, "   0.00000000000000000001"},
             {1e300, 5, 0, "*****"},
         }) {
        EXPECT_EQ(str_text(c.number, c.width, c.decimals), c.text) << c.number << " " << c.width << " " << c.decimals;
    }
    // A value that is not a number has no digits to write, so it fills the field with asterisks
    // like one that is too wide.
    EXPECT_EQ(str_text(std::nan(""), 4, 0), "****");
    // Negative decimals round to the left of the point. At -2, 1234.5 is 12.345 hundreds and
    // becomes 1200, while 1250 is 12.5 hundreds, a tie, and goes away from zero to 1300.
    EXPECT_EQ(round_half_away(1234.5, -2), 1200);
    EXPECT_EQ(round_half_away(1250, -2), 1300);
    EXPECT_EQ(round_half_away(-1250, -2), -1300);
    // 0.125 is exact in binary and so a true tie, where rounding half to even would give 0.12.
    EXPECT_EQ(round_half_away(0.125, 2), 0.13);
    EXPECT_EQ(round_half_away(-0.001, 2), 0);
    // Doubles near 1e20 are thousands apart, so adding 0.5 changes nothing and there is no
    // fraction to round. The number must come back as it went in, not disturbed by scaling.
    EXPECT_EQ(round_half_away(1e20 + 0.5, 0), 1e20 + 0.5);
}

// Both the kind and the full message are compared, because the kind alone would not show a wrong
// position or a wrong name.
struct problem_case {
    std::string expression;
    expression_problem::kind_t kind;
    std::string text;
};

TEST(expression, says_why_it_does_not_compile) {
    // Positions count bytes from 1, and an expression that ends too early is reported one past its
    // end: "NAME + " has 7 bytes and gives byte 8. Type errors of an operator point at the
    // operator, those of an argument at the argument. Unknown functions are listed in upper case
    // in the order they appear. A call of unknown type raises no type error of its own, so FOO() +
    // 1 + 'a' reports only FOO().
    const std::vector<problem_case> cases = {
        // What it does not know, named: never guessed.
        {"FOO(NAME)", expression_problem::unknown, "it uses FOO()"},
        {"foo(bar(NAME))+Baz()", expression_problem::unknown, "it uses FOO(), BAR(), BAZ()"},
        {"FOO() + 1 + 'a'", expression_problem::unknown, "it uses FOO()"},
        {"NOTES", expression_problem::unknown, "it uses NOTES (a field of type M of 10 bytes)"},
        {"OTHER->NAME", expression_problem::unknown, "it uses OTHER->NAME"},
        {"M->NAME", expression_problem::unknown, "it uses M->NAME"},
        {"&cKey", expression_problem::unknown, "it uses &"},
        {"UPPER(CITTY)", expression_problem::no_field, "it uses CITTY, which is not a field of the table"},
        {"CITTY + 1", expression_problem::no_field, "it uses CITTY, which is not a field of the table"},
        // Not an expression.
        {"", expression_problem::syntax, "a syntax error at byte 1: the expression is empty"},
        {"NAME + ", expression_problem::syntax, "a syntax error at byte 8: the expression ends too early"},
        {"(NAME", expression_problem::syntax, "a syntax error at byte 6: expected ')', found the end of the expression"},
        {"NAME NAME", expression_problem::syntax, "a syntax error at byte 6: unexpected 'NAME'"},
        {"\"abc", expression_problem::syntax, "a syntax error at byte 1: a string that is not closed"},
        {"1 +* 2", expression_problem::syntax, "a syntax error at byte 4: unexpected '*'"},
        {"NAME+\x81", expression_problem::syntax, "a syntax error at byte 6: unexpected byte 81h"},
        {"SUBSTR(NAME,,2)", expression_problem::syntax, "a syntax error at byte 13: an argument left out"},
        {"NAME .XOR. NAME", expression_problem::syntax, "a syntax error at byte 6: unexpected '.XOR.'"},
        {"NAME[1]", expression_problem::syntax, "a syntax error at byte 5: unexpected '['"},
        {std::string(300, '(') + "1" + std::string(300, ')'), expression_problem::syntax,
         "a syntax error at byte 129: the expression is nested too deeply"},
        // Wrong types, wrong numbers of arguments.
        {"NAME + 1", expression_problem::types, "a type error at byte 6: C + N"},
        {"-'a'", expression_problem::types, "a type error at byte 1: -C"},
        {"BIRTH * 2", expression_problem::types, "a type error at byte 7: D * N"},
        {"UPPER(QTY)", expression_problem::types, "a type error at byte 7: UPPER()'s argument 1 is N, not C"},
        {"SUBSTR(NAME)", expression_problem::arguments, "an argument error at byte 1: SUBSTR() takes 2 or 3 arguments, not 1"},
        {"STR()", expression_problem::arguments, "an argument error at byte 1: STR() takes 1 to 3 arguments, not 0"},
        {"DELETED(1)", expression_problem::arguments, "an argument error at byte 1: DELETED() takes 0 arguments, not 1"},
        {"IIF(ACTIVE, 1, 'a')", expression_problem::types, "a type error at byte 16: IIF()'s results differ in type: N and C"},
        {"NAME = 'a' .AND. QTY", expression_problem::types, "a type error at byte 12: L .AND. N"},
        {"QTY $ NAME", expression_problem::types, "a type error at byte 5: N $ C"},
    };
    for (const auto& c : cases) {
        auto compiled = compile(c.expression);
        EXPECT_FALSE(compiled.expression) << c.expression;
        EXPECT_EQ(compiled.problem.kind, c.kind) << c.expression;
        EXPECT_EQ(compiled.problem.text(), c.text) << c.expression;
    }
    // A chain of operators far longer than any key's is evaluated (its
    // tree as deep as its length); a longer one is refused.
    std::string chain = "1";
    // This makes 1001 ones joined by 1000 plus signs, hence the sum 1001 below.
    for (int i = 0; i < 1000; ++i) chain += "+1";
    auto compiled = compile(chain);
    ASSERT_TRUE(compiled.expression) << compiled.problem.text();
    EXPECT_EQ(shown(*compiled.expression->evaluate(record(1), 1)), "N:1001/10.0");
    // Now there are 2000 plus signs. The nth one stands at byte 2n, so the error at byte 2048
    // points at the 1024th.
    for (int i = 0; i < 1000; ++i) chain += "+1";
    EXPECT_EQ(compile(chain).problem.text(), "a syntax error at byte 2048: the expression has too many operators in a row");
}

TEST(expression, an_alias_is_the_tables_only_when_it_names_it) {
    // Without a table name to compare with, any alias is accepted. With one, the alias must match
    // it, in either case of letters.
    auto any = xbase_expression::compile("PEOPLE->NAME", header().fields);
    ASSERT_TRUE(any.expression);
    auto other = xbase_expression::compile("PEOPLE->NAME", header().fields, "clients");
    EXPECT_EQ(other.problem.text(), "it uses PEOPLE->NAME");
    auto same = xbase_expression::compile("clients->NAME", header().fields, "CLIENTS");
    EXPECT_TRUE(same.expression);
}

TEST(expression, fails_for_one_record_what_no_result_may_be) {
    // The arguments are constants, yet compiling succeeds: the length is tested only when a record
    // is evaluated. SPACE(65536) is one byte over the limit, and SPACE(65535) further down is the
    // longest that passes.
    for (const char* text : {"REPLICATE('x', 70000)", "PADR(NAME, 1000000000)", "STR(QTY, 100000)", "SPACE(65536)"}) {
        auto compiled = compile(text);
        ASSERT_TRUE(compiled.expression) << text;
        EXPECT_EQ(compiled.expression->evaluate(record(1), 1), nullptr) << text;
        EXPECT_EQ(compiled.expression->error(), "a string longer than 65535 bytes") << text;
    }
    // Each record is evaluated afresh.
    auto by_record = compile("REPLICATE('x', QTY * 200)");
    // QTY is 487 here, so 97400 bytes are asked for and the evaluation fails. In record 2 it is
    // -12, and a negative count gives an empty string, which is a success and must clear the
    // earlier error.
    EXPECT_EQ(by_record.expression->evaluate(record(1), 1), nullptr);
    const xbase_value* v = by_record.expression->evaluate(record(2), 2);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->bytes, "");
    EXPECT_EQ(by_record.expression->error(), "");
    // The compiled expression is a temporary that lives to the end of the statement, so its result
    // has to be read within it.
    EXPECT_EQ(compile("SPACE(65535)").expression->evaluate(record(1), 1)->bytes.size(), 65535u);
    auto name = compile("NAME + CITY");
    // These 7 bytes are too few: the flag, NAME and CITY need 1+10+20 = 31. The same expression
    // must still work on a whole record afterwards.
    EXPECT_EQ(name.expression->evaluate(dbf_record("  Moore"), 1), nullptr);
    EXPECT_EQ(name.expression->error(), "the record is shorter than the fields the expression names");
    EXPECT_TRUE(name.expression->evaluate(record(1), 1));
}

TEST(expression, copies_evaluate_apart) {
    auto compiled = compile("UPPER(NAME) + 'x'");
    xbase_expression a = *compiled.expression;
    xbase_expression b = a;
    const xbase_value* va = a.evaluate(record(1), 1);
    // Both results are held before either is read. If the copies shared a buffer, this call would
    // overwrite the text va points to.
    const xbase_value* vb = b.evaluate(record(2), 2);
    EXPECT_EQ(va->bytes, "MOORE     x");
    EXPECT_EQ(vb->bytes, "SMITH     x");
    // After the move neither a nor va is used again, and only the new owner is evaluated.
    xbase_expression moved = std::move(a);
    EXPECT_EQ(moved.evaluate(record(3), 3)->bytes, "          x");
}

TEST(expression, evaluates_without_allocating_once_its_buffers_have_grown) {
    // Nearly every part builds a new string, so this key uses many buffers at once. Its result is
    // 10+10+8+25+3+8 = 64 bytes for each record.
    auto key = compile("UPPER(NAME)+STR(AMOUNT,10,2)+DTOS(BIRTH)+PADR(TRIM(CITY),25)+SUBSTR(CITY,2,3)+DTOC(BIRTH)");
    auto condition = compile("AMOUNT > 100 .AND. !DELETED() .OR. CITY = 'Paris' .AND. YEAR(BIRTH) > 1990");
    ASSERT_TRUE(key.expression && condition.expression);
    // The first evaluations may allocate while the buffers grow, so the key runs on all three
    // records before counting starts. The condition gets no such run, so its first evaluations are
    // counted too.
    for (std::uint32_t r = 1; r <= 3; ++r) key.expression->evaluate(record(r), r);
    testsupport::allocation_count::start();
    std::size_t total = 0;
    // Only evaluations and sums belong between start and stop, as a test macro in the loop could
    // allocate memory itself.
    for (int i = 0; i < 1000; ++i)
        for (std::uint32_t r = 1; r <= 3; ++r) {
            total += key.expression->evaluate(record(r), r)->bytes.size();
            // The condition holds for records 1 and 3 and adds 1 for each. With 3 times 64 bytes
            // of keys, a pass adds 194.
            total += condition.expression->evaluate(record(r), r)->logical;
        }
    EXPECT_EQ(testsupport::allocation_count::stop(), 0);
    // Using the total shows that the loop did produce values, so a count of zero is not that of an
    // idle loop.
    EXPECT_GT(total, 0u);
}

}  // namespace
