/*
 * Exercises the line printer at two levels. The first fixture gives it a recording device, so
 * tests can compare texts, positions, pages and font heights exactly and make single steps fail.
 * The second writes real PDF files into a temporary folder and reads the bytes back, with a small
 * script acting as the print queue program. Both go through the global g_PrintJob, which
 * Print_bStartDoc sets up anew for each document.
 */
#include "game/shell/devtools/print.h"

#include "game/shell/config/settings.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fsys = std::filesystem;

// A printer of 1000 x 1000 units at 100 units per inch that records lines.
struct Line {
    // page is the number of startPage calls made before the line was drawn, so the first page is
    // 1.
    int page, x, y;
    bool centred;
    std::string text;
};
// Succeeds at every step unless a fail flag is set, so a test can pick the step that breaks.
// endPage, selectFont and textOut have no flag.
class RecordingPrinter : public qel::print::Printer {
public:
    int horzRes() const override { return 1000; }
    int vertRes() const override { return 1000; }
    int logPixelsY() const override { return 100; }
    bool startDoc(const std::string&) override { return !failStartDoc; }
    bool startPage() override {
        ++page;
        return !failStartPage;
    }
    bool endPage() override { return true; }
    bool endDoc() override { return !failEndDoc; }
    bool selectFont(int height, const std::string&) override {
        fontHeights.push_back(height);
        return true;
    }
    bool textOut(int x, int y, const std::string& text, bool centred) override {
        lines.push_back({page, x, y, centred, text});
        return true;
    }
    int page = 0;
    bool failStartDoc = false, failStartPage = false, failEndDoc = false;
    std::vector<int> fontHeights;
    std::vector<Line> lines;
};

// Each test gets a record with a new device and an empty list of message boxes.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dev = std::make_unique<RecordingPrinter>();
        // The record owns the device; this pointer is good only until the record drops it, as a
        // successful Print_bEndDoc does.
        printer = dev.get();
        record.pDevice = std::move(dev);
        qel::window::clearMessageBoxes();
    }
    PrintRecord record;
    RecordingPrinter* printer = nullptr;
};

TEST_F(PrintTest, TitleIsCentredAndFollowedByAnEmptyLine) {
    // 36 points at 100 units per inch: 50 units
    ASSERT_EQ(Print_bStartDoc(&record, nullptr, "Units", 36, "Courier New", 1.0f), 1);
    EXPECT_EQ(g_PrintJob.iLineHeight, 50);
    ASSERT_EQ(printer->lines.size(), 2u);
    EXPECT_TRUE(printer->lines[0].centred);
    EXPECT_EQ(printer->lines[0].x, 500);
    EXPECT_EQ(printer->lines[0].y, 0);
    EXPECT_EQ(printer->lines[0].text, "Units");
    EXPECT_EQ(printer->lines[1].y, 50);
    EXPECT_EQ(printer->lines[1].text, "");
    EXPECT_EQ(g_PrintJob.y, 100);
}

TEST_F(PrintTest, TabsLineFeedsAndLongLines) {
    ASSERT_EQ(Print_bStartDoc(&record, nullptr, "T", 36, "Courier", 1.0f), 1);
    printer->lines.clear();
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases = {
        {"a\tb", {"a     b"}},
        {"x\ny\n", {"x", "y", ""}},
        {"", {""}},
        {"\t\t", {"          "}},
        {std::string(2500, 'q'), {std::string(1011, 'q'), std::string(1011, 'q'), std::string(478, 'q')}},
        {"ab" + std::string(1010, '\t'), {}},  // filled below
    };
    // 1010 tabs of five blanks make 5050, so with the two letters there are 5052 characters: four
    // full lines of 1011 and one of 1008.
    std::string expanded = "ab" + std::string(5050, ' ');
    for (size_t at = 0; at < expanded.size(); at += 1011) cases.back().lines.push_back(expanded.substr(at, 1011));
    for (const Case& c : cases) {
        printer->lines.clear();
        g_PrintJob.y = 0;
        ASSERT_EQ(Print_bPrintLine(&record, c.text.c_str()), 1);
        ASSERT_EQ(printer->lines.size(), c.lines.size()) << c.text.substr(0, 20);
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(printer->lines[i].text, c.lines[i]);
            EXPECT_EQ(printer->lines[i].x, 0);
            EXPECT_FALSE(printer->lines[i].centred);
        }
    }
}

TEST_F(PrintTest, LineSpacingFactorAndPageBreaks) {
    struct Case {
        float factor;
        int advance;     // per line
        int lastY;       // the last position before a break
    };
    // line height 50 on a page of 1000: the page breaks once y passes
    // 1000 - 50 × factor.
    for (Case c : {Case{1.0f, 50, 950}, Case{2.0f, 100, 900}, Case{1.5f, 50, 925}, Case{0.5f, 0, 0}}) {
        // Puts in a new device, so the page number and the recorded lines start over for each
        // factor.
        SetUp();
        ASSERT_EQ(Print_bStartDoc(&record, nullptr, "T", 36, "Courier", c.factor), 1);
        printer->lines.clear();
        // An advance of 0 keeps y at 0, so the page limit is never reached and all 50 lines land
        // on one spot.
        if (c.advance == 0) {
            for (int i = 0; i < 50; ++i) Print_bPrintLine(&record, "same place");
            EXPECT_EQ(printer->page, 1);
            EXPECT_EQ(printer->lines.back().y, 0);
            continue;
        }
        int lastY = -1;
        while (printer->page == 1) {
            ASSERT_EQ(Print_bPrintLine(&record, "row"), 1);
            if (printer->lines.back().page == 1) lastY = printer->lines.back().y;
        }
        // At factor 1.5 rows are 50 apart but the limit is 925, so the last row is at 900: not
        // past the limit, while 950 would be.
        EXPECT_LE(lastY, c.lastY) << c.factor;
        EXPECT_GT(lastY + c.advance, 1000 - 50 * c.factor) << c.factor;
        EXPECT_EQ(printer->lines.back().y, 0);
        EXPECT_EQ(printer->lines.back().page, 2);
        EXPECT_EQ(printer->fontHeights.back(), 50);  // font selected again on the new page
        if (printer->lines.size() >= 2) {
            // The last line is already on page 2, so the two before it are the last neighbours on
            // page 1.
            const Line& a = printer->lines[printer->lines.size() - 3];
            const Line& b = printer->lines[printer->lines.size() - 2];
            EXPECT_EQ(b.y - a.y, c.advance);
        }
    }
}

TEST_F(PrintTest, FailuresShowTheirBox) {
    // One record serves all three calls, since a failed call leaves the device in it.
    printer->failStartDoc = true;
    EXPECT_EQ(Print_bStartDoc(&record, nullptr, "T", 10, "Courier", 1.0f), 0);
    printer->failStartDoc = false;
    printer->failStartPage = true;
    EXPECT_EQ(Print_bStartDoc(&record, nullptr, "T", 10, "Courier", 1.0f), 0);
    printer->failStartPage = false;
    printer->failEndDoc = true;
    EXPECT_EQ(Print_bEndDoc(&record, nullptr), 0);
    const auto& boxes = qel::window::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "StartDoc");
    EXPECT_EQ(boxes[1].text, "StartPage");
    EXPECT_EQ(boxes[2].text, "EndDoc");
    for (const auto& b : boxes) EXPECT_EQ(b.caption, "Error");
}

class PrintFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder.
        dir = fsys::temp_directory_path() / ("qel_print_" + std::to_string(::getpid()));
        fsys::create_directories(dir);
        const char* p = std::getenv("PATH");
        oldPath = p ? p : "";
    }
    void TearDown() override {
        ::setenv("PATH", oldPath.c_str(), 1);
        // Cleared so that later tests do not use the folder removed below.
        g_Settings.working_directory[0] = 0;
        fsys::remove_all(dir);
    }
    static std::string readAll(const fsys::path& p) {
        // Binary mode keeps the byte offsets of the file, which the cross-reference check depends
        // on.
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fsys::path dir;
    std::string oldPath;
};

TEST_F(PrintFileTest, AReportPrintsToAPdfWithPagesAndEscapes) {
    std::string path = (dir / "report.pdf").string();
    PrintRecord* r = Print_pMakePdfRecord(path, false);
    ASSERT_EQ(Print_bStartDoc(r, nullptr, "Unit (table)", 10, "Courier New", 1.0f), 1);
    for (int i = 0; i < 150; ++i) ASSERT_EQ(Print_bPrintLine(r, ("row " + std::to_string(i) + "\tcost").c_str()), 1);
    ASSERT_EQ(Print_bEndDoc(r, nullptr), 1);
    delete r;
    std::string pdf = readAll(path);
    ASSERT_EQ(pdf.rfind("%PDF-1.4", 0), 0u);
    // Parentheses delimit a PDF string, so those in the title must be escaped with backslashes.
    EXPECT_NE(pdf.find("(Unit \\(table\\)) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(row 0     cost) Tj"), std::string::npos);
    EXPECT_NE(pdf.find("(row 149     cost) Tj"), std::string::npos);
    // 10 points at 300 units per inch is 42 units a line on 3150 units: 75 lines a page
    size_t pages = 0;
    // The blank after Page keeps the /Type /Pages node out of the count.
    for (size_t at = 0; (at = pdf.find("/Type /Page ", at)) != std::string::npos; ++at) ++pages;
    // Title, empty line and 150 rows are 152 lines: 75, 75 and 2.
    EXPECT_EQ(pages, 3u);
    // every cross-reference entry points at its object
    size_t xref = pdf.find("\nxref\n");
    ASSERT_NE(xref, std::string::npos);
    // Skips the six characters of the match, so reading starts at the first object number and the
    // count.
    std::istringstream table(pdf.substr(xref + 6));
    int first = 0, count = 0;
    table >> first >> count;
    std::string off, gen, kind;
    table >> off >> gen >> kind;  // the free entry
    for (int i = 1; i < count; ++i) {
        table >> off >> gen >> kind;
        EXPECT_EQ(pdf.compare(std::stoul(off), std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << i;
    }
    size_t startxref = pdf.find("startxref\n");
    // The search for the table matched from the line feed before it, hence the 1.
    EXPECT_EQ(std::stoul(pdf.substr(startxref + 10)), xref + 1);
}

TEST_F(PrintFileTest, ChooserNumbersFilesAndUsesThePrintQueueWhenThereIsOne) {
    std::snprintf(g_Settings.working_directory, sizeof(g_Settings.working_directory), "%s", dir.string().c_str());
    // a print queue program that records its arguments
    fsys::path bin = dir / "bin";
    fsys::create_directories(bin);
    {
        std::ofstream lp(bin / "lp");
        lp << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << (dir / "lp.args").string() << "\"\n";
    }
    fsys::permissions(bin / "lp", fsys::perms::owner_all);
    ::setenv("PATH", bin.string().c_str(), 1);
    PrintRecord* r = Print_pChoosePrinter(nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(Print_bStartDoc(r, nullptr, "Components; rm -rf /", 12, "Arial", 1.0f), 1);
    ASSERT_EQ(Print_bEndDoc(r, nullptr), 1);
    delete r;
    EXPECT_TRUE(fsys::exists(dir / "print" / "1.pdf"));
    std::string args = readAll(dir / "lp.args");
    // The title must arrive as a single argument after -t, its blanks and semicolon untouched,
    // followed by the absolute path.
    EXPECT_EQ(args, "-t\nComponents; rm -rf /\n" + fsys::absolute(dir / "print" / "1.pdf").string() + "\n");
    ::setenv("PATH", (dir / "nothing").string().c_str(), 1);
    // PATH now names a folder this test never makes, so no queue program is found there; the file
    // is still written, with number 2 because 1.pdf exists.
    r = Print_pChoosePrinter(nullptr);
    ASSERT_EQ(Print_bStartDoc(r, nullptr, "Second", 12, "Arial", 1.0f), 1);
    ASSERT_EQ(Print_bEndDoc(r, nullptr), 1);
    delete r;
    EXPECT_TRUE(fsys::exists(dir / "print" / "2.pdf"));
}

}  // namespace
