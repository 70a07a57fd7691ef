#pragma once
// What each host does for folder_walk.cpp: the subfolders of a folder
// listed, and one of them opened, never through a link.

#include "attribute_word.h"
#include "host_file.h"
#include "host_result.h"

#include <string>
#include <vector>

namespace int21::walk_host {

// The names of the subfolders of `dir` that a search for subdirectories
// with `mask` offers: folders, not links to them nor other reparse points,
// hidden and system ones only when `mask` names their bit; names DOS
// cannot reach (holding a backslash) left out. In no particular order.
status list_subfolders(host_ref dir, attr_word mask, std::vector<std::string>& out);
// Opens the subfolder `name` of `dir` to be listed and searched, never
// following a link: ENOTDIR (or ENOENT) when no folder has the name any
// more, ELOOP when a link has taken its place.
result<host_handle> open_subfolder(host_ref dir, const std::string& name, file_facts& facts);
// What the host says of the folder `dir`.
result<file_facts> folder_facts(host_ref dir);

}  // namespace int21::walk_host
