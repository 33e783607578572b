// libFuzzer target: a packet parsed from the input, added to a new document clipped and
// unclipped, with placement times near the ends of the range taken from the input's first
// bytes. Engine errors on odd packets are fine; anything else (a crash, undefined
// behaviour, a hang, a save that cannot be read back) is a failure.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <velmorxmp/VelmorXMP.hpp>

using teshtemporalxmp::XMPDocOpsTemporal;

namespace {

constexpr std::size_t kTimes = 4;
constexpr std::size_t kHeader = kTimes * 9;

// A time from nine input bytes: a base picked by the first (0, a few seconds, either end
// of the range, the open end) plus a small signed offset, or the raw eight bytes.
std::int64_t TimeFrom(const std::uint8_t* bytes) {
    std::int64_t raw = 0;
    std::memcpy(&raw, bytes + 1, sizeof raw);
    const std::int64_t offset = raw % 1000;
    const std::int64_t second = XMPDocOpsTemporal::kTicksPerSecond;
    switch (bytes[0] % 8) {
        case 0:
            return offset * second / 10;
        case 1:
            return INT64_MAX - (offset < 0 ? -offset : offset);
        case 2:
            return INT64_MIN + (offset < 0 ? -offset : offset);
        case 3:
            return XMPDocOpsTemporal::TIME_UNSPECIFIED;
        case 4:
            return -(offset < 0 ? -offset : offset) * second;
        case 5:
            return offset;
        default:
            return raw;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialized = TXMPMeta::Initialize();
    (void)initialized;
    if (size < kHeader) {
        return 0;
    }
    std::int64_t t[kTimes];
    for (std::size_t i = 0; i < kTimes; ++i) {
        t[i] = TimeFrom(data + 9 * i);
    }
    TXMPMeta ingredient;
    try {
        ingredient.ParseFromBuffer(reinterpret_cast<const char*>(data + kHeader),
                                   static_cast<XMP_StringLen>(size - kHeader));
    } catch (const XMP_Error&) {
        return 0;
    }

    TXMPMeta meta;
    XMPDocOpsTemporal doc;
    doc.NewXMP(&meta, "video/mp4");
    try {
        doc.AddIngredientXMPTemporal(ingredient, t[0], 25, 1, t[1], 0, 0, t[2], 30000, 1001, t[3],
                                     1, 1, nullptr, nullptr, nullptr, true, true);
        doc.AddIngredientXMPTemporal(ingredient, t[2], 1, 1, t[3], 1, 1, t[0], 1, 1, t[1], 1, 1, "",
                                     "", "linear-reversed", false, false);
        doc.AddIngredientXMPTemporal(ingredient, t[1], 1, 1, t[0], 1, 1, t[3], 1, 1, t[2], 1, 1,
                                     nullptr, nullptr, nullptr, false, true);
        doc.PrepareForSave("video/mp4");
    } catch (const XMP_Error&) {
        return 0;  // what the ingredient's packet holds can be refused by the engine
    }

    // What was saved reads back: three placements, every pantry copy readable.
    std::string text;
    meta.SerializeToBuffer(&text);
    TXMPMeta reread(text.data(), static_cast<XMP_StringLen>(text.size()));
    XMPDocOpsTemporal reader;
    reader.OpenXMP(&reread, "video/mp4");
    int records = 0;
    for (auto it = reader.IngredientListIteratorBegin(); it != reader.IngredientListIteratorEnd();
         ++it) {
        ++records;
    }
    if (records != 3 || reread.CountArrayItems(kXMP_NS_xmpMM, "Pantry") < 1) {
        std::abort();
    }
    return 0;
}
