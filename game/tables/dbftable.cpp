/*
 * Gives the table code one object for a DBF file: open it, move through the records, read or write
 * fields by column number, close it. Write errors are collected in writeFailed while the writer
 * carries on, and bClose turns them into a discarded copy and a false result. Every problem goes
 * through vTableReport, which issues the warnings and keeps a bounded list of texts. While a
 * TableArchiveScope exists, folder paths in those texts are replaced by the archive's name.
 */
#include "game/tables/dbftable.h"

#include "game/foundation/qelerror.h"
#include "game/foundation/datawarning.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {
// A local static is built on first use, so a report made during static initialisation already
// finds its list.
std::vector<std::string>& reports() {
    static std::vector<std::string> r;
    return r;
}
// At this count the oldest report is dropped for each new one.
constexpr size_t kMaxReports = 500;

// The private unpack folders in use, each with the archive name reports
// show in its place.
struct ShownFolder {
    std::vector<std::string> prefixes;  // the folder as given and as on disk, each with its separator
    std::string archive;
};
std::vector<ShownFolder>& shownFolders() {
    static std::vector<ShownFolder> f;
    return f;
}

std::string withArchiveNames(std::string text) {
    for (const ShownFolder& f : shownFolders())
        for (const std::string& prefix : f.prefixes)
            for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) {
                text.replace(at, prefix.size(), f.archive + ":");
                // Steps over the inserted name and colon, so a prefix that occurs inside the
                // archive name is not replaced again without end.
                at += f.archive.size() + 1;
            }
    return text;
}

// The data file a report is about (the first word naming a table, archive or
// text file), or the whole report when it names none.
std::string reportedFile(const std::string& text) {
    // Lowering keeps the length, so positions found in this copy are valid in the original text,
    // from which the name is cut with its case intact.
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Each extension is searched through the whole text before the next is tried. In "main.res:
    // gun.dbf missing" the result is therefore "gun.dbf", although the archive stands first.
    for (const char* ext : {".dbf", ".res", ".txt", ".bin", ".rst"}) {
        for (size_t at = 0; (at = lower.find(ext, at)) != std::string::npos; at += 4) {
            const size_t end = at + 4;
            // A letter, digit or underscore after the extension means a longer word such as
            // ".dbfx", so the search goes on behind it.
            if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) continue;
            size_t begin = text.find_last_of(" \"'(", at);
            begin = begin == std::string::npos ? 0 : begin + 1;
            return text.substr(begin, end - begin);
        }
    }
    return text;
}
}  // namespace

void vTableReport(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = withArchiveNames(qel::formatV(fmt, args));
    va_end(args);
    // The text goes in as an argument, not as the format, because file names or field values in it
    // may contain percent signs.
    WarningMessage("tables", 0, ERR_MESSAGE, 0, "%s", text.c_str());
    // The player sees it too, once per file.
    DataWarning(reportedFile(text).c_str(), "tables: %s", text.c_str());
    auto& r = reports();
    if (r.size() >= kMaxReports) r.erase(r.begin());
    r.push_back(std::move(text));
}

TableArchiveScope::TableArchiveScope(const std::string& folder, const std::string& archiveName) {
    ShownFolder f;
    f.archive = archiveName;
    const std::string onDisk = qel::fs::resolve(folder);
    // Both spellings of the folder are stored with both separators. An empty folder is left out,
    // since its prefix would be a bare separator and match inside every path.
    for (const std::string& base : {folder, onDisk})
        for (const char* sep : {"\\", "/"})
            if (!base.empty()) f.prefixes.push_back(base + sep);
    shownFolders().push_back(std::move(f));
}

// Removes the newest entry, whichever scope made it, so scopes must end in the reverse order of
// their creation, as local variables do.
TableArchiveScope::~TableArchiveScope() { shownFolders().pop_back(); }

const std::vector<std::string>& TableReports() { return reports(); }
void vClearTableReports() {
    reports().clear();
    vClearDataWarnings();
}

cssDbfTable::cssDbfTable() { code4initLow(&c4, nullptr, 6300); }
cssDbfTable::cssDbfTable(const char* name) : fileName(name) { code4initLow(&c4, nullptr, 6300); }

cssDbfTable::~cssDbfTable() {
    // A table still open here takes the discard path, so a writer has to call bClose itself to
    // keep its records.
    if (data) d4closeDiscard(data);
}

bool cssDbfTable::bOpenPath(const std::string& folder, const char* name, bool forWrite) {
    // Closing comes first because bClose still needs the old path and writeFailed for its result
    // and report.
    if (data) bClose();
    fileName = name;
    path = qel::fs::join(folder, name ? name : "");
    writeFailed = false;
    data = forWrite ? d4openCopy(&c4, path.c_str()) : d4open(&c4, path.c_str());
    if (!data) {
        // Any failed open clears this global flag, including one for reading.
        g_Settings.flag_write_dbf = 0;
        vTableReport("%s", c4.errorText.c_str());
        return false;
    }
    return true;
}

bool cssDbfTable::bOpen(const std::string& folder, const char* name) { return bOpenPath(folder, name, false); }
bool cssDbfTable::bOpen(const std::string& folder) { return bOpenPath(folder, fileName, false); }
bool cssDbfTable::bOpenForWrite(const std::string& folder, const char* name) { return bOpenPath(folder, name, true); }

bool cssDbfTable::bClose() {
    // With nothing open the last outcome is repeated, so a second call after a failed close still
    // returns false.
    if (!data) return !writeFailed;
    DATA4* d = data;
    // Cleared before closing, so neither a second bClose nor the destructor can close the same
    // handle again.
    data = nullptr;
    if (writeFailed) {
        d4closeDiscard(d);
        vTableReport("%s was not written: %s", path.c_str(), c4.errorText.c_str());
        return false;
    }
    if (d4close(d) != 0) {
        writeFailed = true;
        vTableReport("%s", c4.errorText.c_str());
        return false;
    }
    return true;
}

bool cssDbfTable::bDeleteAll() {
    if (!data) return false;
    // Deleting only marks a record in a DBF file; the pack below removes the marked ones. A
    // failure does not stop the loop but is remembered for bClose.
    for (d4top(data); !d4eof(data); d4skip(data, 1))
        if (d4delete(data) != 0) writeFailed = true;
    if (d4pack(data) != 0) writeFailed = true;
    d4top(data);
    return !writeFailed;
}

int cssDbfTable::iAppendBlank() {
    if (!data) return 0;
    const long n = d4appendBlank(data);
    // Record numbers start at 1, so 0 is free to mean failure.
    if (n < 0) {
        writeFailed = true;
        return 0;
    }
    return static_cast<int>(n);
}

bool cssDbfTable::bTop() { return data && d4top(data) == 0; }
bool cssDbfTable::bSkip() { return data && d4skip(data, 1) == 0; }
// No open table counts as the end, so a top, eof, skip loop does not run its body.
bool cssDbfTable::bEof() { return !data || d4eof(data); }
bool cssDbfTable::bGo(long record) { return data && d4go(data, record) == 0; }
long cssDbfTable::lRecNo() const { return data ? d4recNo(data) : 0; }
long cssDbfTable::lRecCount() const { return data ? d4recCount(data) : 0; }
int cssDbfTable::iFieldCount() const { return data ? d4numFields(data) : 0; }

// The pointer refers to the shared text member and holds only until the next field is read or set
// on this object.
const char* cssDbfTable::pGetText(int j) {
    text.clear();
    if (data) {
        field.init(d4fieldJ(data, j));
        text = field.text();
    }
    return text.c_str();
}

bool cssDbfTable::bGetText(int j, char* destination, size_t capacity) {
    pGetText(j);
    // Text that does not fit is refused, not cut: 8 characters need a capacity of 9, and with less
    // the destination becomes an empty string.
    if (text.size() + 1 > capacity) {
        if (capacity) destination[0] = 0;
        return false;
    }
    std::memcpy(destination, text.c_str(), text.size() + 1);
    return true;
}

int cssDbfTable::iGetInt(int j, int* out) {
    pGetText(j);
    const int v = static_cast<int>(c4atol(text.c_str(), -1));
    if (out) *out = v;
    return v;
}

unsigned cssDbfTable::uGetUnsigned(int j) {
    pGetText(j);
    // Written unsigned: take the text's value modulo 2^32.
    const double d = c4atod(text.c_str(), -1);
    // Values that fit neither a signed nor an unsigned 32-bit number give 0.
    if (d >= 4294967296.0 || d <= -2147483649.0) return 0;
    // Negative values pass through int because converting a negative double straight to unsigned
    // is undefined. So -1 becomes 4294967295.
    return d < 0 ? static_cast<unsigned>(static_cast<int>(d)) : static_cast<unsigned>(d);
}

float cssDbfTable::fGetFloat(int j, float* out) {
    pGetText(j);
    const float v = c4atof(text.c_str(), -1);
    if (out) *out = v;
    return v;
}

bool cssDbfTable::bSetField(int j, const char* value) {
    if (!data) return false;
    field.init(d4fieldJ(data, j));
    if (!field.isValid()) {
        writeFailed = true;
        vTableReport("%s has no column %d", path.c_str(), j);
        return false;
    }
    // An overlong value is only reported. It does not set writeFailed, so the table can still be
    // saved.
    if (static_cast<int>(std::strlen(value)) > field.len())
        vTableReport("%s, record %ld, column %d: \"%s\" cut to %d characters", path.c_str(), lRecNo(), j, value,
                     field.len());
    text = value;
    if (!field.assign(value) || d4writeLow(data, -1, 0) != 0) {
        writeFailed = true;
        return false;
    }
    return true;
}

// The setters return nothing; a failure shows up in the result of bClose.
void cssDbfTable::vSetInt(int j, int value) { bSetField(j, std::to_string(value).c_str()); }
void cssDbfTable::vSetUnsigned(int j, unsigned value) { bSetField(j, std::to_string(value).c_str()); }
void cssDbfTable::vSetFloat(int j, float value) {
    char t[24];
    f4formatFloat(static_cast<double>(value), t);
    bSetField(j, t);
}
void cssDbfTable::vSetText(int j, const char* value) { bSetField(j, value ? value : ""); }
