#include "signals.h"

#include <csignal>

namespace int21 {
namespace {

volatile sig_atomic_t depth = 0;
volatile sig_atomic_t untold = 0;  // a change has begun and is not told yet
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

// The signals the host raises for an instruction the program ran, among
// others that are sent.
bool synchronous(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP || sig == SIGSYS;
}

// Such a signal raised for the program's own instruction (its si_code says
// which fault; SI_KERNEL, which the host also sends, is a fault only for
// SIGSEGV): the program cannot go on to the end of the change.
bool is_fault(int sig, const siginfo_t* info) {
    if (!synchronous(sig) || !info || info->si_code <= 0) return false;
    return info->si_code != SI_KERNEL || sig == SIGSEGV;
}

void on_signal(int sig, siginfo_t* info, void*) {
    // The same one again while it is held: an instruction that keeps
    // faulting, which holding cannot get past.
    bool again = synchronous(sig) && held == sig;
    if ((depth > 0 || untold != 0 || held != 0) && !is_fault(sig, info) && !again) {
        if (held == 0) held = sig;
        return;
    }
    end_by(sig);
}

}  // namespace

const std::vector<int>& ending_signals() {
    static const std::vector<int> signals = [] {
        std::vector<int> s = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
        s.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
        s.push_back(SIGPWR);
#endif
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
        return s;
    }();
    return signals;
}

void hold_signals_in_changes() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction act{};
    act.sa_sigaction = on_signal;
    sigemptyset(&act.sa_mask);
    for (int sig : ending_signals()) sigaddset(&act.sa_mask, sig);
    act.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int sig : ending_signals()) {
        struct sigaction old{};
        if (sigaction(sig, nullptr, &old) != 0) continue;
        // A signal the caller ignores stays ignored, and one it (or a
        // sanitizer) handles stays its own.
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL) sigaction(sig, &act, nullptr);
    }
}

change_window::change_window() {
    depth = depth + 1;
    untold = 1;
}
change_window::~change_window() { depth = depth - 1; }

void change_told() {
    untold = 0;
    if (held != 0) end_by(held);
}

}  // namespace int21
