/*
 * Collects text placed in device units on pages, writes it as a PDF file and can hand a file to
 * the system's print queue. PdfPrinter expects startDoc, then startPage, textOut and endPage for
 * each page, then endDoc; calls out of that order return false. The work happens in endDoc, which
 * converts the stored items to points, has buildPdf lay out the document and writes the result.
 */
#include "platform/print/print.h"

#include "platform/fs/fs.h"
#include "platform/fs/process.h"

#include <cstdio>
#include <cstdlib>

namespace qel::print {

namespace {

// Fixed notation matters here, because PDF numbers may not carry an exponent.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// A PDF literal string: bytes kept (WinAnsiEncoding), the delimiters escaped,
// control and high bytes written as octal escapes.
std::string pdfString(const std::string& s) {
    std::string out = "(";
    for (unsigned char c : s) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c > 126) {
            // Three octal digits are written so that a digit following in the text is not read as
            // part of the escape: byte 0xE9 becomes \351.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + ")";
}

}  // namespace

std::string buildPdf(const std::vector<std::vector<PdfText>>& pages, double width, double height,
                     const std::string& title) {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;  // of objects 1..n
    // Numbers an object by the order of the calls and notes its byte offset for the xref table.
    // The fixed references below, such as 2 0 R and 3 0 R, hold only while that order stays the
    // same.
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    size_t n = pages.size();
    // 1 catalog, 2 pages, 3 font, 4 info, then per page: page, contents.
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Page i is object 5 + 2i and its contents 6 + 2i, so two pages use 5, 6 and 7, 8.
    for (size_t i = 0; i < n; ++i) kids += std::to_string(5 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(n) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
    object("<< /Title " + pdfString(title) + " /Producer (QEL) >>");
    for (size_t i = 0; i < n; ++i) {
        std::string content;
        for (const PdfText& t : pages[i]) {
            // PDF places text by its baseline from the bottom of the page;
            // Courier's ascent is about 0.8 of its size.
            double baseline = height - t.y - t.size * 0.8;
            // On a page 792 points high, text of size 10 at y = 72 gets the baseline 792 - 72 - 8
            // = 712.
            content += "BT /F1 " + number(t.size) + " Tf " + number(t.x) + " " + number(baseline) + " Td " +
                       pdfString(t.text) + " Tj ET\n";
        }
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + number(width) + " " + number(height) +
               "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(6 + 2 * i) + " 0 R >>");
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char buf[32];
        // Readers find entries by position, so an entry must be exactly 20 bytes, including the
        // space before the newline.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", o);
        out += buf;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

PdfPrinter::PdfPrinter(std::string outputPath, int dpi, int paperWidth, int paperHeight, int margin)
    : path_(std::move(outputPath)), dpi_(dpi), paperWidth_(paperWidth), paperHeight_(paperHeight), margin_(margin) {}

bool PdfPrinter::startDoc(const std::string& title) {
    if (inDoc_ || path_.empty()) return false;
    inDoc_ = true;
    title_ = title;
    pages_.clear();
    return true;
}

bool PdfPrinter::startPage() {
    if (!inDoc_ || inPage_) return false;
    inPage_ = true;
    pages_.emplace_back();
    return true;
}

bool PdfPrinter::endPage() {
    if (!inPage_) return false;
    inPage_ = false;
    return true;
}

// Leaves the document state before writing, so a new document can be started even after a failed
// write.
bool PdfPrinter::endDoc() {
    if (!inDoc_ || inPage_) return false;
    inDoc_ = false;
    // Points per device unit: at 600 dpi, 300 units become 36 points.
    double scale = 72.0 / dpi_;
    std::vector<std::vector<PdfText>> out;
    for (const auto& page : pages_) {
        out.emplace_back();
        for (const TextItem& t : page) {
            PdfText p;
            p.size = t.height * scale;
            // Courier gives all characters the same advance, so the width follows from the byte
            // count; centred text moves left by half of it.
            double w = kCourierAdvanceEm * p.size * double(t.text.size());
            p.x = (margin_ + t.x) * scale - (t.centred ? w / 2 : 0.0);
            p.y = (margin_ + t.y) * scale;
            p.text = t.text;
            out.back().push_back(std::move(p));
        }
    }
    pdf_ = buildPdf(out, paperWidth_ * scale, paperHeight_ * scale, title_);
    if (!qel::fs::writeFileAtomic(path_, pdf_)) return false;
    // A false result from the hook fails the call, though the file is already written.
    if (afterWrite && !afterWrite(path_, title_)) return false;
    return true;
}

// The height stays in force across pages and documents until it is set again. The face is only
// stored, as buildPdf sets text in Courier.
bool PdfPrinter::selectFont(int height, const std::string& face) {
    if (height <= 0) return false;
    fontHeight_ = height;
    face_ = face;
    return true;
}

// Copies the current font height into the item, so a later selectFont leaves earlier text as it
// was.
bool PdfPrinter::textOut(int x, int y, const std::string& text, bool centred) {
    if (!inPage_ || fontHeight_ <= 0) return false;
    pages_.back().push_back(TextItem{x, y, fontHeight_, centred, text});
    return true;
}

// Prefers lp over lpr and returns an empty string when neither is on the path.
std::string printQueueProgram() {
    for (const char* name : {"lp", "lpr"}) {
        std::string full = qel::fs::findOnPath(name);
        if (!full.empty()) return full;
    }
    return {};
}

bool sendToPrintQueue(const std::string& path, const std::string& title) {
    std::string program = printQueueProgram();
    if (program.empty()) return false;
    // The slash belongs to the test: /usr/bin/lp matches, while /usr/bin/lpr ends in "lpr". The
    // two programs take the title through different options.
    bool isLp = program.size() >= 3 && program.compare(program.size() - 3, 3, "/lp") == 0;
    std::vector<std::string> args = {program};
    if (isLp) {
        args.insert(args.end(), {"-t", title, path});
    } else {
        args.insert(args.end(), {"-T", title, path});
    }
    return qel::fs::runProgram(args);
}

}  // namespace qel::print
