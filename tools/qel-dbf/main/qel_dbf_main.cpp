// qel-dbf: the game's dBASE tables from the command line.
//
//   qel-dbf dump TABLE.dbf                   print a table's records
//   qel-dbf write SCHEMA-NAME IN.csv OUT.dbf  write a table from comma-separated text
//   qel-dbf units dbf.res|FOLDER             list the unit types with their components
//   qel-dbf schemas                          list the schemas and the tables that use them
#include "tools/qel-dbf/dbftool.h"
#include "game/foundation/datawarning.h"

#include "platform/fs/fs.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {
int usage() {
    std::fprintf(stderr,
                 "usage: qel-dbf dump TABLE.dbf\n"
                 "       qel-dbf write SCHEMA-NAME IN.csv OUT.dbf\n"
                 "       qel-dbf units dbf.res|FOLDER\n"
                 "       qel-dbf schemas\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string command = argv[1];
    std::string error;
    if (command == "dump" && argc == 3) {
        if (dbftool::Dump(argv[2], std::cout, error)) return 0;
    } else if (command == "write" && argc == 5) {
        const TableSchema* schema = pFindSchema(argv[2]);
        std::string csv;
        if (!schema) {
            error = std::string("no schema \"") + argv[2] + "\" (see qel-dbf schemas)";
        } else if (!qel::fs::readTextFile(argv[3], csv, size_t(64) << 20)) {
            error = std::string("cannot read ") + argv[3];
        } else if (dbftool::WriteFromCsv(*schema, csv, argv[4], error)) {
            return 0;
        }
    } else if (command == "units" && argc == 3) {
        if (dbftool::ListUnits(argv[2], std::cout, error)) return 0;
    } else if (command == "schemas" && argc == 2) {
        for (const TableSchema* s : AllSchemas()) {
            std::cout << s->name << ": " << s->doc << "\n ";
            for (const DbfFieldDef& f : s->fields)
                std::cout << " " << f.name << " " << f.type << "(" << f.width << (f.decimals ? "," : "")
                          << (f.decimals ? std::to_string(f.decimals) : "") << ")";
            std::cout << "\n  tables:";
            for (const TableFile& t : AllTableFiles())
                if (t.schema == s) std::cout << " " << t.file;
            std::cout << "\n";
        }
        return 0;
    } else {
        return usage();
    }
    std::fprintf(stderr, "qel-dbf: %s\n", sShownText(error).c_str());
    return 1;
}
