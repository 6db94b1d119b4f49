// dBASE tables (".dbf", dBASE III layout) in the call shape the game's table
// code uses: a library context, open, walk (top, skip, end of file, go),
// append blank, delete and pack, fields by position, write the record, close.
//
// The files are read and written through shapelib's DBF functions. Before a
// file is handed to shapelib its header, field descriptors and size are
// checked here, so a truncated or corrupt table is refused with a clear error
// text in the context instead of being read past its end.
//
// Records are counted from 1; fields are addressed by position from 1.
// Records marked deleted are passed over by top and skip.
//
// Writing a field copies its text from the field's first byte, cut to the
// field's width and padded with blanks (readers also accept a text ended by a
// zero byte). Packing writes the kept records to a temporary file and renames
// it over the table, so a failure leaves the table as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Longest text a field conversion gives (the rest of a wider field is cut).
constexpr int kDbfFieldTextMax = 256;
// Largest table accepted (records times record length plus header).
constexpr size_t kDbfMaxFileSize = size_t(256) << 20;

// Library context: one per open table. The last error stays until the next
// call that fails or the next code4initLow.
struct CODE4 {
    int errorCode = 0;      // 0, or one of the DBF4_ERR codes
    std::string errorText;  // what failed, with the file's path
    long version = 0;
};

enum : int {
    DBF4_ERR_OPEN = -10,     // the file cannot be opened
    DBF4_ERR_FORMAT = -20,   // not a dBASE table, or a corrupt or truncated one
    DBF4_ERR_WRITE = -30,    // a write, create, pack or rename failed
    DBF4_ERR_RECORD = -40,   // no such record
    DBF4_ERR_FIELD = -50,    // no such field
};

// Initialises a context (no default folder is used); returns 0.
int code4initLow(CODE4* c4, const char* defaultFolder, long version);

struct DATA4;  // an open table

// Field definition for creating a table: name (at most 10 characters), type
// 'C' text, 'N' number, width in characters, decimals (numbers only).
struct DbfFieldDef {
    const char* name;
    char type;
    int width;
    int decimals;
};

// Opens an existing table for reading and writing (read only when the file
// cannot be written). Null on failure, with the error in the context.
DATA4* d4open(CODE4* c4, const char* path);
// Opens a working copy of an existing table: every change goes to the copy,
// and d4close renames the copy over the table (d4closeDiscard drops it). A
// save interrupted half way therefore never leaves a half-written table.
DATA4* d4openCopy(CODE4* c4, const char* path);
// Creates a new empty table with these fields, replacing any file of that
// name (written to a temporary name and renamed), and opens it.
DATA4* d4create(CODE4* c4, const char* path, const DbfFieldDef* fields, int count);
// Creates a new empty table as a working copy: the records go to a work file
// beside `path` (made exclusively, under a name no one can predict), and
// d4close renames it over `path` (d4closeDiscard drops it). The way to write
// a whole table that must appear complete or not at all.
DATA4* d4createWork(CODE4* c4, const char* path, const DbfFieldDef* fields, int count);
// Writes what is pending and closes; for a working copy, renames it over the
// table. 0 on success, else an error code (the context keeps the text).
int d4close(DATA4* data);
// Closes without keeping anything a working copy holds.
void d4closeDiscard(DATA4* data);

// Moves to the first record that is not deleted (end of file when none).
int d4top(DATA4* data);
// Moves n records forward (n > 0) over the records that are not deleted.
int d4skip(DATA4* data, long n);
// Non-zero at the end of file (also for an empty table).
int d4eof(DATA4* data);
// Makes record n current (1 .. count); an error otherwise.
int d4go(DATA4* data, long record);
long d4recNo(const DATA4* data);
long d4recCount(const DATA4* data);
// Appends a blank record (blanks in every field) and makes it current; the
// record count, or a negative error code.
long d4appendBlank(DATA4* data);
// Marks the current record deleted.
int d4delete(DATA4* data);
int d4deleted(const DATA4* data);
// Removes the deleted records (temporary file + rename); no current record
// afterwards (end of file).
int d4pack(DATA4* data);
// Writes the current record (record -1) or record n from the record buffer.
int d4writeLow(DATA4* data, long record, int unlock);
int d4numFields(const DATA4* data);
const std::string& d4path(const DATA4* data);
CODE4* d4context(DATA4* data);

// Field at position j (1-based) of an open table; null when there is none.
struct FIELD4;
FIELD4* d4fieldJ(DATA4* data, int j);

// Field accessor, re-pointed at a field before every access. Reads and
// writes go through the current record's buffer.
class Field4 {
public:
    Field4() = default;
    explicit Field4(FIELD4* field) : pField(field) {}
    void init(FIELD4* field) { pField = field; }
    bool isValid() const;

    // Field name, type ('C', 'N', ...), width and decimals.
    std::string name() const;
    char type() const;
    int len() const;
    int decimals() const;
    // The field's bytes in the current record buffer (len() bytes), null
    // when there is no current record.
    char* ptr() const;
    // The field's text up to its first zero byte, at most kDbfFieldTextMax
    // characters, trailing blanks cut. Empty without a current record.
    std::string text() const;
    // Writes a text into the record buffer: cut to the width, padded with
    // blanks. False when there is no current record.
    bool assign(const char* text);
    bool assignLong(long value);
    bool assignUnsigned(unsigned long value);
    bool assignDouble(double value);  // the text of f4formatFloat

private:
    FIELD4* pField = nullptr;
};

// Number conversions of field texts: leading blanks skipped, conversion
// stops at the first character that does not belong to the number; empty or
// non-numeric text gives 0. Integers are clamped to the int range; a double
// out of the float range is clamped to it, and NaN reads as 0.
long c4atol(const char* text, int length);
double c4atod(const char* text, int length);
float c4atof(const char* text, int length);

// Seven significant digits, general form: fixed notation unless the decimal
// exponent is below -4 or at least 7; trailing zeros after the point removed
// and the point kept ("100.", "0.5", "1.e-05"). NaN is written as 0 and the
// infinities as the largest float. `out` needs 24 bytes; returns the length.
int f4formatFloat(double value, char* out);

// Checks a table image: header, field descriptors, record length and the
// size the records need. False with a reason when it is not a usable table.
struct DbfLayout {
    long records = 0;
    int headerLength = 0;
    int recordLength = 0;
    int fields = 0;
};
bool dbf4checkImage(const unsigned char* data, size_t size, DbfLayout& layout, std::string& why);
