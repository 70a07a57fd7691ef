// A change of attributes that no Ctrl-C, Ctrl-Break or closed console window
// cuts, nor the message that tells of it, on Windows. The system calls the
// console's control handler on a thread of its own: outside a change it
// passes the event on (the process ends as it always did); from the start
// of a change until change_told it holds it, and the program ends there, as
// the default handler would have ended it.

#include "signals.h"

#include <atomic>
#include <windows.h>

namespace int21 {
namespace {

std::atomic<int> depth{0};
std::atomic<bool> untold{false};
std::atomic<bool> held{false};

BOOL WINAPI on_control(DWORD) {
    if (depth.load() > 0 || untold.load() || held.load()) {
        held.store(true);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void hold_signals_in_changes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetConsoleCtrlHandler(on_control, TRUE);
}

change_window::change_window() {
    ++depth;
    untold.store(true);
}
change_window::~change_window() { --depth; }

void change_told() {
    untold.store(false);
    if (held.load()) ExitProcess(STATUS_CONTROL_C_EXIT);
}

// The console's control events are all there is of signals here.
const std::vector<int>& ending_signals() {
    static const std::vector<int> none;
    return none;
}

}  // namespace int21
