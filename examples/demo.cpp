// The demo host: builds a metadata object with the engine and prints it.
#include <cstdio>

#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

int main() {
    std::puts("teshtemporalxmp demo: engine not built yet");
    return 0;
}
