// keylist --keys: the file is opened again after its entry is printed and
// each tag's tree is walked through the same kind of reader get_key reads
// headers with; each key is printed as the walk finds it, so a listing of
// any size keeps only a block of output at a time.
#include "list_keys.h"

#include "_vq_ext.h"
#include "_vq_func.h"
#include "console.h"
#include "entry_text.h"
#include "get_key.h"
#include "walk.h"

#include <functional>
#include <vector>

namespace {

// Output is handed to the console in blocks of this size.
constexpr std::size_t BLOCK = 64 * 1024;

class key_printer : public key_visitor {
public:
    key_printer(const index_description& header, std::size_t order, std::string_view host_path, bool json,
                const stored_decoder& decode)
        : header_(header), order_(order), tag_(header.keys[order - 1]), host_path_(host_path), json_(json),
          decode_(decode) {}

    void begin(value_type type) override { type_ = type; }

    bool key(std::uint32_t record, std::string_view value) override {
        key_value v = decode_key(header_.format, tag_.tree, type_, value);
        out_ += json_ ? key_json(host_path_, order_, tag_, record, v, decode_) : key_line(record, v, decode_);
        if (out_.size() >= BLOCK) flush();
        return true;
    }

    void finish(const walk_result& walk) {
        if (json_) out_ += keys_end_json(host_path_, order_, tag_, walk, decode_);
        else if (walk.outcome != walk_outcome::unreadable) out_ += keys_end(walk);
        flush();
    }

    void heading() {
        if (!json_) out_ += keys_heading(header_, tag_, decode_);
    }

private:
    void flush() {
        if (json_) int21::con_write_raw(int21::con_stream::out, out_);
        else int21::con_write(int21::con_stream::out, out_);
        out_.clear();
    }

    const index_description& header_;
    std::size_t order_;
    const index_key& tag_;
    std::string_view host_path_;
    bool json_;
    const stored_decoder& decode_;
    value_type type_ = value_type::character;
    std::string out_;
};

}  // namespace

bool list_keys(int21::dos_dta& record, const index_description& header, std::string_view host_path, bool json,
               const stored_decoder& decode) {
    if (header.format == index_format::probed) return true;
    int handle = OPEN_MATCH(record, 0);
    if (handle == -1) {
        file_message("\aError opening file %s\\%s\n\n", record.name);
        return false;
    }
    long long length = SEEK_FILE(handle, 0, 2);
    bool readable = length >= 0, whole = readable;
    if (!readable) file_message("\aError reading file:  %s\\%s\n\n", record.name);
    static std::vector<char> window;
    window_reader reader(static_cast<std::uint64_t>(readable ? length : 0),
                         [handle](std::uint64_t offset, char* buffer, std::size_t count) {
                             auto start = static_cast<long long>(offset);
                             return SEEK_FILE(handle, start, 0) == start ? READ_FILE(handle, buffer, count) : -1;
                         },
                         window);
    // A tag that does not hold leaves the others to be walked; a file that
    // cannot be read ends there.
    for (std::size_t i = 0; readable && i < header.keys.size(); ++i) {
        key_printer printer(header, i + 1, host_path, json, decode);
        printer.heading();
        auto walk = walk_tag(header, i, static_cast<std::uint64_t>(length), std::ref(reader), printer);
        printer.finish(walk);
        if (walk.outcome == walk_outcome::unreadable) {
            file_message("\aError reading file:  %s\\%s\n\n", record.name);
            readable = false;
        }
        if (!walk.whole()) whole = false;
    }
    CLOSE_FILE(handle);
    return whole;
}
