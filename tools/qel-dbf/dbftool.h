// The commands of the qel-dbf tool.
#pragma once

#include "game/tables/schema.h"

#include <ostream>
#include <string>
#include <vector>

namespace dbftool {

enum class DumpForm {
    Text,  // separated by tabs, for reading
    Csv,   // comma-separated, exactly what WriteFromCsv reads back
};
// Prints a table: a line "# <path>: <records> records, <fields> fields", a
// line of the field names, then one line per record (deleted ones passed
// over) with the field texts, all separated by tabs (Text) or as CSV: values
// with a comma, a double quote or a leading '#' in double quotes, leading
// blanks kept, so that writing the text back with the table's schema gives
// the same file byte for byte. `path` is a table file or ARCHIVE:MEMBER, a
// table inside a resource archive such as "qeldata/dbf/dbf.res:EngineAN.dbf".
bool Dump(const std::string& path, std::ostream& out, std::string& error, DumpForm form = DumpForm::Text);

// One value of a CSV line as Dump writes it.
std::string CsvValue(const std::string& text);

// One line of comma-separated values: fields may be put in double quotes
// (a doubled quote inside stands for one). False with a reason for an
// unterminated quote.
bool ParseCsvLine(const std::string& line, std::vector<std::string>& fields, std::string& error);

// Writes a table of the schema from CSV text: one record per line; empty
// lines, lines starting with '#' and a first line naming the schema's first
// fields are skipped. A line with more values than the schema has fields, or a
// value wider than its field, is refused. The table is built under a
// temporary name and renamed, so a failure leaves no table behind.
bool WriteFromCsv(const TableSchema& schema, const std::string& csv, const std::string& outPath,
                  std::string& error);

// Lists the unit types of every category of a table set with their
// components. `source` is a "dbf.res" archive or a folder of tables.
bool ListUnits(const std::string& source, std::ostream& out, std::string& error);

}  // namespace dbftool
