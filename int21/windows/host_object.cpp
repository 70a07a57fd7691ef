/*
 * Turns UTF-8 names into Win32 paths, opens and lists what they lead to, and hands back errno
 * values and file_facts. path_in adds a name to a folder's path, open_folder_path or
 * open_file_path wraps the resulting handle in a host_object that owns it, and facts_of reads
 * size, times and identity from that handle. The volume serial is read when a folder is opened and
 * passed by open_in to its files, so facts_of can pair it with a file index. folder_in settles
 * differences of letter case by filtering what list_folder gives.
 */
#include "host_object.h"

#include "name_fold.h"
#include "utf.h"
#include "wildcard.h"

#include <algorithm>
#include <vector>

#include <cerrno>
#include <cstring>

namespace int21 {

// An object whose handle is already INVALID_HANDLE_VALUE is only deleted. close_file relies on
// this: it closes the handle itself to learn the result, marks it invalid, then calls this, so
// that the handle is not closed twice.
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
        {ERROR_NO_DATA, EPIPE},              {ERROR_PIPE_NOT_CONNECTED, EPIPE},
    };
    for (const auto& row : table)
        if (row.win == win_error) return row.error;
    // A code without a row becomes EIO. Several codes share one value, so a caller that sees
    // EACCES cannot tell a refused permission from a sharing or lock violation.
    return EIO;
}

std::wstring wide(std::string_view utf8) {
    // A byte that is not UTF-8 stands for itself (Latin-1), as on a
    // console that shows it; no name is refused for it.
    std::u16string u = utf8_to_utf16(utf8, [](unsigned char b) { return static_cast<char16_t>(b); });
    return std::wstring(u.begin(), u.end());
}

std::string narrow(std::wstring_view utf16) {
    // The cast holds because wchar_t is 16 bits on Windows, the same size as char16_t.
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size()));
}

bool refused_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return true;
    char last = name.back();
    if (last == '.' || last == ' ') return true;
    // The unsigned type matters: as negative chars, the UTF-8 bytes from 0x80 up would pass for
    // control characters. The test below 0x20 must also come before strchr, which would find a
    // zero byte at the end of its own string.
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c)) return true;
    // The device names DOS reserved in every folder, whatever follows a dot.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, so "con .txt", cut to
    // the base "con " and then trimmed to "con", equals CON. The lengths must match, so "CONSOLE"
    // passes.
    auto is = [&](const char* device) {
        std::size_t n = std::strlen(device);
        if (base.size() != n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if ((base[i] & ~0x20) != device[i]) return false;
        return true;
    };
    if (is("CON") || is("NUL") || is("PRN") || is("AUX")) return true;
    // A port name is three letters and one digit from 1 to 9: "com1.txt" has the base "com1" and
    // is refused, while "COM0" and "COM10" pass.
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
    // A drive root already ends in a separator and other folders do not, so one is added only
    // where it is lacking.
    if (p.empty() || p.back() != L'\\') p += L'\\';
    return p + wide(name);
}

result<std::string> folder_in(const std::wstring& path, const std::string& name) {
    if (refused_name(name)) return host_error{ENOENT};
    host_object dir{INVALID_HANDLE_VALUE, path};
    // The name as spelled, asked of the system by itself.
    WIN32_FIND_DATAW data;
    // The system matches without regard to case and may also match an 8.3 alias, so a hit does not
    // yet prove that the entry has this name. The spelling it returns is compared below.
    HANDLE find = FindFirstFileExW(path_in(dir, name).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return last_win_error("FindFirstFileExW");
    FindClose(find);
    std::string spelled = narrow(data.cFileName);
    bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
    if (folder && spelled == name) return spelled;
    // Another spelling, or no folder: the folders equal to the name without
    // regard to case, the first in the order names are listed in, so that
    // a file "sub" never hides a folder "SUB".
    std::vector<std::string> folders;
    TRY(list_folder(dir, [&](const WIN32_FIND_DATAW& d, const std::string& n) {
        if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && same_name(n, name)) folders.push_back(n);
        return true;
    }));
    // If the system did find a folder but no listed folder equals the name, it was reached by
    // another name such as an alias, and the answer is ENOENT. If it found a file, the answer is
    // ENOTDIR.
    if (folders.empty()) return host_error{folder ? ENOENT : ENOTDIR};
    return *std::min_element(folders.begin(), folders.end(),
                             [](const std::string& x, const std::string& y) { return name_before(x, y); });
}

std::wstring drive_root_path(int drive) {
    std::wstring p = L"\\\\?\\A:\\";
    // Index 4 is the letter after the four characters of the prefix; drive 2 gives C. The number
    // is not checked, so callers must pass 0 to 25.
    p[4] = static_cast<wchar_t>(L'A' + drive);
    return p;
}

result<host_handle> open_folder_path(const std::wstring& path) {
    // CreateFileW gives a handle to a folder only with FILE_FLAG_BACKUP_SEMANTICS. The flag does
    // not keep files out, hence the attribute check further down.
    HANDLE h = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_win_error("CreateFileW");
    // From here the handle has an owner, so each early return closes it. The error is read while
    // the return value is built, before that close can change it.
    host_handle held(new host_object{h, path});
    // The one question of the volume for this folder and all it lists.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return last_win_error("GetFileInformationByHandle");
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return host_error{ENOTDIR};
    held.get()->volume = info.dwVolumeSerialNumber;
    return held;
}

result<host_handle> open_file_path(const std::wstring& path, std::uint32_t volume, DWORD access, DWORD disposition,
                                   bool no_follow, DWORD attributes) {
    // The attributes count only when the disposition creates a file; an existing one keeps its own
    // when simply opened.
    DWORD flags = attributes | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_win_error("CreateFileW");
    return host_handle(new host_object{h, path, volume});
}

long long unix_seconds(const FILETIME& t) {
    ULARGE_INTEGER u;
    u.LowPart = t.dwLowDateTime;
    // Dividing first drops the part of a second. 116444736000000000 steps become 11644473600
    // seconds and so 0, the start of 1970; earlier times come out negative.
    u.HighPart = t.dwHighDateTime;
    // 100-ns steps since 1601.
    return static_cast<long long>(u.QuadPart / 10000000ULL) - 11644473600LL;
}

namespace {

// The file index through NtQueryInformationFile (FileInternalInformation),
// which ntdll, loaded in every process, answers from the file alone: the
// system's documented calls that give the index (GetFileInformationByHandle,
// the FileIdInfo class) also ask for the volume.
using query_information_file = LONG(WINAPI*)(HANDLE, void* io_status, void* info, ULONG length, int info_class);
constexpr int FILE_INTERNAL_INFORMATION = 6;

query_information_file index_query() {
    // The lookup runs once, on the first call, and its answer is kept even when it is null.
    // GetModuleHandleW takes no reference on the module, so nothing has to be released.
    static const query_information_file query = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        FARPROC p = ntdll ? GetProcAddress(ntdll, "NtQueryInformationFile") : nullptr;
        return reinterpret_cast<query_information_file>(reinterpret_cast<void*>(p));
    }();
    return query;
}

bool file_index(HANDLE h, std::uint64_t& index) {
    query_information_file query = index_query();
    if (!query) return false;
    // Laid out as the IO_STATUS_BLOCK the call writes to: a pointer-sized status, then a
    // pointer-sized count.
    struct {
        void* pointer;
        ULONG_PTR information;
    } io{};
    LARGE_INTEGER number{};
    // The result is an NTSTATUS, in which negative values are errors. On failure index is left as
    // it was, and facts_of takes its other way.
    if (query(h, &io, &number, sizeof number, FILE_INTERNAL_INFORMATION) < 0) return false;
    index = static_cast<std::uint64_t>(number.QuadPart);
    return true;
}

}  // namespace

result<file_facts> facts_of(const host_object& file) {
    FILE_BASIC_INFO basic;
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(file.handle, FileBasicInfo, &basic, sizeof basic) ||
        !GetFileInformationByHandleEx(file.handle, FileStandardInfo, &standard, sizeof standard))
        return last_win_error("GetFileInformationByHandleEx");
    file_facts f;
    f.attributes = basic.FileAttributes;
    f.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart) >> 32);
    f.write_time = unix_seconds(written);
    std::uint64_t index = 0;
    if (file_index(file.handle, index)) {
        f.id = {file.volume, index};
    } else {
        // Without ntdll's answer, the system's own call, volume and all.
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(file.handle, &info)) return last_win_error("GetFileInformationByHandle");
        // The two 32-bit halves make one number: high 1 and low 2 give 0x100000002. The high half
        // is widened before the shift, as shifting a 32-bit value by 32 is undefined.
        f.id = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    }
    return f;
}

}  // namespace int21

namespace int21 {

DWORD access_of(int flags) {
    // Compared whole and before the mask: OPEN_LOOK has neither of the two low bits set and would
    // otherwise be taken for a plain read.
    if (flags == OPEN_LOOK) return FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    switch (flags & 3) {
    // GENERIC_WRITE does not include the right to read attributes, which facts_of needs on the
    // handle; GENERIC_READ does.
    case 1: return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    case 2: return GENERIC_READ | GENERIC_WRITE;
    default: return GENERIC_READ;
    }
}

result<opened_file> open_in(const host_object& dir, const std::string& name, int flags, bool no_follow) {
    std::wstring path = path_in(dir, name);
    auto h = open_file_path(path, dir.volume, access_of(flags), OPEN_EXISTING, no_follow);
    // A file whose attributes the user may not change can still be looked at.
    if (!h && flags == OPEN_LOOK && h.error() == EACCES)
        h = open_file_path(path, dir.volume, FILE_READ_ATTRIBUTES, OPEN_EXISTING, no_follow);
    if (!h) {
        // CreateFileW without the backup flag refuses a folder with an access error, so the
        // attributes are asked to tell a folder from a file that is really denied. The first error
        // is already stored in h, so this call cannot overwrite it.
        DWORD a = GetFileAttributesW(path.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return host_error{EISDIR};
        return h.failure();
    }
    auto facts = TRY(facts_of(*h->get()));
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
        // A search that matches nothing at all, as in an empty drive root, which has no "." entry,
        // counts as an empty listing and not as a failure.
        return e == ERROR_FILE_NOT_FOUND ? status{} : host_error{errno_of(e), "FindFirstFileExW"};
    }
    DWORD error = 0;
    for (;;) {
        std::wstring_view n(data.cFileName);
        if (n != L"." && n != L"..") {
            // A stop asked for by the callback leaves error at 0, so the listing ends in success.
            if (!each(data, narrow(n), context)) break;
        }
        if (!FindNextFileW(find, &data)) {
            error = GetLastError();
            break;
        }
    }
    // The error was saved in the loop because FindClose may change the last error.
    // ERROR_NO_MORE_FILES is the normal end of a listing.
    FindClose(find);
    if (error != 0 && error != ERROR_NO_MORE_FILES) return host_error{errno_of(error), "FindNextFileW"};
    return {};
}

}  // namespace int21
