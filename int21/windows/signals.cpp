// A change of attributes that no Ctrl-C, Ctrl-Break or closed console window
// cuts, on Windows. The system calls the console's control handler on a
// thread of its own: outside a change it passes the event on (the process
// ends as it always did); inside one it holds it, and the program ends at
// its next end_if_signalled, as the default handler would have ended it.

#include "signals.h"

#include <atomic>
#include <windows.h>

namespace int21 {
namespace {

std::atomic<int> depth{0};
std::atomic<bool> held{false};

BOOL WINAPI on_control(DWORD) {
    if (depth.load() > 0 || held.load()) {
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

change_window::change_window() { ++depth; }
change_window::~change_window() { --depth; }

void end_if_signalled() {
    if (held.load()) ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace int21
