// One open dBASE table of the game: a short-lived object inside a table
// reader or writer, over the platform's dBASE module. Fields are addressed by
// position from 1.
//
// Readers open the table itself; writers open a working copy (bOpenForWrite)
// that bClose renames over the table, so a failed save never leaves a
// half-written table. A table that cannot be opened is reported and clears
// the "flag_write_dbf" setting for the rest of the run.
#pragma once

#include "platform/dbf/dbf.h"

#include <cstddef>
#include <string>
#include <vector>

// Reports of the table code (bad rows, tables that cannot be read or
// written): each goes to the warning log and is kept here (the last 500) for
// the tools and tests.
void vTableReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
const std::vector<std::string>& TableReports();
void vClearTableReports();

// While it lasts, reports name a table of `folder` (a private folder an
// archive was unpacked into) as the archive's member, "dbf.res:frame.dbf",
// rather than by its path there.
class TableArchiveScope {
public:
    TableArchiveScope(const std::string& folder, const std::string& archiveName);
    ~TableArchiveScope();
    TableArchiveScope(const TableArchiveScope&) = delete;
    TableArchiveScope& operator=(const TableArchiveScope&) = delete;
};

class cssDbfTable {
public:
    cssDbfTable();
    explicit cssDbfTable(const char* fileName);
    // Closes the table; a working copy that was not closed is dropped.
    ~cssDbfTable();
    cssDbfTable(const cssDbfTable&) = delete;
    cssDbfTable& operator=(const cssDbfTable&) = delete;

    // Opens "<folder>/<file name>" for reading.
    bool bOpen(const std::string& folder, const char* fileName);
    bool bOpen(const std::string& folder);
    // Opens a working copy of the existing table for rewriting.
    bool bOpenForWrite(const std::string& folder, const char* fileName);
    // Closes; a working copy replaces the table unless a write failed. False
    // when something was not written.
    bool bClose();

    // Deletes every record and packs the table.
    bool bDeleteAll();
    void vDeleteAll() { (void)bDeleteAll(); }
    // Appends a blank record and makes it current; the record count.
    int iAppendBlank();
    bool bTop();
    bool bSkip();
    bool bEof();
    bool bGo(long record);
    long lRecNo() const;
    long lRecCount() const;
    int iFieldCount() const;

    // Field j of the current record as text: trailing blanks cut, at most
    // 256 characters; valid until the next access.
    const char* pGetText(int j);
    // The same into a buffer of `capacity` bytes; false (and an empty text)
    // when the text does not fit.
    bool bGetText(int j, char* destination, size_t capacity);
    template <size_t N>
    void vGetText(int j, char (&destination)[N]) {
        (void)bGetText(j, destination, N);
    }
    int iGetInt(int j, int* out = nullptr);
    unsigned uGetUnsigned(int j);
    float fGetFloat(int j, float* out = nullptr);

    // Write field j of the current record and the record. A text longer
    // than the field is cut and reported.
    void vSetInt(int j, int value);
    void vSetUnsigned(int j, unsigned value);
    void vSetFloat(int j, float value);
    void vSetText(int j, const char* text);

    const std::string& sPath() const { return path; }
    const std::string& sError() const { return c4.errorText; }
    bool bWriteFailed() const { return writeFailed; }

private:
    bool bOpenPath(const std::string& folder, const char* fileName, bool forWrite);
    bool bSetField(int j, const char* text);

    const char* fileName = nullptr;
    std::string path;
    std::string text;  // the last field read
    CODE4 c4;
    DATA4* data = nullptr;
    Field4 field;
    bool writeFailed = false;
};
