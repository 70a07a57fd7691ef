// The Windows host's part of a walk of a tree: the subfolders as the
// folder's listing gives them, reparse points (symbolic links, junctions)
// left out, and one opened by its path.

#include "folder_walk_host.h"

#include "host_object.h"

namespace int21::walk_host {

status list_subfolders(host_ref dir, attr_word mask, std::vector<std::string>& out) {
    return list_folder(*dir, [&](const WIN32_FIND_DATAW& data, const std::string& name) {
        DWORD a = data.dwFileAttributes;
        if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        attr_word word = static_cast<attr_word>(a & (ATTR_HIDDEN | ATTR_SYSTEM));
        if (!(word & ~mask) && name.find('\\') == std::string::npos) out.push_back(name);
        return true;
    });
}

result<host_handle> open_subfolder(host_ref dir, const std::string& name, file_facts& facts) {
    auto held = TRY(open_folder_path(path_in(*dir, name)));
    facts = TRY(facts_of(*held.get()));
    return held;
}

result<file_facts> folder_facts(host_ref dir) { return facts_of(*dir); }

}  // namespace int21::walk_host
