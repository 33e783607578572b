/*
 * Registers the engine's setup and teardown during static initialization, so GoogleTest runs them
 * around the whole set of tests and owns the object.
 */
#include "EngineEnvironment.hpp"

static ::testing::Environment* const kEngine =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);
