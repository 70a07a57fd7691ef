/*
 * Resolves a DOS path to a target and picks the hold by which alternative the variant has. The
 * path overloads chain path_target, the get, then the word or the set, and TRY returns the first
 * failure.
 */
#include "target.h"

#include "target_hold.h"

namespace int21 {

result<target> path_target(std::string_view dos_path) {
    return target{TRY(find_name(dos_path))};
}

result<held_attributes> get_attributes(target& file) {
    if (auto* m = std::get_if<found_match>(&file)) return hold_match(*m);
    return hold_name(std::get<found_name>(file));
}

void let_go(held_attributes& held) {
    if (!held.file.fd) return;
    // Once the search is gone, lock gives null and nothing is handed back.
    if (auto back = held.file.from.lock()) back->close_soon(held.file.fd);
}

result<attr_word> get_attributes(std::string_view dos_path) {
    auto where = TRY(path_target(dos_path));
    return TRY(get_attributes(where)).word();
}

status set_attributes(std::string_view dos_path, attr_word word) {
    auto where = TRY(path_target(dos_path));
    auto held = TRY(get_attributes(where));
    return set_attributes(held, word);
}

}  // namespace int21
