// The composed sample: a 60-second sequence that places, through the library's
// AddIngredientXMPTemporal, three other documents, one of which places a fourth:
//
//   sequence (xmp.iid:sequence), track "Chapters"
//   |- scene (xmp.iid:scene) at 5 s for 20 s, its 0 s to 10 s: half speed; track "Shots"
//   |  `- interview (xmp.iid:interview) at 2 s for 6 s of the scene, its 1 s to 7 s played
//   |     backwards; track "Transcript"
//   |- interview again, at 30 s for 10 s, its 0 s to 10 s as they are
//   `- music (xmp.iid:music) at 40 s for 20 s, its markers masked; track "Beats"
//
// Identifiers and dates are fixed, and the engine's history is left out, so that the same
// library writes the same sample byte for byte: samples/composed-three-levels.xmp is this
// document.
#pragma once

#include <velmorxmp/TXMPMeta.hpp>

namespace composed_sample {

// Fills the empty object *sequence with the composed document, prepared for saving. Sets the
// process's software agent (XMPDocOpsTemporal::SetAppName) to "ttx_demo 0.1".
void Compose(TXMPMeta* sequence);

}  // namespace composed_sample
