// The picture of a timeline: every record `collect` gives is drawn where the ruler says its
// time is (within half a pixel), ingredients nested under their holders; the SVG is read by a
// real renderer and the HTML page runs in a real browser without an error; 100,000 markers
// thin out into density bars that lose none of them; hostile texts stay text.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "ToolRun.hpp"

namespace tool_test {
namespace {

const std::string kSamples = TTX_SAMPLES_DIR;
const std::string kComposed = kSamples + "/composed-three-levels.xmp";

bool Have(const char* program) {
    return std::system(("command -v " + std::string(program) + " > /dev/null 2>&1").c_str()) == 0;
}

// The ruler's time-to-x line, from its first and last labelled marks.
struct Ruler {
    double t0 = 0, x0 = 0, slope = 0;
    double X(double t) const { return x0 + (t - t0) * slope; }
};
Ruler ReadRuler(const std::string& svg) {
    const std::regex tick(
        R"re(<g class="tick" data-t="(-?\d+)"><line class="grid" x1="([0-9.]+)")re");
    std::vector<std::pair<double, double>> marks;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), tick); m != std::sregex_iterator();
         ++m) {
        marks.emplace_back(std::stod((*m)[1]), std::stod((*m)[2]));
    }
    EXPECT_GE(marks.size(), 3u) << "a ruler with marks";
    Ruler r;
    if (marks.size() >= 2) {
        r.t0 = marks.front().first;
        r.x0 = marks.front().second;
        r.slope = (marks.back().second - marks.front().second) /
                  (marks.back().first - marks.front().first);
    }
    return r;
}

struct Drawn {
    std::string level;  // ingredients only
    int depth = 0;
    double x = 0;
};
// Drawn records by their clipped start in ticks: markers (with the x of their shape) and
// ingredient bars (with their level and depth).
std::multimap<long long, Drawn> DrawnMarkers(const std::string& svg) {
    const std::regex marker(
        R"re(<g class="marker (?:point|range)" data-start="(-?\d+)" data-end="(?:open|-?\d+)"><title>[^<]*</title><(?:line x1|rect x)="([0-9.]+)")re");
    std::multimap<long long, Drawn> out;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), marker); m != std::sregex_iterator();
         ++m) {
        out.emplace(std::stoll((*m)[1]), Drawn{"", 0, std::stod((*m)[2])});
    }
    return out;
}
std::multimap<long long, Drawn> DrawnIngredients(const std::string& svg) {
    const std::regex bar(
        R"re(<g class="ingredient[a-z ]*" data-level="([^"]*)" data-depth="(\d+)" data-start="(-?\d+)" data-end="(?:open|-?\d+)"><title>[^<]*</title><text[^>]*>[^<]*</text><rect x="([0-9.]+)")re");
    std::multimap<long long, Drawn> out;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), bar); m != std::sregex_iterator();
         ++m) {
        out.emplace(std::stoll((*m)[3]), Drawn{(*m)[1], std::stoi((*m)[2]), std::stod((*m)[4])});
    }
    return out;
}

class Draw : public ::testing::Test {
  protected:
    TempDir dir_;
};

// Each case: a drawing and the collect run that gives the same records.
TEST_F(Draw, EveryCollectedRecordIsWhereTheRulerSaysItsTimeIs) {
    struct Case {
        std::string draw;
        std::string collect;
    };
    const Case cases[] = {
        {"draw " + kComposed, "collect --format jsonl " + kComposed},
        {"draw --start 8 --duration 24 --time timecode --rate 25 " + kComposed,
         "collect --format jsonl --start 8 --duration 24 " + kComposed},
        {"draw --options default,normalize-reversed --width 3000 " + kComposed,
         "collect --format jsonl --options default,normalize-reversed " + kComposed},
        {"draw " + kSamples + "/flat-two-tracks.xmp",
         "collect --format jsonl " + kSamples + "/flat-two-tracks.xmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        const ToolResult drawn = RunTool(Words(c.draw));
        ASSERT_EQ(drawn.status, 0) << drawn.err;
        const ToolResult collected = RunTool(Words(c.collect));
        ASSERT_EQ(collected.status, 0) << collected.err;
        const Ruler ruler = ReadRuler(drawn.out);
        // What starts before the drawn span (a placement that the window cuts) starts at its
        // left edge.
        std::smatch spanStart;
        ASSERT_TRUE(
            std::regex_search(drawn.out, spanStart, std::regex(R"re(data-lo="(-?\d+)")re")));
        const double left = ruler.X(std::stod(spanStart[1]));
        auto markers = DrawnMarkers(drawn.out);
        auto bars = DrawnIngredients(drawn.out);
        std::istringstream lines(collected.out);
        std::string line;
        std::size_t wantMarkers = 0, wantBars = 0;
        while (std::getline(lines, line)) {
            const nlohmann::json r = nlohmann::json::parse(line);
            const long long start = r["clippedStart"]["ticks"].get<long long>();
            const long long duration = r["clippedDuration"]["ticks"].get<long long>();
            const long long lo = duration < 0 ? start + duration : start;
            const bool ingredient = r["name"] == "ComponentMetadata";
            if (r["form"] == "level" && !ingredient) {
                continue;  // the base document is the picture itself
            }
            auto& drawnSet = ingredient ? bars : markers;
            ++(ingredient ? wantBars : wantMarkers);
            auto found = drawnSet.end();
            for (auto d = drawnSet.lower_bound(lo); d != drawnSet.upper_bound(lo); ++d) {
                if (!ingredient || d->second.level == r["level"]) {
                    found = d;
                    break;
                }
            }
            ASSERT_NE(found, drawnSet.end()) << r.dump();
            EXPECT_NEAR(found->second.x, std::max(left, ruler.X(static_cast<double>(lo))), 0.5)
                << r.dump();
            drawnSet.erase(found);
        }
        EXPECT_TRUE(markers.empty()) << markers.size() << " markers drawn that collect lacks";
        EXPECT_TRUE(bars.empty()) << bars.size() << " bars drawn that collect lacks";
        EXPECT_GT(wantMarkers, 0u);
    }
}

// The interview inside the scene is drawn under it; the one placed directly, at the top.
TEST_F(Draw, NestedIngredientsAreIndentedUnderTheirHolder) {
    const ToolResult r = RunTool(Words("draw " + kComposed));
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, int> depthAt;
    for (const auto& [start, d] : DrawnIngredients(r.out)) {
        depthAt[d.level + "@" + std::to_string(start / 254016000000LL)] = d.depth;
    }
    EXPECT_EQ(depthAt, (std::map<std::string, int>{{"xmp.iid:scene@5", 1},
                                                   {"xmp.iid:interview@9", 2},
                                                   {"xmp.iid:interview@30", 1},
                                                   {"xmp.iid:music@40", 1}}));
    EXPECT_NE(r.out.find("class=\"ingredient reversed\" data-level=\"xmp.iid:interview\""),
              std::string::npos);
    EXPECT_NE(r.out.find("class=\"ingredient masked\" data-level=\"xmp.iid:music\""),
              std::string::npos);
    EXPECT_NE(r.out.find("speed 0.5x"), std::string::npos);
}

// A real renderer reads the SVG without a word, and a real browser runs the page without a
// console message.
TEST_F(Draw, RealReadersTakeThePicture) {
    const std::string svg = dir_.File("c.svg");
    const std::string html = dir_.File("c.html");
    ASSERT_EQ(RunTool({"draw", kComposed, "-o", svg}).status, 0);
    ASSERT_EQ(RunTool({"draw", kComposed, "-o", html}).status, 0);
    EXPECT_EQ(ReadFile(svg).find("<script"), std::string::npos) << "the SVG runs nothing";
    EXPECT_EQ(ReadFile(html).find("http://www.w3.org/2000/svg"), ReadFile(html).find("http"))
        << "the page names no address but the SVG namespace";
    if (!Have("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    }
    const std::string png = dir_.File("c.png");
    const std::string errFile = dir_.File("rsvg.err");
    EXPECT_EQ(
        std::system(("rsvg-convert -o '" + png + "' '" + svg + "' 2> '" + errFile + "'").c_str()),
        0);
    EXPECT_EQ(ReadFile(errFile), "");
    EXPECT_GT(ReadFile(png).size(), 1000u);

    std::string chromium;
    for (const char* name : {"chromium", "chromium-browser"}) {
        if (Have(name)) {
            chromium = name;
            break;
        }
    }
    if (chromium.empty()) {
        GTEST_SKIP() << "chromium is not installed";
    }
    const std::string profile = dir_.File("profile");
    const std::string dom = dir_.File("dom.html");
    const std::string log = dir_.File("chromium.log");
    // --no-sandbox only as root, where chromium refuses to start without it.
    const std::string command =
        "timeout 120 " + chromium +
        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking "
        "--disable-component-update --disable-sync" +
        (::geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir='" + profile +
        "' --enable-logging=stderr --v=0 --dump-dom 'file://" + html + "' > '" + dom + "' 2> '" +
        log + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(log);
    EXPECT_NE(ReadFile(dom).find("data-ready=\"1\""), std::string::npos) << "the script ran";
    EXPECT_EQ(ReadFile(log).find("CONSOLE"), std::string::npos) << ReadFile(log);
}

// 100,000 markers in one lane: runs closer than a pixel become density bars whose counts add
// up to every marker, and the picture stays small.
TEST_F(Draw, ManyMarkersThinOutAndNoneIsLost) {
    std::string json = "{\"segments\": [";
    constexpr int kMarkers = 100000;
    for (int k = 0; k < kMarkers; ++k) {
        json += (k == 0 ? "" : ",") + std::string("{\"start\": ") + std::to_string(k / 10.0) +
                ", \"end\": " + std::to_string(k / 10.0 + 0.05) + ", \"text\": \"m\"}";
    }
    json += "]}";
    WriteFile(dir_.File("big.json"), json);
    ASSERT_EQ(RunTool(Words("import big.xmp --from big.json --track Big"), dir_.Path()).status, 0);
    const ToolResult r = RunTool(Words("draw big.xmp"), dir_.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(r.out.size(), 10u << 20);
    long long counted = static_cast<long long>(DrawnMarkers(r.out).size());
    const std::regex density(R"re(<g class="density" data-count="(\d+)")re");
    int bars = 0;
    for (auto m = std::sregex_iterator(r.out.begin(), r.out.end(), density);
         m != std::sregex_iterator(); ++m) {
        counted += std::stoll((*m)[1]);
        ++bars;
    }
    EXPECT_GT(bars, 100);
    EXPECT_EQ(counted, kMarkers);
}

// Texts from the file stay text: markup in a name is escaped, and a colour parameter that is
// no colour is not written into an attribute.
TEST_F(Draw, HostileTextsStayText) {
    const std::string csv =
        "start,end,name,cue_point_params\n"
        "1,2,\"<script>alert(1)</script> & \"\"quoted\"\"\",\"color=red\"\" onclick=\"\"x\"\n"
        "3,4,plain,color=#00ff00\n";
    WriteFile(dir_.File("h.csv"), csv);
    const ToolResult imported = RunTool(Words("import h.xmp --from h.csv --track H"), dir_.Path());
    ASSERT_EQ(imported.status, 0) << imported.err;
    const ToolResult r = RunTool(Words("draw h.xmp"), dir_.Path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("<script"), std::string::npos);
    EXPECT_NE(r.out.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;quoted&quot;"),
              std::string::npos);
    EXPECT_EQ(r.out.find("onclick"), std::string::npos);
    EXPECT_NE(r.out.find("fill=\"#00ff00\""), std::string::npos);
}

}  // namespace
}  // namespace tool_test
