// What a file service acts on, on Windows: the search's match, looked at
// again by name and identity, or a resolved name.

#include "target.h"

#include "host_object_win.h"

namespace int21 {
namespace {

// The search's match, held anew by its name with the right to change its
// attributes, once the name is seen to lead to the file the search found.
result<held_attributes> hold_match(found_match& m) {
    auto f = open_match(m, OPEN_LOOK);
    if (!f) return host_error{f.error()};
    m.checked = false;
    return hold_attributes(std::move(*f), true, nullptr);
}

result<held_attributes> hold_name(const found_name& where) {
    auto f = open_name(where, OPEN_LOOK);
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
