/*
 * Builds XMP packets as plain text by appending to one string: a fixed head that leaves elements
 * open, a body that depends on the requested form, and a tail that closes what the head opened.
 * Nothing is random, so equal arguments give equal bytes and runs can be compared. No XML library
 * checks the result: every branch has to close the tags it opens, and values go in unescaped.
 */
#include "PacketGenerator.hpp"

#include <velmorxmp/XMP_Const.hpp>

namespace rdf_bench {

namespace {

// Leaves everything from x:xmpmeta down to the rdf:Bag of tracks open; kTail closes them in
// reverse order, so the two must change together. The three bytes in begin are the UTF-8 byte
// order mark.
constexpr const char* kHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:xmpMM=\"" VXMP_NS_xmpMM
    "\"\n"
    "    xmlns:xmpDM=\"" VXMP_NS_xmpDM
    "\">\n"
    "   <xmpMM:InstanceID>xmp.iid:8c0a7e0e-3f40-4d44-9b1c-1f0c5e0d2a11</xmpMM:InstanceID>\n"
    "   <xmpMM:DocumentID>xmp.did:1b9d6bcd-bbfd-4b2d-9b5d-ab8dfbbd4bed</xmpMM:DocumentID>\n"
    "   <xmpDM:Tracks>\n"
    "    <rdf:Bag>\n";

constexpr const char* kTail =
    "    </rdf:Bag>\n"
    "   </xmpDM:Tracks>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// The value is copied as it is, so it must not contain markup characters such as < or &.
void Field(std::string* out, const char* indent, const char* name, const std::string& value) {
    out->append(indent).append("<xmpDM:").append(name).append(">");
    out->append(value).append("</xmpDM:").append(name).append(">\n");
}

// The indent is also the white space XML requires between attributes, so it must not be empty. A
// quote in the value would end the attribute early.
void Attr(std::string* out, const char* indent, const char* name, const std::string& value) {
    out->append(indent).append("xmpDM:").append(name).append("=\"");
    out->append(value).append("\"");
}

// Writes marker i, counted from 1. Marker 4 starts at 4 * 25 = 100 and, as a multiple of 4, is a
// cue with two parameters; markers 1 to 3 are plain comments. Both forms carry the same data.
void Marker(std::string* out, std::size_t i, MarkerForm form) {
    const std::string n = std::to_string(i);
    const std::string start = std::to_string(i * 25);
    const bool cue = i % 4 == 0;
    if (form == MarkerForm::Elements) {
        const char* in = "         ";
        out->append("        <rdf:li rdf:parseType=\"Resource\">\n");
        Field(out, in, "startTime", start);
        Field(out, in, "duration", "25");
        Field(out, in, "name", "Marker " + n);
        Field(out, in, "comment", "Comment for marker " + n);
        Field(out, in, "type", cue ? "Cue" : "Comment");
        if (cue) {
            Field(out, in, "cuePointType", "Event");
            out->append(in).append("<xmpDM:cuePointParams>\n");
            out->append(in).append(" <rdf:Seq>\n");
            for (int k = 1; k <= 2; ++k) {
                out->append(in).append("  <rdf:li rdf:parseType=\"Resource\">\n");
                Field(out, "           ", "key", "param" + std::to_string(k));
                Field(out, "           ", "value", "value " + n);
                out->append(in).append("  </rdf:li>\n");
            }
            out->append(in).append(" </rdf:Seq>\n");
            out->append(in).append("</xmpDM:cuePointParams>\n");
        }
        out->append("        </rdf:li>\n");
        return;
    }
    // A plain marker has only simple fields and fits in the attributes of one empty rdf:li. A cue
    // also holds a parameter list, which needs a child element, so its attributes go on a nested
    // rdf:Description, indented one column deeper.
    const char* in = cue ? "\n          " : "\n         ";
    out->append(cue ? "        <rdf:li>\n         <rdf:Description" : "        <rdf:li");
    Attr(out, in, "startTime", start);
    Attr(out, in, "duration", "25");
    Attr(out, in, "name", "Marker " + n);
    Attr(out, in, "comment", "Comment for marker " + n);
    Attr(out, in, "type", cue ? "Cue" : "Comment");
    if (!cue) {
        out->append("/>\n");
        return;
    }
    Attr(out, in, "cuePointType", "Event");
    // The > ends the start tag, so all attributes must have been written before this point.
    out->append(">\n          <xmpDM:cuePointParams>\n           <rdf:Seq>\n");
    for (int k = 1; k <= 2; ++k) {
        // For marker 4 the first parameter reads key="param1" value="value 4".
        out->append("            <rdf:li xmpDM:key=\"param").append(std::to_string(k));
        out->append("\" xmpDM:value=\"value ").append(n).append("\"/>\n");
    }
    out->append("           </rdf:Seq>\n          </xmpDM:cuePointParams>\n");
    out->append("         </rdf:Description>\n        </rdf:li>\n");
}

}  // namespace

std::string GenerateMarkerPacket(std::size_t markers, MarkerForm form) {
    std::string out = kHead;
    // Estimated bytes per marker plus room for the fixed parts; a poor estimate costs only a
    // reallocation or some spare memory.
    out.reserve(markers * (form == MarkerForm::Elements ? 330 : 230) + 1024);
    // The first track takes the odd marker: 5 markers split into 3 and 2. With 0 markers both
    // tracks are still written, each with an empty Seq.
    const std::size_t perTrack[2] = {(markers + 1) / 2, markers / 2};
    // Runs on across the tracks, so names and start times do not repeat: with 5 markers the second
    // track holds numbers 4 and 5.
    std::size_t next = 0;
    for (int t = 0; t < 2; ++t) {
        const std::string rate = t == 0 ? "f25" : "f30000s1001";
        if (form == MarkerForm::Elements) {
            out.append("     <rdf:li rdf:parseType=\"Resource\">\n");
            Field(&out, "      ", "trackName", "Track " + std::to_string(t + 1));
            Field(&out, "      ", "trackType", "Cue");
            Field(&out, "      ", "frameRate", rate);
        } else {
            out.append("     <rdf:li>\n      <rdf:Description");
            Attr(&out, "\n       ", "trackName", "Track " + std::to_string(t + 1));
            Attr(&out, "\n       ", "trackType", "Cue");
            Attr(&out, "\n       ", "frameRate", rate);
            out.append(">\n");
        }
        out.append("      <xmpDM:markers>\n       <rdf:Seq>\n");
        for (std::size_t i = 0; i < perTrack[t]; ++i) {
            Marker(&out, ++next, form);
        }
        out.append("       </rdf:Seq>\n      </xmpDM:markers>\n");
        // Must mirror the opening above: only the attribute form has a nested rdf:Description to
        // close.
        out.append(form == MarkerForm::Elements ? "     </rdf:li>\n"
                                                : "      </rdf:Description>\n     </rdf:li>\n");
    }
    out.append(kTail);
    return out;
}

namespace {

// Declares xw on rdf:RDF, so that every rdf:Description below can use it without repeating the
// declaration.
constexpr const char* kWideHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"\n"
    "   xmlns:xw=\"http://ns.example.com/wide/1.0/\">\n";
// Has no xw declaration, since GenerateNamespacePacket declares its own namespace. It leaves the
// same two elements open as kWideHead, so kWideTail closes both.
constexpr const char* kNamespaceHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"" VXMP_NS_x
    "\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
constexpr const char* kWideTail = " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";

// "v" and the number, zero-padded, so every value has the same length.
std::string WideValue(std::size_t i) {
    std::string digits = std::to_string(i);
    // 42 becomes "v00000042", nine characters. The test keeps 8 - size from wrapping for numbers
    // of more than eight digits, which go in unpadded and longer.
    return "v" + std::string(digits.size() < 8 ? 8 - digits.size() : 0, '0') + digits;
}

}  // namespace

std::string GenerateWidePacket(std::size_t n, WideForm form) {
    std::string out = kWideHead;
    out.reserve(n * 40 + 1024);
    // Leaves the start tag unfinished, so the caller's text must either end it with > or leave it
    // open for attributes.
    const auto open = [&](const char* more) {
        out.append("  <rdf:Description rdf:about=\"\"").append(more);
    };
    // The number makes each name distinct, as in xw:p3. The attribute forms depend on that,
    // because XML forbids the same attribute twice on one element.
    const auto name = [&](const char* kind, std::size_t i) {
        out.append("xw:").append(kind).append(std::to_string(i));
    };
    switch (form) {
        case WideForm::ArrayItems:
            open(">\n   <xw:items>\n    <rdf:Seq>\n");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("     <rdf:li>").append(WideValue(i)).append("</rdf:li>\n");
            }
            out.append("    </rdf:Seq>\n   </xw:items>\n  </rdf:Description>\n");
            break;
        case WideForm::PropertyAttributes:
            // Nothing ends the tag here: the properties follow as attributes and "/>" closes it
            // after the loop.
            open("");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("\n   ");
                name("p", i);
                out.append("=\"").append(WideValue(i)).append("\"");
            }
            out.append("/>\n");
            break;
        case WideForm::PropertyElements:
            open(">\n");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("   <");
                name("p", i);
                out.append(">").append(WideValue(i)).append("</");
                name("p", i);
                out.append(">\n");
            }
            out.append("  </rdf:Description>\n");
            break;
        // Every rdf:Description has the same empty rdf:about, so the properties all belong to one
        // resource, though they arrive in n separate elements.
        case WideForm::Descriptions:
            for (std::size_t i = 0; i < n; ++i) {
                open("><");
                name("p", i);
                out.append(">").append(WideValue(i)).append("</");
                name("p", i);
                out.append("></rdf:Description>\n");
            }
            break;
        // The same struct as FieldAttributes, in the long syntax; parseType="Resource" makes the
        // child elements fields of xw:s.
        case WideForm::FieldElements:
            open(">\n   <xw:s rdf:parseType=\"Resource\">\n");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("    <");
                name("f", i);
                out.append(">").append(WideValue(i)).append("</");
                name("f", i);
                out.append(">\n");
            }
            out.append("   </xw:s>\n  </rdf:Description>\n");
            break;
        case WideForm::FieldAttributes:
            open(">\n   <xw:s");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("\n    ");
                name("f", i);
                out.append("=\"").append(WideValue(i)).append("\"");
            }
            out.append("/>\n  </rdf:Description>\n");
            break;
        case WideForm::QualifierAttributes:
            // The rdf:value is what turns the other attributes into qualifiers of the value "v";
            // without it they would be struct fields.
            open(">\n   <xw:q rdf:value=\"v\"");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("\n    ");
                name("q", i);
                out.append("=\"").append(WideValue(i)).append("\"");
            }
            out.append("/>\n  </rdf:Description>\n");
            break;
        case WideForm::QualifierElements:
            open(">\n   <xw:q rdf:parseType=\"Resource\">\n    <rdf:value>v</rdf:value>\n");
            for (std::size_t i = 0; i < n; ++i) {
                out.append("    <");
                name("q", i);
                out.append(">").append(WideValue(i)).append("</");
                name("q", i);
                out.append(">\n");
            }
            out.append("   </xw:q>\n  </rdf:Description>\n");
            break;
    }
    out.append(kWideTail);
    return out;
}

// The prefix is used twice, in the declaration and in the name of the label property, and must be
// a valid XML name. Neither argument is escaped.
std::string GenerateNamespacePacket(const std::string& uri, const std::string& prefix) {
    std::string out = kNamespaceHead;
    out.append("  <rdf:Description rdf:about=\"\" xmlns:").append(prefix).append("=\"");
    out.append(uri).append("\" ").append(prefix).append(":label=\"x\"/>\n");
    out.append(kWideTail);
    return out;
}

}  // namespace rdf_bench
