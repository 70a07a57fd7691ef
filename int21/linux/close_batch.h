#pragma once
// Descriptors a program is done with, closed together: each run of
// adjacent numbers among them in one close_range call instead of a close
// each. The host hands out the lowest free number, so the files a search
// opens and lets go one after another make such runs (split only where a
// descriptor of another holder sits between them). Every number of a run
// was given to the batch and is still open, so the call closes nothing
// else. The batch is closed when it is full and when it goes; near the
// process's limit of descriptors none is kept, so that no open fails for
// the descriptors waiting here.

namespace int21 {

class close_batch {
public:
    static constexpr int BATCH_MAX = 32;

    close_batch() = default;
    close_batch(const close_batch&) = delete;
    close_batch& operator=(const close_batch&) = delete;
    ~close_batch() { flush(); }

    // Takes `fd` (open, and the caller's no longer) to close with others.
    void add(int fd);
    // Closes every descriptor waiting.
    void flush();
    // How many wait.
    int waiting() const { return count_; }

private:
    int fds_[BATCH_MAX];
    int count_ = 0;
};

}  // namespace int21
