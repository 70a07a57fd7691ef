#pragma once
// The Windows host's types behind host_file.h. No Windows header here, so
// that the layers above see none of its macros: a held object is a HANDLE
// with the \\?\ path it was opened by (host_object_win.h has its inside).

#include <cstdint>
#include <memory>

namespace int21 {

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

// One held object several holders keep open.
using shared_handle = std::shared_ptr<const host_handle>;
using host_ref = host_object*;
inline constexpr host_ref NO_REF = nullptr;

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

}  // namespace int21
