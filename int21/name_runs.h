#pragma once
// The names of a big folder, kept small while its search lasts: sorted
// runs, each name coded against the one before it in its run (the leading
// bytes the two share are not stored again), merged into one order as the
// search hands them out. A million 8.3 names take about 9 MB so, where one
// pool of them takes over 20.

#include "host_limits.h"

#include <cstddef>
#include <string>
#include <vector>

namespace int21 {

class name_runs {
public:
    using before_fn = bool (*)(const char* a, const char* b);

    // Names of one run, in the order of the merge to come.
    void add(const char* name, unsigned char type);
    void end_run();
    bool empty() const { return runs_.empty(); }
    std::size_t size() const { return count_; }

    // Begins the merge; the runs are complete.
    void start(before_fn before);
    // The next name in the merged order, into `name` (room for HOST_NAME_ROOM bytes);
    // false after the last.
    bool next(char* name, unsigned char& type);

    void clear();

private:
    struct cursor {
        std::size_t run = 0, at = 0;
        char name[HOST_NAME_ROOM];
        unsigned char type = 0;
    };
    bool advance(cursor& c);

    std::vector<std::string> runs_;
    std::string coding_;    // the run being added
    std::string previous_;  // its last name
    std::size_t count_ = 0;
    before_fn before_ = nullptr;
    std::vector<cursor> cursors_;
    std::vector<std::size_t> heap_;  // cursors with a name, the first in order on top
};

}  // namespace int21
