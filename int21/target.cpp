#include "target.h"

#include "target_hold.h"

namespace int21 {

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
