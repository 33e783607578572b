// Internal header of the xmptemporal tool, not API: how long a media file is, from its own
// header, for a packet that does not say (no xmpDM:duration).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace xmptemporal {

// The length in ticks of an MP4 or QuickTime movie (its movie header) or a WAV file (its data
// over its byte rate); nothing for other files, or a header that does not say.
std::optional<std::int64_t> MediaFileLength(const std::string& path);

}  // namespace xmptemporal
