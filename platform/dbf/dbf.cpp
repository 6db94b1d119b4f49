/*
 * Reads and edits dBASE tables through shapelib, one current record at a time. Opening checks the
 * bytes on disk before shapelib sees them; d4top, d4skip and d4go then copy a record into a
 * buffer, Field4 reads and changes that buffer, and d4writeLow puts it back. A working copy or
 * work table lives in a sibling file until d4close renames it over the real table. Failures leave
 * a code and a text in the CODE4 context.
 */
#include "platform/dbf/dbf.h"

#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"
#include "platform/fs/safe_open.h"

#include <shapefil.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// Refers back to its table and is stored inside it, so a pointer to one is dead once the table is
// closed.
struct FIELD4 {
    DATA4* data = nullptr;
    int index = 0;  // 0-based
};

// An open table, owned by the caller until d4close or d4closeDiscard deletes it. The fields keep
// its address, so it must not be moved or copied.
struct DATA4 {
    CODE4* c4 = nullptr;
    DBFHandle h = nullptr;
    std::string path;        // the file shapelib has open
    std::string commitPath;  // for a working copy: the table it replaces
    bool readOnly = false;
    // Is 0 exactly while eof is true; setEof and loadRecord change the two together.
    long current = 0;        // 1-based; 0 = none (end of file)
    bool eof = true;
    // Field changes stay in this buffer until d4writeLow. Moving to another record first
    // overwrites them.
    std::vector<char> record;  // the current record's bytes (deletion flag first)
    std::vector<FIELD4> fields;
};

namespace {

// Returns the code it was given, so a caller can record an error and return it in one statement.
int fail(CODE4* c4, int code, const std::string& text) {
    if (c4) {
        c4->errorCode = code;
        c4->errorText = text;
    }
    return code;
}

// Every file the table library opens goes through these: a link at the name
// is never followed and only a regular file is used, so a name planted by
// someone else cannot steer a write into another file, and a pipe or device
// cannot hold a reader.
SAFile hookOpen(const char* name, const char* access) {
    const std::string a = access ? access : "rb";
    const bool plus = a.find('+') != std::string::npos;
    // Without O_NONBLOCK, opening a pipe for reading would wait for a writer before the file type
    // could be checked. The flag is taken off again once the file has proved regular.
    int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (a[0] == 'w')
        flags |= O_RDWR | O_CREAT;
    else
        flags |= plus ? O_RDWR : O_RDONLY;
    const int fd = ::open(name, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    // Truncation waits until the type is known. O_TRUNC in the open call would act before the
    // check.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (a[0] == 'w' && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A "w" access has been truncated already and was opened for both directions, so "rb+" fits
    // its descriptor.
    FILE* f = ::fdopen(fd, plus || a[0] == 'w' ? "rb+" : "rb");
    if (!f) ::close(fd);
    return reinterpret_cast<SAFile>(f);
}
FILE* asFile(SAFile f) { return reinterpret_cast<FILE*>(f); }
SAOffset hookRead(void* p, SAOffset size, SAOffset n, SAFile f) { return std::fread(p, size, n, asFile(f)); }
SAOffset hookWrite(void* p, SAOffset size, SAOffset n, SAFile f) { return std::fwrite(p, size, n, asFile(f)); }
SAOffset hookSeek(SAFile f, SAOffset offset, int whence) {
    return static_cast<SAOffset>(std::fseek(asFile(f), static_cast<long>(offset), whence));
}
SAOffset hookTell(SAFile f) { return static_cast<SAOffset>(std::ftell(asFile(f))); }
int hookFlush(SAFile f) { return std::fflush(asFile(f)); }
int hookClose(SAFile f) { return std::fclose(asFile(f)); }
int hookRemove(const char* name) { return ::unlink(name); }
// Drops shapelib's own messages; the callers look at the results and report through fail.
void hookError(const char*) {}
double hookAtof(const char* text) { return std::atof(text); }

SAHooks* safeHooks() {
    static SAHooks hooks = [] {
        SAHooks h;
        // The defaults come first, so that hooks not replaced below still have a value.
        SASetupDefaultHooks(&h);
        h.FOpen = hookOpen;
        h.FRead = hookRead;
        h.FWrite = hookWrite;
        h.FSeek = hookSeek;
        h.FTell = hookTell;
        h.FFlush = hookFlush;
        h.FClose = hookClose;
        h.Remove = hookRemove;
        h.Error = hookError;
        h.Atof = hookAtof;
        return h;
    }();
    return &hooks;
}

DBFHandle openTable(const std::string& path, const char* access) { return DBFOpenLL(path.c_str(), access, safeHooks()); }

// shapelib wants a name with the ".dbf" extension it adds itself.
std::string withDbfExtension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot counts as the start of an extension when it comes after the last slash:
    // "/data.v2/items" becomes "/data.v2/items.dbf", and "/data/items.DBF" becomes
    // "/data/items.dbf".
    std::string base = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot)
                                                                                                   : path;
    return base + ".dbf";
}

// Checks the file on disk before shapelib reads it.
bool checkFile(CODE4* c4, const std::string& path) {
    std::vector<unsigned char> image;
    if (!qel::fs::exists(path)) {
        fail(c4, DBF4_ERR_OPEN, "cannot open table " + path + ": no such file");
        return false;
    }
    if (!qel::fs::isRegularFile(path)) {
        fail(c4, DBF4_ERR_OPEN, "cannot open table " + path + ": not a regular file");
        return false;
    }
    // The size limit bounds the memory taken here, as the whole file is read in to be checked.
    if (!qel::fs::readFile(path, image, kDbfMaxFileSize)) {
        fail(c4, DBF4_ERR_OPEN, "cannot read table " + path + " (unreadable or larger than the limit)");
        return false;
    }
    DbfLayout layout;
    std::string why;
    if (!dbf4checkImage(image.data(), image.size(), layout, why)) {
        fail(c4, DBF4_ERR_FORMAT, "table " + path + " is not usable: " + why);
        return false;
    }
    return true;
}

// The common end of every open and create. It takes a finished path on disk, returns a table
// standing at end of file, and clears an earlier error from the context on success.
DATA4* openChecked(CODE4* c4, const std::string& diskPath) {
    // shapelib finds the file by its base name and a ".dbf" or ".DBF" extension.
    const size_t n = diskPath.size();
    // Mixed case such as ".Dbf" is refused here.
    if (n < 4 || (diskPath.compare(n - 4, 4, ".dbf") != 0 && diskPath.compare(n - 4, 4, ".DBF") != 0)) {
        fail(c4, DBF4_ERR_OPEN, "cannot open table " + diskPath + ": the name must end in .dbf");
        return nullptr;
    }
    if (!checkFile(c4, diskPath)) return nullptr;
    auto data = std::make_unique<DATA4>();
    data->c4 = c4;
    data->path = diskPath;
    // Writing is tried first. A file that can just be read still opens, and readOnly then makes
    // the changing functions refuse.
    data->h = openTable(diskPath, "rb+");
    if (!data->h) {
        data->h = openTable(diskPath, "rb");
        data->readOnly = true;
    }
    if (!data->h) {
        fail(c4, DBF4_ERR_OPEN, "cannot open table " + diskPath);
        return nullptr;
    }
    const int fieldCount = DBFGetFieldCount(data->h);
    data->fields.resize(static_cast<size_t>(fieldCount));
    // The vector gets its size once, before pointers to its elements are handed out, so they hold
    // while the table is open.
    for (int i = 0; i < fieldCount; ++i) data->fields[static_cast<size_t>(i)] = FIELD4{data.get(), i};
    data->record.assign(static_cast<size_t>(data->h->nRecordLength), ' ');
    c4->errorCode = 0;
    c4->errorText.clear();
    return data.release();
}

// Record numbers start at 1 here and at 0 in shapelib. The bytes are copied because shapelib
// returns its own buffer, which a later read reuses. A failed read leaves the position and the
// buffer as they were.
bool loadRecord(DATA4* d, long record) {
    const char* raw = DBFReadTuple(d->h, static_cast<int>(record - 1));
    if (!raw) return false;
    std::memcpy(d->record.data(), raw, d->record.size());
    d->current = record;
    d->eof = false;
    return true;
}

void setEof(DATA4* d) {
    d->current = 0;
    d->eof = true;
}

// From record `from` on, the first record not deleted.
int seekLive(DATA4* d, long from) {
    // Running past the last record is not an error: the table goes to end of file and the result
    // is 0. An empty table ends up there at once.
    const long count = d4recCount(d);
    for (long r = from; r <= count; ++r) {
        if (DBFIsRecordDeleted(d->h, static_cast<int>(r - 1))) continue;
        if (!loadRecord(d, r)) {
            setEof(d);
            return fail(d->c4, DBF4_ERR_FORMAT, "cannot read record " + std::to_string(r) + " of " + d->path);
        }
        return 0;
    }
    setEof(d);
    return 0;
}

int closeHandle(DATA4* d) {
    // A null handle is accepted, so closing a second time does nothing.
    if (!d->h) return 0;
    DBFClose(d->h);
    d->h = nullptr;
    return 0;
}

// A fresh work file beside the table, created exclusively under a name no
// one can predict ("<table>.<tag>-XXXXXXXXXX.dbf"); "" when none can be made.
std::string workSibling(const std::string& path, const char* tag) {
    const std::string base = withDbfExtension(path);
    const size_t slash = base.find_last_of('/');
    // The work file goes into the table's own folder, so the later rename stays within one file
    // system. "items.dbf" gives ".", "/items.dbf" gives "/", and "/data/items.dbf" gives "/data".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : base.substr(0, slash));
    const std::string stem = base.substr(slash == std::string::npos ? 0 : slash + 1);
    // Cuts off the four characters of ".dbf": "items.dbf" with the tag "new" gives the prefix
    // "items.new-".
    return qel::fs::createUniqueFile(folder, stem.substr(0, stem.size() - 4) + "." + tag + "-", ".dbf");
}

// Creates the empty table `tmp` (an exclusive work file) with these fields.
bool createEmpty(const std::string& tmp, const DbfFieldDef* fields, int count) {
    DBFHandle h = DBFCreateLL(tmp.c_str(), "LDID/87", safeHooks());  // Windows ANSI texts
    if (!h) return false;
    DBFSetLastModifiedDate(h, 100, 1, 1);  // a fixed date: the same data gives the same bytes
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const DbfFieldDef& f = fields[i];
        // A dBASE field name has 11 bytes in its descriptor, the last for the closing zero, hence
        // at most 10 characters.
        if (!f.name || f.width < 1 || f.width > 254 || std::strlen(f.name) > 10) ok = false;
        if (ok) ok = DBFAddNativeFieldType(h, f.name, f.type, f.width, f.decimals) >= 0;
    }
    // Closed on failure as well; removing the half-made file is left to the caller.
    DBFClose(h);
    return ok;
}

}  // namespace

int code4initLow(CODE4* c4, const char* /*defaultFolder*/, long version) {
    c4->errorCode = 0;
    c4->errorText.clear();
    c4->version = version;
    return 0;
}

// Walks the header and compares it with the size of the image, without touching the disk. The
// layout is filled in on success, the reason on failure.
bool dbf4checkImage(const unsigned char* data, size_t size, DbfLayout& layout, std::string& why) {
    // 32 fixed bytes and at least one more, the end mark of the field list.
    if (size < 33) {
        why = "shorter than a table header";
        return false;
    }
    const uint32_t records = qel::readLE32(data + 4);
    const int headerLength = qel::readLE16(data + 8);
    const int recordLength = qel::readLE16(data + 10);
    // With the header known to lie inside the image, the walk over the field descriptors below
    // cannot leave it.
    if (headerLength < 33 || static_cast<size_t>(headerLength) > size) {
        why = "bad header length " + std::to_string(headerLength);
        return false;
    }
    // The least that holds a deletion flag and a field one byte wide.
    if (recordLength < 2) {
        why = "bad record length " + std::to_string(recordLength);
        return false;
    }
    int fields = 0;
    long offset = 1;  // the deletion flag comes first
    // One field gives a header of 65 bytes: its descriptor at 32 and the end mark at 64. The
    // condition asks for one byte so that this mark can still be read; the full 32 bytes are
    // required after the mark has been ruled out.
    for (int pos = 32; pos + 1 <= headerLength; pos += 32) {
        if (data[pos] == 0x0D) break;
        if (pos + 32 > headerLength) {
            why = "field descriptor " + std::to_string(fields + 1) + " runs past the header";
            return false;
        }
        const unsigned char* f = data + pos;
        const char type = static_cast<char>(f[11]);
        // The separate test for 0 is needed because strchr also finds the zero that ends its
        // string.
        if (std::strchr("CNFLDM", type) == nullptr || type == 0) {
            why = "field " + std::to_string(fields + 1) + " has an unknown type";
            return false;
        }
        const int width = f[16];  // as shapelib reads it, for every type
        if (width < 1) {
            why = "field " + std::to_string(fields + 1) + " has no width";
            return false;
        }
        offset += width;
        ++fields;
    }
    if (fields == 0) {
        why = "no fields";
        return false;
    }
    // Fields of 10 and 5 bytes make 16 with the deletion flag. Any other record length would put
    // the fields of each following record in the wrong place.
    if (offset != recordLength) {
        why = "the fields' widths (" + std::to_string(offset) + ") do not make the record length (" +
              std::to_string(recordLength) + ")";
        return false;
    }
    // Calculated in 64 bits, since a 32-bit count times a 16-bit length can exceed 32 bits. Extra
    // bytes after the records, such as an end-of-file mark, are accepted.
    const uint64_t needed = static_cast<uint64_t>(headerLength) + static_cast<uint64_t>(records) * recordLength;
    if (needed > size) {
        why = "truncated: " + std::to_string(records) + " records need " + std::to_string(needed) + " bytes, the file has " +
              std::to_string(size);
        return false;
    }
    layout.records = static_cast<long>(records);
    layout.headerLength = headerLength;
    layout.recordLength = recordLength;
    layout.fields = fields;
    return true;
}

// Opens the table in place: commitPath stays empty, so writes go to the table itself and closing
// renames nothing.
DATA4* d4open(CODE4* c4, const char* path) {
    if (!path || !*path) {
        fail(c4, DBF4_ERR_OPEN, "no table name");
        return nullptr;
    }
    return openChecked(c4, qel::fs::resolve(path));
}

DATA4* d4openCopy(CODE4* c4, const char* path) {
    if (!path || !*path) {
        fail(c4, DBF4_ERR_OPEN, "no table name");
        return nullptr;
    }
    const std::string target = qel::fs::resolve(path);
    // Checked before copying, so that an error names the table the caller asked for and not the
    // copy.
    if (!checkFile(c4, target)) return nullptr;
    std::vector<unsigned char> image;
    const std::string copy = workSibling(target, "new");
    // A name that is not empty means the work file already exists, so a failed copy has to remove
    // it.
    if (copy.empty() || !qel::fs::readFile(target, image, kDbfMaxFileSize) ||
        !qel::fs::writeFileAtomic(copy, image.data(), image.size())) {
        if (!copy.empty()) std::remove(copy.c_str());
        fail(c4, DBF4_ERR_WRITE, "cannot make a working copy of " + target);
        return nullptr;
    }
    DATA4* data = openChecked(c4, copy);
    if (!data) {
        std::remove(copy.c_str());
        return nullptr;
    }
    if (data->readOnly) {
        d4closeDiscard(data);
        fail(c4, DBF4_ERR_WRITE, "cannot write the working copy of " + target);
        return nullptr;
    }
    // From here on d4close renames the copy over the table and d4closeDiscard removes the copy.
    data->commitPath = target;
    return data;
}

namespace {

// Makes the empty table as an exclusive work file beside `path`; sets the
// table's path on disk. "" (with the error in the context) on failure.
std::string createWorkTable(CODE4* c4, const char* path, const DbfFieldDef* fields, int count, const char* tag,
                            std::string& target) {
    if (!path || !*path || count <= 0) {
        fail(c4, DBF4_ERR_WRITE, "no table name or no fields");
        return "";
    }
    // The extension is normalised first: "items" and "items.DBF" both lead to "items.dbf".
    target = withDbfExtension(qel::fs::resolve(path));
    const std::string tmp = workSibling(target, tag);
    if (tmp.empty() || !createEmpty(tmp, fields, count)) {
        if (!tmp.empty()) std::remove(tmp.c_str());
        fail(c4, DBF4_ERR_WRITE, "cannot create table " + target);
        return "";
    }
    return tmp;
}

}  // namespace

// Builds the empty table under a work name and renames it, so the final name never shows a
// half-written header. A table already there is replaced. Later changes go straight into the new
// file.
DATA4* d4create(CODE4* c4, const char* path, const DbfFieldDef* fields, int count) {
    std::string target;
    const std::string tmp = createWorkTable(c4, path, fields, count, "create", target);
    if (tmp.empty()) return nullptr;
    if (std::rename(tmp.c_str(), target.c_str()) != 0) {
        std::remove(tmp.c_str());
        fail(c4, DBF4_ERR_WRITE, "cannot create table " + target);
        return nullptr;
    }
    return openChecked(c4, target);
}

// Unlike d4create, leaves the final name alone until d4close; a table already there stays readable
// meanwhile.
DATA4* d4createWork(CODE4* c4, const char* path, const DbfFieldDef* fields, int count) {
    std::string target;
    const std::string tmp = createWorkTable(c4, path, fields, count, "part", target);
    if (tmp.empty()) return nullptr;
    DATA4* data = openChecked(c4, tmp);
    if (!data || data->readOnly) {
        if (data) d4closeDiscard(data);
        // commitPath is still empty at this point, so d4closeDiscard does not remove the work file
        // and it is removed by name.
        std::remove(tmp.c_str());
        fail(c4, DBF4_ERR_WRITE, "cannot create table " + target);
        return nullptr;
    }
    data->commitPath = target;
    return data;
}

// Takes the table back and deletes it, whatever the result; the table and its fields must not be
// used afterwards. Null is accepted.
int d4close(DATA4* data) {
    if (!data) return 0;
    std::unique_ptr<DATA4> d(data);
    // Must come before the rename, because closing writes out what shapelib still holds.
    closeHandle(d.get());
    if (d->commitPath.empty()) return 0;
    // The rename swaps the files in one step. If it fails, the old table stays and the changes go
    // with the work file.
    if (std::rename(d->path.c_str(), d->commitPath.c_str()) != 0) {
        std::remove(d->path.c_str());
        return fail(d->c4, DBF4_ERR_WRITE, "cannot replace " + d->commitPath + ": " + std::strerror(errno));
    }
    return 0;
}

// Throws away a working copy or work table. For a table opened in place it just closes, and
// records already written stay written.
void d4closeDiscard(DATA4* data) {
    if (!data) return;
    std::unique_ptr<DATA4> d(data);
    closeHandle(d.get());
    if (!d->commitPath.empty()) std::remove(d->path.c_str());
}

int d4top(DATA4* data) { return seekLive(data, 1); }

// Counts records that are not deleted: with record 2 of 4 deleted, skipping 2 from record 1 lands
// on 4. Zero or a negative n moves nothing, and reaching the end stops the loop without an error.
int d4skip(DATA4* data, long n) {
    for (long i = 0; i < n; ++i) {
        if (data->eof) return 0;
        if (int rc = seekLive(data, data->current + 1)) return rc;
    }
    return 0;
}

int d4eof(DATA4* data) { return data->eof ? 1 : 0; }

// Goes to a record by number even if it is marked deleted, which d4top and d4skip pass over. A
// number out of range leaves the table at end of file.
int d4go(DATA4* data, long record) {
    if (record < 1 || record > d4recCount(data) || !loadRecord(data, record)) {
        setEof(data);
        return fail(data->c4, DBF4_ERR_RECORD, "no record " + std::to_string(record) + " in " + data->path);
    }
    return 0;
}

long d4recNo(const DATA4* data) { return data->current; }
// Includes the records marked deleted, until d4pack removes them.
long d4recCount(const DATA4* data) { return DBFGetRecordCount(data->h); }

// Writes a record of blanks at once and makes it current. Values assigned to its fields afterwards
// need a d4writeLow of their own.
long d4appendBlank(DATA4* data) {
    if (data->readOnly) return fail(data->c4, DBF4_ERR_WRITE, "table " + data->path + " is read only");
    std::vector<char> blank(data->record.size(), ' ');
    const long n = d4recCount(data);
    // The old count is also the new record's index from 0: with 3 records it is written at index 3
    // and is record 4 here.
    if (!DBFWriteTuple(data->h, static_cast<int>(n), blank.data()))
        return fail(data->c4, DBF4_ERR_WRITE, "cannot append to " + data->path);
    data->record = blank;
    data->current = n + 1;
    data->eof = false;
    return n + 1;
}

// Sets the deletion flag alone; the record keeps its number and its bytes until d4pack.
int d4delete(DATA4* data) {
    if (data->eof || data->current < 1) return fail(data->c4, DBF4_ERR_RECORD, "no current record in " + data->path);
    if (data->readOnly || !DBFMarkRecordDeleted(data->h, static_cast<int>(data->current - 1), 1))
        return fail(data->c4, DBF4_ERR_WRITE, "cannot delete a record of " + data->path);
    // Keeps the buffer in step with the file. With the old flag in it, a later d4writeLow of this
    // record would undo the deletion.
    data->record[0] = '*';
    return 0;
}

int d4deleted(const DATA4* data) { return (!data->eof && data->record[0] == '*') ? 1 : 0; }

// Rewrites the file without the records marked deleted, which renumbers the rest: with 2 and 4 of
// 5 deleted, record 5 becomes 3. The table is at end of file afterwards, so the caller has to
// position it again.
int d4pack(DATA4* data) {
    if (data->readOnly) return fail(data->c4, DBF4_ERR_WRITE, "table " + data->path + " is read only");
    closeHandle(data);  // writes what is pending
    std::vector<unsigned char> image;
    DbfLayout layout;
    std::string why;
    if (!qel::fs::readFile(data->path, image, kDbfMaxFileSize) ||
        !dbf4checkImage(image.data(), image.size(), layout, why)) {
        setEof(data);
        // The handle was closed above, so it is opened again even on failure.
        data->h = openTable(data->path, "rb+");
        return fail(data->c4, DBF4_ERR_FORMAT, "cannot pack " + data->path + ": " + why);
    }
    // The header is taken over byte for byte; the record count in it is corrected further down.
    std::vector<unsigned char> packed(image.begin(), image.begin() + layout.headerLength);
    uint32_t kept = 0;
    for (long r = 0; r < layout.records; ++r) {
        const unsigned char* rec =
            image.data() + layout.headerLength + static_cast<size_t>(r) * static_cast<size_t>(layout.recordLength);
        if (rec[0] == '*') continue;
        packed.insert(packed.end(), rec, rec + layout.recordLength);
        ++kept;
    }
    // The end-of-file mark of the dBASE format.
    packed.push_back(0x1A);
    // The count is at offset 4, where dbf4checkImage reads it.
    qel::writeLE32(&packed[4], static_cast<uint32_t>(kept));
    const bool ok = qel::fs::writeFileAtomic(data->path, packed.data(), packed.size());
    data->h = openTable(data->path, "rb+");
    setEof(data);
    if (!data->h) return fail(data->c4, DBF4_ERR_OPEN, "cannot reopen " + data->path + " after packing");
    if (!ok) return fail(data->c4, DBF4_ERR_WRITE, "cannot write the packed " + data->path);
    return 0;
}

// Writes the buffer back to the current record. A negative number means that record; any other
// number than the current one is refused, since the buffer holds no other record.
int d4writeLow(DATA4* data, long record, int /*unlock*/) {
    if (record < 0) record = data->current;
    if (record != data->current || data->eof)
        return fail(data->c4, DBF4_ERR_RECORD, "no current record to write in " + data->path);
    if (data->readOnly || !DBFWriteTuple(data->h, static_cast<int>(record - 1), data->record.data()))
        return fail(data->c4, DBF4_ERR_WRITE, "cannot write record " + std::to_string(record) + " of " + data->path);
    return 0;
}

int d4numFields(const DATA4* data) { return static_cast<int>(data->fields.size()); }
// For a working copy this is the table it will replace, not the work file.
const std::string& d4path(const DATA4* data) { return data->commitPath.empty() ? data->path : data->commitPath; }
CODE4* d4context(DATA4* data) { return data->c4; }

// Fields count from 1. The result points into the table and belongs to it.
FIELD4* d4fieldJ(DATA4* data, int j) {
    if (!data || j < 1 || j > d4numFields(data)) {
        if (data) fail(data->c4, DBF4_ERR_FIELD, "no field " + std::to_string(j) + " in " + data->path);
        return nullptr;
    }
    return &data->fields[static_cast<size_t>(j - 1)];
}

// --- Field4 -------------------------------------------------------------------

bool Field4::isValid() const { return pField && pField->data && pField->data->h; }

std::string Field4::name() const {
    if (!isValid()) return {};
    char name[XBASE_FLDNAME_LEN_READ + 1] = {};
    DBFGetFieldInfo(pField->data->h, pField->index, name, nullptr, nullptr);
    return name;
}

char Field4::type() const { return isValid() ? DBFGetNativeFieldType(pField->data->h, pField->index) : 0; }
int Field4::len() const { return isValid() ? pField->data->h->panFieldSize[pField->index] : 0; }
int Field4::decimals() const { return isValid() ? pField->data->h->panFieldDecimals[pField->index] : 0; }

// Points into the record buffer, past the deletion flag that the offsets include. The field is not
// zero-terminated: the next one follows directly, so readers must stop at len(). Null at end of
// file.
char* Field4::ptr() const {
    if (!isValid() || pField->data->eof) return nullptr;
    return pField->data->record.data() + pField->data->h->panFieldOffset[pField->index];
}

std::string Field4::text() const {
    const char* p = ptr();
    if (!p) return {};
    // Text ends at the first zero byte or at the limit, and then loses its trailing blanks;
    // leading ones stay.
    const int n = std::min(len(), kDbfFieldTextMax);
    int end = 0;
    while (end < n && p[end] != 0) ++end;
    while (end > 0 && p[end - 1] == ' ') --end;
    return std::string(p, static_cast<size_t>(end));
}

// Fills the field from the left and pads it with blanks: "12" in a field of 5 becomes "12" and
// three blanks. Longer text is cut to the width, and null blanks the field. The file changes with
// the next d4writeLow.
bool Field4::assign(const char* text) {
    char* p = ptr();
    if (!p) return false;
    const size_t width = static_cast<size_t>(len());
    const size_t n = std::min(width, std::strlen(text ? text : ""));
    std::memset(p, ' ', width);
    if (n) std::memcpy(p, text, n);
    return true;
}

bool Field4::assignLong(long value) { return assign(std::to_string(value).c_str()); }
bool Field4::assignUnsigned(unsigned long value) { return assign(std::to_string(value).c_str()); }

bool Field4::assignDouble(double value) {
    // The longest result of f4formatFloat has 14 characters, as in "-1.234567e-300", so it fits
    // with its closing zero.
    char text[24];
    f4formatFloat(value, text);
    return assign(text);
}

// --- Conversions ----------------------------------------------------------------

namespace {
// Makes a zero-terminated copy, since strtol and strtod would run on into the next field of a
// record. A negative length means up to the zero byte.
std::string bounded(const char* text, int length) {
    if (!text) return {};
    size_t n = 0;
    const size_t limit = length < 0 ? SIZE_MAX : static_cast<size_t>(length);
    while (n < limit && text[n]) ++n;
    return std::string(text, n);
}
}  // namespace

// Text without leading digits gives 0. Values beyond int are clamped even where long is wider:
// "3000000000" gives 2147483647.
long c4atol(const char* text, int length) {
    const std::string s = bounded(text, length);
    errno = 0;
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return v;
}

double c4atod(const char* text, int length) {
    const std::string s = bounded(text, length);
    double v = std::strtod(s.c_str(), nullptr);
    // strtod accepts the word "nan"; it counts as 0 here. An infinity passes through, and c4atof
    // clamps it.
    if (std::isnan(v)) return 0.0;
    return v;
}

float c4atof(const char* text, int length) {
    double v = c4atod(text, length);
    // Converting a double outside the range of float is undefined, so it is clamped first.
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

// Writes seven significant digits without trailing zeros and returns the length; the caller
// provides the room, closing zero included. 0.5 is printed as "0.5000000" and becomes "0.5", while
// 100 becomes "100." because the point is kept.
int f4formatFloat(double value, char* out) {
    if (std::isnan(value)) value = 0.0;
    if (value > FLT_MAX) value = FLT_MAX;
    if (value < -FLT_MAX) value = -FLT_MAX;
    char text[48];
    std::snprintf(text, sizeof text, "%#.7g", value);
    std::string s(text);
    const size_t e = s.find('e');
    // The exponent is set aside so that its own zeros survive: "1.000000e+10" becomes "1.e+10".
    std::string mantissa = e == std::string::npos ? s : s.substr(0, e);
    const std::string exponent = e == std::string::npos ? std::string() : s.substr(e);
    if (mantissa.find('.') != std::string::npos)
        while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    s = mantissa + exponent;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return static_cast<int>(s.size());
}
