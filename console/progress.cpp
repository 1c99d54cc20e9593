/*
 * Draws a status line on standard error from a thread and keeps other messages from mixing with
 * it. The thread sleeps on a condition variable between redraws, which releases the mutex so that
 * say can get in. Whoever writes holds that mutex, and shown_ tells how many characters have to be
 * blanked.
 */
#include "console/progress.h"

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// Shorter runs finish before a progress line would tell anything.
constexpr auto quiet_start = std::chrono::milliseconds(1000);
constexpr auto redraw_interval = std::chrono::milliseconds(100);

void put_error_text(const std::string& text)
{
    // Standard error is unbuffered: one fwrite keeps the text in one piece.
    fwrite(text.data(), 1, text.size(), stderr);
}

}

progress_line::progress_line(size_t total_files, bool enabled) : total_files_(total_files)
{
    if (enabled)
        thread_ = std::thread([this] { run(); });
}

progress_line::~progress_line()
{
    finish();
}

std::string progress_line::line_text(size_t done, size_t total, uint64_t bytes)
{
    char text[128];
    snprintf(text, sizeof text, "quintaro: %zu/%zu files, %.1f MB read", done, total, static_cast<double>(bytes) / 1e6);
    return text;
}

void progress_line::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A run that finishes within the quiet second returns here without having drawn anything.
    if (wake_.wait_for(lock, quiet_start, [this] { return stop_; }))
        return;
    while (!stop_) {
        draw();
        wake_.wait_for(lock, redraw_interval, [this] { return stop_; });
    }
}

void progress_line::draw()
{
    std::string text = "\r" + line_text(files_done_.load(), total_files_, bytes_read_.load());
    // The leading CR takes no column and is not counted.
    size_t length = text.size() - 1;
    // A shorter line must not leave the end of the longer one behind.
    if (length < shown_)
        text.append(shown_ - length, ' ');
    put_error_text(text);
    shown_ = length;
}

void progress_line::wipe()
{
    if (shown_ == 0)
        return;
    put_error_text("\r" + std::string(shown_, ' ') + "\r");
    shown_ = 0;
}

void progress_line::say(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wipe();
    put_error_text(text);
}

// May be called again, as the destructor does: the thread is then no longer joinable and nothing
// is left to wipe.
void progress_line::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the thread cannot test it and then miss the wake-up.
        stop_ = true;
    }
    wake_.notify_all();
    // Joined with the mutex free, since run needs it to return from its wait. The last wipe
    // follows the join, so no later redraw can bring the line back.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    wipe();
}
