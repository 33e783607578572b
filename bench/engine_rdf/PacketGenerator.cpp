#include "PacketGenerator.hpp"

namespace rdf_bench {

namespace {

constexpr const char* kHead =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
    "    xmlns:xmpDM=\"http://ns.adobe.com/xmp/1.0/DynamicMedia/\">\n"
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

void Field(std::string* out, const char* indent, const char* name, const std::string& value) {
    out->append(indent).append("<xmpDM:").append(name).append(">");
    out->append(value).append("</xmpDM:").append(name).append(">\n");
}

void Attr(std::string* out, const char* indent, const char* name, const std::string& value) {
    out->append(indent).append("xmpDM:").append(name).append("=\"");
    out->append(value).append("\"");
}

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
    out->append(">\n          <xmpDM:cuePointParams>\n           <rdf:Seq>\n");
    for (int k = 1; k <= 2; ++k) {
        out->append("            <rdf:li xmpDM:key=\"param").append(std::to_string(k));
        out->append("\" xmpDM:value=\"value ").append(n).append("\"/>\n");
    }
    out->append("           </rdf:Seq>\n          </xmpDM:cuePointParams>\n");
    out->append("         </rdf:Description>\n        </rdf:li>\n");
}

}  // namespace

std::string GenerateMarkerPacket(std::size_t markers, MarkerForm form) {
    std::string out = kHead;
    out.reserve(markers * (form == MarkerForm::Elements ? 330 : 230) + 1024);
    const std::size_t perTrack[2] = {(markers + 1) / 2, markers / 2};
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
        out.append(form == MarkerForm::Elements ? "     </rdf:li>\n"
                                                : "      </rdf:Description>\n     </rdf:li>\n");
    }
    out.append(kTail);
    return out;
}

}  // namespace rdf_bench
