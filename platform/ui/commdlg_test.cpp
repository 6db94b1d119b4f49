/*
 * Drives the common dialogs and the message box through scripts registered by template name. A
 * script must be in place before the call that opens its dialog, because that call is modal and
 * returns only when the dialog has ended. The file tests work in a temporary folder made anew for
 * each one, and compare the returned path, offsets, flags and error codes with what the script
 * did. Refusals show up as recorded message boxes.
 */
#include "platform/ui/driver.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class CommonDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        qel::window::shutdown();
        qel::window::clearMessageBoxes();
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/qel_commdlg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directory(dir / "maps");
        std::ofstream(dir / "maps" / "Alpha.scn") << "x";
        // The capital extension and the lower-case name test that both filter and sorting ignore
        // case.
        std::ofstream(dir / "maps" / "beta.SCN") << "x";
        std::ofstream(dir / "maps" / "notes.txt") << "x";
    }
    void TearDown() override {
        qel::window::setMessageBoxAnswer(0);
        qel::window::shutdown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The returned structure points into buf and into the member initial, so both must outlive the
    // dialog call. A local string here would leave lpstrInitialDir dangling.
    OPENFILENAMEA ofnFor(char* buf, DWORD size) {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        // The literal's own terminator supplies the second NUL that ends the list.
        ofn.lpstrFilter = "Scenarios\0*.scn\0All files\0*.*\0";
        ofn.lpstrFile = buf;
        ofn.nMaxFile = size;
        initial = (dir / "maps").string();
        ofn.lpstrInitialDir = initial.c_str();
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
        return ofn;
    }
    fs::path dir;
    std::string initial;
};

TEST_F(CommonDialogs, OpenListsMatchingFilesAndReturnsTheChosenPath) {
    qel::ui::TestDriver driver;
    std::vector<std::string> listed;
    driver.on("QEL_OPENFILE", [&](qel::ui::Dlg& d) {
        listed = d.items(1120);
        d.select(1120, "beta.SCN");  // a click puts the name in the edit box
        d.click(IDOK);
    });
    char buf[MAX_PATH] = {};
    OPENFILENAMEA ofn = ofnFor(buf, sizeof buf);
    ASSERT_TRUE(GetOpenFileNameA(&ofn));
    // notes.txt is missing because the first filter is selected when nFilterIndex is 0.
    EXPECT_EQ(listed, (std::vector<std::string>{"[..]", "Alpha.scn", "beta.SCN"}));  // case-insensitive filter
    // The dialog resolves its starting folder, so the expected path is resolved too; otherwise a
    // /tmp that is a symbolic link would make them differ.
    EXPECT_EQ(fs::path(buf), fs::weakly_canonical(dir / "maps" / "beta.SCN"));
    EXPECT_STREQ(buf + ofn.nFileOffset, "beta.SCN");
    EXPECT_STREQ(buf + ofn.nFileExtension, "SCN");
    EXPECT_EQ(ofn.nFilterIndex, 1u);
    EXPECT_TRUE(driver.failures().empty());
}

TEST_F(CommonDialogs, MissingFileIsRefusedAndCancelIsNoError) {
    qel::ui::TestDriver driver;
    driver.on("QEL_OPENFILE", [](qel::ui::Dlg& d) {
        d.type(1152, "gamma.scn");
        d.click(IDOK);  // refused: the dialog stays
        EXPECT_TRUE(d.isOpen());
        d.click(IDCANCEL);
    });
    char buf[MAX_PATH] = {};
    OPENFILENAMEA ofn = ofnFor(buf, sizeof buf);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    // Cancel and failure both return FALSE; only the error code, 0 here, tells them apart.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    // One box from the refused name; cancelling adds none.
    ASSERT_EQ(qel::window::messageBoxes().size(), 1u);
    EXPECT_NE(qel::window::messageBoxes()[0].text.find("File not found"), std::string::npos);
}

TEST_F(CommonDialogs, SaveAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    qel::ui::TestDriver driver;
    driver.on("QEL_OPENFILE", [](qel::ui::Dlg& d) {
        d.type(1152, "Alpha");
        d.click(IDOK);
    });
    char buf[MAX_PATH] = {};
    OPENFILENAMEA ofn = ofnFor(buf, sizeof buf);
    ofn.Flags = OFN_OVERWRITEPROMPT;
    ofn.lpstrDefExt = "scn";
    qel::window::setMessageBoxAnswer(IDNO);  // "replace it?" no: the dialog stays, the script left it open
    EXPECT_FALSE(GetSaveFileNameA(&ofn));
    // The script ran out while the dialog was still open, which the driver records as a failure.
    // That is expected here, so it is cleared before the second round.
    EXPECT_EQ(driver.failures().size(), 1u);
    driver.clearFailures();
    qel::window::setMessageBoxAnswer(IDYES);
    // The same script runs again; only the answer to the question differs.
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(fs::path(buf).filename(), "Alpha.scn");
}

TEST_F(CommonDialogs, TooSmallBufferReportsTheSizeNeeded) {
    qel::ui::TestDriver driver;
    driver.on("QEL_OPENFILE", [](qel::ui::Dlg& d) {
        d.type(1152, "Alpha.scn");
        d.click(IDOK);
    });
    // Too short for the path, but with the two bytes needed to report the size.
    char buf[8] = {};
    OPENFILENAMEA ofn = ofnFor(buf, sizeof buf);
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0x3003u);
    // Low byte first. The casts keep a byte above 127 from being sign-extended and spoiling the
    // sum.
    size_t need = static_cast<unsigned char>(buf[0]) | (static_cast<unsigned char>(buf[1]) << 8);
    EXPECT_EQ(need, fs::weakly_canonical(dir / "maps" / "Alpha.scn").string().size() + 1);
}

TEST_F(CommonDialogs, ColourAndPrintDialogs) {
    qel::ui::TestDriver driver;
    driver.on("QEL_CHOOSECOLOR", [](qel::ui::Dlg& d) {
        EXPECT_EQ(d.text(1701), "10");
        d.step(1712, +1);  // green 20 -> 21
        d.type(1703, "255");
        d.click(IDOK);
    });
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    COLORREF custom[16] = {};
    cc.lpCustColors = custom;
    cc.rgbResult = RGB(10, 20, 30);
    cc.Flags = CC_RGBINIT;
    ASSERT_TRUE(ChooseColorA(&cc));
    // Red keeps its initial 10, green comes from the spinner step and blue from the typed text.
    EXPECT_EQ(cc.rgbResult, RGB(10, 21, 255));

    driver.on("QEL_PRINT", [](qel::ui::Dlg& d) {
        d.type(1154, "2");
        d.click(IDOK);
    });
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDC | PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE;
    pd.nCopies = 1;
    ASSERT_TRUE(PrintDlgA(&pd));
    EXPECT_EQ(pd.hDC, qel::ui::virtualPrinterDC());
    EXPECT_EQ(pd.nCopies, 2);
    driver.on("QEL_PRINT", [](qel::ui::Dlg& d) { d.click(IDCANCEL); });
    // A cancelled print dialog returns FALSE even though the structure still holds the results of
    // the earlier call.
    EXPECT_FALSE(PrintDlgA(&pd));
    EXPECT_TRUE(driver.failures().empty());
}

}  // namespace

namespace {

// Checks the message box as a dialog of its own: text, caption, which buttons exist, and what the
// close box and Enter answer.
TEST(RuntimeMessageBox, ShowsTheTextAndAnswersWithTheButtonsOfItsType) {
    qel::window::shutdown();
    qel::ui::TestDriver driver;
    std::string shown, caption;
    bool hasCancel = true;
    driver.on("QEL_MESSAGEBOX", [&](qel::ui::Dlg& d) {
        shown = d.text(65535);
        char title[64] = {};
        GetWindowTextA(d.hwnd(), title, sizeof title);
        caption = title;
        hasCancel = d.item(IDCANCEL) != nullptr;
        d.close();          // no Cancel button: the close box does nothing
        EXPECT_TRUE(d.isOpen());
        d.key(VK_RETURN);   // the default button: the second one
    });
    int r = qel::ui::messageBox(nullptr, "Replace \"a.scn\"?\nIt exists.", "Save", MB_YESNO | MB_DEFBUTTON2);
    // MB_DEFBUTTON2 makes No the default of Yes and No, so Enter answers IDNO.
    EXPECT_EQ(r, IDNO);
    EXPECT_EQ(shown, "Replace \"a.scn\"?\nIt exists.");
    EXPECT_EQ(caption, "Save");
    EXPECT_FALSE(hasCancel);

    driver.on("QEL_MESSAGEBOX", [](qel::ui::Dlg& d) { d.close(); });
    EXPECT_EQ(qel::ui::messageBox(nullptr, "Done", "Info", MB_OK), IDOK);  // OK alone: the close box answers OK
    EXPECT_TRUE(driver.failures().empty());
    qel::window::shutdown();
}

}  // namespace
