// The path compose functions: they check their arguments and write one more step.

#include <velmorxmp/TXMPMeta.hpp>

#include "common/Guard.hpp"
#include "meta/MetaInternal.hpp"
#include "tree/Registry.hpp"

namespace vxmp {

namespace {

// NeedBase calls this before any path text is built, so the compose functions write through
// fullPath without a test of their own. The call argument puts the public function's name in the
// message.
void NeedOut(std::string* out, const char* call) {
    if (!out) {
        throw XMP_Error(kXMPErr_BadParam, std::string(call) + ": null fullPath");
    }
}

// Stricter than the plain name check, because the name is pasted into the path behind a prefix and
// a colon. "Title" passes; "ex:Title" or "a/b" would change how the path splits into steps and is
// refused.
void NeedXmlName(const char* call, const char* name, const char* arg) {
    NeedName(name, call, arg);
    if (!Registry::IsNCName(name)) {
        throw XMP_Error(kXMPErr_BadParam,
                        std::string(call) + ": " + arg + " '" + name + "' is not an XML name");
    }
}

// A value in double quotes, a double quote inside doubled.
void AppendQuoted(std::string* out, const char* value) {
    out->push_back('"');
    for (const char* p = value; *p; ++p) {
        // Doubling keeps an inner quote from ending the literal: a"b is written as "a""b", and an
        // empty value as "".
        if (*p == '"') {
            out->push_back('"');
        }
        out->push_back(*p);
    }
    out->push_back('"');
}

// Checks the schema and base path arguments shared by every compose function.
void NeedBase(const char* call, const char* schemaNS, const char* base, const char* arg,
              std::string* out) {
    Registry::Get().RequireInitialized();
    NeedText(schemaNS, call, "schemaNS");
    NeedName(base, call, arg);
    NeedOut(out, call);
    // The prefix is dropped here; the call is made for the exception it raises when the schema is
    // not registered. The composed path itself carries no trace of schemaNS.
    PrefixOf(call, schemaNS, "schemaNS");
}

}  // namespace

// The string_view is built straight from uri, so the pointer must not be null by the time it gets
// here.
std::string PrefixOf(const char* call, const char* uri, const char* arg) {
    std::string prefix;
    if (!Registry::Get().FindPrefix(std::string_view(uri), &prefix)) {
        throw XMP_Error(kXMPErr_BadSchema, std::string(call) + ": " + arg +
                                               " is not a registered namespace: '" + uri + "'");
    }
    return prefix;
}

// Joins base, step, prefix and name: "ex:Size" with step "/" and field "Unit" under prefix "ex"
// gives "ex:Size/ex:Unit". With step "[" the bracket is left open, and ComposeFieldSelector adds
// the value and closes it.
std::string FieldPath(const char* call, const char* structName, const char* fieldNS,
                      const char* fieldName, const char* step) {
    // The step also decides which argument names appear in the errors. Its second character is
    // read only after the first has matched, so an empty step is not read past its end.
    const bool qualifier = step[0] == '/' && step[1] == '?';
    NeedName(structName, call,
             qualifier        ? "propName"
             : step[0] == '[' ? "arrayName"
                              : "structName");
    NeedText(fieldNS, call, qualifier ? "qualNS" : "fieldNS");
    NeedXmlName(call, fieldName, qualifier ? "qualName" : "fieldName");
    std::string prefix = PrefixOf(call, fieldNS, qualifier ? "qualNS" : "fieldNS");
    std::string path(structName);
    // The 3 covers a step of up to two characters, as in "/?", and the colon.
    path.reserve(path.size() + prefix.size() + std::char_traits<char>::length(fieldName) + 3);
    path += step;
    path += prefix;
    path += ':';
    path += fieldName;
    return path;
}

std::string ItemPath(const char* call, const char* arrayName, XMP_Index index) {
    NeedName(arrayName, call, "arrayName");
    // Zero and everything below -1 are refused, since items count from 1. Index 3 of "ex:List"
    // gives "ex:List[3]", and -1 gives "ex:List[last()]", which is resolved when the path is used.
    if (index < 1 && index != -1) {
        throw XMP_Error(kXMPErr_BadIndex, std::string(call) + ": index " + std::to_string(index) +
                                              " of '" + arrayName +
                                              "' must be at least 1, or -1 for the last item");
    }
    std::string path(arrayName);
    if (index == -1) {
        path += "[last()]";
    } else {
        path += '[';
        path += std::to_string(index);
        path += ']';
    }
    return path;
}

}  // namespace vxmp

using vxmp::Guarded;

// As in the other compose functions, the new path is finished before *fullPath is assigned. A
// failed check therefore leaves the old text in place, and arrayName may point into *fullPath
// itself, which lets callers extend a path step by step.
void TXMPMeta::ComposeArrayItemPath(const char* schemaNS, const char* arrayName,
                                    XMP_Index itemIndex, std::string* fullPath) {
    Guarded("ComposeArrayItemPath", [&] {
        vxmp::NeedBase("ComposeArrayItemPath", schemaNS, arrayName, "arrayName", fullPath);
        *fullPath = vxmp::ItemPath("ComposeArrayItemPath", arrayName, itemIndex);
    });
}

void TXMPMeta::ComposeStructFieldPath(const char* schemaNS, const char* structName,
                                      const char* fieldNS, const char* fieldName,
                                      std::string* fullPath) {
    Guarded("ComposeStructFieldPath", [&] {
        vxmp::NeedBase("ComposeStructFieldPath", schemaNS, structName, "structName", fullPath);
        *fullPath = vxmp::FieldPath("ComposeStructFieldPath", structName, fieldNS, fieldName);
    });
}

void TXMPMeta::ComposeQualifierPath(const char* schemaNS, const char* propName, const char* qualNS,
                                    const char* qualName, std::string* fullPath) {
    Guarded("ComposeQualifierPath", [&] {
        vxmp::NeedBase("ComposeQualifierPath", schemaNS, propName, "propName", fullPath);
        *fullPath = vxmp::FieldPath("ComposeQualifierPath", propName, qualNS, qualName, "/?");
    });
}

void TXMPMeta::ComposeLangSelector(const char* schemaNS, const char* arrayName,
                                   const char* langName, std::string* fullPath) {
    Guarded("ComposeLangSelector", [&] {
        // The xml prefix is written literally below, so the array's schema is the one namespace
        // that needs a lookup here.
        vxmp::NeedBase("ComposeLangSelector", schemaNS, arrayName, "arrayName", fullPath);
        vxmp::NeedName(langName, "ComposeLangSelector", "langName");
        std::string path(arrayName);
        path += "[?xml:lang=";
        // The language goes in as given, without a change of case: "en-US" on "ex:Title" gives
        // ex:Title[?xml:lang="en-US"].
        vxmp::AppendQuoted(&path, langName);
        path += ']';
        *fullPath = std::move(path);
    });
}

void TXMPMeta::ComposeFieldSelector(const char* schemaNS, const char* arrayName,
                                    const char* fieldNS, const char* fieldName,
                                    const char* fieldValue, std::string* fullPath) {
    Guarded("ComposeFieldSelector", [&] {
        vxmp::NeedBase("ComposeFieldSelector", schemaNS, arrayName, "arrayName", fullPath);
        vxmp::NeedText(fieldValue, "ComposeFieldSelector", "fieldValue");
        // FieldPath returns the open half, such as ex:List[ex:Kind; with the value "big" the lines
        // below complete it to ex:List[ex:Kind="big"].
        std::string path =
            vxmp::FieldPath("ComposeFieldSelector", arrayName, fieldNS, fieldName, "[");
        path += '=';
        vxmp::AppendQuoted(&path, fieldValue);
        path += ']';
        *fullPath = std::move(path);
    });
}
