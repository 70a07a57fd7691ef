#pragma once
// A file this layer has opened, and what travels with it from the search
// that found it to the handle it is read through: its first block, and the
// search it goes back to when the handle closes.

#include "host_file.h"
#include "host_limits.h"

#include <cstddef>
#include <memory>
#include <string>

namespace int21 {

// The first block of a file: what a handle open for reading reads in one
// host read the first time it reads there, or what the search read as it
// looked at the file. A block shorter than asked for is the end of the
// file.
inline constexpr std::size_t FIRST_BLOCK = HOST_BLOCK;
struct first_block {
    std::unique_ptr<unsigned char[]> bytes;  // room for FIRST_BLOCK bytes, kept for the next file
    std::size_t size = 0;
    bool loaded = false;  // `size` bytes of this file are in it
};

// Where a file a search found goes back when the handle it was opened by
// closes: to that search, named by the file, also when another search
// runs by then. A search that reads ahead closes it on its threads (a file open for
// reading only: no one sees the error of that close). And the handle that
// takes the search's first block gives the search the buffer it had in
// exchange, for a look to come.
class file_return {
public:
    // Takes `file` to close it later: false, `file` left to the caller,
    // when it does not.
    virtual bool close_later(host_handle& file) = 0;
    // Takes `file`, which the caller is done with and nothing reads again,
    // to close it with others the host closes in one call; false, `file`
    // left to the caller, when it does not. As close_later unless a host
    // does better.
    virtual bool close_soon(host_handle& file) { return close_later(file); }
    // Takes the buffer of a block (room for FIRST_BLOCK bytes) when it has
    // a use for it.
    virtual void take_buffer(std::unique_ptr<unsigned char[]>& buffer) = 0;

protected:
    ~file_return() = default;
};

// A file this layer has opened, with what the host said of it when it did
// and the host name it was reached by.
struct opened_file {
    host_handle fd;
    file_facts st {};
    std::string name;
    first_block head{};                 // read by the search that found it, or empty
    std::weak_ptr<file_return> from{};  // the search that found it, while it lasts
};

}  // namespace int21
