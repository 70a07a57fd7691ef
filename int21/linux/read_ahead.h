#pragma once
// Looks made ahead of their turn. A search hands out its entries one by
// one, in order; for a big folder the look at each entry (open, stat,
// stored value, first block of the file) is made earlier, on a few
// threads, while the program is still busy with the entries before it.
// The program sees nothing of it: take(i) gives exactly what the look at
// entry i gives, and the entries are taken in order.
//
// The work is bounded: at most WINDOW entries past the one the program has
// are looked at or held (their files open, their first blocks read). The
// entries go to the threads in batches of BATCH consecutive entries, so
// that the threads wait for each other once per batch, not once per file.
//
// The threads also close the descriptors the program has finished with
// (close_later; the search that found a file hands it back here when its
// handle closes): the close of a file is a good part of what a look costs
// the host, and the program's own thread is the one that sets the pace.
// They go with the batch the program has just taken and are closed by the
// thread that takes its slot next: at most a window of them are still open.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace int21 {

// The sizes below were measured with bench/run.sh; docs/performance.md
// says how and what the others gave.
struct read_ahead_plan {
    std::size_t threads = 4;
    // Batches big enough that the threads, which run in bursts, seldom leave
    // the program a batch to look at itself, and that the hand-overs stay
    // a small part of what a file costs.
    std::size_t batch = 16;
    std::size_t batches_ahead = 6;  // WINDOW = batch * batches_ahead
    // Fewer entries are looked at in turn, without threads: starting and
    // ending them costs about as much as they save below this many files on
    // tmpfs, where the looks are cheapest.
    std::size_t min_entries = 160;

    // The entries prepared for the looks (see preparation) that must stay
    // as they were prepared: the window and the batch behind it.
    std::size_t kept() const { return (batches_ahead + 1) * batch; }
    // The descriptors the window and the closes behind it hold at most.
    std::size_t held() const { return (batches_ahead + 2) * batch; }
};

// The plan for a folder on a file system whose every call waits for a
// server or a daemon (FUSE, NFS, SMB, 9P): the processors are not the
// limit there but the round trip, so more looks are in flight, in smaller
// batches, and the threads start in smaller folders.
read_ahead_plan plan_for_waiting(read_ahead_plan plan);
// Whether the folder `fd` is on such a file system (its type, from
// fstatfs).
bool calls_wait(int fd);
// The plan for a search of the folder `fd`.
const read_ahead_plan& read_ahead_config_for(int fd);
// The ring every folder's names need, whichever plan its search takes.
std::size_t names_kept();

// Makes the process's table of descriptors big enough for what `plan`'s
// window may hold, before any thread starts: the host grows a table
// shared by threads only after every thread has left it (an RCU grace
// period, tens of milliseconds), so it is grown once here, while the
// program's thread is alone, whatever the program that started it left
// open. `any_fd` is a descriptor open now.
void make_room_for(const read_ahead_plan& plan, int any_fd);

// Fewer names given one per argument than this are looked up in turn,
// without threads (plan_searches, search.h).
inline constexpr std::size_t NAMES_AHEAD_MIN = 384;

// The plan the host's searches use, made once: DOSUTILS_READ_AHEAD=0 in
// the environment switches reading ahead off (for tests and benchmarks,
// which compare the two). The files a window holds open and those a batch
// behind that wait to be closed stay within a quarter of the process's
// limit of descriptors: a low limit gets a smaller window, or none. A
// process that may run on few processors gets fewer threads.
const read_ahead_plan& read_ahead_config();
// `plan` within a soft limit of `limit` descriptors (no threads at all
// when even two batches ahead would not fit).
read_ahead_plan plan_for_descriptors(read_ahead_plan plan, rlim_t limit);
// `plan` for a process that may run on `processors` processors: one
// thread fewer than them (the program's own thread takes one), at least
// one (the looks also wait for slow file systems), at most plan.threads.
read_ahead_plan plan_for_processors(read_ahead_plan plan, std::size_t processors);
bool read_ahead_enabled();

inline constexpr const char* THREAD_NAME = "read-ahead";

template <class Look>
class read_ahead {
public:
    using job = std::function<void(std::size_t index, Look& out)>;
    // Called on the program's thread before any look at an entry below
    // `end` starts, and with `end` growing: what the looks need of those
    // entries is made ready there. No look is made, and no entry taken, at
    // an entry more than plan.kept() below the last `end`: a ring of
    // plan.kept() entries holds all that is still needed.
    using preparation = std::function<void(std::size_t end)>;

    // Starts the threads on the entries 0 .. count-1; `work` reads nothing
    // but what stays as it is until the threads end (the plan of the search
    // it works for, copied into it) and the entries prepared.
    read_ahead(std::size_t count, job work, const read_ahead_plan& plan = read_ahead_config(),
               preparation prepare = {})
        : count_(count), batch_(plan.batch), work_(std::move(work)), prepare_(std::move(prepare)),
          slots_(plan.batches_ahead) {
        for (auto& s : slots_) s.looks.resize(batch_);
        batches_ = (count_ + batch_ - 1) / batch_;
        if (prepare_) prepare_(std::min(count_, slots_.size() * batch_));
        std::size_t n = std::min(plan.threads, batches_);
        threads_.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The host may refuse more threads (a limit on processes): the
            // ones started do the work, and with none the caller looks at
            // each entry in its turn.
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
            // Named, so that a look at the process shows what they are.
            pthread_setname_np(threads_.back().native_handle(), THREAD_NAME);
        }
    }

    // False when no thread could be started: take() would wait for ever.
    bool running() const { return !threads_.empty(); }

    ~read_ahead() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        space_.notify_all();
        for (auto& t : threads_) t.join();
        close_all(closing_);
        for (auto& s : slots_) close_all(s.to_close);
    }

    // A descriptor the program is done with (one open for reading only: no
    // one sees the error of its close), closed later by a thread. Called
    // on the program's thread only.
    void close_later(int fd) { closing_.push_back(fd); }

    read_ahead(const read_ahead&) = delete;
    read_ahead& operator=(const read_ahead&) = delete;

    // The look at entry `index`, exchanged for `io`, which the job gets to
    // fill again (so that what it holds, such as a buffer, serves once
    // more); entries are taken in order, each once.
    void take(std::size_t index, Look& io) {
        std::size_t b = index / batch_, at = index % batch_;
        slot& s = slots_[b % slots_.size()];
        if (at == 0) {
            std::unique_lock lock(mutex_);
            // Rather than wait for a batch no thread has begun, or for the
            // looks of it a thread has not begun yet (a thread the host has
            // not run for a while), the program makes them itself.
            if (next_ == b) {
                next_ = b + 1;
                give_out(b);
                std::swap(closes_, s.to_close);
            }
            if (!made_all(b)) {
                lock.unlock();
                close_all(closes_);
                work_on(b);
                // What is left are the looks other threads have begun, each
                // done within about one look's time: the program waits a
                // little for them before it sleeps, since a sleep and the
                // wake-up cost it more than such a look on a local disk.
                if (!made_soon(b)) {
                    lock.lock();
                    ready_.wait(lock, [&] { return made_all(b); });
                }
            }
        }
        std::swap(io, s.looks[at]);
        if (at + 1 == batch_ || index + 1 == count_) {
            if (prepare_) prepare_(std::min(count_, (b + 1 + slots_.size()) * batch_));
            bool wake;
            {
                std::lock_guard lock(mutex_);
                taken_ = b + 1;
                // The slot's last closes were taken when it was given out.
                std::swap(closing_, s.to_close);
                // The threads are woken when half the window is free, all
                // together: one wake-up per few batches, not one per batch.
                wake = 2 * (slots_.size() - (next_ - taken_)) >= slots_.size();
            }
            if (wake) space_.notify_all();
        }
    }
    Look take(std::size_t index) {
        Look out{};
        take(index, out);
        return out;
    }

private:
    struct slot {
        std::vector<Look> looks;
        // The next entry of the batch to begin, as an index of the whole
        // search: a thread that comes late, after the slot went to a later
        // batch, finds it past the end of its own batch and begins nothing.
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> made{0};  // looks of the batch made
        std::vector<int> to_close;         // (under the mutex) closed by who gives the slot out next
    };

    static void close_all(std::vector<int>& fds) {
        for (int fd : fds) close(fd);
        fds.clear();
    }

    // Under the mutex: batch b's slot, empty, is given out. The program took
    // everything from it before, and every look in it was made.
    void give_out(std::size_t b) {
        slot& s = slots_[b % slots_.size()];
        s.next.store(b * batch_, std::memory_order_relaxed);
        s.made.store(0, std::memory_order_relaxed);
    }

    std::size_t size_of_batch(std::size_t b) const { return std::min(batch_, count_ - b * batch_); }
    // Whether every look of batch b, which the program is to take next, is
    // made (and what they wrote is seen): its slot holds batch b until the
    // program has taken it.
    bool made_all(std::size_t b) const {
        return slots_[b % slots_.size()].made.load(std::memory_order_acquire) == size_of_batch(b);
    }
    // made_all(b), waited for a few microseconds at most.
    bool made_soon(std::size_t b) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(30);
        for (unsigned i = 1;; ++i) {
            if (made_all(b)) return true;
            if (i % 32 == 0 && std::chrono::steady_clock::now() > until) return false;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    // Makes the looks of batch b that no one has begun; true when this
    // thread made the last of the batch.
    bool work_on(std::size_t b) {
        slot& s = slots_[b % slots_.size()];
        std::size_t first = b * batch_, end = std::min(first + batch_, count_);
        bool last = false;
        std::size_t i = s.next.load(std::memory_order_relaxed);
        while (i >= first && i < end) {
            if (!s.next.compare_exchange_weak(i, i + 1, std::memory_order_relaxed)) continue;
            work_(i, s.looks[i - first]);
            if (s.made.fetch_add(1, std::memory_order_acq_rel) + 1 == end - first) last = true;
            i = s.next.load(std::memory_order_relaxed);
        }
        return last;
    }

    void run() {
        std::vector<int> closes;
        for (;;) {
            std::size_t b;
            {
                std::unique_lock lock(mutex_);
                space_.wait(lock, [&] { return stopping_ || next_ >= batches_ || next_ < taken_ + slots_.size(); });
                if (stopping_ || next_ >= batches_) return;
                b = next_++;
                give_out(b);
                std::swap(closes, slots_[b % slots_.size()].to_close);
            }
            close_all(closes);
            if (!work_on(b)) continue;
            // (Taken so that the program, if it is about to wait for this
            // batch, waits before the wake-up, not after it.)
            { std::lock_guard lock(mutex_); }
            ready_.notify_one();
        }
    }

    const std::size_t count_, batch_;
    std::size_t batches_ = 0;
    job work_;
    preparation prepare_;
    std::vector<slot> slots_;
    std::mutex mutex_;
    std::condition_variable space_, ready_;
    std::size_t next_ = 0;   // the next batch to give a thread
    std::size_t taken_ = 0;  // batches the program has taken in full
    bool stopping_ = false;
    std::vector<int> closing_;  // the program's, since it last took a batch in full
    std::vector<int> closes_;   // the program's, of a slot it gave out itself
    std::vector<std::thread> threads_;
};

}  // namespace int21
