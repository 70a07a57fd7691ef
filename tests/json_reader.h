/*
 * Turns one JSON text into a tree of json values by recursive descent. parse() hands value() a
 * cursor, at, which the helpers share by reference: each reads from it and leaves it just past
 * what it took, so the order of calls is the grammar itself. Arrays and objects call value() again
 * for their members. Failures in the text come out as std::runtime_error, with no partial result.
 */
#pragma once
// A reader of the JSON lines the fixtures keep (keys.jsonl, expected.jsonl):
// objects, arrays, strings, numbers, true, false and null. A string's
// \u0000-\u00ff escapes are the bytes they name, as the fixtures write
// code-page bytes; anything else it does not take throws.

#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct json {
    // Says which one of b, n, s, items and fields holds the value; the others keep their defaults.
    // A fresh json is therefore null.
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    double n = 0;
    std::string s;
    std::vector<json> items;
    std::map<std::string, json> fields;

    // Throws for a missing name, and for a value that is no object, since its fields are empty.
    const json& operator[](const std::string& name) const {
        auto it = fields.find(name);
        if (it == fields.end()) throw std::runtime_error("no field " + name);
        return it->second;
    }
    const json& operator[](std::size_t i) const { return items.at(i); }
    // A field present with the value null counts as there.
    bool has(const std::string& name) const { return fields.count(name) != 0; }

    static json parse(std::string_view text) {
        std::size_t at = 0;
        json j = value(text, at);
        space(text, at);
        if (at != text.size()) throw std::runtime_error("JSON: text after the value");
        return j;
    }

private:
    static void space(std::string_view t, std::size_t& at) {
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t' || t[at] == '\n' || t[at] == '\r')) ++at;
    }
    static void expect(std::string_view t, std::size_t& at, char c) {
        space(t, at);
        if (at >= t.size() || t[at] != c) throw std::runtime_error(std::string("JSON: expected ") + c);
        ++at;
    }
    static std::string text(std::string_view t, std::size_t& at) {
        // Skips white space before the opening quote, which lets a name follow a comma and a
        // space.
        expect(t, at, '"');
        std::string s;
        while (at < t.size() && t[at] != '"') {
            char c = t[at++];
            if (c != '\\') {
                s += c;
                continue;
            }
            // A backslash as the last character leaves the loop, and the closing expect() then
            // throws.
            if (at >= t.size()) break;
            char e = t[at++];
            switch (e) {
            case '"': case '\\': case '/': s += e; break;
            case 'b': s += '\b'; break;
            case 'f': s += '\f'; break;
            case 'n': s += '\n'; break;
            case 'r': s += '\r'; break;
            case 't': s += '\t'; break;
            case 'u': {
                unsigned code = 0;
                // Four hex digits are required: the pointer from_chars returns falls short of at +
                // 4 when one of them is something else.
                if (at + 4 > t.size() || std::from_chars(t.data() + at, t.data() + at + 4, code, 16).ptr != t.data() + at + 4)
                    throw std::runtime_error("JSON: a bad \\u escape");
                if (code > 0xFF) throw std::runtime_error("JSON: a \\u escape above 00ff");
                s += static_cast<char>(code);
                at += 4;
                break;
            }
            default: throw std::runtime_error("JSON: a bad escape");
            }
        }
        expect(t, at, '"');
        return s;
    }
    static json value(std::string_view t, std::size_t& at) {
        space(t, at);
        if (at >= t.size()) throw std::runtime_error("JSON: the text ends early");
        json j;
        char c = t[at];
        if (c == '{') {
            j.kind = object;
            ++at;
            space(t, at);
            if (at < t.size() && t[at] == '}') return ++at, j;
            for (;;) {
                std::string name = text(t, at);
                expect(t, at, ':');
                // The value is read even when the name is a repeat, but emplace then keeps the
                // first one.
                j.fields.emplace(std::move(name), value(t, at));
                space(t, at);
                // After a comma the loop must find another name, so a trailing comma throws.
                if (at < t.size() && t[at] == ',') ++at;
                else break;
            }
            expect(t, at, '}');
        } else if (c == '[') {
            j.kind = array;
            ++at;
            space(t, at);
            if (at < t.size() && t[at] == ']') return ++at, j;
            for (;;) {
                j.items.push_back(value(t, at));
                space(t, at);
                if (at < t.size() && t[at] == ',') ++at;
                else break;
            }
            expect(t, at, ']');
        } else if (c == '"') {
            j.kind = string;
            j.s = text(t, at);
        } else if (t.substr(at, 4) == "true" || t.substr(at, 5) == "false") {
            j.kind = boolean;
            j.b = t[at] == 't';
            at += j.b ? 4 : 5;
        } else if (t.substr(at, 4) == "null") {
            at += 4;
        } else {
            j.kind = number;
            // Reads the longest number it can and ignores the locale; a number out of double's
            // range is refused too.
            auto r = std::from_chars(t.data() + at, t.data() + t.size(), j.n);
            if (r.ec != std::errc()) throw std::runtime_error("JSON: not a value");
            at = static_cast<std::size_t>(r.ptr - t.data());
        }
        return j;
    }
};

}  // namespace testsupport
