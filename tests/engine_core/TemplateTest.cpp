// ApplyTemplate: each action on one small working object and one small template.

#include <gtest/gtest.h>

#include "CoreHelpers.hpp"

namespace {

using core_test::ExpectError;
using Lines = std::vector<std::string>;

// Rating and Label are shared with the template, while the other two properties exist here alone.
// One of those is ordinary and one internal, so clearing can be told apart with and without the
// internal option.
TXMPMeta Working() {
    TXMPMeta w;
    w.SetProperty(kXMP_NS_xmp, "Rating", "1");
    w.SetProperty(kXMP_NS_xmp, "Label", "w");
    w.SetProperty(kXMP_NS_xmp, "BaseURL", "wb");        // not in the template
    w.SetProperty(kXMP_NS_xmpMM, "DocumentID", "wid");  // internal, not in the template
    return w;
}

// Pairs with Working: one shared property has a new value, one shared property is empty, and the
// two new ones are ordinary and internal. Each action therefore changes a different part of the
// result.
TXMPMeta Template() {
    TXMPMeta t;
    t.SetProperty(kXMP_NS_xmp, "Rating", "9");
    t.SetProperty(kXMP_NS_xmp, "Label", "");            // empty
    t.SetProperty(kXMP_NS_xmp, "Nickname", "t");        // new
    t.SetProperty(kXMP_NS_xmpMM, "InstanceID", "tid");  // new, internal
    return t;
}

TEST(ApplyTemplate, EachAction) {
    struct Row {
        XMP_OptionBits actions;
        Lines expected;  // leaf properties of the result, in object order
    };
    // Internal properties are neither cleared nor added without the include bit. Plain replacement
    // copies the empty Label over "w", while ReplaceWithDeleteEmpty deletes Label and, used alone,
    // still replaces Rating with 9. In the combined row the deleted Label is not added back. Added
    // properties go to the end of their schema, which is why Nickname comes before DocumentID.
    const Row rows[] = {
        {0, {"xmp:Rating=1", "xmp:Label=w", "xmp:BaseURL=wb", "xmpMM:DocumentID=wid"}},
        {kXMPTemplate_ClearUnnamedProperties,
         {"xmp:Rating=1", "xmp:Label=w", "xmpMM:DocumentID=wid"}},
        {kXMPTemplate_ClearUnnamedProperties | kXMPTemplate_IncludeInternalProperties,
         {"xmp:Rating=1", "xmp:Label=w"}},
        {kXMPTemplate_AddNewProperties,
         {"xmp:Rating=1", "xmp:Label=w", "xmp:BaseURL=wb", "xmp:Nickname=t",
          "xmpMM:DocumentID=wid"}},
        {kXMPTemplate_AddNewProperties | kXMPTemplate_IncludeInternalProperties,
         {"xmp:Rating=1", "xmp:Label=w", "xmp:BaseURL=wb", "xmp:Nickname=t", "xmpMM:DocumentID=wid",
          "xmpMM:InstanceID=tid"}},
        {kXMPTemplate_ReplaceExistingProperties,
         {"xmp:Rating=9", "xmp:Label=", "xmp:BaseURL=wb", "xmpMM:DocumentID=wid"}},
        {kXMPTemplate_ReplaceWithDeleteEmpty,
         {"xmp:Rating=9", "xmp:BaseURL=wb", "xmpMM:DocumentID=wid"}},
        {kXMPTemplate_ReplaceWithDeleteEmpty | kXMPTemplate_AddNewProperties |
             kXMPTemplate_ClearUnnamedProperties,
         {"xmp:Rating=9", "xmp:Nickname=t", "xmpMM:DocumentID=wid"}},
    };
    const TXMPMeta templ = Template();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.actions);
        TXMPMeta working = Working();
        // This handle is taken before the call, so it sees the result only if the shared object is
        // changed in place. Binding working to a new object would leave this one with the old
        // values.
        TXMPMeta other = working;  // another handle sees the result too
        TXMPMeta::ApplyTemplate(&working, templ, row.actions);
        EXPECT_EQ(core_test::Listing(other, kXMP_IterJustLeafNodes), row.expected);
    }
    // The template is read, never changed; added properties are copies.
    EXPECT_EQ(core_test::Listing(templ, kXMP_IterJustLeafNodes),
              (Lines{"xmp:Rating=9", "xmp:Label=", "xmp:Nickname=t", "xmpMM:InstanceID=tid"}));
}

TEST(ApplyTemplate, BadArguments) {
    TXMPMeta working = Working();
    const std::string before = core_test::Dump(working);
    // The whole message is compared here, so the exception is caught by hand. Without ADD_FAILURE
    // a call that threw nothing would pass unnoticed.
    try {
        TXMPMeta::ApplyTemplate(nullptr, Template(), kXMPTemplate_AddNewProperties);
        ADD_FAILURE() << "no error";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadParam);
        EXPECT_STREQ(e.GetErrMsg(), "Null working SXMPMeta pointer");
    }
    ExpectError([&] { TXMPMeta::ApplyTemplate(&working, Template(), 0x1); }, kXMPErr_BadOptions,
                "unknown action bits 1");
    TXMPMeta empty;
    // Moving out of empty leaves it without an object, which is not the same as an object with no
    // properties. As a template it must be refused even when no action is requested.
    TXMPMeta gone = std::move(empty);
    ExpectError([&] { TXMPMeta::ApplyTemplate(&working, empty, 0); }, kXMPErr_NotBound,
                "ApplyTemplate");
    // The refused calls must leave the working object exactly as it was.
    EXPECT_EQ(core_test::Dump(working), before);
}

}  // namespace
