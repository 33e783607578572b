// The app name and the ID generator: process-wide, each behind its own lock.

#include "docops/Identity.hpp"
#include "common/Guard.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <random>

#include <velmorxmp/TXMPDocOps.hpp>

namespace vxmp::detail {

namespace {

struct AppNameState {
    std::mutex mutex;
    std::string name;
};

// Never destroyed, so that documents saved from static destructors still find it.
AppNameState& AppNameSlot() {
    static AppNameState* state = new AppNameState();
    return *state;
}

// One generator for the process, seeded once from std::random_device with enough words
// to fill its state; drawing 16 bytes under the lock costs far less than a device read.
class IDSource {
  public:
    IDSource() {
        std::random_device device;
        std::array<std::uint32_t, 16> words;
        for (std::uint32_t& w : words) {
            w = device();
        }
        std::seed_seq seq(words.begin(), words.end());
        engine_.seed(seq);
    }

    std::array<std::uint8_t, 16> Draw() {
        std::array<std::uint8_t, 16> bytes;
        std::lock_guard<std::mutex> lock(mutex_);
        std::uint64_t hi = engine_();
        std::uint64_t lo = engine_();
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<std::uint8_t>(hi >> (8 * i));
            bytes[8 + i] = static_cast<std::uint8_t>(lo >> (8 * i));
        }
        return bytes;
    }

  private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

IDSource& Source() {
    static IDSource* source = new IDSource();
    return *source;
}

}  // namespace

std::string AppName() {
    AppNameState& s = AppNameSlot();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.name;
}

std::string NewID(const char* prefix) {
    std::array<std::uint8_t, 16> b = Source().Draw();
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4: random
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // variant 10xx: RFC 4122
    static const char kHex[] = "0123456789abcdef";
    std::string id = prefix ? prefix : "";
    id.reserve(id.size() + 36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            id += '-';
        }
        id += kHex[b[i] >> 4];
        id += kHex[b[i] & 0x0F];
    }
    return id;
}

}  // namespace vxmp::detail

void TXMPDocOps::SetAppName(const char* appName) {
    return vxmp::Guarded("SetAppName", [&] {
        if (!appName) {
            throw XMP_Error(kXMPErr_BadParam, "SetAppName: null app name");
        }
        vxmp::detail::AppNameState& s = vxmp::detail::AppNameSlot();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.name = appName;
    });
}

void TXMPDocOps::GetAppName(std::string* appName) {
    return vxmp::Guarded("GetAppName", [&] {
        if (!appName) {
            throw XMP_Error(kXMPErr_BadParam, "GetAppName: null output string");
        }
        *appName = vxmp::detail::AppName();
    });
}

void TXMPDocOps::CreateID(const char* prefix, std::string* id) {
    return vxmp::Guarded("CreateID", [&] {
        if (!id) {
            throw XMP_Error(kXMPErr_BadParam, "CreateID: null output string");
        }
        *id = vxmp::detail::NewID(prefix);
    });
}
