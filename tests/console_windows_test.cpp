// The Windows console through files and pipes, as a program sees it under
// Wine: a child program with its standard handles on pipes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <windows.h>

namespace {

// What one run of the probe left behind. When the process can't be created, run_probe returns this
// as it stands, with empty texts and status 0, after recording the failure.
struct probe_result {
    std::string out, err;
    DWORD status = 0;
};

// The probe is looked for beside the running test program: everything after the last separator is
// cut and the separator kept, so CONSOLE_PROBE can be appended directly. Its characters are
// widened one by one, which suits an ASCII name.
std::wstring probe_path() {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    path.erase(path.find_last_of(L"\\/") + 1);
    const char* name = CONSOLE_PROBE;
    return path + std::wstring(name, name + std::char_traits<char>::length(name));
}

// Reads until ReadFile fails or gives nothing. On a pipe that happens once every handle to the
// writing end is closed, so the caller must give up its own copy first or this never returns.
std::string read_all(HANDLE h) {
    std::string data;
    char buf[4096];
    DWORD n;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
    return data;
}

// Runs the probe with `input` on its standard input. With `close_out`, the
// reading end of its standard output is closed before it writes.
probe_result run_probe(const std::wstring& mode, const std::string& input, bool close_out = false) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_r, in_w, out_r, out_w, err_r, err_w;
    EXPECT_TRUE(CreatePipe(&in_r, &in_w, &inherit, 0));
    EXPECT_TRUE(CreatePipe(&out_r, &out_w, &inherit, 0));
    EXPECT_TRUE(CreatePipe(&err_r, &err_w, &inherit, 0));
    // All six handles were made inheritable, so the parent's ends are taken out again. A child
    // holding a copy of in_w would never see the end of its input, and a copy of out_r would keep
    // the output pipe whole although close_out closed ours.
    SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
    if (close_out) CloseHandle(out_r);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_r;
    si.hStdOutput = out_w;
    si.hStdError = err_w;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + probe_path() + L"\" " + mode;
    probe_result r;
    // DETACHED_PROCESS: no console of its own, as when run with pipes from
    // a service or another program.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return r;
    }
    // The child has its own copies now. Keeping out_w or err_w open here would leave read_all
    // waiting after the child has ended.
    CloseHandle(in_r);
    CloseHandle(out_w);
    CloseHandle(err_w);
    DWORD written;
    WriteFile(in_w, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(in_w);
    // Both outputs are drained at once: a child blocked on a full error pipe would otherwise never
    // finish the output that this thread is waiting for.
    std::thread err_reader([&] { r.err = read_all(err_r); });
    if (!close_out) r.out = read_all(out_r);
    err_reader.join();
    // The exit code is final only after the process has ended; asked earlier, it could be
    // STILL_ACTIVE.
    WaitForSingleObject(pi.hProcess, INFINITE);
    GetExitCodeProcess(pi.hProcess, &r.status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (!close_out) CloseHandle(out_r);
    CloseHandle(err_r);
    return r;
}

// The lone \n after the JSON text and the byte 8E, which is no UTF-8 by itself, must arrive as
// written, while the DOS texts end in \r\n.
TEST(console_windows, writes_dos_text_and_raw_bytes_unchanged_through_pipes) {
    probe_result r = run_probe(L"write", "");
    EXPECT_EQ(r.out, "C:\\DATA\\CUST.NTX:\r\n\tCUSTNO\r\n"
                     "\xc3\x89t\xc3\xa9 \x8e\r\n"
                     "{\"key\":\"A\"}\n"
                     "crt\r\n");
    EXPECT_EQ(r.err, "\aFile not found\r\n\r\n");
    EXPECT_EQ(r.status, 3u);
}

TEST(console_windows, reads_a_key_then_a_line_of_text_from_a_pipe) {
    // The first byte of the input is the key and the rest is text. In the second row \r is itself
    // the key, and 1Ah ends the text, so "ignored" doesn't appear; in the third nothing follows
    // the key, and the line shows as "-".
    struct row {
        std::string input, out;
    };
    const row rows[] = {
        {"yCUST.NTX\r\nmore\r\n", "key y line CUST.NTX\r\nmore\r\n"},
        {"\rA\r\n\x1aignored", "key \r line A\r\nend\r\n"},
        {"n", "key n line -\r\nend\r\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(run_probe(L"key-line", r.input).out, r.out) << r.input;
}

TEST(console_windows, ends_quietly_with_status_1_when_the_reader_has_gone) {
    probe_result r = run_probe(L"flood", "", true);
    EXPECT_EQ(r.status, 1u);
    EXPECT_EQ(r.err, "");
}

}  // namespace
