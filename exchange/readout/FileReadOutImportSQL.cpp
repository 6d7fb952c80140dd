// The statements an import runs: numbers read from the server's answers, transactions, texts of
// statements, and the converted texts fed to the bulk loader.
#include "FileReadOutImportSteps.h"

#include <fstream>
#include <sstream>

#include "MvSettingStr.h"
#include "SQLLoader.h"
#include "SQLRecords.h"
#include "SQLunit.h"

namespace mv {

// The answer is parsed from its text, so a result of 0 does not tell a stored 0 from NULL or from
// text that is no number.
int64_t ImportNum(TSQLQuery& Qry, int32_t Col)
{
    const std::string s = Qry.FieldAsString(Col);
    int64_t v = 0;
    return TryStrToInt64(Trim(s), v) ? v : 0;
}

std::string ImportTransStart()
{
    if (SQLSyntax->IsOracle()) return {};
    if (SQLSyntax->IsPostgre()) return "BEGIN";
    return SQLSyntax->IsMSSQL() ? "BEGIN TRANSACTION" : "START TRANSACTION";
}

void InImportTransaction(TSQLQuery& Qry, const std::function<void()>& Work)
{
    const std::string begin = ImportTransStart();
    // Sent before the try block: when the opening itself fails, the error goes up without a
    // ROLLBACK.
    if (!begin.empty()) Qry.ExecSQL(begin);
    try {
        Work();
        // COMMIT stands inside the try block, so a commit the server refuses is rolled back and
        // raised like a failure of Work.
        Qry.ExecSQL("COMMIT");
    } catch (...) {
        RollBackQuietly(Qry);
        throw;
    }
}

void RollBackQuietly(TSQLQuery& Qry)
{
    // a failure among statements sent ahead is the one already being told, or is undone here
    try {
        Qry.WaitAhead();
    } catch (const std::exception&) {
    }
    try {
        Qry.ExecSQL("ROLLBACK");
    } catch (const std::exception&) {
        // the connection is gone, and with it the transaction
    }
}

void RunImportLoader(TDALoader& Bulk, const std::string& FN, const std::string& Mem)
{
    TMyUniLoader l;
    if (Mem.empty()) {
        l.FUniLoadFN = FN;
        Bulk.TableName = l.GetUniTblNam();
        // The callback holds l by reference, so Bulk can load with it only while this function
        // runs.
        Bulk.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromFile(d); };
    } else {
        std::istringstream in(Mem);
        for (std::string line; std::getline(in, line);) l.FRAMLst.Add(line);
        Bulk.TableName = l.ExtractTblNam(l.FRAMLst.Count() ? l.FRAMLst[0] : std::string());
        Bulk.OnPutData = [&l](TDALoader& d) { l.UniLoadPutFromList(d); };
    }
    // Without a table name nothing is loaded; that is an error only when the loader noted one,
    // otherwise the text counts as having nothing to load.
    if (Bulk.TableName.empty()) {
        if (l.FIsErr) throw ESQLError(l.GetErrMsg());
        return;
    }
    Bulk.Load();
    if (l.FIsErr) throw ESQLError(l.GetErrMsg());
}

std::string ImportOneLine(std::string_view Text)
{
    std::string r;
    for (const char c : Text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        // A blank is dropped at the start or after another blank, and any other becomes one space:
        // "a\r\n b" gives "a b".
        if (blank && (r.empty() || r.back() == ' ')) continue;
        r += blank ? ' ' : c;
    }
    while (!r.empty() && r.back() == ' ') r.pop_back();
    return r;
}

void RunStatements(TSQLQuery& Qry, const std::string& Text)
{
    std::string rest = Text;
    while (!rest.empty()) {
        const std::string stmt = ExtractToChar(rest, ';');
        if (!Trim(stmt).empty()) Qry.ExecSQL(stmt);
    }
}

namespace {

// Statements end their last line with ";"; a row's lines never do.
void RunImportSQLLines(TSQLQuery& Qry, std::istream& in)
{
    std::string stmt;
    for (std::string line; std::getline(in, line);) {
        // RunSQLFile opens its file in binary mode, so a "\r" can remain; left there it would hide
        // the ";" from the test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        stmt += line;
        // Only a ";" that ends a line closes the statement; one inside a line stays part of the
        // text.
        if (!line.empty() && line.back() == ';') {
            stmt.pop_back();
            if (!Trim(stmt).empty()) Qry.ExecSQLAhead(stmt);
            stmt.clear();
        } else {
            // getline took the line break away; it is put back so that words on two lines do not
            // run together.
            stmt += '\n';
        }
    }
    // A last statement without its ";" is sent too.
    if (!Trim(stmt).empty()) Qry.ExecSQLAhead(stmt);
}

}  // namespace

void RunSQLText(TSQLQuery& Qry, const std::string& Text)
{
    std::istringstream in(Text);
    RunImportSQLLines(Qry, in);
}

void RunSQLFile(TSQLQuery& Qry, const std::string& FN)
{
    std::ifstream in(FN, std::ios::binary);
    if (!in) throw ESQLError("cannot read " + FN);
    RunImportSQLLines(Qry, in);
}

}  // namespace mv
