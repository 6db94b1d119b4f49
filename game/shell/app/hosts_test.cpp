// The program's answers to the layers below it.
#include <gtest/gtest.h>

#include <cstring>

#include "game/foundation/host.h"
#include "game/shell/app/qel.h"
#include "game/shell/device/framewrk.h"

namespace {

TEST(ProgramHosts, TheFoundationGetsTheFrameworksResultTexts) {
    qel::Installed<FoundationHost>::install(nullptr);
    EXPECT_EQ(foundationHost().pDXErrorText(DDERR_SURFACELOST), nullptr);
    App_vInstallFoundationHost();
    const char* text = foundationHost().pDXErrorText(DDERR_SURFACELOST);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, cssDXFramework::pGetErrorText(DDERR_SURFACELOST));
    EXPECT_FALSE(foundationHost().bWindowed());  // no framework yet
    qel::Installed<FoundationHost>::install(nullptr);
}

}  // namespace
