// Internal header of the xmptemporal tool, not API: the progress line on standard error while
// large packets are read.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace xmptemporal {

// Packets above this size get a progress line while they are read.
constexpr std::uint64_t kProgressThresholdBytes = 50ull * 1000 * 1000;

// One line, redrawn in place (twice a second by default) while any large read is under way, and
// erased when the last one ends. It is drawn only when the stream is a terminal; elsewhere it
// prints nothing, so that logs and pipes stay clean. Thread-safe: reads of several jobs share the
// line.
class Progress {
  public:
    Progress(int fd, bool terminal, std::uint64_t thresholdBytes = kProgressThresholdBytes,
             std::chrono::milliseconds redraw = std::chrono::milliseconds(500));
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Shows `name` (of `bytes` bytes) on the line from now until the scope ends.
    class Scope {
      public:
        Scope(Progress* progress, std::uint64_t id) : progress_(progress), id_(id) {}
        Scope(Scope&& other) noexcept : progress_(other.progress_), id_(other.id_) {
            other.progress_ = nullptr;
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        Scope& operator=(Scope&&) = delete;
        ~Scope();

      private:
        Progress* progress_;
        std::uint64_t id_;
    };
    Scope Reading(const std::string& name, std::uint64_t bytes);

    // Writes a message of its own to the stream, with the progress line out of its way.
    void Message(const std::string& text);

    // A run over many files: "120 of 200 files, 5400 markers, 2 errors" on the line while no
    // large read is shown there; empty takes it away.
    void Status(const std::string& text);
    bool Terminal() const { return terminal_; }

  private:
    struct Read {
        std::string name;
        std::uint64_t bytes;
    };
    void End(std::uint64_t id);
    void DrawLocked();
    void EraseLocked();
    void Tick();
    void WriteLocked(const std::string& text);

    const int fd_;
    const bool terminal_;
    const std::uint64_t threshold_;
    const std::chrono::milliseconds redraw_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::uint64_t, Read> reads_;
    std::string status_;
    std::uint64_t nextId_ = 1;
    std::chrono::steady_clock::time_point since_;
    bool drawn_ = false;
    bool stopping_ = false;
    std::thread ticker_;
};

}  // namespace xmptemporal
