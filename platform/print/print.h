// Printing: a printer device with the page questions and the document,
// page, font and text calls a line printer needs. Pages go to a PDF file of
// our own writing (text in one of the standard PDF fonts) and, when the
// system has a print queue (lp or lpr), the finished file is handed to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel::print {

// One piece of text drawn on a page, in device units from the top left.
struct TextItem {
    int x = 0;
    int y = 0;
    int height = 0;  // character height of the font in device units
    bool centred = false;
    std::string text;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Device questions: printable width and height in device units, and
    // device units per inch vertically.
    virtual int horzRes() const = 0;
    virtual int vertRes() const = 0;
    virtual int logPixelsY() const = 0;

    virtual bool startDoc(const std::string& title) = 0;
    virtual bool startPage() = 0;
    virtual bool endPage() = 0;
    virtual bool endDoc() = 0;
    // Font by character height (device units) and face name.
    virtual bool selectFont(int height, const std::string& face) = 0;
    // `centred`: x is the horizontal middle of the text; otherwise its left.
    // y is the top of the text.
    virtual bool textOut(int x, int y, const std::string& text, bool centred) = 0;
};

// A virtual printer of fixed geometry that keeps every page's text and
// writes the document as a PDF file at endDoc (temporary name, renamed).
class PdfPrinter : public Printer {
public:
    // Default: US Letter at 300 units per inch with quarter-inch margins.
    explicit PdfPrinter(std::string outputPath, int dpi = 300, int paperWidth = 2550, int paperHeight = 3300,
                        int margin = 75);

    int horzRes() const override { return paperWidth_ - 2 * margin_; }
    int vertRes() const override { return paperHeight_ - 2 * margin_; }
    int logPixelsY() const override { return dpi_; }

    bool startDoc(const std::string& title) override;
    bool startPage() override;
    bool endPage() override;
    bool endDoc() override;
    bool selectFont(int height, const std::string& face) override;
    bool textOut(int x, int y, const std::string& text, bool centred) override;

    const std::vector<std::vector<TextItem>>& pages() const { return pages_; }
    const std::string& outputPath() const { return path_; }
    const std::string& title() const { return title_; }
    // After endDoc: the PDF as written.
    const std::string& pdf() const { return pdf_; }
    // Called with the written file at the end of endDoc (the print queue).
    bool (*afterWrite)(const std::string& path, const std::string& title) = nullptr;

private:
    std::string path_;
    int dpi_, paperWidth_, paperHeight_, margin_;
    std::string title_;
    std::string face_;
    int fontHeight_ = 0;
    bool inDoc_ = false;
    bool inPage_ = false;
    std::vector<std::vector<TextItem>> pages_;
    std::string pdf_;
};

// Builds a PDF of text pages: each page a list of items (positions in points
// from the top left of a page of width x height points, y the top of the
// text), in Courier.
struct PdfText {
    double x = 0, y = 0, size = 10;
    std::string text;  // Windows-1252 bytes
};
std::string buildPdf(const std::vector<std::vector<PdfText>>& pages, double width, double height,
                     const std::string& title);

// Reports print in the fixed-pitch standard font "Courier" whatever face is
// asked for: its glyphs are 0.6 of the font size wide, so centring and
// column layout are exact without font metrics files.
constexpr double kCourierAdvanceEm = 0.6;

// The system print queue: the program found on PATH ("lp" or "lpr"), or
// empty when there is none.
std::string printQueueProgram();
// Hands a file to the print queue (no shell; the title goes as its own
// argument). False when there is no queue or the program fails.
bool sendToPrintQueue(const std::string& path, const std::string& title);

}  // namespace qel::print
