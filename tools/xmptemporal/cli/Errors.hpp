// Internal header of the xmptemporal tool, not API: exit statuses and the two kinds of failure.
#pragma once

#include <stdexcept>
#include <string>

namespace xmptemporal {

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitUsage = 1,         // the command line is wrong: printed with the usage line
    kExitBadInput = 2,      // a file could not be read or does not hold what the command needs
    kExitChecksFailed = 3,  // a self-test ran and some of its checks failed
};

// A command line that cannot work with any input (an unknown notation, a rate of 0).
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An input that cannot be used; the message names the file where there is one.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file that holds no XMP packet at all: an error when it was named, nothing to read in a
// folder read with -r.
class NoPacketError : public InputError {
  public:
    using InputError::InputError;
};

// A write refused because its file was changed after it was read by a writer that took no
// lock (or made after it was found absent): the subcommand may be run again from the read.
class WriteConflict : public InputError {
  public:
    using InputError::InputError;
};

}  // namespace xmptemporal
