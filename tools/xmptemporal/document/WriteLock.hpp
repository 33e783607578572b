// Internal header of the xmptemporal tool, not API: the advisory lock that a write holds on the
// file it changes, from the read to the rename, so that two writes of one file take turns and
// the second reads what the first left.
#pragma once

#include <string>

#include "commands/Command.hpp"

namespace xmptemporal {

class WriteLock {
  public:
    // Locks the file a save of `path` replaces (links followed), waiting up to `waitSeconds`
    // for another write to finish (0: not at all); raises InputError naming the file, and the
    // process that holds it where the system tells, when the wait runs out. A file that does
    // not exist is not locked: the save refuses one made meanwhile, and the write is tried
    // again. A file system that gives no locks is said in one warning, and the write goes on.
    WriteLock(const std::string& path, double waitSeconds, const ToolIO& io);
    ~WriteLock();
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    int fd_ = -1;
};

// The process that holds an advisory lock on the file open as fd: "process 1234
// (xmptemporal)", or empty when the system does not tell.
std::string LockHolder(int fd);

}  // namespace xmptemporal
