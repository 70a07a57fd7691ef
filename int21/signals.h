#pragma once
// A change of a file's attributes as one step that no signal cuts, nor the
// message that tells of it. With hold_signals_in_changes, every signal
// whose default action ends the program gets a handler, installed once
// (one the caller ignores or handles itself keeps that): outside a change
// it ends the program as it always did; one that arrives from the start of
// a change (change_window, opened before its first write) until the
// program has told what it did (change_told) is held, and ends the
// program there, by that signal, once the file is whole and its message
// written. A fault of the program's own (a SIGSEGV its instruction made,
// say) ends it at once. Holding costs no system call per change.

#include <vector>

namespace int21 {

void hold_signals_in_changes();

class change_window {
public:
    change_window();
    ~change_window();
    change_window(const change_window&) = delete;
    change_window& operator=(const change_window&) = delete;
};

// The program has told what the change did: a signal held since the change
// began ends it now.
void change_told();

// The signals whose default action ends the program (all but SIGKILL, the
// real-time signals too), for the console, which puts the terminal back on
// any of them.
const std::vector<int>& ending_signals();

}  // namespace int21
