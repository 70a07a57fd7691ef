#include "target.h"

#include <fcntl.h>

namespace int21 {
namespace {

// The search's match: the file it holds, once its name has been looked at
// again; the value the search read, while the change time says nothing
// has been written since.
result<held_attributes> hold_match(found_match& m) {
    if (!m.checked) {
        if (status s = check_match(m); !s) return host_error{s.error()};
    }
    const stored_value* known = m.value_current && m.value ? &*m.value : nullptr;
    bool path_only = m.path_only;
    m.checked = false;
    return hold_attributes(opened_file{std::move(m.fd), m.st, m.name}, path_only, known);
}

// A file named by a folder and a name: held by an O_PATH descriptor,
// looked at before anything is opened. A name that is a link leads to its
// target, as a name given to chmod does.
result<held_attributes> hold_name(const found_name& where) {
    auto f = open_name(where, O_PATH);
    if (!f) return host_error{f.error()};
    return hold_attributes(std::move(*f), true, nullptr);
}

}  // namespace

result<target> path_target(std::string_view dos_path) {
    auto where = find_name(dos_path);
    if (!where) return host_error{where.error()};
    return target{std::move(*where)};
}

result<held_attributes> get_attributes(target& file) {
    if (auto* m = std::get_if<found_match>(&file)) return hold_match(*m);
    return hold_name(std::get<found_name>(file));
}

result<attr_word> get_attributes(std::string_view dos_path) {
    auto where = path_target(dos_path);
    if (!where) return host_error{where.error()};
    auto h = get_attributes(*where);
    if (!h) return host_error{h.error()};
    return h->word();
}

status set_attributes(std::string_view dos_path, attr_word word) {
    auto where = path_target(dos_path);
    if (!where) return host_error{where.error()};
    auto h = get_attributes(*where);
    if (!h) return host_error{h.error()};
    return set_attributes(*h, word);
}

}  // namespace int21
