// Internal header of the xmptemporal tool, not API: a picture of a document's timeline as SVG
// (or the same SVG in an HTML page with zoom and a time cursor), drawn from the collector's
// records over a window, the same records `collect` writes.
#pragma once

#include <string>
#include <vector>

#include "document/Collection.hpp"
#include "document/IngredientTree.hpp"
#include "document/Input.hpp"
#include "exporters/ExportFormats.hpp"

namespace xmptemporal {

struct DrawingOptions {
    bool html = false;
    double width = 1200;  // of the whole picture, in pixels
};

// The picture: a header (file, window, options), a ruler in the notation of options.time, a
// lane a track of the document, then each ingredient visit the collector entered as a bar at
// its placement, nested ones indented under their holder, with a lane a track of its markers
// as mapped; a legend below. Markers closer than a pixel in a lane are one density bar with
// their count. Raises InputError, naming the file, when the notation needs a rate the
// document does not give. Notes go to `notes` as whole lines.
std::string DrawTimeline(const Collection& collection, const IngredientTree& tree,
                         const InputSource& source, const RenderOptions& options,
                         const DrawingOptions& drawing, std::vector<std::string>* notes);

}  // namespace xmptemporal
