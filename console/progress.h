// The progress line of long runs and the one way to standard error.
//
// When standard error is a terminal and a run has lasted about a second,
// a line such as "quintaro: 3/120 files, 14.2 MB read" is kept up to date
// (at most ten times a second) by a thread of its own, and wiped at the
// end. Diagnostics go through `say`, which wipes the line first, so a
// message never lands in the middle of it. Nothing of this is ever written
// when standard error is not a terminal.
//
// The counters are atomic: the run updates them while the thread reads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class progress_line {
public:
    // `enabled` false: never shows anything (say still writes).
    progress_line(size_t total_files, bool enabled);
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;
    ~progress_line();

    void add_bytes(uint64_t bytes) { bytes_read_ += bytes; }
    void file_done() { ++files_done_; }
    // Writes `text` (a whole line with its LF) to standard error.
    void say(const std::string& text);
    // Stops the thread and wipes the line; later `say`s still work.
    void finish();

    // What the line shows, for the given counts.
    static std::string line_text(size_t done, size_t total, uint64_t bytes);

private:
    void run();
    void draw();
    void wipe();

    const size_t total_files_;
    std::atomic<size_t> files_done_{0};
    std::atomic<uint64_t> bytes_read_{0};
    std::mutex mutex_;  // standard error, `shown_`, `stop_`
    std::condition_variable wake_;
    size_t shown_ = 0;  // characters of the line on the terminal now
    bool stop_ = false;
    std::thread thread_;
};
