#pragma once
// DOS path text: drive prefix, separators, "." and "..". Pure string work;
// what the names lead to on the host is lookup.cpp's job.

#include <string>
#include <string_view>
#include <vector>

namespace int21 {

inline constexpr int NO_DRIVE = -1;

struct dos_path_text {
    std::string_view whole;  // the text parsed
    int drive = NO_DRIVE;  // 0 = A, or NO_DRIVE when the path names none
    bool absolute = false; // starts at the drive's root
    std::vector<std::string_view> components;  // views into the parsed text
};

// Splits at backslashes and slashes; empty components (doubled separators)
// drop out. The views stay valid as long as the text they were cut from.
dos_path_text parse_dos_path(std::string_view path);

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// "X:" at the start. A separator is never a drive letter: "\:X" is the
// folder ":X" in the root.
inline bool has_drive_prefix(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && !is_separator(path[0]);
}

// The component list reached by walking `path` from `base` (a drive's
// current directory, ignored when the path is absolute). ".." at the root
// stays at the root, as DOS does.
std::vector<std::string> walk_components(const std::vector<std::string>& base, const dos_path_text& path);

// The path made canonical as DOS makes it before it uses it: "." dropped,
// and each ".." cancelling the name typed before it, so that
// sub\nosuch\..\*.ntx is sub\*.ntx whatever is on the disk. `ups` counts the
// ".." that climb above the folder a relative path starts from (none for
// an absolute path: the root is its own parent); `names` are the names
// left, views into the parsed text.
struct canonical_path {
    std::size_t ups = 0;
    std::vector<std::string_view> names;
};
canonical_path make_canonical(const dos_path_text& path);

// The typed text of `path` up to the end of `component` (one of its views):
// how a message names a folder on the way as the user typed it.
std::string_view typed_through(const dos_path_text& path, std::string_view component);

// A folder part as typed, for a message: without the separators it ends
// in, unless it is a root ("\", "C:\").
std::string_view typed_folder(std::string_view dir_part);

// A pattern's parts, as a search takes them: the folder part and the name
// pattern of its last part. A drive that starts the last part
// (sub\d:*.ntx) is where the search looks, in that drive's current
// directory: the folder part before it (sub\) goes to `before`, to be
// found first, and the folder part is that drive (d:).
struct pattern_parts {
    std::vector<std::string_view> before;
    std::string_view dir_part;
    std::string_view name_pattern;
};
pattern_parts split_pattern(std::string_view pattern);

// The DOS path of a folder: its drive and its names from the drive's root
// (C:\ for the root).
std::string dos_folder_path(int drive, const std::vector<std::string>& names);
// How a message names the folder a pattern's folder part leads to: as the
// user typed it, or, when it names no folder beyond its drive, by the DOS
// path of the folder it leads to (`drive`, `names`).
std::string shown_folder(std::string_view dir_part, int drive, const std::vector<std::string>& names);

// Components joined by `separator`.
std::string joined_names(const std::vector<std::string>& components, char separator);

// Components joined by backslashes: the text INT 21h 47h reports.
inline std::string dos_dir_text(const std::vector<std::string>& components) { return joined_names(components, '\\'); }

// Where the last component of a path starts: after the last separator, or
// after the drive colon.
std::size_t last_component_start(std::string_view path);

}  // namespace int21
