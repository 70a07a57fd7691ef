#pragma once
// How each host holds what a file service acts on for the attribute get:
// the search's match, once its name is seen to lead to the file found, or
// a file named by a folder and a name (target.cpp, the same on every host,
// reaches them through these).

#include "attributes.h"
#include "host_result.h"
#include "lookup.h"
#include "search.h"

namespace int21 {

result<held_attributes> hold_match(found_match& match);
result<held_attributes> hold_name(const found_name& where);

}  // namespace int21
