#pragma once
// INT 21h 4Eh with attribute 10h, made a walk of a tree (a Linux addition,
// for -r/--recursive): from the folder a pattern names down through every
// folder below it, as a DOS program walks a tree with a search for the
// subdirectories of each folder. Folders come in the search's order (case
// blind, then byte order), each folder before the folders below it, so a
// program that lists each folder's matches as it comes lists every folder's
// entries before those of its subfolders. A link (or another reparse
// point) to a folder is never entered, and a folder that is the same as
// one above it (a loop made by a mount) is not entered again. Hidden and
// system folders are entered only when the mask names their bit. Memory
// is bounded by the depth: each level holds its folder open and the names
// of its subfolders, and the search of each folder's files is the
// ordinary one (search.h), with its read-ahead.

#include "attribute_word.h"
#include "host_result.h"
#include "search.h"

#include <string>
#include <string_view>

namespace int21 {

// Begins a walk at the folder `dir_part` names (a DOS path of a folder,
// as the part of a pattern before its last component: "" for the current
// directory, "SUB\", "C:\DATA\"), which is then the folder in hand. The
// walk before ends. Fails as find_first fails for a folder that is not
// there or cannot be reached.
status walk_first(std::string_view dir_part, attr_word mask);

enum class walk_step {
    folder,      // a folder is in hand
    unreadable,  // a folder below could not be entered: walk_failure says why
    end,         // every folder has been walked
};
// Steps to the next folder. The subfolders of the folder in hand are read
// now, after the program has worked on its files.
walk_step walk_next();

// The folder in hand (or the one that could not be entered), as a path
// below the walk's first folder: "" for that folder, "SUB\DEEP" below it,
// as the host spells the names.
const std::string& walk_below();
// Why the folder walk_next could not enter could not be entered: its DOS
// path and the host's error (as last_search_failure tells it).
search_failure walk_failure();

// find_first in the walk's folder in hand, of `name_pattern` (a last
// component: no drive, no folder).
status find_first_walked(std::string_view name_pattern, attr_word mask, bool read_heads = false);

}  // namespace int21
