// The common set-up of the older devices' reader tests: global switches saved and reset, the
// MySQL dialect, and a small quantity dictionary.
#pragma once

#include "MviAnswerBuilder.h"
#include "MvTestSupport.h"

#include "MvGlobalInfo.h"
#include "SQLunit.h"

#include <gtest/gtest.h>

namespace mv::test {

class MviFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSaved = FGlobal;
        FGlobal.ExtID = false;
        FGlobal.UniLoad = false;
        FGlobal.MessageFile = false;
        CreateSQLSyntax("MySQL");
        Dict.Add(1001, "U1", vtFloat32);
        Dict.Add(1002, "U2", vtFloat32);
        Dict.Add(1003, "Umax", vtExtreme);
        Dict.Add(1004, "Cnt", vtUInt16, valcnt, "");
        Dict.Add(1005, "Flg", vtBit32, valcnt, "");
    }
    void TearDown() override
    {
        FGlobal.ExtID = FSaved.ExtID;
        FGlobal.UniLoad = FSaved.UniLoad;
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.MessageFile = FSaved.MessageFile;
        CreateSQLSyntax("MySQL");
    }

    // Text files are named after table and index: tests running side by side need folders of their own.
    std::string DataDir() const { return Tmp.dir.string() + "/"; }

    TMviTestDict Dict;
    const std::vector<uint16_t> FIDs = {1001, 1002, 1003, 1004, 1005};
    const std::vector<TMvValTyp> FTypes = {vtFloat32, vtFloat32, vtExtreme, vtUInt16, vtBit32};

private:
    TGlobalInfo FSaved;
    TempDir Tmp{"mvi"};
};

} // namespace mv::test
