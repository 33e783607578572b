// An independent XMP reader and writer agrees with us: ExifTool reads what we write, and we
// read what it writes, value for value. Skipped (with a message) where ExifTool is absent.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

#include "ExifTool.hpp"
#include "JsonLite.hpp"
#include "TreeText.hpp"
#include "tree/Registry.hpp"

namespace {

using ttx_test::HaveExifTool;
using ttx_test::RunCommand;
using ttx_test::ShellQuote;
namespace fs = std::filesystem;
using rdf_test::Json;

// What ExifTool reads from a file: the one object of `exiftool -m -struct -j -G1 -n`.
Json ExifToolRead(const fs::path& file) {
    // -struct keeps nested structures instead of flattening them, -G1 puts the group, such as
    // XMP-xmpDM, before a name, and -n prints values without conversion for display. CompareAll
    // and Compare depend on that layout.
    const std::string text =
        RunCommand("exiftool -m -struct -j -G1 -n " + ShellQuote(file.string()));
    Json all = rdf_test::JsonReader(text).Read();
    // -j prints an array with one object per file, and one file was asked for. After a failure the
    // empty Json lets the caller go on to its own checks.
    if (all.kind != Json::Array || all.items.size() != 1) {
        ADD_FAILURE() << "unexpected ExifTool output: " << text;
        return Json();
    }
    return all.items[0];
}

// ExifTool names a field by its local name with a capital first letter, and prints XMP dates
// with colons and a space ("2024:05:01 10:00:00+02:00").
std::string TagName(const std::string& local) {
    std::string s = local;
    // startTime becomes StartTime; an empty name or one that already starts with a capital passes
    // unchanged.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') {
        s[0] = static_cast<char>(s[0] - 'a' + 'A');
    }
    return s;
}

std::string AsExifToolValue(const std::string& v) {
    // Tells whether n digits stand at the given position. Running past the end counts as false, so
    // a short value is not read out of range.
    const auto digits = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = at; i < at + n; ++i) {
            if (i >= v.size() || v[i] < '0' || v[i] > '9') {
                return false;
            }
        }
        return true;
    };
    // 19 is the length of 2024-05-01T10:00:00. That value becomes 2024:05:01 10:00:00, with
    // positions 4 and 7 made colons and 10 a space; what follows, such as a zone, stays. A date
    // without a time is shorter and is returned as it is.
    if (v.size() >= 19 && digits(0, 4) && v[4] == '-' && digits(5, 2) && v[7] == '-' &&
        digits(8, 2) && v[10] == 'T') {
        std::string d = v;
        d[4] = d[7] = ':';
        d[10] = ' ';
        return d;
    }
    return v;
}

// Compares a value as ExifTool read it with our node, field by field and item by item.
void Compare(const Json& j, const vxmp::Node* n, const std::string& where, int* values) {
    // Recurses with the JSON deciding the shape. A failed ASSERT returns from this call alone, so
    // the callers go on with the remaining fields or items.
    switch (j.kind) {
        case Json::Object: {
            ASSERT_TRUE(n->IsStruct()) << where;
            // Equal counts catch a field that we have and ExifTool did not report; the loop below
            // catches the reverse.
            EXPECT_EQ(j.fields.size(), n->Children().size()) << where;
            for (const auto& [key, value] : j.fields) {
                // A key may carry a group before a colon, so the part after the last colon is
                // compared. Without a colon the whole key is the name.
                const std::size_t colon = key.rfind(':');
                const std::string name = colon == std::string::npos ? key : key.substr(colon + 1);
                const vxmp::Node* field = nullptr;
                for (const vxmp::Node* c : n->Children()) {
                    if (TagName(c->Name().str()) == name) {
                        field = c;
                    }
                }
                if (field == nullptr) {
                    ADD_FAILURE() << where << "/" << key << ": not in our object";
                    continue;
                }
                Compare(value, field, where + "/" + key, values);
            }
            break;
        }
        case Json::Array:
            ASSERT_TRUE(n->IsArray()) << where;
            ASSERT_EQ(j.items.size(), n->Children().size()) << where;
            for (std::size_t i = 0; i < j.items.size(); ++i) {
                // Items are matched by position; the path shown in messages counts from 1, as XMP
                // paths do.
                Compare(j.items[i], n->Children()[i], where + "[" + std::to_string(i + 1) + "]",
                        values);
            }
            break;
        default:
            EXPECT_TRUE(n->IsSimple()) << where;
            EXPECT_EQ(j.text, AsExifToolValue(n->Value().str())) << where;
            // Counted even when the text differs, so the total tells of values that were left out,
            // not of wrong ones.
            ++*values;
    }
}

// Every "XMP-group:Name" of ExifTool's reading (but its toolkit stamp) against our
// top-level property of that prefix and name; returns the simple values compared.
int CompareAll(const Json& read, const TXMPMeta& meta) {
    const vxmp::MetaObject& obj = vxmp::Access::Object(meta);
    int values = 0;
    std::string prefix;
    for (const auto& [key, value] : read.fields) {
        if (key.rfind("XMP-", 0) != 0 || key.rfind("XMP-x:", 0) == 0) {
            continue;
        }
        const std::size_t colon = key.find(':');
        // For XMP-xmpDM:Tracks the colon is at 9, so group is the 5 characters xmpDM after the
        // prefix XMP-, and name is Tracks.
        const std::string group = key.substr(4, colon - 4);
        const std::string name = key.substr(colon + 1);
        const vxmp::Node* found = nullptr;
        for (const vxmp::Node* schema : obj.Root().Children()) {
            // The tree groups properties by namespace while ExifTool names a prefix, so the
            // registry translates. One string is reused for all schemas, so it has to be compared
            // before the next lookup.
            vxmp::Registry::Get().FindPrefix(schema->ns, &prefix);
            for (const vxmp::Node* p : schema->Children()) {
                if (prefix == group && TagName(p->Name().str()) == name) {
                    found = p;
                }
            }
        }
        if (found == nullptr) {
            ADD_FAILURE() << key << ": not in our object";
            continue;
        }
        Compare(value, found, key, &values);
    }
    // The walk follows ExifTool's keys, so a top-level property of ours that it did not report
    // raises no failure here; it shows as a lower count.
    return values;
}

// Gives a test a folder of its own, and skips the test before its body where ExifTool is absent.
class RdfExifTool : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveExifTool()) {
            GTEST_SKIP() << "ExifTool is not installed (Debian libimage-exiftool-perl); "
                            "the interoperability tests are skipped";
        }
        // The process number and test name keep tests run at the same time out of one another's
        // folders.
        dir_ = fs::temp_directory_path() /
               ("vxmp-rdf-exiftool-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // TearDown runs after a skip too, and the path is then still empty.
        if (!dir_.empty()) {
            fs::remove_all(dir_);
        }
    }

    fs::path dir_;
};

// Appends a marker and fills in its fields. The marker number has to be the 1-based position the
// new item gets, so callers add markers in order: with track 2 and marker 1 the fields go to
// Tracks[2]/xmpDM:markers[1]. The track has to exist already.
void Marker(TXMPMeta* meta, int track, int marker,
            std::initializer_list<std::pair<const char*, const char*>> fields) {
    const std::string markers = "Tracks[" + std::to_string(track) + "]/xmpDM:markers";
    meta->AppendArrayItem(kXMP_NS_xmpDM, markers.c_str(), kXMP_ArraySeq, nullptr,
                          kXMP_PropValueIsStruct);
    const std::string item = markers + "[" + std::to_string(marker) + "]";
    for (const auto& [name, value] : fields) {
        meta->SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, name, value);
    }
}

// Adds one key and value pair to a marker that Marker made earlier. last() picks the item just
// appended, so no index of the pair is needed.
void CuePoint(TXMPMeta* meta, int track, int marker, const char* key, const char* value) {
    const std::string params = "Tracks[" + std::to_string(track) + "]/xmpDM:markers[" +
                               std::to_string(marker) + "]/xmpDM:cuePointParams";
    meta->AppendArrayItem(kXMP_NS_xmpDM, params.c_str(), kXMP_ArraySeq, nullptr,
                          kXMP_PropValueIsStruct);
    const std::string item = params + "[last()]";
    meta->SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "key", key);
    meta->SetStructField(kXMP_NS_xmpDM, item.c_str(), kXMP_NS_xmpDM, "value", value);
}

// Builds the object whose values the write test counts, so adding or removing a field here changes
// its total. The markers have 6, 7, 7 and 5 fields and the three cue points two texts apiece: 25 +
// 6 = 31.
TXMPMeta TracksAndIngredients() {
    TXMPMeta meta;
    meta.SetProperty(kXMP_NS_xmpMM, "InstanceID", "xmp.iid:self");
    const struct {
        const char* name;
        const char* type;
        const char* rate;
    } tracks[] = {{"Cues", "Cue", "f25"}, {"Voice", "Speech", "f30000s1001"}};
    for (const auto& t : tracks) {
        meta.AppendArrayItem(kXMP_NS_xmpDM, "Tracks", kXMP_ArrayBag, nullptr,
                             kXMP_PropValueIsStruct);
        meta.SetStructField(kXMP_NS_xmpDM, "Tracks[last()]", kXMP_NS_xmpDM, "trackName", t.name);
        meta.SetStructField(kXMP_NS_xmpDM, "Tracks[last()]", kXMP_NS_xmpDM, "trackType", t.type);
        meta.SetStructField(kXMP_NS_xmpDM, "Tracks[last()]", kXMP_NS_xmpDM, "frameRate", t.rate);
    }
    // The comment holds angle brackets, an ampersand and quotes, so it comes back unchanged only
    // if the escaping is right on both sides.
    Marker(&meta, 1, 1,
           {{"startTime", "0"},
            {"duration", "25"},
            {"name", "Intro"},
            {"comment", "First, <b> & \"quoted\""},
            {"type", "Cue"},
            {"cuePointType", "Navigation"}});
    CuePoint(&meta, 1, 1, "chapter", "1");
    CuePoint(&meta, 1, 1, "colour", "red & blue");
    Marker(&meta, 1, 2,
           {{"startTime", "1500f30000s1001"},
            {"duration", "50"},
            {"name", "Event"},
            {"type", "Cue"},
            {"cuePointType", "Event"},
            {"location", "http://example.com/x?a=1"},
            {"target", "frame"}});
    CuePoint(&meta, 1, 2, "k", "v");
    // A two-byte UTF-8 letter and a line break inside a value have to survive the way through the
    // file.
    Marker(&meta, 2, 1,
           {{"startTime", "100"},
            {"duration", "30"},
            {"name", "W\xC3\xB6rter"},
            {"type", "Speech"},
            {"speaker", "Ann"},
            {"probability", "0.75"},
            {"comment", "line one\nline two"}});
    Marker(&meta, 2, 2,
           {{"startTime", "130"},
            {"name", "again"},
            {"type", "Speech"},
            {"speaker", "Bob"},
            {"probability", "0.5"}});
    const struct {
        const char* id;
        const char* path;
        const char* from;
        const char* to;
        const char* mask;
    } ingredients[] = {
        {"xmp.iid:a", "clip a.mov", "time:0d250f25", "time:500f25d250f25", "None"},
        {"xmp.iid:b", "b.wav", "time:0d39516422400000f254016000000", "time:0d100", "All"},
    };
    for (const auto& g : ingredients) {
        meta.AppendArrayItem(kXMP_NS_xmpMM, "Ingredients", kXMP_ArrayBag, nullptr,
                             kXMP_PropValueIsStruct);
        // The path is resolved anew at each call and keeps meaning the ingredient just appended,
        // as no other is added in between.
        const char* item = "Ingredients[last()]";
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "instanceID", g.id);
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "documentID", "xmp.did:d");
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "filePath", g.path);
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "fromPart", g.from);
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "toPart", g.to);
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "partMapping", "linear");
        meta.SetStructField(kXMP_NS_xmpMM, item, kXMP_NS_stRef, "maskMarkers", g.mask);
    }
    return meta;
}

TEST_F(RdfExifTool, ReadsWhatWeWriteInBothForms) {
    const TXMPMeta meta = TracksAndIngredients();
    for (XMP_OptionBits form : {XMP_OptionBits{0}, kXMP_UseCompactFormat}) {
        SCOPED_TRACE(form == 0 ? "canonical" : "compact");
        const fs::path file = dir_ / (form == 0 ? "canonical.xmp" : "compact.xmp");
        meta.SerializeToFile(file.c_str(), form);
        const Json read = ExifToolRead(file);
        // CompareAll looks at what ExifTool reported; these two checks make a missing property
        // fail by name.
        ASSERT_NE(read.Find("XMP-xmpDM:Tracks"), nullptr);
        ASSERT_NE(read.Find("XMP-xmpMM:Ingredients"), nullptr);
        // Every simple value we wrote: 1 ID, 6 track fields, 31 marker fields and cue point
        // parameter texts, 14 ingredient fields.
        EXPECT_EQ(CompareAll(read, meta), 1 + 6 + 31 + 14);
    }
}

TEST_F(RdfExifTool, WeReadWhatItWrites) {
    const fs::path file = dir_ / "written-by-exiftool.xmp";
    // ExifTool's syntax for structures: braces for a structure, square brackets for a list, and |
    // before a character taken literally. Thus a|, b is stored as "a, b", as checked below.
    const std::string tracks =
        "-XMP-xmpDM:Tracks=[{TrackName=Cues,TrackType=Cue,FrameRate=f25,Markers=["
        "{StartTime=0,Duration=25,Name=Intro,Comment=a|, b,CuePointType=Navigation,"
        "CuePointParams=[{Key=chapter,Value=1},{Key=mood,Value=calm}]},"
        "{StartTime=100f25,Name=Talk,Type=Speech,Speaker=Ann,Probability=0.5}]},"
        "{TrackName=Second,FrameRate=f30000s1001,Markers=[{StartTime=3003,Name=Only}]}]";
    const std::string ingredients =
        "-XMP-xmpMM:Ingredients=[{InstanceID=xmp.iid:a,FromPart=time:0d250f25,"
        "ToPart=time:100f25d250f25,PartMapping=linear,MaskMarkers=None}]";
    // The arguments hold spaces, braces and |, so they are quoted for the shell. 2>&1 brings error
    // text into the output, which is shown if no file was made.
    const std::string out =
        RunCommand("exiftool -q -o " + ShellQuote(file.string()) + " " + ShellQuote(tracks) + " " +
                   ShellQuote(ingredients) + " 2>&1");
    ASSERT_TRUE(fs::exists(file)) << out;
    TXMPMeta meta;
    meta.ParseFromFile(file.c_str());
    std::string value;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM, "Tracks[1]/xmpDM:markers[1]/xmpDM:comment", &value,
                                 nullptr));
    EXPECT_EQ(value, "a, b");
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_xmpDM,
                                 "Tracks[1]/xmpDM:markers[1]/xmpDM:cuePointParams[2]/xmpDM:value",
                                 &value, nullptr));
    EXPECT_EQ(value, "calm");
    EXPECT_EQ(meta.CountArrayItems(kXMP_NS_xmpDM, "Tracks"), 2);
    // 6 track fields, 15 marker fields and parameter texts, 5 ingredient fields.
    EXPECT_EQ(CompareAll(ExifToolRead(file), meta), 6 + 15 + 5);
}

TEST_F(RdfExifTool, SamplesItWroteReadTheSameInPlace) {
    const fs::path dir = fs::path(TTX_SHARED_SAMPLES_DIR) / "exiftool";
    if (!fs::is_directory(dir)) {
        GTEST_SKIP() << "shared samples absent: " << dir;
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".xmp") {
            continue;
        }
        SCOPED_TRACE(e.path().filename().string());
        TXMPMeta meta;
        meta.ParseFromFile(e.path().c_str());
        // A lower bound: it keeps a reading with next to nothing to compare from passing.
        EXPECT_GT(CompareAll(ExifToolRead(e.path()), meta), 5);
        ++files;
    }
    // Fixes the number of samples, so a lost one fails the test and a new one needs this number
    // changed.
    EXPECT_EQ(files, 5);
}

}  // namespace
