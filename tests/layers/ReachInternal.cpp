// Built only by the layer checks, through one target of the library or the tool and with one
// of the engine's internal headers, and expected not to compile: those targets see the
// engine's public headers alone. The public header comes first, so that a target which lost
// even those fails on it and the check with it.
#include <velmorxmp/TXMPMeta.hpp>

#include TTX_INTERNAL_HEADER
