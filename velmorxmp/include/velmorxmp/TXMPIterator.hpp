#pragma once
// TXMPIterator: walks an object, one schema or one subtree, pre-order, depth first.
//
// The iterator keeps the object alive. It works on a snapshot of the nodes taken when it is
// constructed, so changing the object while iterating neither crashes nor invalidates it.
// With kXMP_IterJustChildren over a subtree it reports only the immediate children of the
// start node (not the node itself); with kXMP_IterJustLeafName each node comes by its own
// name step ("xmpDM:Tracks", "[2]", "?xml:lang") instead of its full path.

#include <memory>
#include <string>

#include <velmorxmp/TXMPMeta.hpp>

namespace vxmp {
struct IterState;
}

class VXMP_API TXMPIterator {
  public:
    TXMPIterator(const TXMPMeta& xmpObj, const char* schemaNS, const char* propName,
                 XMP_OptionBits options = 0);
    TXMPIterator(const TXMPMeta& xmpObj, const char* schemaNS, XMP_OptionBits options = 0);
    explicit TXMPIterator(const TXMPMeta& xmpObj, XMP_OptionBits options = 0);
    TXMPIterator(const TXMPIterator& other) noexcept;  // shares the position
    TXMPIterator& operator=(const TXMPIterator& other) noexcept;
    ~TXMPIterator();

    // Schema nodes report the schema URI and an empty path. Returns false at the end.
    bool Next(std::string* schemaNS = nullptr, std::string* propPath = nullptr,
              std::string* propValue = nullptr, XMP_OptionBits* options = nullptr);
    // kXMP_IterSkipSubtree: not into the children of the node last returned;
    // kXMP_IterSkipSiblings: not to the remaining siblings of that node.
    void Skip(XMP_OptionBits options);

  private:
    std::shared_ptr<vxmp::IterState> state_;
};
