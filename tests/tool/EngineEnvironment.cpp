// Every test in this executable runs with the engine initialized, through its public API.
#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

namespace {

class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(TXMPMeta::Initialize()); }
    void TearDown() override { TXMPMeta::Terminate(); }
};

const ::testing::Environment* const kEngine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
