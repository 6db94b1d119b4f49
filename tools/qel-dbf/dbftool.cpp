/*
 * Prints DBF tables as text or CSV, builds tables from CSV and lists the unit types of a table
 * set. Dump and WriteFromCsv are the two directions of one format: ParseCsvLine undoes the quoting
 * that CsvValue adds. A table inside an archive is first copied to a scratch file, since d4open
 * works on a path. ListUnits goes another way, loading a whole set through the game's table code
 * and printing it from memory. Failures come back as false with the reason in the error argument.
 */
#include "tools/qel-dbf/dbftool.h"

#include "game/foundation/big_file.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "platform/dbf/dbf.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace dbftool {

namespace {

// A table inside a resource archive, copied to a private scratch file that
// is removed again when the dump ends.
struct MemberCopy {
    // Empty until a scratch file has been made, and then the destructor has nothing to remove.
    std::string path;
    ~MemberCopy() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

// Splits "ARCHIVE:MEMBER" when the part before the last ':' is a file (and
// the whole text is not).
bool bSplitMember(const std::string& path, std::string& archive, std::string& member) {
    // The last colon splits the text, so the archive's own path may contain others. In
    // "qeldata/dbf/dbf.res:EngineAN.dbf" the member is EngineAN.dbf.
    const size_t colon = path.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= path.size() || qel::fs::exists(path)) return false;
    archive = path.substr(0, colon);
    member = path.substr(colon + 1);
    // Both outputs are already filled when this is false, so callers may use them only after true.
    return qel::fs::exists(archive) && !qel::fs::isDirectory(archive);
}

// Finds the member, unpacks it and writes it to a new scratch file owned by `copy`. Once the
// archive is open, every outcome runs on to the single BigFile_Close at the end.
bool bCopyMember(const std::string& archivePath, const std::string& member, MemberCopy& copy, std::string& error) {
    BigFileArchive* archive = BigFile_Open(archivePath.c_str());
    if (!archive) {
        error = archivePath + " is not a readable resource archive";
        return false;
    }
    // Names are compared without regard to case. The loop does not stop at a match, so among equal
    // names the last one is taken.
    BigFileMember* found = nullptr;
    for (BigFileMember& m : archive->members)
        if (qel::iequals(m.acName, member)) found = &m;
    bool ok = false;
    if (!found) {
        error = "no table " + member + " in " + archivePath + " (qel-big list " + archivePath + " shows them)";
    } else if (!BigFile_bUnpackMember(found) || !found->pData) {
        error = "the table " + member + " in " + archivePath + " is damaged";
    } else {
        char name[] = "/tmp/qel-dbf-XXXXXX.dbf";
        // The 4 is the length of ".dbf", which tells mkstemps that the X's stand before that
        // ending.
        const int fd = mkstemps(name, 4);
        if (fd < 0) {
            error = "no scratch file for " + member;
        } else {
            // Set before the write, so that a half-written file is removed as well.
            copy.path = name;
            const size_t size = size_t(found->iUnpackedSize);
            ok = ::write(fd, found->pData, size) == static_cast<ssize_t>(size);
            // A write error may show up only on closing, so this result counts too.
            if (::close(fd) != 0) ok = false;
            if (!ok) error = "cannot copy " + member + " to a scratch file";
        }
    }
    // `found` points into the archive, which therefore stays open until the data has been written.
    BigFile_Close(archive);
    return ok;
}

}  // namespace

std::string CsvValue(const std::string& text) {
    // A leading '#' needs quotes because WriteFromCsv skips lines that start with one. Plain
    // values are returned unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos && (text.empty() || text[0] != '#')) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Inside quotes each quote is doubled: say "hi" becomes "say ""hi""".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

bool Dump(const std::string& path, std::ostream& out, std::string& error, DumpForm form) {
    std::string archive, member;
    // Declared at function level so the scratch file outlives the open table; it is removed only
    // when Dump returns.
    MemberCopy copy;
    std::string file = path;
    if (bSplitMember(path, archive, member)) {
        if (!bCopyMember(archive, member, copy, error)) return false;
        file = copy.path;
    } else if (!qel::fs::exists(path)) {
        error = "no table " + path;
        return false;
    }
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* d = d4open(&c4, file.c_str());
    if (!d) {
        // Names the path the caller asked for, not the scratch copy.
        error = path + ": " + (c4.errorText.empty() ? std::string("not a table") : c4.errorText);
        return false;
    }
    const bool csv = form == DumpForm::Csv;
    const char* sep = csv ? "," : "\t";
    auto value = [csv](const std::string& t) { return csv ? CsvValue(t) : t; };
    out << "# " << path << ": " << d4recCount(d) << " records, " << d4numFields(d) << " fields\n";
    // d4fieldJ counts fields from 1, and the separator goes before each field but the first.
    for (int j = 1; j <= d4numFields(d); ++j) out << (j > 1 ? sep : "") << value(Field4(d4fieldJ(d, j)).name());
    out << "\n";
    for (d4top(d); !d4eof(d); d4skip(d, 1)) {
        // Built whole before printing, to catch a line with no text at all. That happens when a
        // table has a single field and its value is empty.
        std::string line;
        for (int j = 1; j <= d4numFields(d); ++j) line += (j > 1 ? sep : "") + value(Field4(d4fieldJ(d, j)).text());
        if (csv && line.empty()) line = "\"\"";  // an empty line would be passed over
        out << line << "\n";
    }
    d4close(d);
    return true;
}

// Walks the line once. `quoted` is true between the quotes, where commas are ordinary text, and
// `wasQuoted` stops a value from opening quotes a second time. An empty line gives one empty
// value.
bool ParseCsvLine(const std::string& line, std::vector<std::string>& fields, std::string& error) {
    fields.clear();
    std::string field;
    bool quoted = false, wasQuoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Tested before the closing quote, since a doubled quote would otherwise end the value
            // at its first half.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty() && !wasQuoted) {
            // Quotes open only at the start of a value. In 5"x the quote comes later and is kept
            // as a plain character.
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
            wasQuoted = false;
        } else if (c != '\r') {
            field += c;
        }
    }
    if (quoted) {
        error = "a quoted value is not closed";
        return false;
    }
    // The last value has no comma after it, so it is added here; "a," therefore gives two values,
    // the second empty.
    fields.push_back(field);
    return true;
}

// Works in two stages: the whole text is parsed and checked into `rows`, and only then is a table
// created. A bad line thus ends the call before any file is touched.
bool WriteFromCsv(const TableSchema& schema, const std::string& csv, const std::string& outPath,
                  std::string& error) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Removed before the test for an empty line, so blank lines with Windows line ends are
        // skipped too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        if (!ParseCsvLine(line, fields, error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
        // Looked for only while no record has been taken. A heading may name fewer fields than the
        // schema has, but they must be its first ones in order; case does not matter.
        if (rows.empty() && fields.size() <= schema.fields.size()) {
            bool header = true;
            for (size_t j = 0; j < fields.size() && header; ++j) header = qel::iequals(fields[j], schema.fields[j].name);
            if (header) continue;
        }
        // Too many values are refused, but fewer are accepted.
        if (fields.size() > schema.fields.size()) {
            error = "line " + std::to_string(number) + ": " + std::to_string(fields.size()) + " values, the " +
                    schema.name + " table has " + std::to_string(schema.fields.size()) + " fields";
            return false;
        }
        // The width is compared with the size in bytes.
        for (size_t j = 0; j < fields.size(); ++j)
            if (fields[j].size() > size_t(schema.fields[j].width)) {
                error = "line " + std::to_string(number) + ": the value of " + schema.fields[j].name + " is longer than " +
                        std::to_string(schema.fields[j].width) + " characters";
                return false;
            }
        rows.push_back(std::move(fields));
    }
    const std::string target = qel::fs::resolve(outPath);
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    // The rows go to a work file made beside the table; only a complete
    // table replaces it.
    DATA4* d = d4createWork(&c4, target.c_str(), schema.fields.data(), static_cast<int>(schema.fields.size()));
    bool ok = d != nullptr;
    for (size_t r = 0; ok && r < rows.size(); ++r) {
        // Each record starts blank, so fields for which the line had no value stay blank.
        ok = d4appendBlank(d) > 0;
        for (size_t j = 0; ok && j < rows[r].size(); ++j) ok = Field4(d4fieldJ(d, int(j + 1))).assign(rows[r][j].c_str());
        ok = ok && d4writeLow(d, -1, 0) == 0;
    }
    // The result of d4close is part of success, since the table is not finished until then. After
    // an earlier failure the work file is discarded instead.
    if (d) {
        if (ok)
            ok = d4close(d) == 0;
        else
            d4closeDiscard(d);
    }
    if (!ok) {
        error = c4.errorText.empty() ? "cannot write " + target : c4.errorText;
        return false;
    }
    return true;
}

namespace {

// Works for any record type with an acName; an empty slot, held as a null pointer, shows as "-".
template <class R>
const char* nameOf(const R* r) {
    return r ? r->acName : "-";
}

// Prints one category, one unit type a line. It runs to the tail of the list and comes back
// through pPrev, so the output is the reverse of the list's order. An empty list prints only the
// title with a count of 0.
void listCategory(cssNode* list, const char* title, std::ostream& out) {
    out << title << ": " << iCountNodes(list) << " unit types\n";
    cssNode* n = list;
    while (n && n->pNext) n = n->pNext;
    for (; n; n = n->pPrev) {
        const auto& u = *static_cast<const cssUnitType*>(n->pData);
        out << "  " << u.acName << "\tmodel " << u.acModelName << "\tframe " << nameOf(u.pFrame) << "\tpower plant "
            << nameOf(u.pPowerPlant) << "\tengine " << nameOf(u.pEngine);
        out << "\tweapons";
        bool any = false;
        // Slots are shown counting from 1. Empty weapon slots are left out, with one "-" when all
        // are empty, while defences and sensors show every slot, as in "1:SOL 2:-".
        for (int s = 0; s < kWeaponSlots; ++s)
            if (u.aWeaponSlots[s].pWeapon) {
                out << " " << s + 1 << ":" << u.aWeaponSlots[s].pWeapon->acCode;
                any = true;
            }
        if (!any) out << " -";
        out << "\tdefences";
        for (int s = 0; s < kDefenseSlots; ++s) out << " " << s + 1 << ":" << nameOf(u.apDefense[s]);
        out << "\tsensors";
        for (int s = 0; s < kSensorSlots; ++s) out << " " << s + 1 << ":" << nameOf(u.apSensor[s]);
        if (u.pHero) out << "\thero " << u.pHero->acName;
        out << "\n";
    }
}

}  // namespace

bool ListUnits(const std::string& source, std::ostream& out, std::string& error) {
    cssGameTables tables;
    // Drops reports of earlier loads, so that the error text below speaks of this one only.
    vClearTableReports();
    bool ok;
    if (qel::fs::isDirectory(source)) {
        ok = bReadTableSet(tables, source);
    } else {
        // A fresh private folder (never one that exists already, never a link).
        std::string scratch = (std::filesystem::temp_directory_path() / "qel-dbf-XXXXXX").string();
        if (!::mkdtemp(scratch.data())) {
            error = "cannot make a scratch folder in " + std::filesystem::temp_directory_path().string() + "\n";
            return false;
        }
        // The listing reads from `tables` alone, so the scratch folder can go right after loading,
        // whether or not that worked.
        ok = bLoadTableArchive(tables, source, scratch);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }
    // Printed even when loading failed, so whatever was read is still shown; the return value
    // tells the two cases apart.
    for (int race = 0; race < kRaceCategories; ++race)
        listCategory(tables.apUnitTypes[race], ("race " + std::to_string(race)).c_str(), out);
    listCategory(tables.apUnitTypes[kWorldObjectCategory], "world objects", out);
    vFreeTableSet(tables);
    if (!ok) {
        // Joins the reports one a line, with a general sentence when there are none, so a failure
        // never comes back without a reason.
        error.clear();
        for (const std::string& r : TableReports()) error += r + "\n";
        if (error.empty()) error = "the table set could not be read whole\n";
    }
    return ok;
}

}  // namespace dbftool
