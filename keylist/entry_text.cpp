#include "entry_text.h"

#include "ascii_case.h"
#include "json_text.h"

#include <vector>

namespace {

// Appends a stored text as the DOS form shows it: up to its first control
// byte, a-z upper-cased.
void append_shown(std::string& out, std::string_view stored) {
    std::string_view text = shown_text(stored);
    std::size_t from = out.size();
    out.append(text);
    int21::ascii_upcase(out, from);
}

// What the header says of a key, for the long form: the format and its
// flags on one line, the FOR condition (as stored, to its first control
// byte) on the next.
std::string details(const index_description& d, const index_key& k) {
    std::string line = format_name(d.format);
    if (d.format == index_format::idx) line += d.compact ? ", compact" : ", not compact";
    if (d.format == index_format::ntx && !d.multi_tag() && !k.tag.empty()) (line += ", order ") += shown_text(k.tag);
    if (!d.table.empty()) (line += ", table ") += shown_text(d.table);
    if (d.large) line += ", large file";
    if (d.page_size != 0 && d.page_size != 512) line += ", pages of " + std::to_string(d.page_size) + " bytes";
    if (k.unique) line += ", unique";
    if (k.descending) line += ", descending";
    if (k.custom) line += ", custom order";
    std::string out = "\t  " + line + "\n";
    if (k.for_condition) ((out += "\t  FOR ") += shown_text(*k.for_condition)) += "\n";
    return out;
}

const char* boolean(bool b) { return b ? "true" : "false"; }

std::string stored_or_null(const std::string* text) { return text ? json_stored(*text) : "null"; }

}  // namespace

std::string entry_lines(const index_description& header, bool long_form) {
    std::string out;
    if (header.format == index_format::probed) {
        out += '\t';
        append_shown(out, header.keys.empty() ? std::string_view() : header.keys.front().key);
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
            append_shown(out, k.tag);
            out += ": ";
        }
        append_shown(out, k.key);
        out += '\n';
        if (long_form) out += details(header, k);
    }
    if (header.keys.empty()) out += "\t\n";
    return out.append("\n");
}

std::string json_lines(const index_description& header, std::string_view host_path, std::string_view dos_path) {
    std::string head = "{\"path\":" + json_string(host_path) + ",\"dos\":" + json_string(dos_path) + ",\"format\":";
    bool probed = header.format == index_format::probed;
    std::string recognition = ",\"resembles\":" + (header.resembled.empty() ? "null" : json_string(header.resembled)) +
                              ",\"failed_check\":" +
                              (header.failed_check.empty() ? "null" : json_string(header.failed_check)) + "}\n";
    std::string out;
    const std::string* table = header.format == index_format::mdx ? &header.table : nullptr;
    // A multi-tag file without tags is one object with an empty key, as it
    // is an entry with an empty key line.
    static const std::vector<index_key> no_tags(1);
    for (const auto& k : header.keys.empty() ? no_tags : header.keys) {
        out += head + (probed ? "null" : json_string(format_name(header.format))) +
               ",\"tag\":" + stored_or_null(k.tag.empty() ? nullptr : &k.tag) + ",\"key\":" + json_stored(k.key) +
               ",\"for\":" + stored_or_null(k.for_condition ? &*k.for_condition : nullptr) +
               ",\"unique\":" + boolean(k.unique) + ",\"descending\":" + boolean(k.descending) +
               ",\"table\":" + stored_or_null(table) + recognition;
    }
    return out;
}

std::string tag_json(const index_key& tag) { return tag.tag.empty() ? "null" : json_stored(tag.tag); }

std::string fault_text(const walk_result& walk) {
    std::string text = walk_rule_text(walk.fault);
    text += " (the page at " + std::to_string(walk.page);
    if (walk.fault == walk_rule::page_outside || walk.fault == walk_rule::page_twice || walk.fault == walk_rule::too_deep)
        text += " points to " + std::to_string(walk.target);
    return text + ")";
}

std::string keys_heading(const index_description& header, const index_key& tag) {
    if (!header.multi_tag()) return {};
    std::string out = "\t";
    append_shown(out, tag.tag);
    return out + ":\n";
}

std::string key_line(std::uint32_t record, const key_value& value) {
    std::string out = "\t" + std::to_string(record) + "\t";
    std::size_t from = out.size();
    out += value.text;
    for (std::size_t i = from; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c < 0x20 || c == 0x7f) out[i] = '?';
    }
    return out + "\n";
}

std::string keys_end(const walk_result& walk) {
    std::string out = "\t" + std::to_string(walk.keys) + (walk.keys == 1 ? " key" : " keys");
    if (walk.outcome == walk_outcome::broken) out += ", then broken: " + fault_text(walk);
    return out + "\n\n";
}

std::string key_json(std::string_view host_path, std::size_t order, const index_key& tag, std::uint32_t record,
                     const key_value& value) {
    std::string v;
    switch (value.type) {
    case value_type::character: v = json_stored(value.text); break;
    case value_type::numeric: v = value.text; break;
    case value_type::date: v = json_string(value.text); break;
    case value_type::logical: v = value.text == "T" ? "true" : "false"; break;
    }
    return "{\"path\":" + json_string(host_path) + ",\"order\":" + std::to_string(order) + ",\"tag\":" +
           tag_json(tag) + ",\"record\":" + std::to_string(record) + ",\"value\":" + v + "}\n";
}

std::string keys_end_json(std::string_view host_path, std::size_t order, const index_key& tag, const walk_result& walk) {
    if (walk.outcome != walk_outcome::broken) return {};
    return "{\"path\":" + json_string(host_path) + ",\"order\":" + std::to_string(order) + ",\"tag\":" +
           tag_json(tag) + ",\"broken\":" +
           json_string(walk_rule_text(walk.fault)) + ",\"page\":" + std::to_string(walk.page) +
           ",\"target\":" + std::to_string(walk.target) + ",\"keys\":" + std::to_string(walk.keys) + "}\n";
}
