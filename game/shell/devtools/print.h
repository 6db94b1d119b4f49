// The line printer of the table editors: choose a printer, start a document
// with a centred title line, print lines with tab expansion and page breaks,
// end the document.
#pragma once

#include "platform/base/win32types.h"
#include "platform/print/print.h"

#include <memory>
#include <string>

// The print record the chooser makes and the caller owns; its device is the
// printer, closed by Print_bEndDoc.
struct PrintRecord {
    std::unique_ptr<qel::print::Printer> pDevice;
    WORD nFromPage = 0xFFFF;
    WORD nToPage = 0xFFFF;
    WORD nMinPage = 1;
    WORD nMaxPage = 0xFFFF;
    WORD nCopies = 1;
};

constexpr int PRINT_LINE_BUFFER = 1012;  // characters of one printed line, with the terminator

// Makes the record. The printer is a PDF file "print\<n>.pdf" under the
// working folder (the first free number); when the system has a print queue
// the file is also sent to it. Null when no file can be made.
PrintRecord* Print_pChoosePrinter(HWND owner);
// The same with a given PDF path (and queue use), for tools and tests.
PrintRecord* Print_pMakePdfRecord(const std::string& pdfPath, bool useQueue);

int Print_bStartDoc(PrintRecord* record, HWND owner, const char* title, int pointSize, const char* face,
                    float lineSpacing);
int Print_bPrintLine(PrintRecord* record, const char* text);
int Print_bEndDoc(PrintRecord* record, HWND owner);

// The job state, for tests.
struct PrintJob {
    int y = 0;
    float fLineSpacing = 1.0f;
    int iPageWidth = 0;
    int iPageHeight = 0;
    int iLineHeight = 0;
    std::string face;
};
extern PrintJob g_PrintJob;
