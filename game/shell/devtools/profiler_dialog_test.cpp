/*
 * Drives the profiler dialog through opening, refreshing, switching and closing in one long test.
 * A fake clock decides when a refresh is due, the section values are set by hand, and the window
 * system's cursor count and list of open dialogs show the side effects. The steps build on each
 * other, so their order matters.
 */
#include "game/shell/devtools/profiler_dialog.h"

#include "game/shell/testing/dialog_test_support.h"
#include "game/foundation/profiler.h"
#include "platform/time/time.h"
#include "platform/ui/driver.h"

#include <gtest/gtest.h>

namespace {

class ProfileDialog : public ::testing::Test {
protected:
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        clock.now = 5000;
        game = dlgtest::makeGameWindow();
        // Sections are global, so values left by other tests are cleared.
        for (int i = 0; i < kProfilerSectionCount; ++i) {
            ProfilerSection& s = *Profiler_pGetSection(i);
            s.iTime = s.iPercent = s.iCount = 0;
        }
        bProfilerOn = 1;
    }
    void TearDown() override {
        // Destroying the dialog also clears the module's handle through WM_DESTROY, before the
        // window system goes away.
        if (Profiler_hDialog()) DestroyWindow(Profiler_hDialog());
        qel::window::shutdown();
        // The installed clock is a member of this fixture and must not stay installed after it.
        qel::Installed<qel::time::Clock>::install(nullptr);
    }
    qel::time::FakeClock clock;
    HWND game = nullptr;
};

TEST_F(ProfileDialog, ListsTheSectionsRefreshesOncePerSecondAndCloses) {
    qel::ui::TestDriver driver;
    // One section with three different values shows that each lands in its own column.
    ProfilerSection& s = *Profiler_pGetSection(13);
    s.iTime = 1;
    s.iPercent = 42;
    s.iCount = 3;
    // Taken as a base, because the test checks how the count changes and not where it starts.
    int cursor = qel::window::cursorDisplayCount();
    Profiler_ShowDialog();
    HWND dialog = Profiler_hDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor + 1);
    Profiler_ShowDialog();  // open already: nothing
    EXPECT_EQ(qel::ui::openDialogs().size(), 1u);

    qel::ui::Dlg d(dialog);
    HWND list = d.item(1001);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), kProfilerSectionCount);
    EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char* headers[4] = {"Name", "Time", "%", "#"};
    for (int c = 0; c < 4; ++c) {
        char text[16] = {};
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT;
        col.pszText = text;
        col.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)));
        EXPECT_STREQ(text, headers[c]);
    }
    // Filled at once.
    EXPECT_EQ(d.cell(1001, 13, 0), Profiler_pGetSection(13)->acName);
    EXPECT_EQ(d.cell(1001, 13, 1), "1");
    EXPECT_EQ(d.cell(1001, 13, 2), "42%");
    EXPECT_EQ(d.cell(1001, 13, 3), "3");
    EXPECT_TRUE(d.checked(1002));

    // Within a second of the last refresh nothing changes; after it, the rows do.
    s.iCount = 9;
    // 999 ms after the fill is one short of the interval; the next step makes it 1000.
    clock.advance(999);
    Profiler_vRefreshDialog();
    EXPECT_EQ(d.cell(1001, 13, 3), "3");
    clock.advance(1);
    Profiler_vRefreshDialog();
    EXPECT_EQ(d.cell(1001, 13, 3), "9");
    // Columns are sized to contents and headers.
    EXPECT_GT(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0));

    // The check box switches profiling.
    EXPECT_TRUE(d.click(1002));
    EXPECT_EQ(bProfilerOn, 0);
    EXPECT_TRUE(d.click(1002));
    EXPECT_EQ(bProfilerOn, 1);

    // IDOK goes through close, which lowers the cursor count again.
    EXPECT_TRUE(d.click(IDOK));
    EXPECT_EQ(Profiler_hDialog(), nullptr);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor);
    Profiler_vRefreshDialog();  // closed: nothing to do

    Profiler_ShowDialog();  // opens again after closing
    ASSERT_NE(Profiler_hDialog(), nullptr);
    EXPECT_TRUE(qel::ui::Dlg(Profiler_hDialog()).close());  // Cancel by the close box
    EXPECT_EQ(Profiler_hDialog(), nullptr);
    EXPECT_TRUE(driver.failures().empty());
}

}  // namespace
