#include "host_object.h"

#include "utf.h"

#include <cerrno>
#include <cstring>

namespace int21 {

void host_object_close::operator()(host_object* object) const {
    if (object && object->handle != INVALID_HANDLE_VALUE) CloseHandle(object->handle);
    delete object;
}

int errno_of(DWORD win_error) {
    static constexpr struct {
        DWORD win;
        int error;
    } table[] = {
        {ERROR_FILE_NOT_FOUND, ENOENT},      {ERROR_PATH_NOT_FOUND, ENOENT},
        {ERROR_INVALID_NAME, ENOENT},        {ERROR_BAD_PATHNAME, ENOENT},
        {ERROR_INVALID_DRIVE, ENODEV},       {ERROR_BAD_NETPATH, ENOENT},
        {ERROR_BAD_NET_NAME, ENOENT},        {ERROR_NO_MORE_FILES, ENOENT},
        {ERROR_ACCESS_DENIED, EACCES},       {ERROR_SHARING_VIOLATION, EACCES},
        {ERROR_LOCK_VIOLATION, EACCES},      {ERROR_PRIVILEGE_NOT_HELD, EPERM},
        {ERROR_FILE_EXISTS, EEXIST},         {ERROR_ALREADY_EXISTS, EEXIST},
        {ERROR_DIRECTORY, ENOTDIR},          {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
        {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},   {ERROR_OUTOFMEMORY, ENOMEM},
        {ERROR_TOO_MANY_OPEN_FILES, EMFILE}, {ERROR_INVALID_HANDLE, EBADF},
        {ERROR_DISK_FULL, ENOSPC},           {ERROR_HANDLE_DISK_FULL, ENOSPC},
        {ERROR_WRITE_PROTECT, EROFS},        {ERROR_NOT_SAME_DEVICE, EXDEV},
        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG}, {ERROR_NEGATIVE_SEEK, EINVAL},
        {ERROR_INVALID_PARAMETER, EINVAL},   {ERROR_NOT_SUPPORTED, ENOTSUP},
        {ERROR_CANT_RESOLVE_FILENAME, ELOOP}, {ERROR_BROKEN_PIPE, EPIPE},
        {ERROR_NO_DATA, EPIPE},
    };
    for (const auto& row : table)
        if (row.win == win_error) return row.error;
    return EIO;
}

std::wstring wide(std::string_view utf8) {
    // A byte that is not UTF-8 stands for itself (Latin-1), as on a
    // console that shows it; no name is refused for it.
    std::u16string u = utf8_to_utf16(utf8, [](unsigned char b) { return static_cast<char16_t>(b); });
    return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view utf16) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

bool refused_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return true;
    char last = name.back();
    if (last == '.' || last == ' ') return true;
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c)) return true;
    // The device names DOS reserved in every folder, whatever follows a dot.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    auto is = [&](const char* device) {
        std::size_t n = std::strlen(device);
        if (base.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((base[i] & ~0x20) != device[i]) return false;
        return true;
    };
    if (is("CON") || is("NUL") || is("PRN") || is("AUX")) return true;
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
        std::string_view stem = base.substr(0, 3);
        auto same = [&](const char* d) {
            for (int i = 0; i < 3; ++i)
                if ((stem[i] & ~0x20) != d[i]) return false;
            return true;
        };
        if (same("COM") || same("LPT")) return true;
    }
    return false;
}

std::wstring path_in(const host_object& dir, std::string_view name) {
    std::wstring p = dir.path;
    if (p.empty() || p.back() != L'\\') p += L'\\';
    return p + wide(name);
}

result<std::string> spelled_in(const std::wstring& path, const std::string& name, bool& is_folder) {
    if (refused_name(name)) return host_error{ENOENT};
    std::wstring p = path;
    if (p.back() != L'\\') p += L'\\';
    p += wide(name);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(p.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return last_win_error("FindFirstFileExW");
    FindClose(find);
    is_folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    return narrow(data.cFileName);
}

std::wstring drive_root_path(int drive) {
    std::wstring p = L"\\\\?\\A:\\";
    p[4] = static_cast<wchar_t>(L'A' + drive);
    return p;
}

result<host_handle> open_folder_path(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_win_error("CreateFileW");
    host_handle held(new host_object{h, path});
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return last_win_error("GetFileInformationByHandle");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return host_error{ENOTDIR};
    return held;
}

result<host_handle> open_file_path(const std::wstring& path, DWORD access, DWORD disposition, bool no_follow,
                                   DWORD attributes) {
    DWORD flags = attributes | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_win_error("CreateFileW");
    return host_handle(new host_object{h, path});
}

long long unix_seconds(const FILETIME& t) {
    ULARGE_INTEGER u;
    u.LowPart = t.dwLowDateTime;
    u.HighPart = t.dwHighDateTime;
    // 100-ns steps since 1601.
    return static_cast<long long>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

result<file_facts> facts_of(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return last_win_error("GetFileInformationByHandle");
    file_facts f;
    f.attributes = info.dwFileAttributes;
    f.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    f.write_time = unix_seconds(info.ftLastWriteTime);
    f.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return f;
}

}  // namespace int21

namespace int21 {

DWORD access_of(int flags) {
    if (flags == OPEN_LOOK) return FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    switch (flags & 3) {
    case 1: return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    case 2: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

result<opened_file> open_in(const host_object& dir, const std::string& name, int flags, bool no_follow) {
    std::wstring path = path_in(dir, name);
    auto h = open_file_path(path, access_of(flags), OPEN_EXISTING, no_follow);
    // A file whose attributes the user may not change can still be looked at.
    if (!h && flags == OPEN_LOOK && h.error() == EACCES) h = open_file_path(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, no_follow);
    if (!h) {
        DWORD a = GetFileAttributesW(path.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return host_error{EISDIR};
        return h.failure();
    }
    auto facts = TRY(facts_of(h->get()->handle));
    if (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) return host_error{EISDIR};
    return opened_file{std::move(*h), facts, name};
}

status list_folder(const host_object& dir, bool (*each)(const WIN32_FIND_DATAW&, const std::string&, void*), void* context) {
    std::wstring pattern = path_in(dir, "*");
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? status{} : host_error{errno_of(e), "FindFirstFileExW"};
    }
    DWORD error = 0;
    for (;;) {
        std::wstring_view n(data.cFileName);
        if (n != L"." && n != L"..") {
            if (!each(data, narrow(n), context)) break;
        }
        if (!FindNextFileW(find, &data)) {
            error = GetLastError();
            break;
        }
    }
    FindClose(find);
    if (error != 0 && error != ERROR_NO_MORE_FILES) return host_error{errno_of(error), "FindNextFileW"};
    return {};
}

}  // namespace int21
