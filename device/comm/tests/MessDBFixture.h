// Small measurement dictionaries for the download tests: one the readers accept, and shapes
// they must refuse.
#pragma once

#include "ComMessDBCheck.h"
#include "MvBytes.h"

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

namespace mv::test {

// A dictionary file with one quantity; `sql` runs after the tables are made (to damage them).
inline TBytes MakeMessDB(const std::string& path, int version, const std::string& sql = {})
{
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // every table the program reads (a device's file may hold more), one quantity in them
    const std::string all = MessDBSchemaSql() +
        "CREATE TABLE extra(x);"
        "INSERT INTO MAIN(ID,Unit,Short,Grouping,Phase,number) VALUES(1,'V','u_l1','grp_u','L1',0);"
        "INSERT INTO nova(ID,NovaID,DataType,DataClass) VALUES(1,'100',0,2);"
        "INSERT INTO German VALUES(1,'U1','Spannung L1');"
        "INSERT INTO English VALUES(1,'U1','Voltage L1');"
        "INSERT INTO French VALUES(1,'U1','Tension L1');"
        "PRAGMA user_version=" + std::to_string(version) + ";" + sql;
    sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace mv::test
