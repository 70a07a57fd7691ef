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
