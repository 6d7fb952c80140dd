// Small measurement dictionaries for the download tests: one the readers accept, and shapes
// they must refuse.
#pragma once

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
    const std::string all =
        "CREATE TABLE MAIN(ID INTEGER PRIMARY KEY, Unit TEXT, Short TEXT, Grouping TEXT, Phase TEXT, number INT);"
        "CREATE TABLE nova(ID INTEGER, NovaID TEXT, DataType INT, DataClass INT);"
        "CREATE TABLE German(ID INTEGER, Short TEXT, Text TEXT);"
        "CREATE TABLE English(ID INTEGER, Short TEXT, Text TEXT);"
        "INSERT INTO MAIN VALUES(1,'V','u_l1','grp_u','L1',0);"
        "INSERT INTO nova VALUES(1,'100',0,2);"
        "INSERT INTO German VALUES(1,'U1','Spannung L1');"
        "INSERT INTO English VALUES(1,'U1','Voltage L1');"
        "PRAGMA user_version=" + std::to_string(version) + ";" + sql;
    sqlite3_exec(db, all.c_str(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace mv::test
