// A station tile's SQL texts on live MariaDB and PostgreSQL servers: the online queries (the last
// 30 rows ascending first, then the rows after the last ID taken) and the message-setup UPDATE
// with quotes in its texts, as literals and with bound values.
#include "support/MvSQLServers.h"

#include "MviDeskStation.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"

#include <QSqlError>
#include <QSqlQuery>

#include <fmt/printf.h>
#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

// Runs the host's query cycle against one server. The rows carry their ID as value, so a value
// received tells which row it came from.
void DeskOnlineRows(const TSQLKind& k)
{
    TSQLTestConn c(k.server());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    CreateSQLSyntax(k.provider);
    // The closing drop is not reached when an assertion ends the function early, so a table left
    // by such a run may still stand here and would make the CREATE fail.
    ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable("a_c3s_0"))) << c.LastError;
    ASSERT_TRUE(c.Exec("CREATE TABLE a_c3s_0(ID INT PRIMARY KEY, Time BIGINT, U1 FLOAT, U2 FLOAT)")) << c.LastError;
    // U2 is the negative of U1, so U1 + U2 is 0 in each row and the formula below must give U1
    // itself. Lost brackets would show: for ID 50, U1 + U2 / 2 + U1 gives 75 instead of 50.
    const auto insert = [&](int from, int to) {
        std::string ins = "INSERT INTO a_c3s_0 VALUES";
        for (int id = from; id <= to; ++id) ins += fmt::sprintf("%s(%d,%d,%d,%d)", id == from ? "" : ",", id, 1000 + id, id, -id);
        ASSERT_TRUE(c.Exec(ins)) << c.LastError;
    };
    insert(1, 50);

    TMvGraphStationData gs;
    TOtherRec o = MakeCOtherRec();
    o.IDName = "a";
    o.OnlDisp = diAlphaLtg1;
    gs.SetOtherRec(o);
    gs.SetNewStruc(true);
    gs.SetSQLAppConn("db", true);
    // Without this list only the form of a name is checked, so U9 would reach the server and the
    // whole query would fail.
    gs.SetOnlineColumns({"ID", "Time", "U1", "U2"});
    gs.GetArch3secLst(ltg1).SetSetupStr(0, "U1;Spannung");
    gs.GetArch3secLst(ltg1).SetSetupStr(0, "x;Mitte;;;;0;1;1;0;0;100;Off;0;0;0;;(U1 + U2) / 2 + U1");
    gs.GetArch3secLst(ltg1).SetSetupStr(0, "U9;fehlt");  // no such column: selected as NULL
    gs.Set3SecBasic("a_c3s_0");

    // The host's cycle: run the text, hand each row back.
    const auto cycle = [&]() {
        const std::string sql = gs.GetSQLOnlineCmd();
        EXPECT_FALSE(sql.empty());
        const auto rows = c.Rows(sql);
        EXPECT_TRUE(c.LastError.empty()) << c.LastError << "\n" << sql;
        std::vector<int> ids;
        for (const auto& r : rows) {
            EXPECT_EQ(r.size(), 5u);
            // The setups' columns follow ID and Time, so setup j is read from column 2 + j. The
            // NULL of U9 becomes 0 in toFloat().
            for (int j = 0; j < 3; ++j) gs.SetOnlVal(j, r[size_t(2 + j)].toFloat());
            // The ID handed back here is where the next query goes on.
            gs.SetOnlDT(r[0].toInt(), r[1].toLongLong());
            ids.push_back(r[0].toInt());
        }
        return ids;
    };
    std::vector<int> want;
    // Of 50 rows the last 30 begin at 50 - 30 + 1 = 21. They must come ascending, because the row
    // handed over last leaves its ID and values behind in the tile.
    for (int id = 21; id <= 50; ++id) want.push_back(id);
    EXPECT_EQ(cycle(), want) << k.name;
    EXPECT_FLOAT_EQ(gs.OnlValues()[0], 50);
    EXPECT_FLOAT_EQ(gs.OnlValues()[1], 50);  // (50 - 50) / 2 + 50
    EXPECT_EQ(gs.SQL3SecLst().Count(), 30);

    // No row lies above ID 50 yet. The text is still built, as cycle() checks, but it brings
    // nothing.
    EXPECT_TRUE(cycle().empty());
    insert(51, 53);
    EXPECT_EQ(cycle(), (std::vector<int>{51, 52, 53})) << k.name;
    EXPECT_EQ(gs.SQL3secID(), 53);
    EXPECT_TRUE(c.Exec(SQLSyntax->GetDropTable("a_c3s_0"))) << c.LastError;
}

void DeskMessageUpdate(const TSQLKind& k)
{
    TSQLTestConn c(k.server());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    CreateSQLSyntax(k.provider);
    ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable("mvmsgsetup"))) << c.LastError;
    ASSERT_TRUE(c.Exec("CREATE TABLE mvmsgsetup(Stat VARCHAR(20), BinNum INT, MsgVisi INT, MsgOnLn INT, MsgCol INT, "
                       "MsgTxt VARCHAR(200), MsgPas VARCHAR(200), MsgAct VARCHAR(200))"))
        << c.LastError;
    // Bit 6 is the control row: an UPDATE that did not narrow by bit number would overwrite its
    // text.
    ASSERT_TRUE(c.Exec("INSERT INTO mvmsgsetup VALUES('a',5,0,0,0,'','',''),('a',6,0,0,0,'unber\xC3\xBChrt','','')"))
        << c.LastError;

    TMvGraphStationData gs;
    TOtherRec o = MakeCOtherRec();
    // The rows are stored under 'a' while the tile is named "A". PostgreSQL compares text by case,
    // so the UPDATE finds its row only if the case is evened out before.
    o.IDName = "A";
    gs.SetOtherRec(o);
    TMsgExchange m;
    m.Short.BitNum = 5;
    m.Short.InUse = true;
    m.Short.ColNum = 3;
    // By default MariaDB reads a backslash in a literal as an escape and PostgreSQL does not, so
    // the literal has to follow the dialect to bring the same text back from both.
    m.Short.Design = "T\xC3\xBCr 'Nord' \\ x";
    m.MsgState = {"zu'; DROP TABLE mvmsgsetup; --", "offen"};
    ASSERT_GE(gs.SetMsgExchange(m), 0);

    ASSERT_TRUE(c.Exec(gs.GetSqlMsgCmd(0, *SQLSyntax))) << c.LastError;
    auto rows = c.Rows("SELECT MsgVisi,MsgCol,MsgTxt,MsgPas FROM mvmsgsetup WHERE BinNum=5");
    ASSERT_EQ(rows.size(), 1u) << c.LastError;
    EXPECT_EQ(rows[0][0].toInt(), 1);
    EXPECT_EQ(rows[0][1].toInt(), 3);
    EXPECT_EQ(rows[0][2].toString().toStdString(), m.Short.Design) << k.name;
    EXPECT_EQ(rows[0][3].toString().toStdString(), m.MsgState[0]) << k.name;

    m.Short.Design = "it's \"bound\"";
    // Bit 5 is in the list already, so its setup is replaced and index 0 still names it.
    gs.SetMsgExchange(m);
    std::vector<std::string> vals;
    QSqlQuery q(c.Db());
    ASSERT_TRUE(q.prepare(QString::fromStdString(gs.GetSqlMsgBound(0, *SQLSyntax, vals)))) << q.lastError().text().toStdString();
    for (size_t i = 0; i < vals.size(); ++i) {
        // The values arrive as texts in the order of the placeholders. Those at 0, 1, 2 and 7
        // belong to INT columns and are bound as integers.
        const bool number = i == 0 || i == 1 || i == 2 || i == 7;
        q.addBindValue(number ? QVariant(std::stoi(vals[i])) : QVariant(QString::fromStdString(vals[i])));
    }
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.numRowsAffected(), 1);
    rows = c.Rows("SELECT MsgTxt FROM mvmsgsetup WHERE BinNum=5");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].toString().toStdString(), "it's \"bound\"") << k.name;
    // The other bit's row is untouched.
    EXPECT_EQ(c.Value("SELECT MsgTxt FROM mvmsgsetup WHERE BinNum=6"), "unber\xC3\xBChrt");
    EXPECT_TRUE(c.Exec(SQLSyntax->GetDropTable("mvmsgsetup"))) << c.LastError;
}

}  // namespace

TEST(LiveDeskSQL, OnlineRowsFirstThenAfterTheLastID)
{
    EnsureApp();
    SetUserFormatSettings(TFormatSettings::Invariant());
    // An ASSERT in the called function ends only that function, so a failure on one server does
    // not keep the next from being tried.
    for (const auto& k : SQLKinds()) {
        MV_REQUIRE_SQL_SERVER(k.server());
        DeskOnlineRows(k);
    }
}

TEST(LiveDeskSQL, MessageUpdateWithQuotesAsLiteralsAndBound)
{
    EnsureApp();
    for (const auto& k : SQLKinds()) {
        MV_REQUIRE_SQL_SERVER(k.server());
        DeskMessageUpdate(k);
    }
}
