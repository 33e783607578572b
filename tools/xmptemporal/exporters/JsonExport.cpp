// json and jsonl: every track and marker as the library reads it, with the stored texts and
// every field the record has no slot for, so that nothing of xmpDM:Tracks is lost.
#include "cli/Jobs.hpp"
#include "exporters/ExportFormats.hpp"
#include "exporters/MarkerJson.hpp"
#include "text/JsonText.hpp"

namespace xmptemporal {

namespace {

using detail::AppendIndented;
using detail::Dump;
using detail::Split;

// Markers are dumped in blocks, a block to a thread when a track is large enough to repay the
// threads: each block's text is what the markers of the block add to the output, in order.
constexpr std::size_t kMarkersPerBlock = 4096;
constexpr std::size_t kBlocksForThreads = 8;

// What the markers from `from` to `to` of a track add to the output.
void AppendMarkers(const TrackView& t, const std::string& jsonlPrefix, bool lines, std::size_t from,
                   std::size_t to, std::string* out) {
    const std::size_t n = t.markers.size();
    out->reserve(out->size() + (to - from) * (lines ? 640 : 1024));
    detail::MarkerWriter writer;
    detail::JsonAppender dump(out);
    for (std::size_t i = from; i < to; ++i) {
        const Json& marker = writer.Fill(t.markers[i]);
        if (lines) {
            // The marker's own fields follow the file and track in the same object: its dump
            // goes in place of the opening brace.
            out->append(jsonlPrefix);
            const std::size_t brace = out->size();
            dump.Compact(marker);
            out->erase(brace, 1);
            *out += '\n';
            continue;
        }
        *out += '\n';
        dump.Indented(marker, 4);
        if (i + 1 < n) {
            *out += ',';
        }
    }
}

// Every marker of a track appended to out: straight into it on one thread (always so with
// several files read at once), else block by block on the threads and joined in order.
void AppendTrackMarkers(const TrackView& t, const std::string& jsonlPrefix,
                        const RenderOptions& options, std::string* out) {
    const std::size_t n = t.markers.size();
    const bool lines = options.format == Format::Jsonl;
    std::vector<std::string> blocks((n + kMarkersPerBlock - 1) / kMarkersPerBlock);
    const unsigned threads = blocks.size() >= kBlocksForThreads ? options.threads : 1;
    if (threads <= 1) {
        AppendMarkers(t, jsonlPrefix, lines, 0, n, out);
        return;
    }
    ParallelFor(blocks.size(), threads, [&](std::size_t b) {
        AppendMarkers(t, jsonlPrefix, lines, b * kMarkersPerBlock,
                      std::min(n, (b + 1) * kMarkersPerBlock), &blocks[b]);
    });
    std::size_t size = out->size();
    for (const std::string& block : blocks) {
        size += block.size();
    }
    out->reserve(size + 64);
    for (std::string& block : blocks) {
        *out += block;
        std::string().swap(block);
    }
}

}  // namespace

namespace detail {

// Each marker is built and dumped on its own, so that a track of a million markers never sits
// in memory as one tree; the pieces join into exactly what a dump of the whole document gives.
void RenderJson(const TrackSet& set, const std::vector<const TrackView*>& tracks,
                const InputSource& source, const RenderOptions& options, Rendered* rendered) {
    if (options.format == Format::Jsonl) {
        for (const TrackView* t : tracks) {
            Json head = Json::object();
            head["file"] = source.path;
            head["track"] = detail::TrackJson(*t);
            std::string prefix = Dump(head, -1);
            prefix.back() = ',';
            AppendTrackMarkers(*t, prefix, options, &rendered->out);
        }
        return;
    }
    Json doc = Json::object();
    doc["file"] = source.path;
    doc["namespaces"] = set.Namespaces();
    doc["tracks"] = Json::array();
    const std::string docDump = Dump(doc, 2);
    std::string& out = rendered->out;
    if (tracks.empty()) {
        out += docDump + "\n";
        return;
    }
    const Around document = Split(docDump, 1);
    out += document.before;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        const TrackView& t = *tracks[k];
        Json track = detail::TrackJson(t);
        track["markers"] = Json::array();
        std::string trackDump;
        AppendIndented(&trackDump, Dump(track, 2), 2);
        out += '\n';
        if (t.markers.empty()) {
            out += trackDump;
        } else {
            const Around around = Split(trackDump, 3);
            out += around.before;
            AppendTrackMarkers(t, std::string(), options, &out);
            out += around.after;
        }
        if (k + 1 < tracks.size()) {
            out += ',';
        }
    }
    out += document.after + "\n";
}

}  // namespace detail

}  // namespace xmptemporal
