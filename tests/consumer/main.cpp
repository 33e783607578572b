// A host built against the installed tree: links both libraries and calls each.
#include <cstdio>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

int main() {
    TXMPMeta::Initialize();
    std::printf("ticks per second: %lld\n",
                static_cast<long long>(teshtemporalxmp::XMPDocOpsTemporal::kTicksPerSecond));
    TXMPMeta::Terminate();
    return 0;
}
