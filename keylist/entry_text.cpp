/*
 * Renders an index description, and the keys found by walking its trees, as tab-indented text or
 * as JSON objects with one per line. Stored text bound for the console passes through
 * append_shown, which upper-cases it, or shown, which keeps its case; JSON fields go through
 * stored_field, which can give decoded text and stored bytes side by side. entry_lines and
 * json_lines each give a whole entry in one call. A key listing is put together by the caller:
 * keys_heading, a key_line per key, then keys_end for each tag, or key_json per key and then
 * keys_end_json. No call depends on an earlier one, so that order matters only to the output.
 */
#include "entry_text.h"

#include "ascii_case.h"
#include "json_text.h"

#include <vector>

namespace {

// Texts joined by appending each to the last (GCC 12 warns, wrongly, of
// overlapping copies (-Wrestrict) in a release build where a literal is
// added to a temporary string with +).
template <class... Parts>
std::string joined(const Parts&... parts) {
    std::string out;
    (out += ... += parts);
    return out;
}

// Appends a stored text as the DOS form shows it: up to its first control
// byte, a-z upper-cased.
void append_shown(std::string& out, std::string_view stored, const stored_decoder& decode) {
    // Upper-cases a copy, so the stored text keeps its case for the long form and JSON. This comes
    // before decoding because the decoder expects the index's code page bytes.
    std::string text(shown_text(stored));
    int21::ascii_upcase(text, 0);
    out += decode ? decode(text) : text;
}

// A stored text as it stands (to its first control byte), decoded.
std::string shown(std::string_view stored, const stored_decoder& decode) {
    std::string_view text = shown_text(stored);
    return decode ? decode(text) : std::string(text);
}

// A stored text's JSON field, and with a decoder its decoded text and its
// bytes beside it (`name`_bytes); null for no text.
std::string stored_field(const char* name, const std::string* text, const stored_decoder& decode) {
    // The field brings its own leading comma, so it can never come first in an object. With a
    // decoder a missing text gives null twice: ,"tag":null,"tag_bytes":null.
    std::string out = ",\"" + std::string(name) + "\":";
    if (!decode) return out + (text ? json_stored(*text) : "null");
    out += text ? json_string(decode(*text)) : "null";
    return out + ",\"" + name + "_bytes\":" + (text ? json_stored(*text) : "null");
}

// What the header says of a key, for the long form: the format and its
// flags on one line, the FOR condition (as stored, to its first control
// byte) on the next.
std::string details(const index_description& d, const index_key& k, const stored_decoder& decode) {
    std::string line = format_name(d.format);
    if (d.format == index_format::idx) line += d.compact ? ", compact" : ", not compact";
    // The key line names a tag only in multi-tag files, so a single-order NTX that has a name
    // shows it here.
    if (d.format == index_format::ntx && !d.multi_tag() && !k.tag.empty()) (line += ", order ") += shown(k.tag, decode);
    if (!d.table.empty()) (line += ", table ") += shown(d.table, decode);
    if (d.large) line += ", large file";
    // Sizes of 0 and 512 add nothing; 1024 adds ", pages of 1024 bytes".
    if (d.page_size != 0 && d.page_size != 512) line += ", pages of " + std::to_string(d.page_size) + " bytes";
    if (k.unique) line += ", unique";
    if (k.descending) line += ", descending";
    if (k.custom) line += ", custom order";
    std::string out = "\t  " + line + "\n";
    if (k.for_condition) ((out += "\t  FOR ") += shown(*k.for_condition, decode)) += "\n";
    return out;
}

const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string entry_lines(const index_description& header, bool long_form, const stored_decoder& decode) {
    std::string out;
    // A probed file shows at most its first key and returns early, so details never runs for it;
    // with no keys its line is a tab alone.
    if (header.format == index_format::probed) {
        out += '\t';
        append_shown(out, header.keys.empty() ? std::string_view() : header.keys.front().key, decode);
        out += '\n';
        if (long_form) {
            out += "\t  format not recognised: key text probed at offsets 10, 22, 24\n";
            if (!header.resembled.empty())
                out += "\t  resembles " + header.resembled + ", but " + header.failed_check + "\n";
        }
        return out.append("\n");
    }
    for (const auto& k : header.keys) {
        out += '\t';
        if (header.multi_tag()) {
            append_shown(out, k.tag, decode);
            out += ": ";
        }
        append_shown(out, k.key, decode);
        out += '\n';
        if (long_form) out += details(header, k, decode);
    }
    if (header.keys.empty()) out += "\t\n";
    return out.append("\n");
}

std::string json_lines(const index_description& header, std::string_view host_path, std::string_view dos_path,
                       const stored_decoder& decode) {
    // Stops just after "format": so that each object below can supply the value. This head and the
    // recognition tail, which closes the object, are the same for every key and are built once.
    std::string head = joined("{", json_name("path", host_path), ",", json_name("dos", dos_path), ",\"format\":");
    bool probed = header.format == index_format::probed;
    std::string recognition = ",\"resembles\":" + (header.resembled.empty() ? "null" : json_string(header.resembled)) +
                              ",\"failed_check\":" +
                              (header.failed_check.empty() ? "null" : json_string(header.failed_check)) + "}\n";
    std::string out;
    // Only an MDX passes a table name; for other formats the field is null, even where the long
    // form shows a table.
    const std::string* table = header.format == index_format::mdx ? &header.table : nullptr;
    // A multi-tag file without tags is one object with an empty key, as it
    // is an entry with an empty key line.
    static const std::vector<index_key> no_tags(1);
    // Both branches are existing const vectors, so the loop refers to one of them without copying.
    // A probed file without keys takes the one-element vector too, and so still yields an object.
    for (const auto& k : header.keys.empty() ? no_tags : header.keys) {
        out += head + (probed ? "null" : json_string(format_name(header.format))) +
               stored_field("tag", k.tag.empty() ? nullptr : &k.tag, decode) + stored_field("key", &k.key, decode) +
               stored_field("for", k.for_condition ? &*k.for_condition : nullptr, decode) +
               ",\"unique\":" + boolean(k.unique) + ",\"descending\":" + boolean(k.descending) +
               stored_field("table", table, decode) + recognition;
    }
    return out;
}

std::string tag_json(const index_key& tag, const stored_decoder& decode) {
    // An empty name counts as no tag and becomes null, not "".
    return stored_field("tag", tag.tag.empty() ? nullptr : &tag.tag, decode);
}

std::string fault_text(const walk_result& walk) {
    std::string text = walk_rule_text(walk.fault);
    text += " (the page at " + std::to_string(walk.page);
    // Only these three faults concern where a page's pointer leads, so only they add the target;
    // other faults name the page alone.
    if (walk.fault == walk_rule::page_outside || walk.fault == walk_rule::page_twice || walk.fault == walk_rule::too_deep)
        text += " points to " + std::to_string(walk.target);
    return text + ")";
}

std::string shown_upper(std::string_view stored, const stored_decoder& decode) {
    std::string out;
    append_shown(out, stored, decode);
    return out;
}

std::string keys_heading(const index_description& header, const index_key& tag, const stored_decoder& decode) {
    if (!header.multi_tag()) return {};
    std::string out = "\t";
    append_shown(out, tag.tag, decode);
    return out + ":\n";
}

std::string key_line(std::uint32_t record, const key_value& value, const stored_decoder& decode) {
    // Control bytes are replaced, not cut at as in shown, so a tab or line feed inside a key can't
    // split the line or its columns. It happens before decoding, while each char is still one
    // stored byte.
    std::string text = value.text;
    for (char& ch : text) {
        // Without the cast, a byte such as 0x82 would be negative where char is signed, pass the <
        // 0x20 test and turn into '?' before the decoder saw it.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) ch = '?';
    }
    if (decode && value.type == value_type::character) text = decode(text);
    std::string line = "\t";
    line += std::to_string(record);
    line += '\t';
    line += text;
    return line += '\n';
}

std::string keys_end(const walk_result& walk) {
    // One key gives "1 key", none gives "0 keys". A broken walk still reports the keys counted
    // before it stopped. The second line feed makes the empty line that ends the tag.
    std::string out = "\t";
    out += std::to_string(walk.keys);
    out += walk.keys == 1 ? " key" : " keys";
    if (walk.outcome == walk_outcome::broken) out += ", then broken: " + fault_text(walk);
    return out + "\n\n";
}

std::string key_json(std::string_view host_path, std::size_t order, const index_key& tag, std::uint32_t record,
                     const key_value& value, const stored_decoder& decode) {
    // A new value type needs its own case: without one v stays empty and the object has no value
    // after "value":, which is not valid JSON.
    std::string v;
    switch (value.type) {
    case value_type::character:
        // The whole text goes in, without the '?' replacement that key_line makes.
        v = decode ? json_string(decode(value.text)) + ",\"value_bytes\":" + json_stored(value.text)
                   : json_stored(value.text);
        break;
    // Written without quotes, so the text itself must already be a valid JSON number.
    case value_type::numeric: v = value.text; break;
    case value_type::date: v = json_string(value.text); break;
    // Anything other than exactly "T" becomes false.
    case value_type::logical: v = value.text == "T" ? "true" : "false"; break;
    }
    return joined("{", json_name("path", host_path), ",\"order\":", std::to_string(order), tag_json(tag, decode),
                  ",\"record\":", std::to_string(record), ",\"value\":", v, "}\n");
}

std::string keys_end_json(std::string_view host_path, std::size_t order, const index_key& tag, const walk_result& walk,
                          const stored_decoder& decode) {
    // A walk that did not break gives an empty string, so a caller can print the result for every
    // tag. Unlike fault_text, the object below gives the target for every fault.
    if (walk.outcome != walk_outcome::broken) return {};
    return joined("{", json_name("path", host_path), ",\"order\":", std::to_string(order), tag_json(tag, decode),
                  ",\"broken\":", json_string(walk_rule_text(walk.fault)), ",\"page\":", std::to_string(walk.page),
                  ",\"target\":", std::to_string(walk.target), ",\"keys\":", std::to_string(walk.keys), "}\n");
}
