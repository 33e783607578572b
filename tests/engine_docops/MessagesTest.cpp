// The engine's messages: a fault of a call names the call the host made, also when the part
// that found it (the serializer, the parse front, the handle, the registry) is far below it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include <velmorxmp/VelmorXMP.hpp>

#include "common/Guard.hpp"

namespace {

// Runs call and returns the text of the XMP_Error it raises, after checking its id. The text is
// copied into the returned string, since the error object ends with the handler. If nothing is
// raised, the test is marked failed and the empty result also fails the caller's comparison. An
// exception of another type passes through.
std::string Message(const std::function<void()>& call, XMP_Int32 id) {
    try {
        call();
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), id) << e.GetErrMsg();
        return e.GetErrMsg();
    }
    ADD_FAILURE() << "no error";
    return {};
}

// An array rather than a pointer, so that sizeof gives the text's length; callers subtract 1 to
// leave out the terminating null.
const char kPacket[] = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'/>";

TEST(Messages, AFaultOfTheCallStartsWithTheCall) {
    TXMPMeta meta;
    TXMPMeta movedFrom;
    // std::move alone changes nothing; constructing taker, and docTaker below, is what empties the
    // handles that the "empty ... handle" rows call.
    const TXMPMeta taker = std::move(movedFrom);
    TXMPDocOps docMovedFrom;
    const TXMPDocOps docTaker = std::move(docMovedFrom);
    std::string s;
    char record[192] = {};
    // Each start is only the beginning of the expected message. The lambdas capture by reference
    // and run in the loop below, while the locals they use are still alive.
    const struct {
        const char* start;
        XMP_Int32 id;
        std::function<void()> call;
    } rows[] = {
        {"ParseFromBuffer: unknown parse options 2", kXMPErr_BadOptions,
         [&] { meta.ParseFromBuffer(kPacket, sizeof kPacket - 1, 0x2); }},
        {"ParseFromBuffer: null buffer", kXMPErr_BadParam,
         [&] { meta.ParseFromBuffer(nullptr, 3); }},
        {"ParseFromBuffer: empty TXMPMeta handle", kXMPErr_NotBound,
         [&] { movedFrom.ParseFromBuffer(kPacket, sizeof kPacket - 1); }},
        {"ParseFromFile: unknown parse options 2, reading '/no/such.xmp'", kXMPErr_BadOptions,
         [&] { meta.ParseFromFile("/no/such.xmp", 0x2); }},
        {"ParseFromFile: null or empty filePath", kXMPErr_BadParam,
         [&] { meta.ParseFromFile(""); }},
        {"SerializeToBuffer: unknown serialize options", kXMPErr_BadOptions,
         [&] { meta.SerializeToBuffer(&s, 0x4000000); }},
        {"SerializeToBuffer: a read-only flag", kXMPErr_BadOptions,
         [&] { meta.SerializeToBuffer(&s, kXMP_OmitPacketWrapper | kXMP_ReadOnlyPacket); }},
        {"SerializeToBuffer: the packet needs", kXMPErr_BadParam,
         [&] { meta.SerializeToBuffer(&s, kXMP_ExactPacketLength, 10); }},
        {"SerializeToBuffer: newline must be", kXMPErr_BadParam,
         [&] { meta.SerializeToBuffer(&s, 0, 0, "x"); }},
        {"SerializeToBuffer: null rdfString", kXMPErr_BadParam,
         [&] { meta.SerializeToBuffer(nullptr); }},
        {"GetFileStamp: null stamp", kXMPErr_BadParam,
         [&] { TXMPMeta::GetFileStamp("a.xmp", nullptr); }},
        {"XMP_WriteMarkers: record size 100", kXMPErr_BadParam,
         [&] { XMP_WriteMarkers(&meta, kXMP_NS_xmpDM, "markers", 1, record, 100, nullptr); }},
        {"XMP_ReadMarkers: null namespace", kXMPErr_BadParam,
         [&] { XMP_ReadMarkers(meta, nullptr, "markers", record, 192, nullptr, nullptr); }},
        {"PrepareForSave: empty TXMPDocOps handle", kXMPErr_NotBound,
         [&] { docMovedFrom.PrepareForSave("application/xml"); }},
    };
    for (const auto& row : rows) {
        // Names the row in failures reported inside Message, which knows only the call and the id.
        SCOPED_TRACE(row.start);
        const std::string message = Message(row.call, row.id);
        // Searching backwards from position 0 can match only there, so 0 means that message begins
        // with row.start and npos that it does not.
        EXPECT_EQ(message.rfind(row.start, 0), 0u) << message;
    }
}

TEST(Messages, TheRegistryAndGuardedNameTheCall) {
    EXPECT_EQ(Message(
                  [] {
                      vxmp::Guarded(
                          "Call", [] { throw vxmp::CallFault(kXMPErr_BadOptions, "found below"); });
                  },
                  kXMPErr_BadOptions),
              "Call: found below");
    // The test environment holds one Initialize.
    TXMPMeta meta;
    // Gives up the environment's Initialize, so the next call finds the engine uninitialized. meta
    // is constructed before this.
    TXMPMeta::Terminate();
    const std::string message =
        Message([&] { meta.DoesPropertyExist(kXMP_NS_xmp, "Label"); }, kXMPErr_NotInitialized);
    // Restored before the message is checked, so that meta's destructor and later tests in this
    // process run with the engine initialized.
    ASSERT_TRUE(TXMPMeta::Initialize());
    EXPECT_EQ(message.rfind("DoesPropertyExist: the engine is not initialized", 0), 0u) << message;
}

}  // namespace
