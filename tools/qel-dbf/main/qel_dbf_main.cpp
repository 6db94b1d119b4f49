// qel-dbf: the game's dBASE tables from the command line.
//
//   qel-dbf dump [--csv] TABLE.dbf|ARCHIVE:MEMBER  print a table's records
//   qel-dbf write SCHEMA-NAME IN.csv OUT.dbf        write a table from comma-separated text
//   qel-dbf units dbf.res|FOLDER                   list the unit types with their components
//   qel-dbf schemas                                list the schemas and the tables that use them
#include "tools/qel-dbf/dbftool.h"
#include "game/foundation/datawarning.h"

#include "platform/base/usage.h"
#include "platform/fs/fs.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {
// One text serves both ways out: usage() sends it to stderr, while main passes it to printUsage
// when help is asked for.
const char kUsage[] =
    "usage: qel-dbf dump [--csv] TABLE.dbf|ARCHIVE:MEMBER\n"
    "       qel-dbf write SCHEMA-NAME IN.csv OUT.dbf\n"
    "       qel-dbf units dbf.res|FOLDER\n"
    "       qel-dbf schemas\n"
    "dump prints a table (a file, or a member of a resource archive such as\n"
    "qeldata/dbf/dbf.res:engine.dbf) separated by tabs, or with --csv as the\n"
    "comma-separated text that write reads back. write builds a table of a schema\n"
    "(see schemas) from CSV: one record a line, values in the schema's field order,\n"
    "\"double quotes\" around values with commas; '#' lines and a first line of field\n"
    "names are passed over. A table's name ends in .dbf: write gives OUT.dbf that\n"
    "ending (out.txt becomes out.dbf) and says so. units lists the unit types of a\n"
    "table set.\n";

// Gives exit status 2 for a call without a command, apart from the 1 that main returns when a
// command fails at its work.
int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int wrong(const std::string& what) { return qel::usage::wrongArgument("qel-dbf", what); }

// The name a table is written under: the one given, with the ending ".dbf"
// in place of any other.
std::string sTableName(const std::string& given) {
    // A dot counts as the start of an ending only after the last slash. "out.txt" has its dot at 3
    // and no slash, so it becomes "out.dbf"; "a.b/out" has its dot at 1 before the slash at 3, so
    // the name is kept whole and becomes "a.b/out.dbf".
    const size_t slash = given.find_last_of('/');
    const size_t dot = given.find_last_of('.');
    const bool ending = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (ending ? given.substr(0, dot) : given) + ".dbf";
}
}  // namespace

// Each command checks its argument count before it reads its arguments, and returns at once on
// success or wrong usage. A dump, write or units that fails instead drops out of the chain, with
// its reason in the shared error string, to the common message at the end.
int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    if (qel::usage::isHelp(argv[1]) || command == "help") return qel::usage::printUsage(kUsage);
    std::string error;
    if (command == "dump") {
        const bool csv = argc >= 3 && std::strcmp(argv[2], "--csv") == 0;
        // With --csv the table is argv[3] and argc must be 4; without it, argv[2] and 3. A lone
        // "dump --csv" has argc 3 and is refused.
        const int first = csv ? 3 : 2;
        if (argc != first + 1) return wrong("dump takes one table: qel-dbf dump [--csv] TABLE.dbf|ARCHIVE:MEMBER");
        if (argv[first][0] == '-') return wrong(std::string("unknown option ") + argv[first]);
        if (dbftool::Dump(argv[first], std::cout, error, csv ? dbftool::DumpForm::Csv : dbftool::DumpForm::Text))
            return 0;
    } else if (command == "write") {
        if (argc != 5) return wrong("write takes a schema, a CSV file and the table to write");
        const TableSchema* schema = pFindSchema(argv[2]);
        std::string csv;
        if (!schema) {
            error = std::string("no schema \"") + argv[2] + "\" (qel-dbf schemas lists them)";
        } else if (!qel::fs::readTextFile(argv[3], csv, size_t(64) << 20)) {
            error = std::string("cannot read ") + argv[3];
        } else if (dbftool::WriteFromCsv(*schema, csv, argv[4], error)) {
            // The table was written under the name as given to WriteFromCsv; sTableName only works
            // out the name to report, so both must keep to the same rule.
            if (const std::string written = sTableName(argv[4]); written != argv[4])
                std::printf("qel-dbf: the table is written as %s (a table's name ends in .dbf)\n", written.c_str());
            return 0;
        }
    } else if (command == "units") {
        if (argc != 3) return wrong("units takes one table set: dbf.res or a folder of tables");
        if (dbftool::ListUnits(argv[2], std::cout, error)) return 0;
    } else if (command == "schemas") {
        // argc is at least 2 by now, so a mismatch means that argv[2] exists.
        if (argc != 2) return wrong(std::string("schemas takes nothing more, not ") + argv[2]);
        for (const TableSchema* s : AllSchemas()) {
            std::cout << s->name << ": " << s->doc << "\n ";
            // Decimals are shown only when not zero: width 8 with 2 decimals ends in "(8,2)", with
            // none in "(8)".
            for (const DbfFieldDef& f : s->fields)
                std::cout << " " << f.name << " " << f.type << "(" << f.width << (f.decimals ? "," : "")
                          << (f.decimals ? std::to_string(f.decimals) : "") << ")";
            std::cout << "\n  tables:";
            // Tables are matched by the schema's address, not its name.
            for (const TableFile& t : AllTableFiles())
                if (t.schema == s) std::cout << " " << t.file;
            std::cout << "\n";
        }
        return 0;
    } else {
        return wrong("unknown command " + command);
    }
    std::fprintf(stderr, "qel-dbf: %s\n", sShownText(error).c_str());
    return 1;
}
