// Internal header of the xmptemporal tool, not API: whole writes to a file descriptor.
#pragma once

#include <cstddef>

namespace xmptemporal {

// Writes all of it, again after interruptions; false, with errno set, when the descriptor
// takes no more.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace xmptemporal
