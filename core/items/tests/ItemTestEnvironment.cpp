// Every test program of the item model installs its services before the
// first test, as the program's main does.
#include "core/items/ItemModelServices.h"

#include <gtest/gtest.h>

namespace {

class ItemModelEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallItemModelServices(); }
};

[[maybe_unused]] ::testing::Environment* const ItemModelEnvironmentInstance =
    ::testing::AddGlobalTestEnvironment(new ItemModelEnvironment);

} // namespace
