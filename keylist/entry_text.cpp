#include "entry_text.h"

#include "json_text.h"

#include <vector>

namespace {

// Appends `text` upper-cased, a-z to A-Z only.
void append_upper(std::string& out, std::string_view text) {
    std::size_t from = out.size();
    out.append(text);
    for (std::size_t i = from; i < out.size(); ++i)
        if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
}

// What the header says of a key, for the long form: the format and its
// flags on one line, the FOR condition (as stored) on the next.
std::string details(const index_description& d, const index_key& k) {
    std::string line = format_name(d.format);
    if (d.format == index_format::idx) line += d.compact ? ", compact" : ", not compact";
    if (d.format == index_format::ntx && !k.tag.empty()) line += ", order " + k.tag;
    if (!d.table.empty()) line += ", table " + d.table;
    if (k.unique) line += ", unique";
    if (k.descending) line += ", descending";
    std::string out = "\t  " + line + "\n";
    if (k.for_condition) out += "\t  FOR " + *k.for_condition + "\n";
    return out;
}

const char* boolean(bool b) { return b ? "true" : "false"; }

std::string json_or_null(const std::string* text) { return text ? json_string(*text) : "null"; }

}  // namespace

std::string entry_lines(const std::optional<index_description>& recognised, std::string_view probed_key,
                        bool long_form) {
    std::string out;
    if (!recognised) {
        out += '\t';
        append_upper(out, probed_key);
        out += '\n';
        if (long_form) out += "\t  format not recognised: key text probed at offsets 10, 22, 24\n";
        return out.append("\n");
    }
    for (const auto& k : recognised->keys) {
        out += '\t';
        if (recognised->multi_tag()) {
            append_upper(out, k.tag);
            out += ": ";
        }
        // Shown up to 255 characters, as keyexpr holds key text.
        append_upper(out, std::string_view(k.key).substr(0, 255));
        out += '\n';
        if (long_form) out += details(*recognised, k);
    }
    if (recognised->keys.empty()) out += "\t\n";
    return out.append("\n");
}

std::string json_lines(const std::optional<index_description>& recognised, std::string_view probed_key,
                       std::string_view host_path, std::string_view dos_path) {
    std::string head = "{\"path\":" + json_string(host_path) + ",\"dos\":" + json_string(dos_path) + ",\"format\":";
    if (!recognised) {
        return head + "null,\"tag\":null,\"key\":" + json_string(probed_key) +
               ",\"for\":null,\"unique\":false,\"descending\":false,\"table\":null}\n";
    }
    std::string out;
    const std::string* table = recognised->format == index_format::mdx ? &recognised->table : nullptr;
    // A multi-tag file without tags is one object with an empty key, as it
    // is an entry with an empty key line.
    static const std::vector<index_key> no_tags(1);
    for (const auto& k : recognised->keys.empty() ? no_tags : recognised->keys) {
        out += head + json_string(format_name(recognised->format)) +
               ",\"tag\":" + json_or_null(k.tag.empty() ? nullptr : &k.tag) + ",\"key\":" + json_string(k.key) +
               ",\"for\":" + json_or_null(k.for_condition ? &*k.for_condition : nullptr) +
               ",\"unique\":" + boolean(k.unique) + ",\"descending\":" + boolean(k.descending) +
               ",\"table\":" + json_or_null(table) + "}\n";
    }
    return out;
}
