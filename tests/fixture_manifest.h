#pragma once
// The tables of the engines' fixtures, as their manifest.tsv names them:
// "driver table index note" lines, or "index table note" below a header
// line.

#include "support.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Index file -> table, from DIR/manifest.tsv.
inline std::map<std::string, std::string> tables_of(const std::string& dir) {
    std::map<std::string, std::string> tables;
    std::istringstream in(read_file(dir + "/manifest.tsv"));
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cols;
        std::istringstream fields(line);
        for (std::string c; std::getline(fields, c, '\t');) cols.push_back(c);
        if (cols.size() < 3 || cols[0] == "index") continue;
        bool driver = cols[0].rfind("DBF", 0) == 0 || cols[0].rfind("SIX", 0) == 0;
        if (driver) tables[cols[2]] = cols[1];
        else tables[cols[0]] = cols[1];
    }
    return tables;
}

}  // namespace testsupport
