#pragma once
// The Windows host's types behind host_file.h. No Windows header here, so
// that the layers above see none of its macros: a held object is a HANDLE
// with the \\?\ path it was opened by (host_object.h has its inside).

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string_view>

namespace int21 {

// A file name is at most 255 UTF-16 code units, which take up to 3 bytes
// each in UTF-8.
inline constexpr std::size_t HOST_NAME_BYTES = 3 * 255;

// Whether `name`, as the last part of a DOS path, names no file: what DOS
// would have refused as a name in a folder: a device name (CON, NUL, PRN,
// AUX, COM1-9, LPT1-9, with or without extension), a name ending in a dot
// or a blank, a character no Windows file system allows, a name "." or "..".
bool refused_name(std::string_view name);

struct host_object;
struct host_object_close {
    void operator()(host_object* object) const;
};

class host_handle {
public:
    host_handle() = default;
    explicit host_handle(host_object* object) : object_(object) {}
    host_object* get() const { return object_.get(); }
    explicit operator bool() const { return object_ != nullptr; }
    host_object* release() { return object_.release(); }
    void reset(host_object* object = nullptr) { object_.reset(object); }

private:
    std::unique_ptr<host_object, host_object_close> object_;
};

using host_ref = host_object*;
inline constexpr host_ref NO_REF = nullptr;

// One held object several holders keep open, closed when the last goes.
class shared_handle {
public:
    shared_handle() = default;
    // Empty when `handle` is.
    explicit shared_handle(host_handle handle)
        : held_(handle ? std::make_shared<host_handle>(std::move(handle)) : nullptr) {}
    host_ref get() const { return held_ ? held_->get() : NO_REF; }
    explicit operator bool() const { return held_ != nullptr; }
    void reset() { held_.reset(); }
    // The same object, held by both.
    friend bool operator==(const shared_handle& a, const shared_handle& b) { return a.held_ == b.held_; }

private:
    std::shared_ptr<host_handle> held_;
};

// A file's identity: the volume's serial number and the 64-bit file index
// (the C library's st_ino has 16 bits and cannot tell files apart).
struct file_identity {
    std::uint32_t volume = 0;
    std::uint64_t index = 0;
    bool known() const { return volume != 0 || index != 0; }
    bool operator==(const file_identity&) const = default;
};

struct file_facts {
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_*
    std::uint64_t size = 0;
    long long write_time = 0;      // seconds since 1970, UTC
    file_identity id;
};

inline bool is_folder(const file_facts& f) { return f.attributes & 0x10; }  // FILE_ATTRIBUTE_DIRECTORY
inline std::uint64_t size_of(const file_facts& f) { return f.size; }
inline long long modified_seconds(const file_facts& f) { return f.write_time; }
// Whether two looks are of one file: the same identity.
inline bool same_file(const file_facts& a, const file_facts& b) { return a.id == b.id; }

// A host time stamp in local time (false when the host cannot say; the C
// runtime knows no time before 1970). Programs here run on one thread.
inline bool local_time(long long seconds, std::tm& out) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm* tm = seconds >= 0 ? std::localtime(&t) : nullptr;
    if (!tm) return false;
    out = *tm;
    return true;
}

}  // namespace int21
