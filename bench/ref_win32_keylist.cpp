// The floor keylist.exe is measured against under Wine: a minimal Win32
// program that lists the folder's *.NTX files, and opens, reads the first
// block of, closes and prints each (its name and the key text at offset
// 22, as keylist prints an NTX entry), the output gathered in a buffer.
//   ref_win32_keylist DIR
#include <windows.h>

#include <string>

namespace {

std::string narrow(const wchar_t* w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::string out;
HANDLE std_out;

void flush() {
    DWORD n;
    if (!out.empty()) WriteFile(std_out, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
    out.clear();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    std_out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::wstring dir = argv[1];
    std::string dir_text = narrow(argv[1]);
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW((dir + L"\\*.NTX").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return 1;
    char block[4096];
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        HANDLE f = CreateFileW((dir + L"\\" + data.cFileName).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        BOOL read = ReadFile(f, block, sizeof block, &got, nullptr);
        CloseHandle(f);
        if (!read || got < 25) continue;
        std::string key;
        for (DWORD i = 22; i < got && block[i] != '\0'; ++i) key += block[i];
        out += dir_text + "\\" + narrow(data.cFileName) + ":\r\n\t" + key + "\r\n\r\n";
        if (out.size() > 60000) flush();
    } while (FindNextFileW(find, &data));
    FindClose(find);
    flush();
    return 0;
}
