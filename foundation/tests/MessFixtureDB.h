// Small dictionary files for the tests, built from SQL text in a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include "MvTestSupport.h"
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace mv::testing {

// Gives a test its own temporary folder for the object's lifetime: the constructor creates it
// empty, MakeDB fills it with SQLite files, and the destructor removes it with its content.
class TMessFixtureDir {
public:
    TMessFixtureDir()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep parallel runs apart. Two objects within one test share the
        // folder, and the second one wipes the files of the first.
        FDir = std::filesystem::temp_directory_path() /
               ("mvmess_" + std::to_string(::getpid()) + "_" + (info ? std::string(info->name()) : "x"));
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
    }
    ~TMessFixtureDir()
    {
        std::error_code ec;
        // Tests may have taken rights away; the folder itself must be opened up first, or its
        // entries could not be listed.
        mv::test::TempDir::GrantOwnerAll(FDir);
        for (auto& e : std::filesystem::directory_iterator(FDir, ec))
            mv::test::TempDir::GrantOwnerAll(e.path());
        // The error code form is used because an exception leaving a destructor would end the test
        // program.
        std::filesystem::remove_all(FDir, ec);
    }
    std::filesystem::path Path(const std::string& name) const { return FDir / name; }

    // Writes a database file from SQL text; fails the test on an SQL error.
    std::string MakeDB(const std::string& name, const std::string& sql) const
    {
        const std::string fn = Path(name).string();
        // An old file would make the CREATE TABLE statements fail.
        std::filesystem::remove(fn);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(fn.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
        // EXPECT lets the function run on after an error, so the message is freed and the database
        // closed.
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
        return fn;
    }

    // Binary mode keeps each byte as stored; a file that cannot be opened gives an empty text.
    static std::string ReadAll(const std::string& fn)
    {
        std::ifstream f(fn, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path FDir;
};

// The tables every dictionary reads, empty.
inline const char* const CMessSchema = R"SQL(
CREATE TABLE MAIN (ID INTEGER PRIMARY KEY, Short TEXT, Unit TEXT, Grouping TEXT, Phase TEXT, number INTEGER);
CREATE TABLE German (ID INTEGER PRIMARY KEY, Short TEXT, Text TEXT);
CREATE TABLE English (ID INTEGER PRIMARY KEY, Short TEXT, Text TEXT);
CREATE TABLE mv_grouping (Grouping TEXT, MainGroup TEXT);
CREATE TABLE nova (ID INTEGER, NovaID, DataType TEXT, DataClass INTEGER);
)SQL";

}  // namespace mv::testing
