/*
 * Lays text out line by line on a printer device and breaks pages as it goes. A document runs
 * through Print_bStartDoc, then Print_bPrintLine for its text, then Print_bEndDoc, with the record
 * holding the device. Position, metrics and font name sit in the one global g_PrintJob, so two
 * documents cannot be interleaved. Failures return 0, and a failed document or page step in
 * starting or ending also shows a message box.
 */
#include "game/shell/devtools/print.h"

#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"
#include "platform/window/window.h"

#include <cstdio>
#include <filesystem>

PrintJob g_PrintJob;

namespace {

int lineAdvance() { return g_PrintJob.iLineHeight * int(g_PrintJob.fLineSpacing); }

bool fail(HWND owner, const char* what) {
    MessageBoxA(owner, what, "Error", MB_OK);
    return false;
}

// A new page when the next line would pass the bottom.
bool pageTest(qel::print::Printer& p) {
    // The comparison is strict, so a line ending exactly at the bottom stays: with height 50 and
    // factor 1 on a page of 1000, y = 950 still fits and 1000 breaks.
    if (float(g_PrintJob.y) > float(g_PrintJob.iPageHeight) - float(g_PrintJob.iLineHeight) * g_PrintJob.fLineSpacing) {
        if (!p.endPage() || !p.startPage()) return false;
        g_PrintJob.y = 0;
        if (!p.selectFont(g_PrintJob.iLineHeight, g_PrintJob.face)) return false;
    }
    return true;
}

bool drawLine(qel::print::Printer& p, const std::string& line) {
    if (!p.textOut(0, g_PrintJob.y, line, false)) return false;
    g_PrintJob.y += lineAdvance();
    return true;
}

}  // namespace

PrintRecord* Print_pMakePdfRecord(const std::string& pdfPath, bool useQueue) {
    auto* r = new PrintRecord();
    auto pdf = std::make_unique<qel::print::PdfPrinter>(pdfPath);
    if (useQueue) pdf->afterWrite = &qel::print::sendToPrintQueue;
    r->pDevice = std::move(pdf);
    return r;
}

PrintRecord* Print_pChoosePrinter(HWND owner) {
    (void)owner;
    const char* root = g_Settings.working_directory;
    std::string folder = *root ? qel::fs::join(root, "print") : std::string("print");
    qel::fs::makeDirectories(folder);
    std::error_code ec;
    std::string real = std::filesystem::absolute(qel::fs::resolve(folder), ec).string();
    if (ec || !qel::fs::isDirectory(real)) return nullptr;
    // Tries 1.pdf to 9999.pdf and gives up with null when all of them exist.
    for (int n = 1; n < 10000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%d.pdf", n);
        std::string path = real + "/" + name;
        if (!qel::fs::exists(path)) return Print_pMakePdfRecord(path, !qel::print::printQueueProgram().empty());
    }
    return nullptr;
}

int Print_bStartDoc(PrintRecord* record, HWND owner, const char* title, int pointSize, const char* face,
                    float lineSpacing) {
    if (!record || !record->pDevice) return fail(owner, "StartDoc");
    qel::print::Printer& p = *record->pDevice;
    if (!p.startDoc(title ? title : "")) return fail(owner, "StartDoc");
    if (!p.startPage()) return fail(owner, "StartPage");
    // Replaced only after the page has started, so a failure before this leaves the previous job
    // state.
    g_PrintJob = PrintJob{};
    g_PrintJob.fLineSpacing = lineSpacing;
    g_PrintJob.iPageWidth = p.horzRes();
    g_PrintJob.iPageHeight = p.vertRes();
    // Point size to device units, rounded: MulDiv(size, dpi, 72).
    int64_t num = int64_t(pointSize) * p.logPixelsY();
    // Half of 72 is added for rounding, with the sign of the number: 10 points at 300 dpi is 3036
    // / 72 = 42.
    g_PrintJob.iLineHeight = int((num >= 0 ? num + 36 : num - 36) / 72);
    g_PrintJob.face = face ? face : "";
    if (!p.selectFont(g_PrintJob.iLineHeight, g_PrintJob.face)) return 0;
    if (!p.textOut(g_PrintJob.iPageWidth / 2, g_PrintJob.y, title ? title : "", true)) return 0;
    g_PrintJob.y += lineAdvance();
    return Print_bPrintLine(record, "");
}

int Print_bPrintLine(PrintRecord* record, const char* text) {
    if (!record || !record->pDevice) return 0;
    qel::print::Printer& p = *record->pDevice;
    if (!pageTest(p)) return 0;
    std::string buffer;
    const size_t room = PRINT_LINE_BUFFER - 1;
    auto put = [&](char c) -> bool {
        // A line longer than the buffer goes on over as many lines as it
        // needs instead of being cut.
        if (buffer.size() >= room) {
            // Flushes only when one more character arrives, so exactly 1011 characters stay one
            // line.
            if (!drawLine(p, buffer) || !pageTest(p)) return false;
            buffer.clear();
        }
        buffer.push_back(c);
        return true;
    };
    for (const char* c = text ? text : ""; *c; ++c) {
        if (*c == '\t') {
            for (int i = 0; i < 5; ++i)
                if (!put(' ')) return 0;
        } else if (*c == '\n') {
            if (!drawLine(p, buffer) || !pageTest(p)) return 0;
            buffer.clear();
        } else if (!put(*c)) {
            return 0;
        }
    }
    // The rest is drawn even when empty, so a text ending in a line feed gives one more, empty
    // line.
    return drawLine(p, buffer) ? 1 : 0;
}

int Print_bEndDoc(PrintRecord* record, HWND owner) {
    if (!record || !record->pDevice) return fail(owner, "EndPage");
    qel::print::Printer& p = *record->pDevice;
    if (!p.endPage()) return fail(owner, "EndPage");
    if (!p.endDoc()) return fail(owner, "EndDoc");
    // Only a successful end drops the device; the record stays with the caller, and later calls on
    // it fail the null check.
    record->pDevice.reset();
    return 1;
}
