// Packets for the collector tests, written as RDF/XML from a short description, and the
// collected records as one line of text each.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>
#include <teshtemporalxmp/XMPTemporalMetadataCollector.hpp>
#include <velmorxmp/VelmorXMP.hpp>

namespace collector_test {

using teshtemporalxmp::XMPDocOpsTemporal;
using teshtemporalxmp::XMPTemporalMetadataInfo;
using Collector = teshtemporalxmp::XMPTemporalMetadataCollector;
using Info = XMPTemporalMetadataInfo;

constexpr std::int64_t kSecond = XMPDocOpsTemporal::kTicksPerSecond;
constexpr std::int64_t kOpen = XMPDocOpsTemporal::TIME_UNSPECIFIED;

// n / den seconds in ticks.
constexpr std::int64_t Sec(std::int64_t n, std::int64_t den = 1) {
    return n * kSecond / den;
}

// Texts as they stand in the packet; an empty text writes no field.
struct Marker {
    std::string name, start, duration;
};
struct Ingredient {
    std::string instanceID, fromPart, toPart, partMapping, maskMarkers;
};
struct Doc {
    Doc(std::string iid, std::vector<Marker> m = {}, std::vector<Ingredient> i = {},
        std::string rate = "")
        : instanceID(std::move(iid)),
          markers(std::move(m)),
          ingredients(std::move(i)),
          frameRate(std::move(rate)) {}

    std::string instanceID;
    std::vector<Marker> markers;  // one track "T", at frameRate (absent: 1/1, counts in seconds)
    std::vector<Ingredient> ingredients;
    std::string frameRate;
};

inline std::string Element(const char* name, const std::string& text) {
    return text.empty() ? std::string() : "<" + std::string(name) + ">" + text + "</" + name + ">";
}

// A document's properties, as the base document's or as the fields of a pantry item.
inline std::string DocBody(const Doc& doc) {
    std::string xml = Element("xmpMM:InstanceID", doc.instanceID);
    if (!doc.markers.empty()) {
        xml += "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType='Resource'>";
        xml += "<xmpDM:trackName>T</xmpDM:trackName><xmpDM:trackType>Comment</xmpDM:trackType>";
        xml += Element("xmpDM:frameRate", doc.frameRate);
        xml += "<xmpDM:markers><rdf:Seq>";
        for (const Marker& m : doc.markers) {
            xml += "<rdf:li rdf:parseType='Resource'>" + Element("xmpDM:name", m.name) +
                   Element("xmpDM:startTime", m.start) + Element("xmpDM:duration", m.duration) +
                   "</rdf:li>";
        }
        xml += "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>";
    }
    if (!doc.ingredients.empty()) {
        xml += "<xmpMM:Ingredients><rdf:Bag>";
        for (const Ingredient& i : doc.ingredients) {
            xml += "<rdf:li rdf:parseType='Resource'>" + Element("stRef:instanceID", i.instanceID) +
                   Element("stRef:fromPart", i.fromPart) + Element("stRef:toPart", i.toPart) +
                   Element("stRef:partMapping", i.partMapping) +
                   Element("stRef:maskMarkers", i.maskMarkers) + "</rdf:li>";
        }
        xml += "</rdf:Bag></xmpMM:Ingredients>";
    }
    return xml;
}

// The base document with a flat pantry of the others.
inline std::string Packet(const Doc& base, const std::vector<Doc>& pantry = {}) {
    std::string xml = "<x:xmpmeta xmlns:x='" VXMP_NS_x
                      "'>"
                      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                      "<rdf:Description rdf:about='' xmlns:xmpMM='" VXMP_NS_xmpMM
                      "' "
                      "xmlns:xmpDM='" VXMP_NS_xmpDM
                      "' "
                      "xmlns:stRef='" VXMP_NS_stRef "'>";
    xml += DocBody(base);
    if (!pantry.empty()) {
        xml += "<xmpMM:Pantry><rdf:Bag>";
        for (const Doc& doc : pantry) {
            xml += "<rdf:li rdf:parseType='Resource'>" + DocBody(doc) + "</rdf:li>";
        }
        xml += "</rdf:Bag></xmpMM:Pantry>";
    }
    return xml + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

inline TXMPMeta Parse(const std::string& packet) {
    return TXMPMeta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
}

// Seconds where the time is a whole tenth of one ("7.5s"), ticks otherwise ("7t"); "max"
// for TIME_UNSPECIFIED and "max-4s" near it.
inline std::string Ticks(std::int64_t t) {
    if (t == kOpen) {
        return "max";
    }
    if (t == -kOpen) {
        return "-max";
    }
    if (t > kOpen / 2) {
        return "max-" + Ticks(kOpen - t);
    }
    const std::string sign = t < 0 ? "-" : "";
    const std::int64_t magnitude = std::llabs(t);
    if (magnitude % (kSecond / 10) != 0) {
        return std::to_string(t) + "t";
    }
    const std::int64_t tenths = magnitude / (kSecond / 10);
    std::string text = sign + std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "." + std::to_string(tenths % 10);
    }
    return text + "s";
}

inline const std::string& Field(const Info& info, Info::_infoFieldEnum field) {
    return *info.GetMarkerFieldPtr(field);
}

// "name start+duration [clippedStart+clippedDuration] mapping containingInstanceID" for a
// marker, "name [clipped] mapping instanceID" for a level. Checks what every record of its
// kind must hold: the key is the clipped start; a level record has start 0, an open
// duration and 1/1 rates.
inline std::string Describe(std::int64_t key, const Info& info) {
    EXPECT_EQ(key, info.GetReportedClippedStartTime());
    const std::string clipped = "[" + Ticks(info.GetReportedClippedStartTime()) + "+" +
                                Ticks(info.GetReportedClippedDuration()) + "] " +
                                Field(info, Info::kInfoField_ReportedPartMapping) + " ";
    if (info.GetInfoForm() == Info::kInfoForm_ComponentMetadataReportback) {
        EXPECT_EQ(0, info.GetStartTime());
        EXPECT_EQ(kOpen, info.GetDuration());
        EXPECT_EQ(1, info.GetStartTimeFrameRateNumerator());
        EXPECT_EQ(1, info.GetDurationFrameRateDenominator());
        EXPECT_EQ(Field(info, Info::kInfoField_ReportedContainingInstanceID),
                  Field(info, Info::kInfoField_ComponentMetadataInstanceId));
        return Field(info, Info::kInfoField_Name) + " " + clipped +
               Field(info, Info::kInfoField_ComponentMetadataInstanceId);
    }
    EXPECT_EQ(Info::kInfoForm_MarkerReportback, info.GetInfoForm());
    EXPECT_EQ("", Field(info, Info::kInfoField_ComponentMetadataInstanceId));
    return Field(info, Info::kInfoField_Name) + " " + Ticks(info.GetStartTime()) + "+" +
           Ticks(info.GetDuration()) + " " + clipped +
           Field(info, Info::kInfoField_ReportedContainingInstanceID);
}

inline std::vector<std::string> Describe(const Collector& collector) {
    std::vector<std::string> lines;
    for (const auto& [key, info] : collector.GetXMPTemporalMetadataInfoCollection()) {
        lines.push_back(Describe(key, info));
    }
    return lines;
}

inline std::vector<std::string> Collect(const TXMPMeta& xmp, unsigned char options,
                                        std::int64_t start, std::int64_t duration) {
    return Describe(Collector(options, xmp, start, duration));
}

}  // namespace collector_test
