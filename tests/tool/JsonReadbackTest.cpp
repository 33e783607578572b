// The lossless JSON read back and held against what the library and the engine read from the
// same file, marker by marker; and what it keeps of fields the marker record has no slot for.
#include <gtest/gtest.h>

#include <dirent.h>

#include <nlohmann/json.hpp>
#include <teshtemporalxmp/teshtemporalxmp.hpp>
#include <velmorxmp/VelmorXMP.hpp>

#include "ToolRun.hpp"
#include "document/TrackSet.hpp"

namespace tool_test {
namespace {

using nlohmann::json;
using teshtemporalxmp::XMPDocOpsTemporal;
using Info = teshtemporalxmp::XMPTemporalMetadataInfo;

// The stored text of a marker field, or null when the item has none.
json StoredText(const TXMPMeta& meta, int track, int marker, const char* field) {
    // The path is built outside in, with one-based indexes. For track 1 and marker 3, item first
    // holds the path of Tracks[1], path then holds its markers array, and item is overwritten with
    // markers[3] inside that array. The two strings alternate so that a call never writes into the
    // string it is still reading its parent path from.
    std::string item, path, value;
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", track, &item);
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "markers", &path);
    TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, path.c_str(), marker, &item);
    // Null stands for a field that is absent, which keeps it distinct from a field stored as empty
    // text. CompareTime relies on this: its text check then demands a null in the JSON too.
    if (!meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, field, &value, nullptr)) {
        return nullptr;
    }
    return value;
}

// One time value is held against two sources: ticks and rate against the library's converted
// numbers, text against the string in the packet. The rate is compared as a pair, not as a
// quotient, so 50/2 would not match 25/1.
void CompareTime(const json& t, std::int64_t ticks, std::int64_t num, std::int64_t den,
                 const json& stored) {
    EXPECT_EQ(t["ticks"], ticks);
    EXPECT_EQ(t["rate"], json::array({num, den}));
    EXPECT_EQ(t["text"], stored);
}

void CompareWithLibrary(const std::string& file) {
    SCOPED_TRACE(file);
    TXMPMeta meta;
    try {
        meta.ParseFromFile(file.c_str());
    } catch (const XMP_Error&) {
        // A file the engine cannot parse is still a case to check: the tool has to refuse it with
        // status 2. Nothing is left to compare after that.
        EXPECT_EQ(RunTool({"tracks", "--format", "json", file}).status, 2);
        return;
    }
    const ToolResult r = RunTool({"tracks", "--format", "json", file});
    // This assertion leaves only this helper, so a file that fails here does not keep the caller
    // from going on to the next one.
    ASSERT_EQ(r.status, 0) << r.err;
    const json doc = json::parse(r.out);
    XMPDocOpsTemporal library;
    // The library opens the same meta object that StoredText reads, so converted values and stored
    // texts come from one parse.
    library.OpenXMP(&meta, "");
    const json& tracks = doc["tracks"];
    // The counts must agree before the loop, because indexing a const JSON array past its end is
    // undefined. The same guard stands before the markers.
    ASSERT_EQ(tracks.size(), static_cast<std::size_t>(library.TrackListIteratorEnd() -
                                                      library.TrackListIteratorBegin()));
    std::size_t i = 0;
    for (auto t = library.TrackListIteratorBegin(); t != library.TrackListIteratorEnd(); ++t, ++i) {
        const json& jt = tracks[i];
        std::string name, type;
        t->GetTrackName(&name);
        t->GetTrackType(&type);
        EXPECT_EQ(jt["index"], i + 1);
        EXPECT_EQ(jt["name"], name);
        EXPECT_EQ(jt["type"], type);
        EXPECT_EQ(jt["frameRate"]["rate"],
                  json::array({t->GetFrameRateNumerator(), t->GetFrameRateDenominator()}));
        const json& markers = jt["markers"];
        ASSERT_EQ(markers.size(), t->GetMarkers().size());
        std::size_t k = 0;
        for (const auto& [key, m] : t->GetMarkers()) {
            const json& jm = markers[k++];
            // The loop pairs markers by their place in the library's order, while this index is
            // the item's one-based place in the file. The two can differ: a marker stored third
            // may come first by start time. Paths into the packet therefore need this number, not
            // k.
            const int stored = jm["index"];
            const int track = static_cast<int>(i + 1);
            CompareTime(jm["start"], m.GetStartTime(), m.GetStartTimeFrameRateNumerator(),
                        m.GetStartTimeFrameRateDenominator(),
                        StoredText(meta, track, stored, "startTime"));
            CompareTime(jm["duration"], m.GetDuration(), m.GetDurationFrameRateNumerator(),
                        m.GetDurationFrameRateDenominator(),
                        StoredText(meta, track, stored, "duration"));
            const struct {
                const char* key;
                Info::_infoFieldEnum field;
            } kTexts[] = {{"name", Info::kInfoField_Name},
                          {"comment", Info::kInfoField_Comment},
                          {"type", Info::kInfoField_MarkerType},
                          {"cuePointType", Info::kInfoField_CuePointType},
                          {"speaker", Info::kInfoField_Speaker},
                          {"probability", Info::kInfoField_Probability},
                          {"location", Info::kInfoField_Location},
                          {"target", Info::kInfoField_Target}};
            for (const auto& f : kTexts) {
                // Reading through a const JSON object does not create a missing key, so the tool's
                // output has to carry these keys even where the text is empty.
                EXPECT_EQ(jm[f.key], *m.GetMarkerFieldPtr(f.field)) << f.key;
            }
            // Starting from an explicit array matters for a marker without parameters: a default
            // JSON value is null and would not equal an empty list.
            json params = json::array();
            for (const auto& p : m.GetCuePointParamList()) {
                params.push_back({{"key", *p.GetKeyPtr()}, {"value", *p.GetValuePtr()}});
            }
            EXPECT_EQ(jm["cuePointParams"], params);
            // Plain fields kept beside the record are the engine's texts of the same item.
            for (const auto& extra : jm["extra"].items()) {
                const std::string& qualified = extra.key();
                const std::size_t colon = qualified.find(':');
                // Only plain strings have a single engine text to compare with. Objects and
                // arrays, such as a comment kept with its language, are passed over, as are
                // qualifier keys, which start with a question mark.
                if (!extra.value().is_string() || qualified[0] == '?') {
                    continue;
                }
                // The engine looks fields up by namespace URI, so the prefix is resolved through
                // the document's own map. For xmpDM:guid the colon is at 5, giving the prefix
                // xmpDM and the field name guid.
                const std::string uri = doc["namespaces"][qualified.substr(0, colon)];
                std::string item, path, value;
                TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, "Tracks", track, &item);
                TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM,
                                                 "markers", &path);
                TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpDM, path.c_str(), stored, &item);
                ASSERT_TRUE(meta.GetStructField(kXMP_NS_xmpDM, item.c_str(), uri.c_str(),
                                                qualified.substr(colon + 1).c_str(), &value,
                                                nullptr))
                    << qualified;
                EXPECT_EQ(extra.value(), value) << qualified;
            }
        }
    }
}

// A directory that cannot be opened gives an empty list, just like one without matching files, so
// callers need no separate check.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // The suffix test is case-sensitive, and a name needs something before the suffix:
            // a.xmp is taken, a file called only .xmp is not.
            if (name.size() > 4 && (name.substr(name.size() - 4) == ".xmp" ||
                                    name.substr(name.size() - 4) == ".xml")) {
                files.push_back(dir + "/" + name);
            }
        }
        ::closedir(d);
    }
    // The order readdir returns is unspecified; sorting keeps runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(JsonReadback, MarkerByMarkerAsTheLibraryReadsThem) {
    CompareWithLibrary(std::string(TTX_SAMPLES_DIR) + "/flat-two-tracks.xmp");
    for (const std::string& f : FilesIn(TTX_TEST_DATA_DIR)) {
        CompareWithLibrary(f);
    }
    const std::vector<std::string> shared = FilesIn(std::string(TTX_SHARED_SAMPLES_DIR) + "/real");
    if (shared.empty()) {
        // The skip leaves the test at once, so the last folder is not tried either. Failures
        // already recorded above still count as failures.
        GTEST_SKIP() << "no shared samples at " << TTX_SHARED_SAMPLES_DIR;
    }
    for (const std::string& f : shared) {
        CompareWithLibrary(f);
    }
    for (const std::string& f : FilesIn(std::string(TTX_SHARED_SAMPLES_DIR) + "/exiftool")) {
        CompareWithLibrary(f);
    }
}

// What the record has no slot for is kept whole: other fields, other namespaces, qualifiers,
// URIs, other forms of the fields it has, items that are no markers.
TEST(JsonReadback, KeepsWhatTheRecordHasNoSlotFor) {
    // The raw string is closed and reopened around the namespace macros so that they expand. The
    // markers array has five items, with starts 50, none (plain text), a struct, 25 and 75.
    const std::string packet = R"(<x:xmpmeta xmlns:x=")" VXMP_NS_x R"(">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:xmpDM=")" VXMP_NS_xmpDM R"("
    xmlns:ed="http://example.org/ns/ed/">
   <xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType="Resource">
    <xmpDM:trackName xml:lang="en">Cues</xmpDM:trackName>
    <xmpDM:frameRate>f25</xmpDM:frameRate>
    <ed:colour>blue</ed:colour>
    <xmpDM:markers><rdf:Seq>
     <rdf:li rdf:parseType="Resource">
      <xmpDM:startTime>50</xmpDM:startTime>
      <xmpDM:name>kept</xmpDM:name>
      <xmpDM:guid>g-1</xmpDM:guid>
      <ed:link rdf:resource="http://example.org/a"/>
      <ed:title><rdf:Alt><rdf:li xml:lang="x-default">Hi</rdf:li><rdf:li xml:lang="de">Hallo</rdf:li></rdf:Alt></ed:title>
      <xmpDM:comment xml:lang="en">said</xmpDM:comment>
     </rdf:li>
     <rdf:li>not a marker</rdf:li>
     <rdf:li rdf:parseType="Resource">
      <xmpDM:startTime><rdf:Description><ed:value>3</ed:value><ed:scale>1/25</ed:scale></rdf:Description></xmpDM:startTime>
      <xmpDM:cuePointParams><rdf:Bag><rdf:li xmpDM:key="k" xmpDM:value="v"/></rdf:Bag></xmpDM:cuePointParams>
     </rdf:li>
     <rdf:li rdf:parseType="Resource">
      <xmpDM:startTime>25</xmpDM:startTime>
      <xmpDM:cuePointParams><rdf:Seq>
       <rdf:li xmpDM:key="k" xmpDM:value="v"/>
       <rdf:li xmpDM:key="unit" xmpDM:value="s" ed:note="n"/>
      </rdf:Seq></xmpDM:cuePointParams>
     </rdf:li>
     <rdf:li><rdf:Description xmpDM:startTime="75" xmpDM:name="plain"><xmpDM:cuePointParams>
      <rdf:Seq><rdf:li xmpDM:key="a" xmpDM:value="b"/></rdf:Seq>
     </xmpDM:cuePointParams></rdf:Description></rdf:li>
    </rdf:Seq></xmpDM:markers>
   </rdf:li></rdf:Bag></xmpDM:Tracks>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>)";
    TXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    const xmptemporal::TrackSet set(meta, "fixture", true);
    ASSERT_EQ(set.Tracks().size(), 1u);
    const xmptemporal::TrackView& t = set.Tracks()[0];
    // The plain text item is kept under its one-based place, and the items after it keep their own
    // numbers. The frame rate fits the record and so does not appear here.
    EXPECT_EQ(t.extra, xmptemporal::Json::parse(R"({
        "xmpDM:trackName": {"rdf:value": "Cues", "?xml:lang": "en"},
        "ed:colour": "blue",
        "xmpDM:markers[2]": "not a marker"})"));
    ASSERT_EQ(t.markers.size(), 4u);
    // By start: the struct start reads 0, then 25, 50, 75.
    EXPECT_EQ(t.markers[0].storedIndex, 3);
    // A Bag of parameters is kept whole, although its one entry is an ordinary key and value; the
    // fifth item shows that a Seq of the same shape leaves nothing over.
    EXPECT_EQ(t.markers[0].extra, xmptemporal::Json::parse(R"({
        "xmpDM:startTime": {"ed:value": "3", "ed:scale": "1/25"},
        "xmpDM:cuePointParams": {"rdf:Bag": [{"xmpDM:key": "k", "xmpDM:value": "v"}]}})"));
    EXPECT_FALSE(t.markers[0].startText.has_value());
    EXPECT_EQ(t.markers[1].storedIndex, 4);
    // One entry with an additional field is enough to keep the entire list, including the first
    // entry, which has nothing unusual.
    EXPECT_EQ(t.markers[1].extra, xmptemporal::Json::parse(R"({
        "xmpDM:cuePointParams": {"rdf:Seq": [{"xmpDM:key": "k", "xmpDM:value": "v"},
            {"xmpDM:key": "unit", "xmpDM:value": "s", "ed:note": "n"}]}})"));
    EXPECT_EQ(t.markers[2].storedIndex, 1);
    // The start and name are absent because the record holds them. A URI is kept as an object with
    // rdf:resource, which tells it apart from plain text.
    EXPECT_EQ(t.markers[2].extra, xmptemporal::Json::parse(R"({
        "xmpDM:guid": "g-1",
        "ed:link": {"rdf:resource": "http://example.org/a"},
        "ed:title": {"rdf:Alt": [{"rdf:value": "Hi", "?xml:lang": "x-default"},
                                 {"rdf:value": "Hallo", "?xml:lang": "de"}]},
        "xmpDM:comment": {"rdf:value": "said", "?xml:lang": "en"}})"));
    EXPECT_EQ(t.markers[3].storedIndex, 5);
    // Fields written as attributes count like elements, and a marker with nothing left over has
    // null here, not an empty object.
    EXPECT_TRUE(t.markers[3].extra.is_null());
    // The xml entry is there for the language qualifiers. The rdf prefix is not listed, though it
    // occurs in keys of the extras.
    EXPECT_EQ(set.Namespaces(), xmptemporal::Json::parse(R"({
        "ed": "http://example.org/ns/ed/", "xml": "http://www.w3.org/XML/1998/namespace",
        "xmpDM": ")" VXMP_NS_xmpDM R"("})"));
}

}  // namespace
}  // namespace tool_test
