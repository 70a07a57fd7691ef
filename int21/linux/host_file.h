#pragma once
// The Linux host's types behind host_file.h: descriptors and struct stat.

#include "shared_fd.h"
#include "unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>

namespace int21 {

// A file name is at most this many bytes (NAME_MAX).
inline constexpr std::size_t HOST_NAME_BYTES = 255;

// Whether `name`, as the last part of a DOS path, names no file: an empty
// name, "." and "..". (Any other name is a Linux name.)
inline bool refused_name(std::string_view name) { return name.empty() || name == "." || name == ".."; }

using host_handle = unique_fd;
// One descriptor several holders keep open (the drive table's folders,
// which a search keeps while it lasts).
using shared_handle = shared_fd;
using host_ref = int;
inline constexpr host_ref NO_REF = -1;
using file_facts = struct stat;

// Added to every open: no controlling terminal, and a FIFO put in a file's
// place makes the open fail or read nothing instead of waiting.
inline constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Whether two stats are of one file: the same device and inode.
inline bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

inline bool is_folder(const file_facts& st) { return S_ISDIR(st.st_mode); }
inline std::uint64_t size_of(const file_facts& st) { return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0; }
// The time of the last change, in seconds since 1970.
inline long long modified_seconds(const file_facts& st) { return st.st_mtim.tv_sec; }

// A host time stamp in local time (false when the host cannot say).
inline bool local_time(long long seconds, std::tm& out) {
    std::time_t t = static_cast<std::time_t>(seconds);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace int21
