/*
 * Draws one self-overwriting line on a file descriptor for reads that may overlap on several
 * threads. A large read registers itself and gets a scope whose destructor takes it off again; the
 * status text shows only while no read is registered. The reads, the status and the drawn flag
 * share one mutex, which the methods ending in Locked expect their caller to hold. A background
 * thread, started by the first registered read, redraws the line so that the seconds advance.
 */
#include "cli/Progress.hpp"

#include <cstdio>

#include "cli/Descriptor.hpp"

namespace xmptemporal {

namespace {

std::string Megabytes(std::uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

}  // namespace

Progress::Progress(int fd, bool terminal, std::uint64_t thresholdBytes,
                   std::chrono::milliseconds redraw)
    : fd_(fd), terminal_(terminal), threshold_(thresholdBytes), redraw_(redraw) {}

Progress::~Progress() {
    {
        // The flag changes under the lock so that the ticker cannot miss it between its check and
        // its wait. The lock is released before the join, because the ticker needs it to wake up
        // and leave.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        EraseLocked();
    }
    wake_.notify_all();
    if (ticker_.joinable()) {
        ticker_.join();
    }
}

Progress::Scope::~Scope() {
    if (progress_ != nullptr) {
        progress_->End(id_);
    }
}

Progress::Scope Progress::Reading(const std::string& name, std::uint64_t bytes) {
    // The threshold is exclusive: at 50,000,000 bytes, the default, nothing is shown. The null
    // scope then does nothing when it ends.
    if (!terminal_ || bytes <= threshold_) {
        return Scope(nullptr, 0);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t id = nextId_++;
    // Overlapping reads share one clock, which restarts only when no other read is under way.
    if (reads_.empty()) {
        since_ = std::chrono::steady_clock::now();
    }
    reads_.emplace(id, Read{name, bytes});
    DrawLocked();
    if (!ticker_.joinable()) {
        ticker_ = std::thread([this] { Tick(); });
    }
    return Scope(this, id);
}

void Progress::Message(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    EraseLocked();
    WriteLocked(text);
    DrawLocked();
}

void Progress::Status(const std::string& text) {
    if (!terminal_) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = text;
    // With a read still registered, the draw below puts its line straight back.
    if (status_.empty()) {
        EraseLocked();
    }
    DrawLocked();
}

void Progress::End(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    reads_.erase(id);
    if (reads_.empty()) {
        EraseLocked();
    }
    DrawLocked();
}

void Progress::DrawLocked() {
    if (reads_.empty()) {
        if (!status_.empty()) {
            WriteLocked("\r\033[Kxmptemporal: " + status_);
            drawn_ = true;
        }
        return;
    }
    // Reads of 60 and 80 million bytes show as "2 large packets (140 MB)".
    std::uint64_t bytes = 0;
    for (const auto& r : reads_) {
        bytes += r.second.bytes;
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - since_)
            .count();
    std::string line = "\r\033[Kxmptemporal: reading ";
    line += reads_.size() == 1 ? reads_.begin()->second.name
                               : std::to_string(reads_.size()) + " large packets";
    line += " (" + Megabytes(bytes) + ")... " + std::to_string(seconds) + " s";
    WriteLocked(line);
    drawn_ = true;
}

void Progress::EraseLocked() {
    if (drawn_) {
        WriteLocked("\r\033[K");
        drawn_ = false;
    }
}

void Progress::Tick() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, redraw_);
        // Checked again after the wait, so nothing is drawn once the destructor has erased the
        // line.
        if (!stopping_ && !reads_.empty()) {
            DrawLocked();
        }
    }
}

void Progress::WriteLocked(const std::string& text) {
    // A closed or full standard error is no reason to stop the reads.
    WriteAll(fd_, text.data(), text.size());
}

}  // namespace xmptemporal
