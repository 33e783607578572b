#pragma once
// Test support: the engine is initialized once for the whole test executable.

#include <gtest/gtest.h>

#include <velmorxmp/VelmorXMP.hpp>

class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(TXMPMeta::Initialize()); }
    void TearDown() override { TXMPMeta::Terminate(); }
};
