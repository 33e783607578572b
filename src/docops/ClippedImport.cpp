// The clipped pantry import: the nested ingredients of an added ingredient, walked
// down its ingredient tree with every placement mapped onto this document's timeline, and
// imported only where visible within the used part of the ingredient. Times are ticks;
// TIME_UNSPECIFIED is an open end.
#include <teshtemporalxmp/XMPDocOpsTemporal.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "docops/DocOpsDetail.hpp"
#include "time/SaturatingTicks.hpp"

namespace teshtemporalxmp {

namespace {

// Every sum and difference is exact, then saturated (time/SaturatingTicks.hpp).
using detail::Add;
using detail::Saturate;
using detail::Sub;

// A duration ratio; a zero from-part under any to-part is a still, scale 1.0.
double Scale(std::int64_t toDuration, std::int64_t fromDuration) {
    return fromDuration == 0 ? 1.0
                             : static_cast<double>(toDuration) / static_cast<double>(fromDuration);
}

// The product of two scales, kept finite so that it never meets a conversion as infinity.
double ScaleProduct(double a, double b) {
    const double p = a * b;
    return std::isfinite(p) ? p : std::copysign(9223372036854775807.0, p);
}

}  // namespace

std::int64_t XMPDocOpsTemporal::ConvertIngredientTimeToParentTime(std::int64_t t,
                                                                  std::int64_t fromOrigin,
                                                                  std::int64_t toOrigin,
                                                                  double scale) {
    if (t == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return XMPDocOpsTemporal::TIME_UNSPECIFIED;
    }
    const __int128 offset = static_cast<__int128>(t) - fromOrigin;
    if (scale == 1.0) {
        return Saturate(toOrigin + offset);
    }
    return Add(toOrigin, detail::TruncateToTicks(static_cast<double>(offset) * scale));
}

std::int64_t XMPDocOpsTemporal::ConvertParentTimeToIngredientTime(std::int64_t t,
                                                                  std::int64_t fromOrigin,
                                                                  std::int64_t toOrigin,
                                                                  double scale) {
    if (t == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        return XMPDocOpsTemporal::TIME_UNSPECIFIED;
    }
    const __int128 offset = static_cast<__int128>(t) - toOrigin;
    if (scale == 1.0) {
        return Saturate(fromOrigin + offset);
    }
    return Add(fromOrigin, detail::TruncateToTicks(static_cast<double>(offset) / scale));
}

// One clipped import: the ingredient, where its pantry copies are, and the items still to visit,
// depth first in item order. A frame is the ingredient array of one walked item; its ID
// stays on the walk path until all of its items have been visited.
struct XMPDocOpsTemporal::ClipWalk {
    struct Frame {
        std::string arrayPath;  // an xmpMM:Ingredients array of the ingredient
        XMP_Index next, count;
        std::int64_t t0, f0, d;
        double s;
        std::int64_t w0, wl;
        std::string instanceID;  // of the item whose ingredients these are
    };

    explicit ClipWalk(const TXMPMeta& ingredient) : source(ingredient) {}

    // Item path of the first copy in the pantry with that InstanceID, or null. The pantry
    // is indexed only as far as a lookup has needed: each item is read at most once per
    // add, and a walk that sees nothing reads none.
    const std::string* FindCopy(const std::string& instanceID) {
        auto found = copies.find(instanceID);
        if (found != copies.end()) {
            return &found->second;
        }
        if (scanned == 0) {
            count = source.CountArrayItems(kXMP_NS_xmpMM, "Pantry");
        }
        std::string item, id;
        while (scanned < count) {
            TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, "Pantry", ++scanned, &item);
            if (source.GetStructField(kXMP_NS_xmpMM, item.c_str(), kXMP_NS_xmpMM, "InstanceID", &id,
                                      nullptr)) {
                const auto added = copies.emplace(id, item);  // the first one for an ID stays
                if (id == instanceID) {
                    return &added.first->second;
                }
            }
        }
        return nullptr;
    }

    // The added ingredient as the caller gave it: its ingredients are those of the clone,
    // and its flat pantry holds every nested copy.
    const TXMPMeta& source;
    XMP_Index scanned = 0, count = 0;
    std::unordered_map<std::string, std::string> copies;  // InstanceID to item path
    std::vector<Frame> frames;
    std::unordered_set<std::string> onPath;
};

void XMPDocOpsTemporal::ImportClippedPantry(const TXMPMeta& ingredient,
                                            const std::string& instanceID, std::int64_t toStart,
                                            std::int64_t toDuration, std::int64_t fromStart,
                                            std::int64_t fromDuration) {
    // The ingredient's placement in this document: its from-part (its length taken from the
    // to-part when open) scaled onto its to-part, and the window it covers here.
    const std::int64_t d =
        fromDuration != XMPDocOpsTemporal::TIME_UNSPECIFIED ? fromDuration : toDuration;
    const double scale = toDuration != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
                                 fromDuration != XMPDocOpsTemporal::TIME_UNSPECIFIED
                             ? Scale(toDuration, fromDuration)
                             : 1.0;
    const std::int64_t length =
        toDuration != XMPDocOpsTemporal::TIME_UNSPECIFIED ? toDuration : fromDuration;
    const std::int64_t windowStart = length < 0 ? Add(toStart, length) : toStart;
    const std::int64_t windowLength = length < 0 ? Sub(0, length) : length;

    ClipWalk walk(ingredient);
    walk.onPath.insert(instanceID);
    walk.frames.push_back({"Ingredients", 1,
                           ingredient.CountArrayItems(kXMP_NS_xmpMM, "Ingredients"), toStart,
                           fromStart, d, scale, windowStart, windowLength, instanceID});
    std::string item;
    while (!walk.frames.empty()) {
        ClipWalk::Frame& top = walk.frames.back();
        if (top.next > top.count) {
            walk.onPath.erase(top.instanceID);
            walk.frames.pop_back();
            continue;
        }
        TXMPMeta::ComposeArrayItemPath(kXMP_NS_xmpMM, top.arrayPath.c_str(), top.next++, &item);
        // Taken out first: visiting may push a frame and move this one.
        const std::int64_t t0 = top.t0, f0 = top.f0, fd = top.d, w0 = top.w0, wl = top.wl;
        const double s = top.s;
        AddClippedIngredientToPantry(&walk, item, t0, f0, fd, s, w0, wl);
    }
}

void XMPDocOpsTemporal::AddClippedIngredientToPantry(ClipWalk* walk, const std::string& itemPath,
                                                     std::int64_t t0, std::int64_t f0,
                                                     std::int64_t d, double s, std::int64_t w0,
                                                     std::int64_t wl) {
    const TXMPMeta& source = walk->source;

    // The parent's end here, from the end of its used from-part.
    std::int64_t parentEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (f0 != XMPDocOpsTemporal::TIME_UNSPECIFIED && d != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        (d <= 0 || f0 < XMPDocOpsTemporal::TIME_UNSPECIFIED - d)) {
        parentEnd = ConvertIngredientTimeToParentTime(Add(f0, d), f0, t0, s);
    }
    // The window's end; a window of no length still covers its one tick.
    std::int64_t windowEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (w0 != XMPDocOpsTemporal::TIME_UNSPECIFIED && wl != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        windowEnd = Add(w0, wl);
        if (wl < 0) {
            windowEnd = w0;
            w0 = Add(w0, wl);
        }
    }
    if (w0 == windowEnd) {
        windowEnd = Add(windowEnd, 1);
    }

    std::string instanceID, fromPart, toPart, partMapping;
    source.GetStructField(kXMP_NS_xmpMM, itemPath.c_str(), kXMP_NS_stRef, "instanceID", &instanceID,
                          nullptr);
    if (walk->onPath.count(instanceID) != 0) {
        return;  // a pantry that refers back to an item above this one
    }
    source.GetStructField(kXMP_NS_xmpMM, itemPath.c_str(), kXMP_NS_stRef, "fromPart", &fromPart,
                          nullptr);
    source.GetStructField(kXMP_NS_xmpMM, itemPath.c_str(), kXMP_NS_stRef, "toPart", &toPart,
                          nullptr);
    source.GetStructField(kXMP_NS_xmpMM, itemPath.c_str(), kXMP_NS_stRef, "partMapping",
                          &partMapping, nullptr);
    std::int64_t cf0 = 0, cfd = 0, ct0 = 0, ctd = 0;
    detail::ParsePartTimes(fromPart.c_str(), &cf0, &cfd);
    detail::ParsePartTimes(toPart.c_str(), &ct0, &ctd);

    // A reversed placement runs its from-part (or else its to-part) from the other end.
    if (partMapping == "linear-reversed") {
        if (cfd != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            cf0 = Add(cf0, cfd);
            cfd = Sub(0, cfd);
        } else if (ctd != XMPDocOpsTemporal::TIME_UNSPECIFIED) {
            ct0 = Add(ct0, ctd);
            ctd = Sub(0, ctd);
        }
    }
    // An open side takes the other's length; the child's own scale.
    if (ctd == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        ctd = cfd;
    }
    if (cfd == XMPDocOpsTemporal::TIME_UNSPECIFIED) {
        cfd = ctd;
    }
    const double cs =
        ctd != XMPDocOpsTemporal::TIME_UNSPECIFIED && ctd != cfd ? Scale(ctd, cfd) : 1.0;
    const double childScale = ScaleProduct(cs, s);

    // The child on this document's timeline: e.g. at parent scale 0.5, a to-part at 10 s of
    // a parent whose from-part starts at 4 s lands 3 s after the parent's start.
    const std::int64_t childStart = ct0 == XMPDocOpsTemporal::TIME_UNSPECIFIED
                                        ? XMPDocOpsTemporal::TIME_UNSPECIFIED
                                        : Add(t0, detail::Stretch(Sub(ct0, f0), s));
    std::int64_t childEnd = XMPDocOpsTemporal::TIME_UNSPECIFIED;
    if (cf0 != XMPDocOpsTemporal::TIME_UNSPECIFIED && cfd != XMPDocOpsTemporal::TIME_UNSPECIFIED &&
        (cfd <= 0 || cf0 < XMPDocOpsTemporal::TIME_UNSPECIFIED - cfd)) {
        childEnd = ConvertIngredientTimeToParentTime(Add(cf0, cfd), cf0, childStart, childScale);
    }
    if (childStart == childEnd) {
        childEnd = Add(childEnd, 1);
    }
    const std::int64_t parentEndSeen = parentEnd == t0 ? Add(parentEnd, 1) : parentEnd;

    const std::int64_t lo = std::min(childStart, childEnd);
    const std::int64_t hi = std::max(childStart, childEnd);
    const std::int64_t plo = std::min(t0, parentEndSeen);
    const std::int64_t phi = std::max(t0, parentEndSeen);
    if (!(hi > plo && hi > w0 && lo < phi && lo < windowEnd)) {
        return;  // neither this item nor anything beneath it is seen along this path
    }

    // The visible stretch, and its length in the child's own time, key the visit.
    const std::int64_t usedStart = std::max(lo, w0);
    const std::int64_t usedEnd = std::min(hi, windowEnd);
    const std::int64_t childUsedStart =
        ConvertParentTimeToIngredientTime(usedStart, cf0, childStart, childScale);
    const std::int64_t childUsedEnd =
        ConvertParentTimeToIngredientTime(usedEnd, cf0, childStart, childScale);
    std::string clipKey;
    CreatePartString(&clipKey, cf0, 0, 0, Sub(childUsedEnd, childUsedStart), 0, 0,
                     XMPDocOpsTemporal::TIME_UNSPECIFIED, instanceID.c_str());
    if (!m_visitedClipKeys.insert(clipKey).second) {
        return;
    }

    const std::string* copy = walk->FindCopy(instanceID);
    if (copy == nullptr) {
        return;  // no copy to import, nor a pantry item to walk on from
    }
    const std::string& copyPath = *copy;  // entries of the index never move
    if (m_pantryList.find(instanceID) == m_pantryList.end()) {
        TXMPMeta extracted;
        ExtractXMPMetaFromPantry(&extracted, source, copyPath.c_str());
        AddPantryEntriesFromXMP(extracted);
    }

    std::string ingredients;
    TXMPMeta::ComposeStructFieldPath(kXMP_NS_xmpMM, copyPath.c_str(), kXMP_NS_xmpMM, "Ingredients",
                                     &ingredients);
    const XMP_Index count = source.CountArrayItems(kXMP_NS_xmpMM, ingredients.c_str());
    if (count < 1) {
        return;
    }
    walk->onPath.insert(instanceID);
    walk->frames.push_back({ingredients, 1, count, childStart, cf0, cfd, cs != 1.0 ? childScale : s,
                            usedStart, Sub(usedEnd, usedStart), instanceID});
}

}  // namespace teshtemporalxmp
