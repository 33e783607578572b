// `ingredients`: each file's ingredient list as a tree of who holds whom, and its pantry.
#include <CLI/CLI.hpp>
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include "cli/Errors.hpp"
#include "cli/Options.hpp"
#include "commands/Command.hpp"
#include "document/IngredientTree.hpp"
#include "text/JsonText.hpp"
#include "text/Table.hpp"

namespace xmptemporal {

namespace {

using detail::Seconds;
using teshtemporalxmp::XMP_internalIngredient;
using teshtemporalxmp::XMPDocOpsTemporal;
using Field = XMP_internalIngredient::_ingredientFieldEnum;

// The stored fields by their stRef names, in field order.
const struct {
    // Also the key under "fields" in the JSON output, so a change here changes what scripts see.
    const char* name;
    Field field;
} kFields[] = {
    {"instanceID", XMP_internalIngredient::kIngredientField_InstanceID},
    {"documentID", XMP_internalIngredient::kIngredientField_DocumentID},
    {"versionID", XMP_internalIngredient::kIngredientField_VersionID},
    {"renditionClass", XMP_internalIngredient::kIngredientField_RenditionClass},
    {"renditionParams", XMP_internalIngredient::kIngredientField_RenditionParams},
    {"manager", XMP_internalIngredient::kIngredientField_Manager},
    {"managerVariant", XMP_internalIngredient::kIngredientField_ManagerVariant},
    {"manageTo", XMP_internalIngredient::kIngredientField_ManageTo},
    {"manageUI", XMP_internalIngredient::kIngredientField_ManageUI},
    {"fromPart", XMP_internalIngredient::kIngredientField_FromPart},
    {"toPart", XMP_internalIngredient::kIngredientField_ToPart},
    {"partMapping", XMP_internalIngredient::kIngredientField_PartMapping},
    {"linkForm", XMP_internalIngredient::kIngredientField_LinkForm},
    {"linkCategory", XMP_internalIngredient::kIngredientField_LinkCategory},
    {"filePath", XMP_internalIngredient::kIngredientField_FilePath},
    {"alternatePaths", XMP_internalIngredient::kIngredientField_AlternatePaths},
    {"lastModifyDate", XMP_internalIngredient::kIngredientField_LastModifyDate},
    {"placedXResolution", XMP_internalIngredient::kIngredientField_PlacedXResolution},
    {"placedYResolution", XMP_internalIngredient::kIngredientField_PlacedYResolution},
    {"placedResolutionUnit", XMP_internalIngredient::kIngredientField_PlacedResolutionUnit},
    {"maskMarkers", XMP_internalIngredient::kIngredientField_MaskMarkers},
};

// The text starts empty and the call's result is not looked at, so a field the record does not
// fill comes back as an empty string.
std::string Get(const IngredientNode& n, Field field) {
    std::string text;
    n.record.GetIngredientField(&text, field);
    return text;
}

// A from-part or to-part taken apart; bare counts are seconds.
struct Part {
    // The text as stored, kept beside the parsed numbers for the to_part and from_part columns and
    // for the JSON.
    std::string text;
    // Until ParsePart says otherwise, a part starts at 0 and runs on without an end, at a rate of
    // 1/1.
    std::int64_t start = 0, startNum = 1, startDen = 1;
    std::int64_t duration = XMPDocOpsTemporal::TIME_UNSPECIFIED, durationNum = 1, durationDen = 1;
};
// TIME_UNSPECIFIED is passed as the length to assume, so a part that names no duration can be told
// from one of any real length. The path that ParsePart also returns is not used.
Part PartOf(const IngredientNode& n, Field field) {
    Part p;
    p.text = Get(n, field);
    std::string path;
    XMPDocOpsTemporal::ParsePart(p.text.c_str(), &p.start, &p.startNum, &p.startDen, &p.duration,
                                 &p.durationNum, &p.durationDen,
                                 XMPDocOpsTemporal::TIME_UNSPECIFIED, &path);
    return p;
}

// One row a placement, its holder above it; the tree's shape in the prefixes.
struct Row {
    // Points into the IngredientTree the row was made from; that tree must outlive the rows and
    // its lists must not change meanwhile.
    const IngredientNode* node;
    std::size_t depth;
    std::string holder;  // instance ID of the document whose list holds it
    std::string prefix;  // "├─ " and the like, for the table
};

// Walks the tree depth first, so a holder's row comes right before those of what it holds. `lead`
// is the text that the levels above put in front of a branch. With A at the top holding B and C,
// and B holding D, the prefixes are: A none, B "├─ ", D "│  └─ ", C "└─ ".
void Flatten(const std::vector<IngredientNode>& nodes, std::size_t depth, const std::string& holder,
             const std::string& lead, std::vector<Row>* rows) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const bool last = i + 1 == nodes.size();
        // Top-level ingredients get no branch: the document that holds them has no row of its own.
        const std::string prefix =
            depth == 0 ? std::string()
                       : lead + (last ? "\xE2\x94\x94\xE2\x94\x80 " : "\xE2\x94\x9C\xE2\x94\x80 ");
        rows->push_back(Row{&nodes[i], depth, holder, prefix});
        // What the children's rows start with: a bar while more siblings follow, blanks after the
        // last. Both are three characters wide, so the levels line up. Children of a top-level row
        // start with nothing, as it has no branch to continue.
        const std::string below =
            depth == 0 ? std::string() : lead + (last ? "   " : "\xE2\x94\x82  ");
        // The node's own instance ID becomes the holder of its children; for the top level the
        // caller passes the document's.
        Flatten(nodes[i].children, depth + 1,
                Get(nodes[i], XMP_internalIngredient::kIngredientField_InstanceID), below, rows);
    }
}

// Indexes into the cells of a row, and at the same time the column order of csv and tsv. A new
// column needs its name at the same place in kRowsNames and its value in Cells; to show in the
// table it also needs an entry in kShown and the two lists beside it. kColumnCount stays last, as
// it sizes the arrays.
enum Column {
    kDepth,
    kHolder,
    kKey,
    kInstanceID,
    kFilePath,
    kToStart,
    kToDuration,
    kFromStart,
    kFromDuration,
    kMapping,
    kMask,
    kPantryPath,
    kNote,
    kToPart,
    kFromPart,
    kColumnCount
};
// One name too many fails to compile, but one too few leaves a null pointer at the end, which Run
// would then turn into a std::string.
const char* const kRowsNames[kColumnCount] = {
    "depth",        "holder",      "key",        "instance_id",   "file_path",
    "to_start",     "to_duration", "from_start", "from_duration", "part_mapping",
    "mask_markers", "pantry_path", "note",       "to_part",       "from_part"};

// Makes the full row of texts that table, csv and tsv share. `open` is what stands for a duration
// without an end: the word "open" in the table, nothing in csv and tsv, where a word in a column
// of numbers would get in the way.
std::vector<std::string> Cells(const Row& row, const TimeWriter& tw, const std::string& open) {
    const IngredientNode& n = *row.node;
    const Part to = PartOf(n, XMP_internalIngredient::kIngredientField_ToPart);
    const Part from = PartOf(n, XMP_internalIngredient::kIngredientField_FromPart);
    std::vector<std::string> c(kColumnCount);
    c[kDepth] = std::to_string(row.depth);
    c[kHolder] = row.holder;
    c[kKey] = n.key;
    c[kInstanceID] = Get(n, XMP_internalIngredient::kIngredientField_InstanceID);
    c[kFilePath] = Get(n, XMP_internalIngredient::kIngredientField_FilePath);
    c[kToStart] = tw.Write(to.start);
    // The unspecified value is a marker and not a length, so it is tested before WriteLength can
    // format it as one.
    c[kToDuration] =
        to.duration == XMPDocOpsTemporal::TIME_UNSPECIFIED ? open : tw.WriteLength(to.duration);
    c[kFromStart] = tw.Write(from.start);
    c[kFromDuration] =
        from.duration == XMPDocOpsTemporal::TIME_UNSPECIFIED ? open : tw.WriteLength(from.duration);
    c[kMapping] = Get(n, XMP_internalIngredient::kIngredientField_PartMapping);
    c[kMask] = Get(n, XMP_internalIngredient::kIngredientField_MaskMarkers);
    c[kPantryPath] = n.pantryPath;
    c[kNote] = StopText(n.stop);
    c[kToPart] = to.text;
    c[kFromPart] = from.text;
    return c;
}

// Picks the singular for exactly 1, so 0 takes the plural: "0 ingredients", "1 ingredient".
std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The comma goes in once something has been written: "a" and "b" give "a, b", but an empty first
// item leaves no comma behind.
std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) {
        out += (out.empty() ? "" : ", ") + s;
    }
    return out;
}

// Appends a summary line, then the ingredients if there are rows, then the pantry if it has items.
// The two tables are independent: a document with an unused pantry still gets the second.
void RenderTable(const IngredientTree& tree, const std::vector<Row>& rows, const TimeWriter& tw,
                 const InputSource& source, bool severalFiles, std::string* out) {
    if (severalFiles) {
        *out += "==> " + source.shown + " <==\n";
    }
    *out += "Document " +
            (tree.instanceID.empty() ? std::string("without an instance ID") : tree.instanceID);
    *out += tree.title.empty() ? "" : " \"" + tree.title + "\"";
    *out += ": " + Count(tree.ingredients.size(), "ingredient", "ingredients") + ", " +
            Count(tree.pantry.size(), "pantry item", "pantry items") + "\n";
    if (!rows.empty()) {
        // Has to match `headings` and `keptAlways` entry for entry, ten in each. Depth and holder
        // are left out because the tree's branches show them.
        static const int kShown[] = {kInstanceID,   kFilePath, kToStart, kToDuration, kFromStart,
                                     kFromDuration, kMapping,  kMask,    kPantryPath, kNote};
        const std::vector<std::string> headings = {
            "INGREDIENT",    "FILE",    "TO START", "TO DURATION", "FROM START",
            "FROM DURATION", "MAPPING", "MASK",     "PANTRY",      "NOTE"};
        std::vector<std::vector<std::string>> table;
        for (const Row& row : rows) {
            const std::vector<std::string> cells = Cells(row, tw, "open");
            std::vector<std::string> line;
            for (int k : kShown) {
                line.push_back(detail::TableCell(cells[k]));
            }
            // Added after TableCell, so the branch characters do not pass through it. Index 0 is
            // the instance ID because kShown begins with kInstanceID.
            line[0] = row.prefix + line[0];
            table.push_back(std::move(line));
        }
        // What a document may leave unsaid (a file, a mapping, a mask) shows only when said.
        const std::vector<bool> keptAlways = {true, false, true,  true, true,
                                              true, false, false, true, false};
        *out += "\n";
        // FILE, MAPPING, MASK and NOTE are the columns marked as free to drop out.
        detail::AppendAligned(out, headings, table, keptAlways);
    }
    if (!tree.pantry.empty()) {
        const std::vector<std::string> headings = {"ITEM",        "INSTANCE ID", "DOCUMENT ID",
                                                   "TITLE",       "TRACKS",      "MARKERS",
                                                   "INGREDIENTS", "PLACED BY"};
        std::vector<std::vector<std::string>> table;
        for (const PantryItem& item : tree.pantry) {
            table.push_back({item.path, detail::TableCell(item.instanceID),
                             detail::TableCell(item.documentID), detail::TableCell(item.title),
                             std::to_string(item.tracks), std::to_string(item.markers),
                             std::to_string(item.ingredients),
                             item.placedBy.empty() ? "nobody" : Joined(item.placedBy)});
        }
        *out += "\nPantry:\n";
        // No column may be dropped here, so the pantry table has the same shape for each document.
        detail::AppendAligned(out, headings, table, std::vector<bool>(headings.size(), true));
    }
}

// The stored text beside what was parsed from it, with each rate as a numerator and denominator
// pair. An open duration gets no special form, unlike in the table: its ticks are the
// TIME_UNSPECIFIED value, which readers of the JSON have to test for.
Json PartJson(const Part& p) {
    return Json{{"text", p.text},
                {"start",
                 {{"ticks", p.start},
                  {"rate", Json::array({p.startNum, p.startDen})},
                  {"seconds", Seconds(p.start)}}},
                {"duration",
                 {{"ticks", p.duration},
                  {"rate", Json::array({p.durationNum, p.durationDen})},
                  {"seconds", Seconds(p.duration)}}}};
}

// Calls itself for the node's children, so the JSON nests as deep as the tree does.
Json NodeJson(const IngredientNode& n) {
    Json j = Json::object();
    j["key"] = n.key;
    j["instanceID"] = Get(n, XMP_internalIngredient::kIngredientField_InstanceID);
    j["filePath"] = Get(n, XMP_internalIngredient::kIngredientField_FilePath);
    j["toPart"] = PartJson(PartOf(n, XMP_internalIngredient::kIngredientField_ToPart));
    j["fromPart"] = PartJson(PartOf(n, XMP_internalIngredient::kIngredientField_FromPart));
    j["partMapping"] = Get(n, XMP_internalIngredient::kIngredientField_PartMapping);
    j["maskMarkers"] = Get(n, XMP_internalIngredient::kIngredientField_MaskMarkers);
    // Only fields with a value go in here, whereas the keys above are present even when empty. The
    // instance ID, file path, mapping and mask can therefore appear in both places.
    Json fields = Json::object();
    for (const auto& f : kFields) {
        const std::string text = Get(n, f.field);
        if (!text.empty()) {
            fields[f.name] = text;
        }
    }
    j["fields"] = fields;
    // Null instead of an empty string when there is no pantry copy, so a script can test for it
    // directly. The note below follows the same rule.
    j["pantryPath"] = n.pantryPath.empty() ? Json(nullptr) : Json(n.pantryPath);
    j["note"] = n.stop == IngredientNode::Stop::None ? Json(nullptr) : Json(StopText(n.stop));
    Json children = Json::array();
    for (const IngredientNode& c : n.children) {
        children.push_back(NodeJson(c));
    }
    j["ingredients"] = children;
    return j;
}

// Each call appends one complete document and a newline, so several files give several documents,
// not one array around them.
void RenderJson(const IngredientTree& tree, const InputSource& source, std::string* out) {
    Json doc = Json::object();
    // The path itself, where the table and the file column use the shown name.
    doc["file"] = source.path;
    doc["instanceID"] = tree.instanceID;
    doc["documentID"] = tree.documentID;
    doc["title"] = tree.title;
    Json ingredients = Json::array();
    for (const IngredientNode& n : tree.ingredients) {
        ingredients.push_back(NodeJson(n));
    }
    doc["ingredients"] = ingredients;
    Json pantry = Json::array();
    for (const PantryItem& item : tree.pantry) {
        pantry.push_back(Json{{"index", item.index},
                              {"path", item.path},
                              {"instanceID", item.instanceID},
                              {"documentID", item.documentID},
                              {"title", item.title},
                              {"tracks", item.tracks},
                              {"markers", item.markers},
                              {"ingredients", item.ingredients},
                              {"pantryItems", item.pantryItems},
                              {"placedBy", item.placedBy}});
    }
    doc["pantry"] = pantry;
    *out += detail::Dump(doc, 2) + "\n";
}

// The option's IsMember check is made from this list, which is why Run does not look at the result
// of FormatFromName.
const char* const kFormats[] = {"table", "json", "csv", "tsv"};

class IngredientsCommand : public Command {
  public:
    const char* Name() const override { return "ingredients"; }
    const char* Summary() const override {
        return "the ingredients placed into each file, as a tree of who holds whom, and the pantry";
    }
    const char* Examples() const override {
        return "  xmptemporal ingredients composed.xmp\n"
               "  xmptemporal ingredients --format json composed.xmp | jq '.pantry[].instanceID'\n"
               "  xmptemporal ingredients --format csv --time timecode --rate 25 composed.xmp\n";
    }

    void Configure(CLI::App* app) override {
        app->footer(
            std::string("Each ingredient is followed into the pantry by its instance ID, and that "
                        "copy's own\ningredients are listed below it, as the collector walks them. "
                        "csv and tsv give one\nrow an ingredient, with its depth and its holder; "
                        "the table and json the pantry too.\n\n") +
            app->get_footer());
        AddFileArguments(app, &files_);
        app->add_option("-f,--format", format_,
                        "table (the default on a terminal), json, csv, tsv (the default elsewhere)")
            ->check(
                CLI::IsMember(std::vector<std::string>(std::begin(kFormats), std::end(kFormats))))
            ->type_name("FORMAT");
        app->add_option("-t,--time", time_,
                        "how the parts' times are written in table, csv and tsv: seconds "
                        "(default), ms, ticks, frames, samples, timecode")
            ->type_name("NOTATION");
        app->add_option("--rate", rate_,
                        "frames (or samples) a second for frames, samples and timecode")
            ->type_name("RATE");
    }

    int Run(const ToolIO& io) override {
        // A table for a reader at a terminal, tsv for a pipe or file; --format overrides both.
        Format format = io.outIsTerminal ? Format::Table : Format::Tsv;
        if (!format_.empty()) {
            FormatFromName(format_, &format);
        }
        TimeOptions time;
        // --time has no check in Configure, so a wrong notation is caught here. An untouched
        // option passes, because time_ starts as "seconds".
        if (!NotationFromName(time_, &time.notation)) {
            throw UsageError("--time: " + time_ +
                             " not in {seconds,ms,ticks,frames,samples,timecode}");
        }
        // Seconds is also the default, so an explicit --time seconds with json cannot be told from
        // none and is let through.
        if (format == Format::Json && time.notation != TimeNotation::Seconds) {
            throw UsageError(
                "--time applies to table, csv and tsv; --format json has its own way "
                "of writing times");
        }
        if (!rate_.empty()) {
            time.rate = ParseRate(rate_);
        }
        // No rate is taken from the files: the TimeWriter below gets an empty Rate. The notations
        // that need one are therefore refused here, before a file is read.
        if (NotationNeedsRate(time.notation) && !time.rate.Usable()) {
            throw UsageError(std::string("--time ") + NotationName(time.notation) +
                             " needs --rate for ingredients");
        }
        // Comes before NamesFiles, since it may change files_, and the answer decides on the file
        // column and the headings.
        ExpandFolders(&files_, io);
        const bool severalFiles = NamesFiles(files_);
        // Stays empty for table and json. For csv and tsv it has 15 names, or 16 with the leading
        // "file", and the rows below must match.
        std::string header;
        if (format == Format::Csv || format == Format::Tsv) {
            std::vector<std::string> names;
            if (severalFiles) {
                names.push_back("file");
            }
            names.insert(names.end(), kRowsNames, kRowsNames + kColumnCount);
            detail::AppendRow(&header, names, format == Format::Csv);
        }
        // The callback captures Run's locals by reference and only reads them; its results go into
        // `rendered`.
        return RunOverFiles(
            files_, io, header, [&](const InputSource& source, TXMPMeta* meta, Rendered* rendered) {
                IngredientTree tree;
                ReadIngredientTree(*meta, &tree);
                // Returns before a TimeWriter is made, since the JSON writes ticks and seconds
                // itself.
                if (format == Format::Json) {
                    RenderJson(tree, source, &rendered->out);
                    return;
                }
                const TimeWriter tw(time, Rate{}, source.shown);
                // The rows point into `tree`; both belong to this one call and end together.
                std::vector<Row> rows;
                Flatten(tree.ingredients, 0, tree.instanceID, std::string(), &rows);
                if (format == Format::Table) {
                    RenderTable(tree, rows, tw, source, severalFiles, &rendered->out);
                    return;
                }
                for (const Row& row : rows) {
                    std::vector<std::string> cells;
                    // The same test as for the header, so that the cells stay under their names.
                    if (severalFiles) {
                        cells.push_back(source.shown);
                    }
                    const std::vector<std::string> c = Cells(row, tw, "");
                    cells.insert(cells.end(), c.begin(), c.end());
                    detail::AppendRow(&rendered->out, cells, format == Format::Csv);
                }
            });
    }

  private:
    FileArguments files_;
    std::string format_;
    // Must be a name that NotationFromName knows, since Run looks it up even when --time is not
    // given.
    std::string time_ = "seconds";
    std::string rate_;
};

}  // namespace

std::unique_ptr<Command> MakeIngredientsCommand() {
    return std::make_unique<IngredientsCommand>();
}

}  // namespace xmptemporal
