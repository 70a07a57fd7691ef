#include "signals.h"

#include <csignal>

namespace int21 {
namespace {

constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

volatile sig_atomic_t depth = 0;
volatile sig_atomic_t held = 0;

// The signal's own default action, as if no handler had been there.
void end_by(int sig) {
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void on_signal(int sig) {
    if (depth > 0 || held != 0) {
        if (held == 0) held = sig;
        return;
    }
    end_by(sig);
}

}  // namespace

void hold_signals_in_changes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction act{};
    act.sa_handler = on_signal;
    sigemptyset(&act.sa_mask);
    for (int sig : ENDING_SIGNALS) sigaddset(&act.sa_mask, sig);
    act.sa_flags = SA_RESTART;
    for (int sig : ENDING_SIGNALS) {
        struct sigaction old{};
        sigaction(sig, nullptr, &old);
        // A signal the caller ignores stays ignored.
        if (old.sa_handler != SIG_IGN) sigaction(sig, &act, nullptr);
    }
}

change_window::change_window() { depth = depth + 1; }
change_window::~change_window() { depth = depth - 1; }

void end_if_signalled() {
    if (held != 0) end_by(held);
}

}  // namespace int21
