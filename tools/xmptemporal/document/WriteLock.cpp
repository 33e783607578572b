#include "document/WriteLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/Errors.hpp"
#include "document/Target.hpp"

namespace xmptemporal {

namespace {

// Once a process: a file system without locks is said once, not once a write.
std::atomic<bool> warnedNoLocks{false};

// Whether the path still names the file open as fd: a write that held the lock before may
// have renamed a new file over it, which is then the one to lock.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

std::string Seconds(double s) {
    std::ostringstream text;
    text << s;
    return text.str();
}

}  // namespace

std::string LockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return "";
    }
    // /proc/locks: "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; the device in hex.
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind) || kind == "->") {
            continue;  // a waiter, not a holder
        }
        if (!(fields >> mode >> access >> pid >> where) || kind != "FLOCK" || where != device) {
            continue;
        }
        if (pid == std::to_string(::getpid())) {
            continue;
        }
        std::string name;
        std::ifstream comm("/proc/" + pid + "/comm");
        std::getline(comm, name);
        return "process " + pid + (name.empty() ? "" : " (" + name + ")");
    }
    return "";
}

WriteLock::WriteLock(const std::string& path, double waitSeconds, const ToolIO& io) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, waitSeconds)));
    bool said = false;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            return;  // absent: the stamped save guards it; unreadable: the read says so
        }
        int r = 0;
        while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (r == 0) {
            if (StillNamed(fd, path)) {
                fd_ = fd;
                return;
            }
            ::close(fd);  // replaced while we waited: lock the new file
            continue;
        }
        const int err = errno;
        if (err != EWOULDBLOCK) {
            ::close(fd);
            if (!warnedNoLocks.exchange(true)) {
                Note(io, "xmptemporal: warning: " + path + ": the file system gives no locks (" +
                             std::strerror(err) +
                             "); writing without one, so a write at the same moment may be "
                             "refused or lost\n");
            }
            return;
        }
        const std::string holder = LockHolder(fd);
        if (Clock::now() >= deadline) {
            ::close(fd);
            throw InputError(path + ": not written: another write holds it" +
                             (holder.empty() ? std::string() : " (" + holder + ")") +
                             (waitSeconds > 0 ? "; waited " + Seconds(waitSeconds) + " s" : "") +
                             " (--wait SECONDS waits longer); the file was left as it was");
        }
        if (!said && waitSeconds >= 1) {
            said = true;
            Note(io, "xmptemporal: " + path + ": waiting for another write to finish" +
                         (holder.empty() ? std::string() : " (" + holder + ")") + "\n");
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

WriteLock::~WriteLock() {
    if (fd_ >= 0) {
        ::close(fd_);  // the lock goes with the descriptor
    }
}

}  // namespace xmptemporal
