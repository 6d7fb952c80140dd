// The writers' cases of the connections and the bus and online panels: the known hosts, files
// fetched over FTP, the SQL command file, the bus command list, the online recording and the SQL
// text files of the read-outs.
#include "FileWriters.h"

#include "FileReadOutRecSQL.h"
#include "HashManager.h"
#include "MvFtpClient.h"
#include "MviClassRecEvt.h"
#include "MviPanOnlPanel.h"
#include "MviPanQCLGrid.h"
#include "MvDateTime.h"
#include "MvEventLoop.h"
#include "MvGlobalInfo.h"
#include "MvSQLThread.h"
#include "MvNewFile.h"
#include "SQLunit.h"

#include "MvFtpTestServer.h"
#include "support/MviAnswerBuilder.h"
#include "support/RecsInMemory.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace file_writers::net {

using namespace mv;
namespace fs = std::filesystem;

// ---- the known hosts: a device's key accepted (the SSH unit puts the store's reason into its
// box "Der Schlüssel des Gerätes konnte nicht gespeichert werden (...)")

constexpr const char* CKey =
    "3A:7F:00:12:9C:44:51:E0:AB:CD:EF:01:23:45:67:89:10:32:54:76:98:BA:DC:FE:0F:1E:2D:3C:4B:5A:69:78";

TRun KnownHostStored(const std::string& file)
{
    TRun r;
    THashManager m;
    m.SetHashStore(file);
    r.Ok = m.StoreFingerprint("127.0.0.1", 2222, CKey);
    r.Told = m.LastError();
    return r;
}

// ---- a file fetched over FTP from the device's file server (a real vsftpd on loopback), as the
// download fetches a record: the reason goes into the download's log and box

// One server for the program: starting vsftpd takes a moment.
test::TFtpTestServer& FtpServer()
{
    static const std::unique_ptr<test::TFtpTestServer> srv = [] {
        auto s = std::make_unique<test::TFtpTestServer>(std::vector<std::string>{}, "writers");
        if (s->Ok()) {
            std::string rec;
            for (int i = 0; i < 120; ++i) rec += "Messwert " + std::to_string(i) + ";230,1;229,8;231,0\r\n";
            test::WriteFile(s->Root() / "rec.log", rec);
        }
        return s;
    }();
    return *srv;
}

TRun FtpFetched(const std::string& file)
{
    TRun r;
    test::TFtpTestServer& srv = FtpServer();
    if (!srv.Ok()) {
        r.Told = "no FTP server for the case: " + srv.Why();
        return r;
    }
    TFtpClient ftp;
    ftp.Settings().Host = "127.0.0.1";
    ftp.Settings().Port = srv.Port();
    r.Ok = ftp.Get("/rec.log", file, false);
    r.Told = ftp.LastError();
    return r;
}

// ---- the SQL command file: a line appended by the SQL worker (its caller is told the cause)

// A database side that stays open and takes every statement: the command file needs no server.
class TIdleDB final : public TSQLWorkerDB {
public:
    void Open() override { FOpen = true; }
    void Close() override { FOpen = false; }
    bool IsOpen() override { return FOpen; }
    bool Alive() override { return FOpen; }
    void ExecSQL(const std::string&) override {}
    void ExecBlob(const std::string&, const std::string&, const std::string&) override {}
    void StartTransaction() override {}
    void Commit() override {}
    void Rollback() override {}
    TDALoader* Loader() override { return nullptr; }

private:
    bool FOpen = false;
};

TRun SqlCommandLine(const std::string& file)
{
    TRun r;
    TMvManualLoop loop;
    TManaThread::TOptions o;
    o.Loop = &loop;
    o.NewDB = [] { return std::make_unique<TIdleDB>(); };
    TManaThread w(3, TStringList(), o);
    r.Ok = w.WriteToCmdFile(file, "INSERT INTO mvusersetup VALUES(1,'Zähler " + std::string(100, '7') + "')", &r.Told);
    return r;
}

// ---- the bus command list: "Tabelle speichern" of the command panel, to the name the host's save
// dialog gave

// The list the panel shows, loaded from a file elsewhere (the room of the doors is for writes).
const std::string& QclSource()
{
    static const test::TempDir src{"writers-qcl"};
    static const std::string fn = [] {
        const std::string f = src / "quelle.qcl";
        std::string text;
        for (int i = 0; i < 40; ++i) text += "mviUC" + std::to_string(i) + "=230#\r\n";
        test::WriteFile(f, text + "setlanl#\r\n");
        return f;
    }();
    return fn;
}

TRun QclListSaved(const std::string& file)
{
    App();
    TRun r;
    TMviPanQCLGrid p;
    p.OnBeep = [] {};
    p.OnError = [&](TSender, const std::string&, const std::string& text, const std::vector<std::string>& args, TColor) {
        r.Told = text;
        for (const std::string& a : args) r.Told += " " + a;
    };
    TMviPanBasicStyle st;
    st.Po = {0, 0, 700, 500};
    st.TabTitle = "Nr;x;Befehl;Status";
    st.TabWidth = "1;8;2";
    p.SetMviPanInfoValue(st, 0, 0);
    p.FillFromFile(QclSource());
    p.OnFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) { return file; };
    p.MenuClick(6);
    r.Ok = r.Told.empty();
    return r;
}

// ---- the online recording: the record log started ("In Datei schreiben") and a received record
// written to it

TRun OnlineRecordLogged(const std::string& file)
{
    App();
    TRun r;
    TMviPanOnlPanel p;
    p.PcNow = [] { return TDateTime(46000.5); };
    p.OnError = [&](TSender, const std::string&, const std::string& text, const std::vector<std::string>& args, TColor) {
        r.Told = text;
        for (const std::string& a : args) r.Told += " " + a;
    };
    p.OnFileSaveDlg = [&](TSender, const TFileExtSet&, TFileExt, const std::string&) { return file; };
    p.SetFileFlag(true);
    p.WriteToFile("14.12.2026 07:15:00;1765696500;0;" + std::string(120, '1') + ";230,5");
    r.Ok = r.Told.empty();
    return r;
}

// ---- a read-out's SQL text files: the records of an interval file as the rows of its table, and
// the harmonic rows of the records that exceed a limit in the table of those (the read-out's
// result names the failure; the import shows it)

// Three 10-minute records of U1..U3 harmonics 2 and 3 and the current I1 (fundamental and
// harmonic 2), the first and the third exceeding a harmonic limit.
struct TIntervalRecords : rectest::TRecs {
    TIntervalRecords()
    {
        for (uint32_t v : {3u, 5u, 7u})
            for (uint32_t h : {2u, 3u}) Add(0x02000000 | v << 16 | h << 8, "u" + std::to_string(v) + "h" + std::to_string(h), vtFloat32, 4);
        Add(0x02250100, "i1h1", vtFloat32, 4);
        Add(0x02250200, "i1h2", vtFloat32, 4);
        const std::vector<std::vector<float>> recs = {
            {1, 1, 1, 6, 1, 1, 20, 2}, {1, 1, 1, 1, 1, 1, 20, 2}, {5.5f, 1, 1, 1, 1, 1, 10, 1}};
        for (size_t j = 0; j < 60; ++j) Rec(uint32_t(1700000000 + 600 * j), recs[j % 3]);
    }
};

std::vector<std::string> ReadOutFiles(const std::string& dir)
{
    return {dir + "vnstat7_c10m_00001.sql", dir + "vnstat7_crecc_00001.sql"};
}

TRun ReadOutSqlText(const std::string& dir)
{
    TRun r;
    if (!SQLSyntax) CreateSQLSyntax("MySQL");
    const bool uniLoad = FGlobal.UniLoad;
    FGlobal.UniLoad = false;
    TIntervalRecords recs;
    const std::vector<float> thn(49, 5.0f);
    const std::vector<std::string> fields{"ID", "TIME", "TSUTC", "STATUS"};
    std::vector<std::string> recCLst;
    uint32_t recCID = 1, recCRecID = 1, idx = 0;
    TMvTimeStamp high{0, 0};
    int32_t skip = 0;
    bool dirMode = false;
    std::string dirStr;
    TReadResult res;
    const std::vector<std::string> files = ReadOutFiles(dir);
    const int32_t rows = ReadSyncDataFile(files[0], files[1], false, recs.Stream, recs.Size, recs.Data,
                                          "vnstat7_c10m_00001", "vnstat7_crecc_00001", 1000, ms0, time_tz_t{0, 0},
                                          ls4Ltr, thn, fields, true, recCLst, recCID, recCRecID, idx, high, skip,
                                          dirMode, dirStr, &res);
    FGlobal.UniLoad = uniLoad;
    r.Ok = res.Ok() && rows == 60;
    r.Told = res.Text;
    return r;
}

// The rows' file ends its last statement; the harmonic rows are those of the 40 exceeding records.
bool ReadOutWhole(const std::vector<std::string>& b)
{
    return b.size() == 2 && EndsWith(b[0], ");\n") && b[0].find("1700035400000000000") != std::string::npos &&
           EndsWith(b[1], ");\n") && b[1].find("'UHN_l1_H2'") != std::string::npos &&
           b[1].find("1700035400000000000") != std::string::npos;
}

// ---- the SQL text of an older device's recorder record, read through its data class (recorder A:
// the samples; recorder C: the harmonic snapshot): the reader's error text names the failure

// The reader as the recorder tests set it up: the station's switches, the MySQL dialect and a
// dictionary of the channels.
struct TRecorderRead {
    TGlobalInfo Saved = FGlobal;
    test::TMviTestDict Dict;
    TRecorderRead()
    {
        FGlobal.ExtID = false;
        FGlobal.UniLoad = false;
        FGlobal.MessageFile = false;
        if (!SQLSyntax) CreateSQLSyntax("MySQL");
        Dict.Add(2001, "u1", vtFloat32);
        Dict.Add(2002, "u2", vtFloat32);
        Dict.Add(2003, "bin", vtBit32, valbin, "");
        Dict.Add(38912 + 5, "trgu1", vtFloat32);
        for (uint16_t i = 0; i < 8; ++i) Dict.Add(3000u + i, "h_u" + std::to_string(i + 1), vtFloat32);
        Dict.Add(39936 + 63, "u1h5", vtFloat32);
    }
    ~TRecorderRead()
    {
        FGlobal.ExtID = Saved.ExtID;
        FGlobal.UniLoad = Saved.UniLoad;
        FGlobal.MessageFile = Saved.MessageFile;
    }
    // Configures the reader at record 40 and hands it one record; the text file it wrote.
    TRun Read(TMviVal& r, const std::string& dir, const test::TMviRecDevice& dev, const std::string& varLines,
              const TBytes& record)
    {
        TRun run;
        r.OnGetMessPtr = Dict.Callback();
        r.SetDataDir(dir);
        std::string file;
        r.OnMviOneRecord = [&](TMviVal* v) { file = v->SQLInsTbl(); };
        if (!r.AnalyseConfig(dev.Conf(varLines), false) || !r.AnalyseChMap(dev.Map()) || !r.AllocSymByID()) {
            run.Told = "the reader refused its set-up: " + r.LastErr();
            return run;
        }
        r.SetNextIndex(int32_t(dev.AbsIdx) - 40);
        const int32_t n = r.AnalyseValues(dev.Data({record}));
        run.Ok = n == 1 && !file.empty();
        if (!run.Ok) run.Told = r.LastErr();
        return run;
    }
};

TRun RecorderASqlText(const std::string& dir)
{
    TRecorderRead read;
    TMviValRecAB r(false, mv_RecA_1, test::MviVersion("4.2.20"));
    const test::TMviRecDevice dev{.IndexSize = 28 + 4 * 3 * 512, .IDs = {2001, 2003, 2002}};
    return read.Read(r, dir, dev, "512\r\n",
                     test::MviRecABBytes(21, 40, 512, 128, 5, test::MviStampUTC(1700000000, 0, 4, 0), 3, 1, dev.IndexSize));
}

TRun RecorderCSqlText(const std::string& dir)
{
    TRecorderRead read;
    TMviValRecC r(false, mv_RecC_1, test::MviVersion("4.2.20"));
    const test::TMviRecDevice dev{.IndexSize = 28 + 4 * 8 * 39, .IDs = {3000, 3001, 3002, 3003, 3004, 3005, 3006, 3007}};
    return read.Read(r, dir, dev, "2\r\n39\r\n",
                     test::MviRecCBytes(21, 40, 39, 2, 200, test::MviStampUTC(1700000000, 0, 4, 0), 8, dev.IndexSize));
}

const TWriterGroup CGroup{[] {
    return std::vector<TWriter>{
        {"known hosts", {"platform/ssh/HashManager.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "Hash"}; },
         [](const std::string& d, bool) { return KnownHostStored(d + "Hash"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], std::string("127.0.0.1:2222=") + CKey + "\r\n"); }},
        {"file fetched over FTP", {"platform/ftp/MvFtpClient.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "rec.log"}; },
         [](const std::string& d, bool) { return FtpFetched(d + "rec.log"); },
         [](const std::vector<std::string>& b) { return b[0] == test::Slurp(FtpServer().Root() / "rec.log"); }},
        {"read-out as SQL text", {"exchange/export/FileReadOutRecSQL.cpp", "exchange/export/FileReadOutSQLText.h", "exchange/export/FileReadOutSQLText.cpp"}, TKind::Own,
         ReadOutFiles, [](const std::string& d, bool) { return ReadOutSqlText(d); }, ReadOutWhole},
        {"recorder A record as SQL text", {"exchange/mvi/MviClassRecAB.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "pa_u3creca1_00021_40.TXT"}; },
         [](const std::string& d, bool) { return RecorderASqlText(d); },
         [](const std::vector<std::string>& b) { return b[0].starts_with("INSERT INTO pa_u3creca1_00021 VALUES") && EndsWith(b[0], ");\n"); }},
        {"recorder C snapshot as SQL text", {"exchange/mvi/MviClassTables.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "pa_u3crecc1_00021_40.TXT"}; },
         [](const std::string& d, bool) { return RecorderCSqlText(d); },
         [](const std::vector<std::string>& b) { return b[0].starts_with("INSERT INTO pa_u3crecc1_00021 VALUES") && EndsWith(b[0], ");\n"); }},
        {"SQL command file", {"database/qt/MvSQLThread.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{d + "befehle.sql"}; },
         [](const std::string& d, bool) { return SqlCommandLine(d + "befehle.sql"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], std::string(100, '7') + "')\r\n"); }},
        {"bus command list", {"controls/panels/bus/MviPanQCLGrid.cpp"}, TKind::Chosen,
         [](const std::string& d) { return std::vector<std::string>{d + "liste.qcl"}; },
         [](const std::string& d, bool) { return QclListSaved(d + "liste.qcl"); },
         [](const std::vector<std::string>& b) { return b[0].starts_with("mviUC0=230#\r\n") && EndsWith(b[0], "setlanl#\r\n"); }},
        {"online recording", {"controls/panels/online/MviPanOnlData.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{d + "online.csv"}; },
         [](const std::string& d, bool) { return OnlineRecordLogged(d + "online.csv"); },
         [](const std::vector<std::string>& b) { return EndsWith(b[0], ";230,5\r\n"); }},
    };
}};

} // namespace file_writers::net
