// RDF/XML to a metadata tree, from the events of an XML reader. The element nesting lives in
// an explicit stack of frames, so no input depth reaches the C++ stack.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <velmorxmp/XMP_Error.hpp>

#include "common/Encoding.hpp"
#include "common/Guard.hpp"
#include "common/Limits.hpp"
#include "rdf/Parser.hpp"
#include "rdf/Rdf.hpp"
#include "tree/Registry.hpp"

namespace vxmp::rdf {

// Accepts the four whitespace characters of XML; an empty text is blank too.
bool Parser::IsBlank(std::string_view s) {
    for (char c : s) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

// Maps a namespace URI to the pointer that nodes carry as their ns. It tries the URI used last,
// then the uris_ map, and asks out_ to hold the namespace only when both miss. Neighbouring names
// mostly share a namespace, so the first test usually settles it.
const std::string* Parser::Intern(const QName& q) {
    // The same view of the input is the same URI; a view of a decoded value is compared.
    if (lastInterned_ != nullptr &&
        ((q.uri.data() == lastView_.data() && q.uri.size() == lastView_.size()) ||
         q.uri == lastURI_)) {
        return lastInterned_;
    }
    // The key is a member so that its buffer is reused from one lookup to the next.
    uriKey_.assign(q.uri);
    auto it = uris_.find(uriKey_);
    if (it == uris_.end()) {
        // First use of this URI. seen_ pairs the pointer with the prefix for Finish to pass on,
        // and the map keeps the index of that pair so that the prefix can still be filled in
        // later.
        const std::string* p = out_->HoldNamespace(q.uri);
        seen_.emplace_back(p, std::string(q.prefix));
        it = uris_.emplace(uriKey_, std::make_pair(p, seen_.size() - 1)).first;
    } else if (!q.prefix.empty() && seen_[it->second.second].second.empty()) {
        // A URI recorded without a prefix takes a non-empty one that reaches this branch; a prefix
        // already recorded is not overwritten.
        seen_[it->second.second].second.assign(q.prefix);
    }
    lastInterned_ = it->second.first;
    lastURI_ = *lastInterned_;
    // The view outlives this call, so q.uri is kept only when source_ holds its bytes. Otherwise
    // the view is taken from lastURI_, because a decoded value may be gone by the next call.
    lastView_ = source_->Holds(q.uri) ? q.uri : std::string_view(lastURI_);
    return lastInterned_;
}

// Runs once the reader has delivered all events, for the conditions that can only be judged at the
// end of the input.
void Parser::Finish() {
    // The message uses the position stored when the header was met, since the place to look at is
    // the header and not the end of the input.
    if (packetOpen_ && !packetClosed_) {
        throw XMP_Error(kXMPErr_BadXML,
                        "bad XML" + packetWhere_ + "the packet header has no <?xpacket end=...?>");
    }
    // Either element is enough: an x:xmpmeta without rdf:RDF is accepted and yields an empty tree.
    if (!sawRdf_ && !sawXmpMeta_) {
        FailRDF("no rdf:RDF element");
    }
    if ((options_ & kXMP_RequireXMPMeta) != 0 && !sawXmpMeta_) {
        FailRDF("no x:xmpmeta element");
    }
    // Comes after the checks, so a document refused by this parser does not hand its prefixes to
    // the registry.
    Registry::Get().Learn(seen_);
}

// Tracks the packet wrapper with two flags that are set and not reset here: both false before the
// header, packetOpen_ alone inside the packet, both true after its end. Other processing
// instructions are ignored.
void Parser::Instruction(std::string_view target, std::string_view data) {
    if (target != "xpacket") {
        return;
    }
    if (data.substr(0, 5) == "begin") {
        // Tested before packetOpen_, which is still true after the end; in the other order a
        // header after the end would get the wrong message.
        if (packetClosed_) {
            FailRDF(
                "a second packet header after the end of the packet: a buffer holds one packet");
        }
        if (packetOpen_) {
            FailRDF("a second packet header before the end of the packet");
        }
        packetOpen_ = true;
        packetWhere_ = Where();
    } else if (data.substr(0, 3) == "end") {
        if (!packetOpen_ || packetClosed_) {
            Fail(kXMPErr_BadXML, "<?xpacket end=...?> without a header");
        }
        packetClosed_ = true;
    }
}

// Reads an element according to the frame it stands in. Each accepted element pushes exactly one
// frame, directly or through the Start function it is passed to, and End pops one, so the stack
// follows the element nesting.
void Parser::Start(const QName& q, Atts first, Atts last) {
    if (stack_.size() > kMaxElementDepth) {
        Fail(kXMPErr_LimitExceeded,
             "elements nest deeper than " + std::to_string(kMaxElementDepth) + " levels");
    }
    // What the cases need is copied out of the frame here, because they push onto the stack that
    // top refers into.
    Frame& top = stack_.back();
    const Kind kind = top.kind;
    Node* node = top.node;
    // The old flag tells the Prop case whether this is a second node element; the new one tells
    // End that the property's value is not its text.
    const bool hadElement = top.sawElement;
    top.sawElement = true;
    // Text gathered since the last event stands beside an element here, where XMP has no use for
    // it, so anything but whitespace is refused. Outside rdf:RDF and in ignored parts it is simply
    // dropped.
    if (kind != Kind::Outer && kind != Kind::Ignore) {
        RequireBlank("beside elements");
    }
    ClearText();

    switch (kind) {
        // Unknown wrapper elements push another Outer frame, so rdf:RDF is found at whatever depth
        // it stands.
        case Kind::Outer:
            if (IsRdf(q) && q.local == "RDF") {
                if (sawRdf_) {
                    FailRDF("a packet holds one rdf:RDF element");
                }
                if ((options_ & kXMP_RequireXMPMeta) != 0 && !sawXmpMeta_) {
                    FailRDF("rdf:RDF outside x:xmpmeta");
                }
                sawRdf_ = true;
                Push(Kind::Rdf, nullptr);
            } else {
                if (q.uri == kXMP_NS_x && (q.local == "xmpmeta" || q.local == "xapmeta")) {
                    sawXmpMeta_ = true;
                }
                Push(Kind::Outer, nullptr);
            }
            return;
        case Kind::Rdf:
            if (!(IsRdf(q) && q.local == "Description")) {
                FailRDF("only rdf:Description may stand in rdf:RDF, not " + Show(q));
            }
            StartTopDescription(first, last);
            return;
        case Kind::TopDesc:
            StartTopProperty(q, first, last);
            return;
        case Kind::Prop:
            if (hadElement) {
                FailRDF("a property holds one node element; " + Show(q) + " is a second");
            }
            StartNodeElement(node, q, first, last);
            return;
        // A parseType="Resource" property and an inner rdf:Description write the same struct, so
        // the child elements of both become fields of the same kind of node.
        case Kind::ResourceProp:
        case Kind::NodeElem:
            StartField(node, q, first, last);
            return;
        case Kind::Array: {
            if (!(IsRdf(q) && q.local == "li")) {
                FailRDF("only rdf:li may stand in an array, not " + Show(q));
            }
            // AddChild rather than AddNewChild: array items all share one name, so the duplicate
            // check made for fields and properties does not apply.
            Node* item = out_->AddChild(node, MakeNode(q));
            StartPropertyElement(item, first, last);
            return;
        }
        case Kind::EmptyProp:
            FailRDF("a property whose value is in its attributes must be empty; " + Show(q) +
                    " is inside");
        // Descendants of an ignored element are ignored as well; the frame is still needed so that
        // End has one to pop.
        case Kind::Ignore:
            Push(Kind::Ignore, nullptr);
            return;
    }
}

// Completes the node of the innermost element, at the point where all its children and qualifiers
// are known.
void Parser::End() {
    const Frame f = stack_.back();
    switch (f.kind) {
        case Kind::Prop:
            // Without a child element the gathered text is the value, so an empty property element
            // gets an empty value.
            if (!f.sawElement) {
                SetValue(f.node, TextValue());
            } else {
                RequireBlank("beside a node element");
            }
            break;
        case Kind::ResourceProp:
        case Kind::NodeElem:
            RequireBlank("between struct fields");
            // FinishStruct may turn the fields into qualifiers, so the slots are fitted after it.
            FinishStruct(f.node);
            out_->FitSlots(f.node);
            break;
        case Kind::Array:
            RequireBlank("between array items");
            FinishArray(f.node);
            break;
        case Kind::EmptyProp:
            RequireBlank("in a property whose value is in its attributes");
            out_->FitSlots(f.node);
            break;
        case Kind::Rdf:
        case Kind::TopDesc:
            RequireBlank("between properties");
            break;
        case Kind::Outer:
        case Kind::Ignore:
            break;
    }
    // Without this, the text "5" of a finished property would still be there when its next sibling
    // starts, and would be refused as text between properties.
    ClearText();
    stack_.pop_back();
}

// Goes over the attributes twice: first to check them and find the subject, then to make
// properties of the rest. A refused or ignored description thus adds no nodes from its attributes.
void Parser::StartTopDescription(Atts first, Atts last) {
    std::string_view about;
    bool hasAbout = false;
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (IsRdf(q)) {
            if (q.local == "about") {
                about = a->value;
                hasAbout = true;
            } else if (q.local == "aboutEach" || q.local == "aboutEachPrefix") {
                // The whole element is skipped, its attributes and content included, and its
                // rdf:about is not compared with earlier ones.
                Push(Kind::Ignore, nullptr);
                return;
            } else if (q.local != "type") {
                FailRDF("rdf:" + std::string(q.local) + " is not allowed on rdf:Description");
            }
        } else if (q.uri.empty()) {
            // A plain about attribute counts as rdf:about; any other attribute without a namespace
            // is refused.
            if (q.local != "about") {
                FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
            }
            about = a->value;
            hasAbout = true;
        }
    }
    // An empty about agrees with everything. For the values "", "a", "", "b" in turn, the first is
    // passed over, "a" is stored, the third is passed over, and "b" fails because it differs from
    // "a".
    if (hasAbout && !about.empty()) {
        if (!aboutSet_) {
            out_->aboutURI.assign(about);
            aboutSet_ = true;
        } else if (out_->aboutURI != about) {
            FailRDF("rdf:about \"" + std::string(about) + "\" differs from \"" + out_->aboutURI +
                    "\" of an earlier rdf:Description");
        }
    }
    Push(Kind::TopDesc, nullptr);
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (q.uri.empty() || IsXml(q) || (IsRdf(q) && q.local != "type")) {
            continue;  // rdf:about, xml:lang (which XMP does not inherit)
        }
        const std::string* ns = Intern(q);
        Node* schema = out_->FindOrAddSchema(ns);
        Ahead(schema, a, last);
        // AddNewChild gives null when the schema already has the name. The schema node is shared
        // by all descriptions, so a property given as an attribute here and as an element in a
        // later description is caught too.
        Node* prop = out_->AddNewChild(schema, out_->NewNodeNamed(ns, Name(q.local)));
        if (prop == nullptr) {
            FailRDF("property " + Show(q) + " appears twice");
        }
        SetValue(prop, a->value);
    }
}

// Makes the node of a property written as an element, then leaves its attributes and form to
// StartPropertyElement.
void Parser::StartTopProperty(const QName& q, Atts first, Atts last) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    // rdf:value is refused here but allowed in StartField, since it has a meaning only inside a
    // struct.
    if ((IsRdf(q) && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a property");
    }
    const std::string* ns = Intern(q);
    Node* schema = out_->FindOrAddSchema(ns);
    Node* prop = out_->AddNewChild(schema, out_->NewNodeNamed(ns, Name(q.local)));
    if (prop == nullptr) {
        FailRDF("property " + Show(q) + " appears twice");
    }
    StartPropertyElement(prop, first, last);
}

void Parser::StartField(Node* parent, const QName& q, Atts first, Atts last) {
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    // rdf:value is let through as an ordinary field for now; FinishStruct turns it into the value
    // of the struct when the element ends.
    if ((IsRdf(q) && q.local != "value" && q.local != "type") || IsXml(q)) {
        FailRDF(Show(q) + " cannot be a struct field");
    }
    const std::string* ns = Intern(q);
    Node* field = out_->AddNewChild(parent, out_->NewNodeNamed(ns, Name(q.local)));
    if (field == nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    StartPropertyElement(field, first, last);
}

// Gives a property its form from the single element inside it: an array for Bag, Seq and Alt, a
// struct for rdf:Description and for a typed node. No node is made for the element itself; its
// content goes directly under prop.
void Parser::StartNodeElement(Node* prop, const QName& q, Atts first, Atts last) {
    if (IsRdf(q)) {
        XMP_OptionBits form = 0;
        if (q.local == "Bag") {
            form = kXMP_ArrayBag;
        } else if (q.local == "Seq") {
            form = kXMP_ArraySeq;
        } else if (q.local == "Alt") {
            form = kXMP_ArrayAlt;
        } else if (q.local == "Description") {
            prop->options |= kXMP_PropValueIsStruct;
            AddFieldsFromAttributes(prop, first, last);
            Push(Kind::NodeElem, prop);
            return;
        } else {
            FailRDF(Show(q) + " cannot stand for a value");
        }
        for (Atts a = first; a != last; ++a) {
            const QName& an = a->name;
            if (!IsXml(an)) {  // xml:lang on an array is ignored
                FailRDF("attribute " + Show(an) + " is not allowed on " + Show(q));
            }
        }
        // An Alt stays a plain alternative here. Whether it is alt-text depends on its items, so
        // FinishArray decides that at the end.
        prop->options |= form;
        Push(Kind::Array, prop);
        return;
    }
    if (q.uri.empty()) {
        FailRDF("element '" + std::string(q.local) + "' has no namespace");
    }
    // A typed node: the type becomes an rdf:type qualifier, the content a struct.
    Intern(q);
    // No attribute exists for the type, so a name is made up for MakeNode as if rdf:type had been
    // written out.
    QName typeName{kXMP_NS_rdf, "type", "rdf"};
    NodePtr type = MakeNode(typeName);
    // The type's URI is the namespace followed directly by the local name: a namespace ending in
    // "ns#" and the name Person give a URI ending in "ns#Person".
    out_->SetValue(type.get(), std::string(q.uri).append(q.local));
    type->options |= kXMP_PropValueIsURI;
    AddQualifier(prop, std::move(type));
    prop->options |= kXMP_PropValueIsStruct;
    AddFieldsFromAttributes(prop, first, last);
    Push(Kind::NodeElem, prop);
}

// Adds a simple field from an attribute. Its duplicate check works on the same children as that of
// StartField, so a field given both as an attribute and as a child element is refused.
void Parser::AddField(Node* parent, const QName& q, std::string_view value) {
    const std::string* ns = Intern(q);
    Node* field = out_->AddNewChild(parent, out_->NewNodeNamed(ns, Name(q.local)));
    if (field == nullptr) {
        FailRDF("field " + Show(q) + " appears twice");
    }
    SetValue(field, value);
}

// Adds a qualifier that must not be there yet. The node is given away in the call, so the
// namespace and name for the message are taken beforehand.
void Parser::AddQualifier(Node* node, NodePtr qual) {
    const std::string* ns = qual->ns;
    const vxmp::Text name = qual->Name();  // shared: it outlives the node
    if (out_->AddNewQualifier(node, std::move(qual)) == nullptr) {
        std::string prefix;
        Registry::Get().FindPrefix(ns, &prefix);
        FailRDF("qualifier " + prefix + ":" + name + " appears twice");
    }
}

void Parser::AddFieldsFromAttributes(Node* node, Atts first, Atts last) {
    for (Atts a = first; a != last; ++a) {
        Ahead(node, a, last);
        const QName& q = a->name;
        if (IsXml(q)) {
            continue;  // xml:lang on rdf:Description is ignored
        }
        if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        }
        // rdf:about falls under this as well, even when empty: an inner rdf:Description stands for
        // a value and has no subject of its own.
        if (IsRdf(q) && q.local != "value" && q.local != "type") {
            FailRDF("rdf:" + std::string(q.local) + " is not allowed on an inner rdf:Description");
        }
        AddField(node, q, a->value);
    }
}

// Decides the form of a property, field or array item from its attributes. All are sorted first,
// because their order in the text is free and the role of one depends on the others: next to
// rdf:resource or rdf:value, further attributes are qualifiers, and without them they are fields.
void Parser::StartPropertyElement(Node* node, Atts first, Atts last) {
    const std::string_view* lang = nullptr;
    const std::string_view* parseType = nullptr;
    const std::string_view* resource = nullptr;
    const std::string_view* value = nullptr;
    // The attributes that are fields or qualifiers: rdf:type and those of other namespaces.
    const auto isOther = [&](const Attr& a) {
        return IsRdf(a.name) ? a.name.local == "type" : !IsXml(a.name);
    };
    std::size_t others = 0;
    for (Atts a = first; a != last; ++a) {
        const QName& q = a->name;
        if (IsRdf(q)) {
            if (q.local == "parseType") {
                parseType = &a->value;
            } else if (q.local == "resource") {
                resource = &a->value;
            } else if (q.local == "value") {
                value = &a->value;
            } else if (q.local == "type") {
                ++others;
            } else if (q.local != "datatype") {  // a typed literal keeps its text
                FailRDF("rdf:" + std::string(q.local) + " is not allowed in XMP");
            }
        } else if (IsXml(q)) {
            if (q.local == "lang") {
                lang = &a->value;
            }
        } else if (q.uri.empty()) {
            FailRDF("attribute '" + std::string(q.local) + "' has no namespace");
        } else {
            ++others;
        }
    }
    // The language is a qualifier whatever form follows. It is the first one on a new node, and
    // XML allows an attribute once per element, so no duplicate check is needed.
    if (lang != nullptr) {
        NodePtr q = out_->NewNodeNamed(Registry::Get().XmlURI(), vxmp::Text("lang", 4));
        out_->SetValue(q.get(), *lang);
        out_->AddQualifier(node, std::move(q));
    }
    if (parseType != nullptr) {
        if (*parseType != "Resource") {
            FailRDF("rdf:parseType=\"" + std::string(*parseType) + "\" is not allowed in XMP");
        }
        // The fields must come from child elements in this form; xml:lang and rdf:datatype are not
        // counted and may stand beside it.
        if (resource != nullptr || value != nullptr || others != 0) {
            FailRDF("rdf:parseType=\"Resource\" cannot be combined with value attributes");
        }
        node->options |= kXMP_PropValueIsStruct;
        Push(Kind::ResourceProp, node);
        return;
    }
    if (resource != nullptr && value != nullptr) {
        FailRDF("rdf:resource and rdf:value cannot be combined");
    }
    // The value is in an attribute, and the others qualify it: rdf:value="5" with x:unit="cm"
    // gives the simple value 5 with the qualifier x:unit.
    if (resource != nullptr || value != nullptr) {
        SetValue(node, resource != nullptr ? *resource : *value);
        if (resource != nullptr) {
            node->options |= kXMP_PropValueIsURI;
        }
        for (Atts a = first; a != last; ++a) {
            Ahead(node, a, last, true);
            if (isOther(*a)) {
                NodePtr q = MakeNode(a->name);
                SetValue(q.get(), a->value);
                AddQualifier(node, std::move(q));
            }
        }
        // The node is complete already; this frame makes Start refuse child elements and End
        // refuse text.
        Push(Kind::EmptyProp, node);
        return;
    }
    // No value attribute, so the others are the fields of a struct: x:a="1" with x:b="2" gives a
    // struct of two simple fields.
    if (others != 0) {
        node->options |= kXMP_PropValueIsStruct;
        for (Atts a = first; a != last; ++a) {
            Ahead(node, a, last);
            if (isOther(*a)) {
                AddField(node, a->name, a->value);
            }
        }
        Push(Kind::EmptyProp, node);
        return;
    }
    // Nothing settles the form yet: a child element will do so in StartNodeElement, and without
    // one End takes the text as the value.
    Push(Kind::Prop, node);
}

// A struct holding rdf:value is a qualified value: rdf:value is the value, the other fields
// are its qualifiers.
void Parser::FinishStruct(Node* node) {
    Node* v = node->FindChild(Registry::Get().RdfURI(), "value");
    if (v == nullptr) {
        return;
    }
    // The local value owns the node from here on, which keeps v valid for the rest of the function
    // after it has left the tree.
    NodePtr value = out_->TakeChild(node, node->ChildPosition(v));
    // With rdf:value already out, what remains is the qualifiers. A struct of rdf:value "5" and
    // x:unit "cm" ends as the simple value 5 with the qualifier x:unit.
    std::vector<NodePtr> quals = out_->TakeChildren(node);
    // The struct bit goes first, then the form of rdf:value is taken over. If that value is a
    // struct itself, the bit comes back with it.
    node->options &= ~kXMP_PropValueIsStruct;
    node->options |= v->options & (kXMP_PropCompositeMask | kXMP_PropValueIsURI);
    out_->SetValue(node, v->Value());
    // Qualifiers first, while the node has no children to move aside for them.
    for (NodePtr& q : out_->TakeQualifiers(v)) {
        // Qualifiers of rdf:value itself move up to the node. An xml:lang on both the property and
        // its rdf:value therefore meets here and is refused.
        AddQualifier(node, std::move(q));
    }
    // The other fields differ from each other; each may only meet one of the qualifiers
    // already there.
    for (const NodePtr& q : quals) {
        // This happens, for example, when a typed node, which already gave the property an
        // rdf:type qualifier, also has an rdf:type field.
        if (node->FindQualifier(q->ns, q->Name()) != nullptr) {
            std::string prefix;
            Registry::Get().FindPrefix(q->ns, &prefix);
            FailRDF("qualifier " + prefix + ":" + q->Name() + " appears twice");
        }
    }
    out_->AddDistinctQualifiers(node, std::move(quals));
    // If rdf:value is an array or a struct, its items or fields become those of the node, matching
    // the form bits taken over above.
    out_->MoveChildren(node, v);
}

// Marks an Alt as alt-text when it has items and each is a simple value with a language. A single
// item without xml:lang leaves it a plain alternative, and so does having no items.
void Parser::FinishArray(Node* node) {
    if ((node->options & kXMP_PropArrayIsAlternate) == 0 || node->Children().empty()) {
        return;
    }
    for (const Node* item : node->Children()) {
        if (!item->IsSimple() || (item->options & kXMP_PropHasLang) == 0) {
            return;
        }
    }
    node->options |= kXMP_PropArrayIsAltText;
}

void CheckParseOptions(XMP_OptionBits options) {
    if ((options & ~kXMP_RequireXMPMeta) != 0) {
        throw CallFault(kXMPErr_BadOptions, "unknown parse options " + std::to_string(options));
    }
}

// Checks the input, brings it to UTF-8 and passes it to read, which is called at most once.
void ReadInput(std::string_view bytes, XMP_OptionBits options, const ReadXml& read) {
    CheckParseOptions(options);
    // Refused before any conversion, which would need memory for a second copy; an input of
    // exactly the limit passes.
    if (bytes.size() > kMaxInputBytes) {
        throw XMP_Error(kXMPErr_LimitExceeded, "limit exceeded: input of " +
                                                   std::to_string(bytes.size()) +
                                                   " bytes is over the 1 GiB limit");
    }
    // Empty input is not an error: read is not called, so the checks in Finish do not run, even
    // with kXMP_RequireXMPMeta. Unknown options have been refused by then.
    if (bytes.empty()) {
        return;
    }
    Encoding enc = DetectEncoding(bytes);
    if (enc == Encoding::UTF8 && bytes.size() >= 2) {
        // A zero byte among the first two cannot be UTF-8 text: UTF-16 without a byte order
        // mark, whose first character is not '<'.
        if (bytes[0] == '\0') {
            // The letter A is 00 41 in big-endian UTF-16 and 41 00 in little-endian, so the place
            // of the zero byte tells the byte order.
            enc = Encoding::UTF16BE;
        } else if (bytes[1] == '\0') {
            enc = Encoding::UTF16LE;
        }
    }
    if (enc == Encoding::UTF8) {
        // UTF-8 is passed on without a copy, so the views the parser works with point into the
        // caller's bytes.
        read(bytes, false, MarkedEncoding(bytes));
    } else {
        // The converted text lives until this block ends; views into it must not be kept after
        // read returns. The mark is still looked up in the original bytes.
        const std::string utf8 = ToUTF8(bytes, enc);
        read(utf8, true, MarkedEncoding(bytes));
    }
}

void Parse(std::string_view bytes, XMP_OptionBits options, MetaObject* out) {
    ReadInput(bytes, options,
              [&](std::string_view utf8, bool transcoded, std::optional<Encoding> mark) {
                  // The parser writes into out while the reader runs, so a failure leaves out
                  // partly filled. Callers that must keep their old content pass a fresh object,
                  // as ParseFromBuffer does.
                  XmlReader reader(utf8, transcoded, mark);
                  Parser parser(out, options, reader);
                  reader.Read(parser);
                  parser.Finish();
              });
}

}  // namespace vxmp::rdf
