// FCPXML documents (versions 1.8 to 1.11) as a source: the marker, chapter-marker and keyword
// ranges of every story element of the project, at sequence time. Each element sits at its
// offset in its parent's local time and schedules what it holds in its own, from its start:
// a marker at local time t of an element is at offset + (t - start) in the parent, and so on up
// to the sequence. With --clip NAME the markers of the elements of that name are taken in the
// element's own local time, as written.
#include <expat.h>

#include <algorithm>
#include <cstring>

#include "cli/Errors.hpp"
#include "importers/ImportSource.hpp"

namespace xmptemporal {

namespace {

using detail::Sum;

// "N/Ds", "Ns" or "N.Fs" as an exact time; false for anything else.
bool FcpTime(const char* text, Moment* out) {
    const std::size_t n = std::strlen(text);
    if (n < 2 || text[n - 1] != 's') {
        return false;
    }
    const std::string body(text, n - 1);
    const std::size_t slash = body.find('/');
    int decimals = 0;
    if (slash == std::string::npos) {
        return detail::ParseSeconds(body, out, &decimals);
    }
    Moment num;
    std::int64_t den = 0;
    if (!detail::ParseSeconds(body.substr(0, slash), &num, &decimals) || num.perSecond != 1 ||
        !detail::ReadDigits(body, slash + 1, body.size(), &den) || den == 0 ||
        den > INT64_MAX / 2) {
        return false;
    }
    *out = Moment{num.value, den};
    return true;
}

// The elements whose markers a reader sees.
bool HoldsMarkers(const char* name) {
    static const char* const kNames[] = {"asset-clip", "clip",       "ref-clip",    "sync-clip",
                                         "mc-clip",    "audio",      "video",       "title",
                                         "gap",        "transition", "live-drawing"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* n) { return std::strcmp(n, name) == 0; });
}

Moment Negated(const Moment& m) {
    return Moment{-m.value, m.perSecond};
}

struct Frame {
    Moment shift{0, 1};  // an element's local time t is at t + shift in the sequence
    bool taken = false;  // with --clip: the markers of this element are read
    bool inProject = false;
    bool inResources = false;  // a compound clip's own sequence: on no timeline of the file
    bool marks = false;        // the element is a marker-like one: nothing inside it counts
    Moment start{0, 1};        // the element's own start and duration, for keywords without times
    Moment duration{0, 1};
    bool hasDuration = false;
};

class FcpxmlReader {
  public:
    FcpxmlReader(BadEntries* bad, const SourceRequest& request)
        : shown_(bad->Shown()), request_(request), bad_(bad) {
        track_.name = "Markers";
        track_.markersTyped = true;
    }

    SourceTrack Read(const std::string& text) {
        if (text.size() > INT32_MAX) {
            throw InputError(shown_ + ": larger than 2 GB");
        }
        XML_Parser p = XML_ParserCreate(nullptr);
        if (p == nullptr) {
            throw InputError(shown_ + ": out of memory");
        }
        parser_ = p;
        XML_SetUserData(p, this);
        XML_SetElementHandler(p, &FcpxmlReader::OnStart, &FcpxmlReader::OnEnd);
        const bool ok =
            XML_Parse(p, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_OK;
        const std::string why = ok ? std::string() : XML_ErrorString(XML_GetErrorCode(p));
        const long line = static_cast<long>(XML_GetCurrentLineNumber(p));
        XML_ParserFree(p);
        if (!error_.empty()) {
            throw InputError(error_);
        }
        if (!ok) {
            throw InputError(shown_ + ":" + std::to_string(line) + ": not XML: " + why);
        }
        if (!rootSeen_) {
            throw InputError(shown_ + ": not an FCPXML document: its root is not <fcpxml>");
        }
        for (const auto& [line, why] : skipped_) {
            bad_->Report(line, why);
        }
        if (!request_.clip.empty() && !clipFound_) {
            std::string names;
            for (const std::string& n : clipNames_) {
                names += (names.empty() ? "'" : ", '") + n + "'";
            }
            throw InputError(shown_ + ": no clip named '" + request_.clip + "' (" +
                             (names.empty() ? "no element has a name" : "its clips: " + names) +
                             ")");
        }
        if (outside_ > 0) {
            track_.notes.push_back(
                "xmptemporal: warning: " + shown_ + ": " + std::to_string(outside_) +
                (outside_ == 1 ? " marker of a clip" : " markers of clips") +
                " outside a project (on no sequence) left out; --clip NAME takes a clip's\n");
        }
        track_.rate = detail::RateHolding(track_.markers, rate_);
        return std::move(track_);
    }

  private:
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attrs) {
        static_cast<FcpxmlReader*>(self)->Start(name, attrs);
    }
    static void XMLCALL OnEnd(void* self, const XML_Char*) {
        static_cast<FcpxmlReader*>(self)->End();
    }

    int Line() const { return static_cast<int>(XML_GetCurrentLineNumber(parser_)); }

    // The first fault stops the parse; its message is raised once expat has returned.
    void Fail(const std::string& why) {
        if (error_.empty()) {
            error_ = shown_ + ":" + std::to_string(Line()) + ": " + why;
        }
        XML_StopParser(parser_, XML_FALSE);
    }

    // A malformed marker: the end of the read, or with --skip-bad one entry left out.
    void Malformed(const std::string& why) {
        if (!bad_->Skipping()) {
            Fail(why);
            return;
        }
        skipped_.emplace_back(Line(), why);
        entryFault_ = true;
    }

    static const char* Attr(const XML_Char** attrs, const char* key) {
        for (std::size_t i = 0; attrs[i] != nullptr; i += 2) {
            if (std::strcmp(attrs[i], key) == 0) {
                return attrs[i + 1];
            }
        }
        return nullptr;
    }

    // entry: the attribute of a marker, whose fault --skip-bad skips.
    bool TimeAttr(const char* element, const XML_Char** attrs, const char* key, Moment* out,
                  bool entry = false) {
        const char* v = Attr(attrs, key);
        if (v == nullptr) {
            return false;
        }
        if (!FcpTime(v, out)) {
            const std::string why = std::string("<") + element + "> " + key + "=\"" +
                                    std::string(v).substr(0, 60) +
                                    "\" is not a time ('1001/30000s', '5s')";
            if (entry) {
                Malformed(why);
            } else {
                Fail(why);
            }
            return false;
        }
        return true;
    }

    void Start(const char* name, const XML_Char** attrs) {
        if (!error_.empty()) {
            return;
        }
        if (stack_.empty()) {
            if (std::strcmp(name, "fcpxml") != 0) {
                Fail(std::string("not an FCPXML document: its root is <") + name + ">");
                return;
            }
            rootSeen_ = true;
            const char* version = Attr(attrs, "version");
            if (version == nullptr) {
                Fail("<fcpxml> has no version");
                return;
            }
            const std::string v = version;
            if (v != "1.8" && v != "1.9" && v != "1.10" && v != "1.11") {
                // Markers have kept their form through these; others are read the same way.
                track_.notes.push_back("xmptemporal: warning: " + shown_ + ": FCPXML version " +
                                       v + "; read as the versions 1.8 to 1.11 are\n");
            }
            stack_.push_back(Frame{});
            return;
        }
        const Frame& parent = stack_.back();
        Frame f = parent;
        f.taken = false;
        if (parent.marks) {
            stack_.push_back(f);
            return;
        }
        const bool isMarker = std::strcmp(name, "marker") == 0 ||
                              std::strcmp(name, "chapter-marker") == 0 ||
                              std::strcmp(name, "keyword") == 0;
        if (std::strcmp(name, "project") == 0) {
            f.inProject = true;
        } else if (std::strcmp(name, "resources") == 0) {
            f.inResources = true;
        } else if (isMarker && !f.inProject && !f.inResources) {
            // A clip of an event (or of the document itself): in no sequence's time.
            f.marks = true;
            if (!request_.clip.empty()) {
                Mark(name, attrs, parent);
            } else {
                ++outside_;
            }
        } else if (std::strcmp(name, "format") == 0 && stack_.size() == 2) {
            formats_.emplace_back(
                Attr(attrs, "id") != nullptr ? Attr(attrs, "id") : "",
                Attr(attrs, "frameDuration") != nullptr ? Attr(attrs, "frameDuration") : "");
        } else if (std::strcmp(name, "sequence") == 0 && f.inProject) {
            if (++sequences_ == 2) {
                track_.notes.push_back("xmptemporal: warning: " + shown_ +
                                       ": several projects; the markers of each are at its own "
                                       "sequence's time\n");
            }
            if (const char* format = Attr(attrs, "format"); format != nullptr && !rate_.Usable()) {
                for (const auto& [id, frame] : formats_) {
                    Moment d;
                    if (id == format && FcpTime(frame.c_str(), &d) && d.value > 0) {
                        rate_ = Reduced(d.perSecond, d.value);
                    }
                }
            }
        } else if (f.inProject && isMarker) {
            f.marks = true;
            Mark(name, attrs, parent);
        } else if ((f.inProject && sequences_ > 0) || (!f.inProject && !f.inResources)) {
            // A story element (or anything else): placed at its offset, from its start.
            Moment offset{0, 1}, start{0, 1};
            TimeAttr(name, attrs, "offset", &offset);
            TimeAttr(name, attrs, "start", &start);
            if (!Sum(parent.shift, offset, &f.shift) || !Sum(f.shift, Negated(start), &f.shift)) {
                Fail(std::string("<") + name + ">: a time past the range of ticks");
            }
            const char* clip = Attr(attrs, "name");
            if (!request_.clip.empty() && clip != nullptr && request_.clip == clip) {
                f.taken = true;
                clipFound_ = true;
            }
            if (clip != nullptr && *clip != '\0' && HoldsMarkers(name) && clipNames_.size() < 12 &&
                std::find(clipNames_.begin(), clipNames_.end(), clip) == clipNames_.end()) {
                clipNames_.push_back(clip);
            }
            f.start = start;
            if (Moment d; TimeAttr(name, attrs, "duration", &d)) {
                f.duration = d;
                f.hasDuration = true;
            } else {
                f.hasDuration = false;
            }
        }
        stack_.push_back(f);
    }

    void End() {
        if (!stack_.empty()) {
            stack_.pop_back();
        }
    }

    // A marker, chapter-marker or keyword of the element `parent`.
    void Mark(const char* name, const XML_Char** attrs, const Frame& parent) {
        if (!request_.clip.empty() && !parent.taken) {
            return;
        }
        SourceMarker m;
        m.line = Line();
        const bool keyword = std::strcmp(name, "keyword") == 0;
        Moment start{0, 1}, duration{0, 1};
        entryFault_ = false;
        if (!TimeAttr(name, attrs, "start", &start, true)) {
            if (!error_.empty() || entryFault_) {
                return;
            }
            if (!keyword) {
                Malformed(std::string("<") + name + "> has no start");
                return;
            }
            // A keyword without times covers its element.
            start = parent.start;
            if (parent.hasDuration && Attr(attrs, "duration") == nullptr) {
                duration = parent.duration;
            }
        }
        TimeAttr(name, attrs, "duration", &duration, true);
        if (!error_.empty() || entryFault_) {
            return;
        }
        if (duration.value < 0) {
            Malformed(std::string("<") + name + "> has a negative duration");
            return;
        }
        const Moment shift = request_.clip.empty() ? parent.shift : Moment{0, 1};
        if (!Sum(start, shift, &m.start)) {
            Fail(std::string("<") + name + ">: a time past the range of ticks");
            return;
        }
        if (duration.value != 0) {
            m.length = Length::Closed;
            if (!Sum(m.start, duration, &m.end)) {
                Fail(std::string("<") + name + ">: a time past the range of ticks");
                return;
            }
        }
        const char* value = Attr(attrs, "value");
        const char* note = Attr(attrs, "note");
        m.name = value != nullptr ? value : "";
        m.comment = note != nullptr ? note : "";
        if (std::strcmp(name, "chapter-marker") == 0) {
            m.type = "Chapter";
            if (const char* poster = Attr(attrs, "posterOffset")) {
                m.params.emplace_back("posterOffset", poster);
            }
        } else if (keyword) {
            m.type = "Keyword";
        } else if (const char* completed = Attr(attrs, "completed")) {
            m.params.emplace_back("completed", completed);
        }
        std::string why;
        if (!detail::XmlText(m, &why)) {
            Malformed(why);
            return;
        }
        track_.markers.push_back(std::move(m));
    }

    const std::string& shown_;
    const SourceRequest& request_;
    BadEntries* bad_;
    std::vector<std::pair<int, std::string>> skipped_;  // with --skip-bad: line and why
    bool entryFault_ = false;
    std::size_t outside_ = 0;
    std::vector<std::string> clipNames_;  // for the message when --clip names none
    XML_Parser parser_ = nullptr;
    std::string error_;
    bool rootSeen_ = false;
    bool clipFound_ = false;
    int sequences_ = 0;
    std::vector<std::pair<std::string, std::string>> formats_;  // id and frameDuration
    Rate rate_;
    std::vector<Frame> stack_;
    SourceTrack track_;
};

}  // namespace

SourceTrack ReadFcpxml(const std::string& text, const SourceRequest& request, BadEntries* bad) {
    return FcpxmlReader(bad, request).Read(text);
}

}  // namespace xmptemporal
