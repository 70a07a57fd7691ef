// xBase expressions: the text read into typed nodes against a table's
// fields. Operators bind as the engines bind them, from the loosest: .OR.,
// .AND., .NOT. (and !), the comparisons, + and -, * / and %, ** and ^, the
// unary signs.
#include "expression_program.h"

#include "ascii_case.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Symbols with two spellings share a kind: ** and ^ are both power, while #, <> and != are all
// not_equal.
enum class tok {
    end, number, string, name, open, close, comma, arrow,
    plus, minus, times, slash, percent, power,
    equal, exactly_equal, not_equal, less, greater, less_equal, greater_equal, dollar,
    and_, or_, not_, true_, false_, macro,
};

// `text` is a view into the expression's text, so a token is good only as long as that text. `at`
// counts bytes from 0.
struct token {
    tok kind = tok::end;
    std::size_t at = 0;
    std::string_view text;
};

// Thrown by the lexer and the parser alike and caught in parser::run, which ends the reading at
// the first one.
struct syntax_error {
    std::size_t at;
    std::string what;
};

std::string upper(std::string_view s) {
    std::string u(s);
    int21::ascii_upcase(u);
    return u;
}

// The underscore counts as a letter, so _FIELD is one name.
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// Bytes outside printable ASCII are shown by their code, as in "byte 01h", to keep control bytes
// out of the message.
std::string shown(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) return std::string("'") + c + "'";
    char hex[16];
    std::snprintf(hex, sizeof hex, "byte %02Xh", u);
    return hex;
}

// Cuts the text into tokens on demand: each call to next() skips white space, picks the token's
// kind from its first byte and moves past it. It remembers the kind of the token before, since
// that decides what a [ means. Once the text is used up, each further call gives an end token.
class lexer {
public:
    explicit lexer(std::string_view text) : text_(text) {}

    token next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
        token t;
        t.at = pos_;
        if (pos_ >= text_.size()) return last(t, tok::end, 0);
        char c = text_[pos_];
        if (letter(c)) {
            std::size_t n = 1;
            while (pos_ + n < text_.size() && (letter(text_[pos_ + n]) || digit(text_[pos_ + n]))) ++n;
            return last(t, tok::name, n);
        }
        // A point starts a number only with a digit after it, so .5 is a number and .T. goes on to
        // dotted().
        if (digit(c) || (c == '.' && pos_ + 1 < text_.size() && digit(text_[pos_ + 1]))) return number(t);
        if (c == '.') return dotted(t);
        // After an operand a [ fails this test and falls to the switch below, which refuses it as
        // an unexpected character.
        if (c == '"' || c == '\'' || (c == '[' && operand_expected())) {
            char close = c == '[' ? ']' : c;
            // The string runs to the first closing mark, with no escapes. A string that must hold
            // one kind of quote is written with another, as in "it's".
            std::size_t end = text_.find(close, pos_ + 1);
            if (end == std::string_view::npos) throw syntax_error{pos_, "a string that is not closed"};
            // Set by hand instead of through last(), because the text leaves out the quotes while
            // `pos_` must pass both of them.
            t.kind = tok::string;
            t.text = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end + 1;
            previous_ = t.kind;
            return t;
        }
        // Looks one byte ahead with a bounds check, so that the longer of two symbols wins: ->
        // over -, ** over *, == over =.
        auto two = [&](char second) { return pos_ + 1 < text_.size() && text_[pos_ + 1] == second; };
        switch (c) {
        case '(': return last(t, tok::open, 1);
        case ')': return last(t, tok::close, 1);
        case ',': return last(t, tok::comma, 1);
        case '+': return last(t, tok::plus, 1);
        case '-': return two('>') ? last(t, tok::arrow, 2) : last(t, tok::minus, 1);
        case '*': return two('*') ? last(t, tok::power, 2) : last(t, tok::times, 1);
        case '/': return last(t, tok::slash, 1);
        case '%': return last(t, tok::percent, 1);
        case '^': return last(t, tok::power, 1);
        case '$': return last(t, tok::dollar, 1);
        case '#': return last(t, tok::not_equal, 1);
        case '=': return two('=') ? last(t, tok::exactly_equal, 2) : last(t, tok::equal, 1);
        case '!': return two('=') ? last(t, tok::not_equal, 2) : last(t, tok::not_, 1);
        case '<':
            if (two('>')) return last(t, tok::not_equal, 2);
            return two('=') ? last(t, tok::less_equal, 2) : last(t, tok::less, 1);
        case '>': return two('=') ? last(t, tok::greater_equal, 2) : last(t, tok::greater, 1);
        case '&': return last(t, tok::macro, 1);
        default: throw syntax_error{pos_, "unexpected " + shown(c)};
        }
    }

private:
    // Ends nearly every token: the text is taken before `pos_` moves. `previous_` must be kept up
    // to date here, or operand_expected() would judge a [ by an older token.
    token last(token t, tok kind, std::size_t n) {
        t.kind = kind;
        t.text = text_.substr(pos_, n);
        pos_ += n;
        previous_ = kind;
        return t;
    }
    // A [ opens a string where an operand may start; after one it would
    // index an array, which no key uses.
    bool operand_expected() const {
        switch (previous_) {
        case tok::number: case tok::string: case tok::name: case tok::close: case tok::true_: case tok::false_:
            return false;
        default: return true;
        }
    }
    token number(token t) {
        std::size_t n = 0;
        while (pos_ + n < text_.size() && digit(text_[pos_ + n])) ++n;
        // A point with a letter after it is left alone, so that 1.AND. is read as the number 1 and
        // then .AND., not as "1." and a stray name. "12." and "12.5" are taken whole.
        if (pos_ + n < text_.size() && text_[pos_ + n] == '.' &&
            !(pos_ + n + 1 < text_.size() && letter(text_[pos_ + n + 1]))) {
            ++n;
            while (pos_ + n < text_.size() && digit(text_[pos_ + n])) ++n;
        }
        return last(t, tok::number, n);
    }
    // .T. .F. .Y. .N. .AND. .OR. .NOT., in any case.
    token dotted(token t) {
        // `n` counts the bytes of the token so far, starting with the opening point. The closing
        // point is added only once it is known to be there.
        std::size_t n = 1;
        while (pos_ + n < text_.size() && letter(text_[pos_ + n])) ++n;
        if (pos_ + n >= text_.size() || text_[pos_ + n] != '.') throw syntax_error{pos_, "unexpected '.'"};
        // n - 1 leaves out the opening point: for .AND. `n` is 4 here, which gives the 3 letters.
        std::string word = upper(text_.substr(pos_ + 1, n - 1));
        ++n;
        if (word == "T" || word == "Y") return last(t, tok::true_, n);
        if (word == "F" || word == "N") return last(t, tok::false_, n);
        if (word == "AND") return last(t, tok::and_, n);
        if (word == "OR") return last(t, tok::or_, n);
        if (word == "NOT") return last(t, tok::not_, n);
        // `n` has grown by one for the closing point, so the word is now n - 2 letters long.
        throw syntax_error{pos_, "unexpected '." + std::string(text_.substr(pos_ + 1, n - 2)) + ".'"};
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    tok previous_ = tok::end;
};

// One row per spelling. Two names may share an operation, as TRIM and RTRIM or IF and IIF do, so
// messages use the name as written and not the row's operation.
struct function_info {
    const char* name;
    expression_op op;
    int min_args, max_args;
};

// No row takes more than 3 arguments, and call() relies on that when it hands them to add(). A new
// function needs a row here and, unless it gives a logical, a case in result_type().
const function_info functions[] = {
    {"UPPER", expression_op::fn_upper, 1, 1},     {"LOWER", expression_op::fn_lower, 1, 1},
    {"SUBSTR", expression_op::fn_substr, 2, 3},   {"LEFT", expression_op::fn_left, 2, 2},
    {"RIGHT", expression_op::fn_right, 2, 2},     {"PADR", expression_op::fn_padr, 2, 3},
    {"PADL", expression_op::fn_padl, 2, 3},       {"PADC", expression_op::fn_padc, 2, 3},
    {"STR", expression_op::fn_str, 1, 3},         {"STRZERO", expression_op::fn_strzero, 1, 3},
    {"DTOS", expression_op::fn_dtos, 1, 1},       {"DTOC", expression_op::fn_dtoc, 1, 1},
    {"CTOD", expression_op::fn_ctod, 1, 1},       {"YEAR", expression_op::fn_year, 1, 1},
    {"MONTH", expression_op::fn_month, 1, 1},     {"DAY", expression_op::fn_day, 1, 1},
    {"VAL", expression_op::fn_val, 1, 1},         {"ABS", expression_op::fn_abs, 1, 1},
    {"INT", expression_op::fn_int, 1, 1},         {"ROUND", expression_op::fn_round, 2, 2},
    {"LEN", expression_op::fn_len, 1, 1},         {"TRIM", expression_op::fn_rtrim, 1, 1},
    {"RTRIM", expression_op::fn_rtrim, 1, 1},     {"LTRIM", expression_op::fn_ltrim, 1, 1},
    {"ALLTRIM", expression_op::fn_alltrim, 1, 1}, {"IIF", expression_op::fn_iif, 3, 3},
    {"IF", expression_op::fn_iif, 3, 3},          {"DELETED", expression_op::deleted, 0, 0},
    {"RECNO", expression_op::recno, 0, 0},        {"DESCEND", expression_op::fn_descend, 1, 1},
    {"EMPTY", expression_op::fn_empty, 1, 1},     {"SPACE", expression_op::fn_space, 1, 1},
    {"REPLICATE", expression_op::fn_replicate, 2, 2}, {"AT", expression_op::fn_at, 2, 2},
    {"CHR", expression_op::fn_chr, 1, 1},         {"ASC", expression_op::fn_asc, 1, 1},
    {"MAX", expression_op::fn_max, 2, 2},         {"MIN", expression_op::fn_min, 2, 2},
};

// The values of value_type are used as their own letters in messages.
char type_letter(value_type t) { return static_cast<char>(t); }

// Reads the expression by recursive descent, one method per level of binding. Each calls the next
// tighter level for its operands, then adds a node to the program, so operands stand before their
// operator and the last node is the root. Types are settled as nodes are added. Syntax errors end
// the reading at once, while unknown names, missing fields and type errors are gathered so that
// one pass can list the names. `fields` is held by reference and must outlive the parser.
class parser {
public:
    parser(std::string_view text, const std::vector<dbf_field>& fields, std::string_view alias)
        : lex_(text), fields_(fields), alias_(upper(alias)) {}

    // The program, or the problem in `problem_`.
    bool run(xbase_expression::program& p) {
        // From here the methods append to the caller's program. When run() gives false it holds an
        // unfinished tree and must be dropped, as compile() does.
        program_ = &p;
        try {
            // Loads the first token: every parsing method expects `cur_` to be the first token it
            // has not used yet.
            advance();
            if (cur_.kind == tok::end) throw syntax_error{cur_.at, "the expression is empty"};
            logical_or();
            // logical_or() returns at the first token it cannot use, so without this test "A B"
            // would pass as just A.
            if (cur_.kind != tok::end) throw syntax_error{cur_.at, "unexpected " + describe(cur_)};
        } catch (const syntax_error& e) {
            // A syntax error replaces whatever names were gathered before it.
            problem_ = {};
            problem_.kind = expression_problem::syntax;
            problem_.at = e.at;
            problem_.what = e.what;
            return false;
        } catch (const stop&) {
            // A macro (&): what follows it is text to be compiled at run
            // time, not read here.
            problem_ = unknown_;
            return false;
        }
        // Names that cannot be read come first, then missing fields, then type or argument errors.
        // Fixed in this order, one kind is reported even when several were found.
        if (!unknown_.names.empty()) problem_ = unknown_;
        else if (!no_field_.names.empty()) problem_ = no_field_;
        else if (types_.kind != expression_problem::none) problem_ = types_;
        return problem_.kind == expression_problem::none;
    }
    expression_problem problem_;

private:
    // Ends the reading without a syntax error. It carries nothing, because the reason is already
    // in `unknown_` when it is thrown.
    struct stop {};
    // What a parsing method hands back: the index of its node in the program rather than a
    // pointer, since adding nodes may move the vector's storage.
    struct built {
        int node;
        bool valid;  // false: its type is unknown (an unknown name below it)
        // Levels of nodes from here down: 1 for a constant or a field, 2 for A + B, 3 for A + B +
        // C.
        int height;
    };

    void advance() { cur_ = lex_.next(); }

    static std::string describe(const token& t) {
        if (t.kind == tok::end) return "the end of the expression";
        if (t.kind == tok::string) return "a string";
        return "'" + std::string(t.text) + "'";
    }

    void expect(tok kind, const char* what) {
        if (cur_.kind != kind) throw syntax_error{cur_.at, std::string("expected ") + what + ", found " + describe(cur_)};
        advance();
    }

    // Bounds the recursion of this parser, so a long run of brackets or signs gives an error
    // instead of using up the stack. Each call is paired with a --depth_ on the way back; after a
    // throw the count no longer matters.
    void deeper(std::size_t at) {
        if (++depth_ > xbase_expression::MAX_NESTING) throw syntax_error{at, "the expression is nested too deeply"};
    }

    // The one place where nodes enter the program. The result is valid only if every operand is,
    // which keeps one unknown name from setting off type errors in all the operators above it.
    built add(expression_node n, std::initializer_list<built> args, std::size_t at) {
        bool valid = true;
        int height = 0, i = 0;
        for (const built& a : args) {
            valid = valid && a.valid;
            height = std::max(height, a.height);
            n.arg[i++] = a.node;
        }
        n.argc = static_cast<std::uint8_t>(args.size());
        // deeper() does not see a chain such as A + B + C, which is read in a loop, yet each
        // operator makes the tree one level higher. This limit covers that case.
        if (height + 1 > xbase_expression::MAX_HEIGHT) throw syntax_error{at, "the expression has too many operators in a row"};
        program_->nodes.push_back(std::move(n));
        // The index is taken after the push, so it is that of the node just added.
        return {static_cast<int>(program_->nodes.size() - 1), valid, height + 1};
    }

    value_type type(const built& b) const { return program_->nodes[b.node].type; }

    // Only the first error is kept, and reading goes on, so that unknown names further along are
    // still found.
    void type_error(std::size_t at, std::string what) {
        if (types_.kind != expression_problem::none) return;
        types_.kind = expression_problem::types;
        types_.at = at;
        types_.what = std::move(what);
    }

    // A placeholder node for something that cannot be read. It gives the operators above an index
    // to refer to, and its false `valid` keeps them from looking at its type.
    built invalid(std::size_t at) {
        built b = add(expression_node{}, {}, at);
        b.valid = false;
        return b;
    }

    // The loosest level, and so also the entry for anything in brackets and for each argument of a
    // call. The loop groups from the left: A .OR. B .OR. C is (A .OR. B) .OR. C.
    built logical_or() {
        built left = logical_and();
        while (cur_.kind == tok::or_) {
            std::size_t at = cur_.at;
            advance();
            built right = logical_and();
            left = logic(expression_op::logical_or, ".OR.", left, right, at);
        }
        return left;
    }

    built logical_and() {
        built left = logical_not();
        while (cur_.kind == tok::and_) {
            std::size_t at = cur_.at;
            advance();
            built right = logical_not();
            left = logic(expression_op::logical_and, ".AND.", left, right, at);
        }
        return left;
    }

    // The node is typed logical even when an operand is not, so the levels above can go on
    // checking.
    built logic(expression_op op, const char* name, built a, built b, std::size_t at) {
        expression_node n;
        n.op = op;
        n.type = value_type::logical;
        if (a.valid && b.valid && (type(a) != value_type::logical || type(b) != value_type::logical))
            type_error(at, std::string(1, type_letter(type(a))) + " " + name + " " + type_letter(type(b)));
        return add(std::move(n), {a, b}, at);
    }

    // Reads its operand through itself and then comparison(), so .NOT. A = B is .NOT. (A = B), and
    // .NOT. .NOT. A works.
    built logical_not() {
        if (cur_.kind != tok::not_) return comparison();
        std::size_t at = cur_.at;
        advance();
        deeper(at);
        built x = logical_not();
        --depth_;
        expression_node n;
        n.op = expression_op::logical_not;
        n.type = value_type::logical;
        if (x.valid && type(x) != value_type::logical) type_error(at, std::string("! ") + type_letter(type(x)));
        return add(std::move(n), {x}, at);
    }

    static bool relation_of(tok kind, expression_relation& r) {
        switch (kind) {
        case tok::equal: r = expression_relation::equal; return true;
        case tok::exactly_equal: r = expression_relation::exactly_equal; return true;
        case tok::not_equal: r = expression_relation::not_equal; return true;
        case tok::less: r = expression_relation::less; return true;
        case tok::greater: r = expression_relation::greater; return true;
        case tok::less_equal: r = expression_relation::less_equal; return true;
        case tok::greater_equal: r = expression_relation::greater_equal; return true;
        default: return false;
        }
    }

    built comparison() {
        built left = sum();
        for (;;) {
            // Stays at its default for $, whose node has its own operation.
            expression_relation r{};
            bool dollar = cur_.kind == tok::dollar;
            // Comparisons loop as well, so A = B = C compares the logical result of A = B with C.
            if (!dollar && !relation_of(cur_.kind, r)) return left;
            std::size_t at = cur_.at;
            std::string name(cur_.text);
            advance();
            built right = sum();
            expression_node n;
            n.op = dollar ? expression_op::contains : expression_op::compare;
            n.relation = r;
            n.type = value_type::logical;
            if (left.valid && right.valid) {
                value_type a = type(left), b = type(right);
                // Both sides must have the same type, with no conversion between them. $ further
                // needs both to be character, and as they are already equal testing one is enough.
                if (a != b || (dollar && a != value_type::character))
                    type_error(at, std::string(1, type_letter(a)) + " " + name + " " + type_letter(b));
            }
            left = add(std::move(n), {left, right}, at);
        }
    }

    built sum() {
        built left = product();
        while (cur_.kind == tok::plus || cur_.kind == tok::minus) {
            bool plus = cur_.kind == tok::plus;
            std::size_t at = cur_.at;
            advance();
            built right = product();
            expression_node n;
            // The operation depends on the operand types, so it can be chosen only when both are
            // known. Otherwise the node keeps its defaults, and add() marks it as not valid.
            if (left.valid && right.valid) {
                value_type a = type(left), b = type(right);
                using V = value_type;
                // The order of date and number matters: date + number, number + date, date -
                // number and date - date have a meaning, but number - date is a type error, as is
                // date + date.
                if (a == V::character && b == V::character) n.op = plus ? expression_op::concat : expression_op::concat_trim;
                else if (a == V::numeric && b == V::numeric) n.op = plus ? expression_op::add : expression_op::subtract;
                else if (a == V::date && b == V::numeric) n.op = plus ? expression_op::date_add : expression_op::date_subtract;
                else if (plus && a == V::numeric && b == V::date) n.op = expression_op::number_add_date;
                else if (!plus && a == V::date && b == V::date) n.op = expression_op::date_diff;
                else type_error(at, std::string(1, type_letter(a)) + (plus ? " + " : " - ") + type_letter(b));
                switch (n.op) {
                case expression_op::concat: case expression_op::concat_trim: n.type = V::character; break;
                case expression_op::date_add: case expression_op::date_subtract: case expression_op::number_add_date:
                    n.type = V::date; break;
                // Numbers, the days between two dates, and also a pair that does not suit, whose
                // error is already noted.
                default: n.type = V::numeric;
                }
            }
            left = add(std::move(n), {left, right}, at);
        }
        return left;
    }

    built arithmetic(expression_op op, const char* name, built a, built b, std::size_t at) {
        expression_node n;
        n.op = op;
        n.type = value_type::numeric;
        if (a.valid && b.valid && (type(a) != value_type::numeric || type(b) != value_type::numeric))
            type_error(at, std::string(1, type_letter(type(a))) + " " + name + " " + type_letter(type(b)));
        return add(std::move(n), {a, b}, at);
    }

    // The three operators bind equally and group from the left: 12 / 2 * 3 is (12 / 2) * 3 = 18.
    built product() {
        built left = power();
        for (;;) {
            expression_op op;
            if (cur_.kind == tok::times) op = expression_op::multiply;
            else if (cur_.kind == tok::slash) op = expression_op::divide;
            else if (cur_.kind == tok::percent) op = expression_op::modulus;
            else return left;
            std::size_t at = cur_.at;
            std::string name(cur_.text);
            advance();
            built right = power();
            left = arithmetic(op, name.c_str(), left, right, at);
        }
    }

    // Groups from the left, so 2 ** 3 ** 2 is 8 ** 2 = 64. Operands come from unary(), which makes
    // the sign bind tighter: -2 ** 2 is (-2) ** 2 = 4, and 2 ** -1 needs no brackets.
    built power() {
        built left = unary();
        while (cur_.kind == tok::power) {
            std::size_t at = cur_.at;
            std::string name(cur_.text);
            advance();
            built right = unary();
            left = arithmetic(expression_op::power, name.c_str(), left, right, at);
        }
        return left;
    }

    built unary() {
        if (cur_.kind != tok::minus && cur_.kind != tok::plus) return primary();
        bool minus = cur_.kind == tok::minus;
        std::size_t at = cur_.at;
        advance();
        deeper(at);
        built x = unary();
        --depth_;
        if (x.valid && type(x) != value_type::numeric)
            type_error(at, std::string(minus ? "-" : "+") + type_letter(type(x)));
        // A plus sign adds no node; its operand is checked to be numeric and passed on as it is.
        if (!minus) return x;
        expression_node n;
        n.op = expression_op::negate;
        n.type = value_type::numeric;
        return add(std::move(n), {x}, at);
    }

    // The text is moved into the node, so the finished program does not depend on the expression's
    // text.
    built constant(xbase_value v, std::string text, std::size_t at) {
        expression_node n;
        n.op = expression_op::constant;
        n.type = v.type;
        n.constant = v;
        n.text = std::move(text);
        return add(std::move(n), {}, at);
    }

    built primary() {
        // A copy, because advance() replaces `cur_` while the token's position and text are still
        // needed.
        token t = cur_;
        switch (t.kind) {
        case tok::number: {
            advance();
            std::string digits(t.text);
            // Gives from_chars a digit on both sides of the point or no point at all: ".5" becomes
            // "0.5" and "12." becomes "12".
            if (digits.front() == '.') digits.insert(digits.begin(), '0');
            if (digits.back() == '.') digits.pop_back();
            double v = 0;
            std::from_chars(digits.data(), digits.data() + digits.size(), v);
            std::size_t point = digits.find('.');
            xbase_value c;
            c.type = value_type::numeric;
            c.number = v;
            c.length = default_length(v);
            // Decimals are counted as written, not from the value: "12.50" has 5 - 2 - 1 = 2,
            // though its value is 12.5.
            c.decimals = point == std::string::npos ? 0 : static_cast<int>(digits.size() - point - 1);
            return constant(c, {}, t.at);
        }
        case tok::string: {
            advance();
            xbase_value c;
            c.type = value_type::character;
            return constant(c, std::string(t.text), t.at);
        }
        case tok::true_: case tok::false_: {
            advance();
            xbase_value c;
            c.type = value_type::logical;
            c.logical = t.kind == tok::true_;
            return constant(c, {}, t.at);
        }
        case tok::open: {
            advance();
            deeper(t.at);
            // Starts again from the loosest level, so brackets can hold any expression. They add
            // no node and no height, only depth.
            built x = logical_or();
            --depth_;
            expect(tok::close, "')'");
            return x;
        }
        // Lets a .NOT. stand where a tighter operand is expected, as in A = .NOT. B. It then takes
        // a whole comparison as its operand.
        case tok::not_: return logical_not();
        // The name must be noted before the throw, as run() reports what `unknown_` holds.
        case tok::macro: unknown(t.at, "&"); throw stop{};
        case tok::name: break;
        case tok::end: throw syntax_error{t.at, "the expression ends too early"};
        default: throw syntax_error{t.at, "unexpected " + describe(t)};
        }
        advance();
        // A ( after a name makes it a call even when a field has that name, because the fields are
        // searched only in field_node().
        if (cur_.kind == tok::open) return call(t);
        if (cur_.kind == tok::arrow) {
            advance();
            token field = cur_;
            expect(tok::name, "a field name after '->'");
            std::string alias = upper(t.text);
            // M and MEMVAR are tested first, so they never mean the table, even one with that
            // alias. FIELD and _FIELD always mean it. Any other alias must be the table's own, or
            // is accepted as it stands when the parser was given none.
            if (alias == "M" || alias == "MEMVAR" ||
                (alias != "FIELD" && alias != "_FIELD" && !alias_.empty() && alias != alias_)) {
                unknown(t.at, std::string(t.text) + "->" + std::string(field.text));
                return invalid(t.at);
            }
            return field_node(field);
        }
        return field_node(t);
    }

    built field_node(const token& t) {
        const dbf_field* f = find_field(fields_, t.text);
        if (!f) {
            if (no_field_.names.empty()) {
                no_field_.kind = expression_problem::no_field;
                no_field_.at = t.at;
            }
            // Each missing field is listed once, in upper case, in the order of first use; `at`
            // stays at the first.
            if (std::find(no_field_.names.begin(), no_field_.names.end(), upper(t.text)) == no_field_.names.end())
                no_field_.names.push_back(upper(t.text));
            return invalid(t.at);
        }
        expression_node n;
        n.offset = f->offset;
        n.length = f->length;
        switch (f->type) {
        case 'C': n.op = expression_op::field_c; n.type = value_type::character; break;
        case 'N': case 'F':
            n.op = expression_op::field_n;
            n.type = value_type::numeric;
            n.decimals = static_cast<int>(f->decimals);
            // Digits before the point: a field of length 8 with 2 decimals has 8 - 3 = 5, and one
            // without decimals has all 8. A sign takes one of these places.
            n.number_length = static_cast<int>(f->length) - (f->decimals ? static_cast<int>(f->decimals) + 1 : 0);
            break;
        case 'D':
            // A date must be exactly 8 bytes. With any other length the operation stays unset and
            // the field is refused below, as is a logical field that is not 1 byte long.
            if (f->length == 8) {
                n.op = expression_op::field_d;
                n.type = value_type::date;
            }
            break;
        case 'L':
            if (f->length == 1) {
                n.op = expression_op::field_l;
                n.type = value_type::logical;
            }
            break;
        default: break;
        }
        // No case above sets this operation, so finding the node's default still there means that
        // the field cannot be used.
        if (n.op == expression_op::constant) {
            std::string what = upper(f->name) + " (a field of type " + f->type + " of " + std::to_string(f->length) + " bytes)";
            // A type byte that cannot be printed is left out of the message.
            if (static_cast<unsigned char>(f->type) < 0x20 || static_cast<unsigned char>(f->type) >= 0x7F)
                what = upper(f->name) + " (a field of an unknown type)";
            unknown(t.at, what);
            return invalid(t.at);
        }
        // The end of the furthest field used, counting the deletion flag: a field at offset 11 of
        // 8 bytes needs 19 bytes of the record.
        program_->record_bytes = std::max<std::size_t>(program_->record_bytes, std::size_t{f->offset} + f->length);
        return add(std::move(n), {}, t.at);
    }

    // Collects names instead of stopping, so the message can list them all. Each is kept once, and
    // `at` stays at the first.
    void unknown(std::size_t at, const std::string& name) {
        if (unknown_.names.empty()) {
            unknown_.kind = expression_problem::unknown;
            unknown_.at = at;
        }
        if (std::find(unknown_.names.begin(), unknown_.names.end(), name) == unknown_.names.end())
            unknown_.names.push_back(name);
    }

    built call(const token& name) {
        std::size_t at = name.at;
        std::string u = upper(name.text);
        const function_info* f = nullptr;
        for (const auto& candidate : functions)
            if (u == candidate.name) f = &candidate;
        // Noted before the arguments are read, so the outer function is listed ahead of unknown
        // names inside it. The arguments are still read, both to find those names and to reach the
        // closing bracket.
        if (!f) unknown(at, u + "()");
        advance();  // the (
        deeper(at);
        std::vector<built> args;
        std::vector<std::size_t> places;
        // F() has no arguments, but once one is expected it cannot be empty: F(,A), F(A,,B) and
        // F(A,) are all refused in the loop.
        if (cur_.kind != tok::close) {
            for (;;) {
                if (cur_.kind == tok::comma || cur_.kind == tok::close)
                    throw syntax_error{cur_.at, "an argument left out"};
                // Where each argument starts, so that result_type() can point at the one that does
                // not suit.
                places.push_back(cur_.at);
                args.push_back(logical_or());
                if (cur_.kind != tok::comma) break;
                advance();
            }
        }
        --depth_;
        expect(tok::close, "')' or ','");
        if (!f) return invalid(at);
        int count = static_cast<int>(args.size());
        // Must come before result_type() and add(): the first reads arguments by position, and the
        // second is given three at most.
        if (count < f->min_args || count > f->max_args) {
            std::string takes = std::to_string(f->min_args);
            if (f->max_args > f->min_args)
                takes += (f->max_args == f->min_args + 1 ? " or " : " to ") + std::to_string(f->max_args);
            // Shares its slot with the type errors, so whichever of the two was found first is the
            // one reported.
            if (types_.kind == expression_problem::none) {
                types_.kind = expression_problem::arguments;
                types_.at = at;
                types_.what = u + "() takes " + takes + (f->max_args == 1 ? " argument" : " arguments") + ", not " +
                              std::to_string(count);
            }
            return invalid(at);
        }
        expression_node n;
        n.op = f->op;
        bool valid = true;
        for (const built& a : args) valid = valid && a.valid;
        // With an argument of unknown type the call's own type is left at its default, and add()
        // marks the node as not valid.
        if (valid) n.type = result_type(u, *f, args, places);
        built r{};
        // add() takes an initializer list, whose length is fixed where it is written, hence one
        // case for each count.
        switch (args.size()) {
        case 0: r = add(std::move(n), {}, at); break;
        case 1: r = add(std::move(n), {args[0]}, at); break;
        case 2: r = add(std::move(n), {args[0], args[1]}, at); break;
        default: r = add(std::move(n), {args[0], args[1], args[2]}, at); break;
        }
        return r;
    }

    // The type of a call whose arguments are typed; a type error noted
    // where an argument does not suit.
    value_type result_type(const std::string& name, const function_info& f, const std::vector<built>& args,
                           const std::vector<std::size_t>& places) {
        using V = value_type;
        std::vector<V> t;
        for (const built& a : args) t.push_back(type(a));
        // An argument that was not given is passed over, so the optional ones can be checked
        // without looking at the count.
        auto want = [&](std::size_t i, V expected) {
            if (i < t.size() && t[i] != expected)
                type_error(places[i], name + "()'s argument " + std::to_string(i + 1) + " is " + type_letter(t[i]) +
                                          ", not " + type_letter(expected));
        };
        switch (f.op) {
        case expression_op::fn_upper: case expression_op::fn_lower: case expression_op::fn_rtrim:
        case expression_op::fn_ltrim: case expression_op::fn_alltrim:
            want(0, V::character);
            return V::character;
        case expression_op::fn_substr: case expression_op::fn_left: case expression_op::fn_right:
        case expression_op::fn_replicate:
            // LEFT, RIGHT and REPLICATE have no third argument, so the last check acts for SUBSTR
            // alone.
            want(0, V::character), want(1, V::numeric), want(2, V::numeric);
            return V::character;
        case expression_op::fn_padr: case expression_op::fn_padl: case expression_op::fn_padc:
            // The first argument of the PAD functions may be of any type, so it is not checked.
            want(1, V::numeric), want(2, V::character);
            return V::character;
        case expression_op::fn_str: case expression_op::fn_strzero:
            want(0, V::numeric), want(1, V::numeric), want(2, V::numeric);
            return V::character;
        case expression_op::fn_dtos: case expression_op::fn_dtoc: want(0, V::date); return V::character;
        case expression_op::fn_ctod: want(0, V::character); return V::date;
        case expression_op::fn_year: case expression_op::fn_month: case expression_op::fn_day:
            want(0, V::date);
            return V::numeric;
        case expression_op::fn_val: case expression_op::fn_len: case expression_op::fn_asc:
            want(0, V::character);
            return V::numeric;
        case expression_op::fn_abs: case expression_op::fn_int: want(0, V::numeric); return V::numeric;
        case expression_op::fn_round: want(0, V::numeric), want(1, V::numeric); return V::numeric;
        case expression_op::fn_space: case expression_op::fn_chr: want(0, V::numeric); return V::character;
        case expression_op::fn_at: want(0, V::character), want(1, V::character); return V::numeric;
        case expression_op::fn_iif:
            want(0, V::logical);
            // Both results must have one type, as the call needs a single type before any record
            // is read. Indexing is valid here because the table demands exactly 3 arguments.
            if (t[1] != t[2])
                type_error(places[2], name + "()'s results differ in type: " + type_letter(t[1]) + " and " + type_letter(t[2]));
            return t[1];
        // A date gives a number; any other type is kept.
        case expression_op::fn_descend: return t[0] == V::date ? V::numeric : t[0];
        case expression_op::fn_empty: return V::logical;
        case expression_op::deleted: return V::logical;
        case expression_op::recno: return V::numeric;
        case expression_op::fn_max: case expression_op::fn_min:
            // Two numbers or two dates. Character and logical pairs are refused even though their
            // types agree.
            if (t[0] != t[1] || (t[0] != V::numeric && t[0] != V::date))
                type_error(places[1], name + "() of " + type_letter(t[0]) + " and " + type_letter(t[1]));
            return t[0];
        default: return V::logical;
        }
    }

    lexer lex_;
    // The only token of lookahead; the grammar needs no more.
    token cur_;
    const std::vector<dbf_field>& fields_;
    std::string alias_;
    xbase_expression::program* program_ = nullptr;
    int depth_ = 0;
    // One slot per kind of problem, filled during the reading and ranked at the end of run().
    expression_problem unknown_, no_field_, types_;
};

}  // namespace

// Positions are kept from 0 and shown from 1, so a problem at the very start reads "byte 1".
std::string expression_problem::text() const {
    auto list = [this] {
        std::string s;
        for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
        return s;
    };
    switch (kind) {
    case none: return {};
    case syntax: return "a syntax error at byte " + std::to_string(at + 1) + ": " + what;
    case unknown: return "it uses " + list();
    case no_field:
        return "it uses " + list() + (names.size() == 1 ? ", which is not a field of the table" : ", which are not fields of the table");
    case types: return "a type error at byte " + std::to_string(at + 1) + ": " + what;
    case arguments: return "an argument error at byte " + std::to_string(at + 1) + ": " + what;
    }
    return {};
}

// The parser and its views last only for this call. The program is shared with the result only
// when reading succeeded; otherwise it is dropped with `p` and the result carries just the
// problem.
compiled_expression xbase_expression::compile(std::string_view text, const std::vector<dbf_field>& fields,
                                              std::string_view alias) {
    auto p = std::make_shared<program>();
    parser parse(text, fields, alias);
    compiled_expression r;
    if (!parse.run(*p)) {
        r.problem = parse.problem_;
        return r;
    }
    r.expression = xbase_expression(std::move(p));
    return r;
}
