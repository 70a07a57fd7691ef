// The string work of DOS path resolution: splitting, walking ".." and ".",
// and the text of a directory.
#include "dos_path.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string path(reinterpret_cast<const char*>(data), size);
    path = path.substr(0, path.find('\0'));

    auto text = int21::parse_dos_path(path);
    if (text.drive != int21::NO_DRIVE && (text.drive < 0 || text.drive > 26)) std::abort();
    for (auto c : text.components)
        if (c.empty() || c.find_first_of("\\/") != std::string_view::npos) std::abort();

    const std::vector<std::string> base{"home", "ann"};
    auto walked = int21::walk_components(base, text);
    for (const auto& c : walked)
        if (c == "." || c == ".." || c.empty()) std::abort();
    if (walked.size() > base.size() + text.components.size()) std::abort();

    // The directory text reads back as the same components.
    auto again = int21::walk_components({}, int21::parse_dos_path("\\" + int21::dos_dir_text(walked)));
    if (again != walked) std::abort();

    std::size_t start = int21::last_component_start(path);
    if (start > path.size()) std::abort();
    if (path.find_first_of("\\/", start) != std::string::npos) std::abort();
    return 0;
}
