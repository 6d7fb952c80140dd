// What the tests of the import on live MariaDB and PostgreSQL servers share: a case's fresh database
// (no table of ours, the system tables made by the maintenance) on the server of its parameter with
// that server's dialect, the import's settings of a plain run put back after the case, a folder of
// the case's own, the import as the program sets it up, and a query that looks at every statement
// (to act or raise at a chosen one).
#pragma once
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace mv::test {

// The shipped dictionary's Nova class, read once a program.
inline TMessClass* LiveNova()
{
    static TMessClass* n = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release();
    return n;
}

// An import of a station's files, its work files in Dir.
inline TNovaImport NovaImportOf(const std::string& stat, const std::string& dir)
{
    TNovaImport i;
    i.StatID = stat;
    i.WorkDir = dir;
    i.Firmware = "2.2.0";
    i.GetNovaPtr = [](void*, uint32_t id, TMessRec& r) { return LiveNova()->GetMessRec(id, r); };
    return i;
}

// The layer's query with a look at every statement right before it runs and right after (a look
// before may raise: the statement then never reaches the server). A statement sent ahead is looked
// at after as soon as it is handed over, its answer not waited for.
class TWatchedQuery : public TQtQuery {
public:
    using TLook = std::function<void(const std::string&)>;
    TWatchedQuery(QSqlDatabase db, TLook before, TLook after) : TQtQuery(db), FBefore(std::move(before)), FAfter(std::move(after)) {}
    void ExecSQL(const std::string& sql) override
    {
        if (FBefore) FBefore(sql);
        TQtQuery::ExecSQL(sql);
        if (FAfter) FAfter(sql);
    }
    void ExecSQLAhead(const std::string& sql) override
    {
        if (FBefore) FBefore(sql);
        TQtQuery::ExecSQLAhead(sql);
        if (FAfter) FAfter(sql);
    }

private:
    TLook FBefore, FAfter;
};

// A case on the server of its parameter, in a database of its own kind's fresh state.
class TLiveImportTest : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(GetParam().server());
        FSaved = FGlobal;
        FGlobal.UniLoad = false;
        FGlobal.InnoDB = true;
        FConn = std::make_unique<TSQLTestConn>(GetParam().server());
        ASSERT_TRUE(FConn->IsOpen()) << FConn->LastError;
        CreateSQLSyntax(GetParam().provider);
        SQLSyntax->SetSQLVer(FConn->Value(Maria() ? "SELECT VERSION()" : "SHOW server_version"));
        FQry = std::make_unique<TQtQuery>(FConn->Db());
        Fresh(*FConn, *FQry);
    }
    void TearDown() override
    {
        // every global a case may set, not only the two set here
        FGlobal = FSaved;
        FQry.reset();
        FConn.reset();
        SQLSyntax.reset();
    }
    // Whether the set-up stopped the case (a server missing or refusing): a derived set-up then adds nothing.
    static bool SetUpStopped() { return ::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure(); }

    bool Maria() const { return std::string(GetParam().name) == "mariadb"; }

    // A database without tables of ours, with the system tables. A table that stays (a DROP the
    // server refused) stops the case: it would start on the last case's rows.
    static void Fresh(TSQLTestConn& c, TQtQuery& q)
    {
        SQLSyntax->GetTblNames(q);
        for (const auto& t : SQLSyntax->FSQLTblLst) ASSERT_TRUE(c.Exec("DROP TABLE " + t)) << t << ": " << c.LastError;
        SQLSyntax->GetTblNames(q);
        ASSERT_EQ(SQLSyntax->FSQLTblLst.Count(), 0) << "tables left after the DROPs, the first "
                                                    << SQLSyntax->FSQLTblLst[0];
        std::string err;
        ASSERT_TRUE(SQLSyntax->GeneSysTbls(q, err)) << err;
    }

    TNovaImport Imp(const std::string& stat) const { return NovaImportOf(stat, Dir.Dir()); }

    // The import's answer; an error the import raises fails the case.
    bool Import(TSQLQuery& q, const std::string& fn, const TNovaImport& imp, TNovaImportResult& r, TDALoader* bulk = nullptr)
    {
        try {
            return ImportNovaFile(q, bulk, fn, imp, r);
        } catch (const std::exception& e) {
            ADD_FAILURE() << imp.StatID << " " << fn << ": " << e.what();
        }
        return false;
    }

    std::string Count(const std::string& tbl, const std::string& where = "")
    {
        return FConn->Value("SELECT COUNT(*) FROM " + tbl + (where.empty() ? "" : " WHERE " + where));
    }

    TGlobalInfo FSaved;
    std::unique_ptr<TSQLTestConn> FConn;
    std::unique_ptr<TQtQuery> FQry;
    rectest::TTempDir Dir;
};

} // namespace mv::test
