#pragma once
// A change of a file's attributes as one step that no signal cuts. With
// hold_signals_in_changes, the signals that end a program get a handler,
// installed once: outside a change they end the program as they always
// did; one that arrives inside a change (change_window) is held, and the
// program ends by it at its next end_if_signalled, once the file is whole
// and the program has said what it did to it. Holding costs no system call
// per change.

namespace int21 {

void hold_signals_in_changes();

class change_window {
public:
    change_window();
    ~change_window();
    change_window(const change_window&) = delete;
    change_window& operator=(const change_window&) = delete;
};

// Ends the program by the signal held, when one was.
void end_if_signalled();

}  // namespace int21
