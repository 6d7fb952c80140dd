// The SQL dialect objects: every SQL text of the measurement database is built by the one object
// in SQLSyntax (MySQL/MariaDB form in TSQLMySQL, the server dialects derive from it and override
// what differs; TSQLCSV writes CSV rows through the same row builders). Builders only return text.
//
// Values never reach the text unescaped: every text value goes through the dialect's QuotedStr,
// numbers come only from numeric types and are written with ".", and table and column names that
// complete statements take are checked (letters, digits, "_"); a refused name is logged and the
// statement is empty. Parameters documented as "program text" (where clauses, column definitions,
// extra clauses) are spliced as they stand: callers pass only texts built by this layer.
#pragma once

#include "MvDevFlags.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvFormatSettings.h"
#include "MvMessClass.h"
#include "MvNovaStructEnums.h"
#include "MvNovaStructTime.h"
#include "MvSet.h"
#include "MvStrLists.h"
#include "MvTblName.h"
#include "MvDateTime.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// How a database dump or load is brought in.
MV_ENUM(TMviKSQLInfo, uint8_t,
        sqlDum, sqlViaUniDumpAbort, sqlViaUniDumpContinue, sqlViaUniLoad, sqlViaUniLoadRAM, sqlToDesktop);
using TLoadSQLInfo = TMviKSQLInfo;
// The value's name less "sql".
std::string GetMviKSQLInfoNam(TMviKSQLInfo v);

using TStdFldSet = TSet<TStdFld>;

// Type of a configuration value.
MV_ENUM(TMvConfTyp, uint8_t, koDummy, koInt, koDWord, koFloat, koDateTime, koChar);

// Context items of a station configuration: the first 88 keys.
using TMvConfCtxSet = TSet<TMorvaneCtx, 88>;

// Callback types of the layer; the first parameter is the sender.
using TGetSQLIntVal = std::function<int32_t(void* Sen, const std::string& qq, int32_t Def)>;
using TGetSQLTxtVal = std::function<std::string(void* Sen, const std::string& qq, const std::string& Def)>;
using TGetSQLTSVal = std::function<void(void* Sen, const std::string& qq, uint32_t& Idx, TMvTimeStamp& MvTS,
                                        std::string& tmp)>;
using TGetSQLContext = std::function<bool(void* Sen, const std::string& TblNam, const std::string& StatID, bool& First,
                                          int32_t& ReviID, TDateTime& ReviDT, std::string& ReviVer,
                                          TMvDBCtxRec& MvCtxRec)>;
using TDoSQLCommand = std::function<bool(void* Sen, const std::string& qq)>;
using TRestoreProgress = std::function<void(void* Sender, int32_t Percent)>;
using TSQLRestoreFromFile = std::function<void(void* Sen, const std::string& FilNam, TMviKSQLInfo Typ)>;
using TGetStatTblLst = std::function<void(void* Sen, const std::string& StatID, TDataClsSet Cls, TStringList& SL)>;
using TGetSQLFldLst = std::function<void(void* Sen, const std::string& SQLTblNam, TStringList& FldLst)>;
using TCrtDefTable = std::function<bool(void* Sen, bool Ora, const std::string& TblNam, const std::string& Flds)>;
using TCrtEvtTable = std::function<bool(void* Sen, const std::string& TblNam)>;
using TInsIntoData = std::function<bool(void* Sen, bool NewItm, const std::string& TblNam, TStringList& SL, float UC,
                                        TLeiterSys LS, TMvTimeStamp TS1, TMvTimeStamp TS2, int32_t IntDura,
                                        const std::string& Admin, const std::string& Place)>;
using TInsRecABCD = std::function<bool(void* Sen, const std::string& SQLTblNam, const std::string& StatNam,
                                       TMvTimeStamp TrgTS, TMvRecTyp RecTyp, const std::string& TrgSym,
                                       uint16_t TrgID, int32_t RecID, uint32_t SampleNum, uint32_t SampleRate,
                                       float UC, float Frq)>;
using TThreadStatusInfo = std::function<void(void* Sender, uint8_t ThreadIdx, int32_t LstCnt, const std::string& Info)>;
using TSQLLifeSign = std::function<void(void* Sender, uint8_t ThreadIdx, int32_t DoneCnt, int32_t LstCnt,
                                        uint32_t Ticks)>;
using TSQLDelayInfo = std::function<void(void* Sender, uint8_t ThreadIdx, const std::string& Info)>;
using TSQLAnswerEvent = std::function<void(void* Sender, uint8_t ThreadIdx, const std::string& Info, uintptr_t Hdl,
                                           TMviKSQLInfo Typ, uint16_t Idx, uint32_t Delay)>;
using TSQLProgessInfo = std::function<void(void* Sender, const std::string& Info, int32_t Position, int32_t Remain)>;
using TGetSQLAnswer = std::function<bool(void* Sen, const std::string& ACmd, TStringList& Lst)>;

// Arrays of the complete-value table and its readers.
using TEvtNumArr = std::array<int32_t, 13>;
using TEvtNum = TEvtNumArr;                     // index = EN 50160 group ordinal minus 1
using TShortStatTTArr = std::array<float, 5>;
using TShortStatVVArr = std::array<float, 5>;
using TMvCoefHrmArr = THrmArr_2_50;             // harmonic orders 2..50
using TMvCoefFBArr = TFrqBand;                  // frequency bands 1..35

// Acknowledge state of an operator diary row (column STATUS).
MV_ENUM(TLogQuit, uint8_t, lqOff, lgProg, lgUsr);
// Station text of a program's life-sign row; its message number.
inline constexpr std::string_view CLifeSign = "LIFESIGN";
inline constexpr uint16_t CLifeSignMsgID = 1000;
// Labels of restores and loads (by "bulk loader on"), and the other two loader words.
inline constexpr std::array<std::string_view, 4> CUniLoad = {"UNIDUMP", "UNILOAD", "SYSTEM", "USER"};

// Typed constants of the layer.
inline constexpr std::string_view CInsDumpHead = "INSERT INTO %s VALUES";
// Widths of the configuration table's station and file name columns, and of the texts of its
// record fields.
inline constexpr int32_t CConfigStatLen = 12;
inline constexpr int32_t CConfigFileLen = 30;
inline constexpr int32_t CConfigTextLen = 30;
// A text as a quoted literal of Len characters stores it (cut at a NUL, then to Len characters;
// 0: no cut): compare a text with a stored one in this form.
std::string StoredText(std::string_view s, int32_t Len);
inline constexpr std::array<std::string_view, 2> CInsDumpLine = {"", "INSERT INTO %s VALUES("};
inline constexpr std::array<std::string_view, 9> CConnLostCause = {
    "Unknown", "Execute", "Open", "Refresh", "Apply", "ServiceQuery", "TransStart", "ConnectionApply", "Connect"};
inline constexpr std::array<std::string_view, 2> CMySQLProtocol = {"mpDefault", "mpSSL"};
inline constexpr std::array<std::string_view, 2> CDumpLn = {"),", ");"};
inline constexpr std::array<std::string_view, 2> CEqualRela = {"<>", "="};
// Event symbol stems by EN 50160 group.
inline constexpr std::array<std::string_view, EnumCount<TEN50160Grp>> CEvtSym = {
    "pst", "fc", "swell", "dip", "rvc", "int", "int", "ov", "us", "u", "uu", "thd", "uhn", "plt"};
// Provider names.
inline constexpr std::string_view COracle = "ORACLE";
inline constexpr std::string_view CPostgreSQL = "PostgreSQL";
inline constexpr std::string_view CMSSQL = "SQL Server";
inline constexpr std::string_view CMySQL = "MySQL";
// Server version 5.5.0 as compared with FCurrMySQL.
inline constexpr uint32_t CMySQL5_5 = 0x05050000;

// A query on the connection, as the few routines of the layer that run statements use it.
// A column the row does not have raises ESQLFieldNotFound; a failed statement ESQLError.
class ESQLFieldNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class ESQLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class TSQLQuery {
public:
    virtual ~TSQLQuery() = default;
    // Runs a statement without result rows.
    virtual void ExecSQL(const std::string& sql) = 0;
    // The same without waiting for the server's answer where the query can send statements ahead
    // of their answers (in a transaction): the first failure among them is raised by a later
    // ExecSQLAhead, or by the next WaitAhead, ExecSQL or Open, which then run nothing. The default
    // waits for each.
    virtual void ExecSQLAhead(const std::string& sql) { ExecSQL(sql); }
    // Waits for the answers of the statements sent ahead; raises the first failure among them.
    virtual void WaitAhead() {}
    // Runs a query and stands on its first row (Eof when there is none).
    virtual void Open(const std::string& sql) = 0;
    virtual bool Eof() const = 0;
    virtual void Next() = 0;
    virtual std::string FieldAsString(int32_t idx) const = 0;
    virtual bool HasField(const std::string& name) const = 0;
    virtual std::string FieldAsString(const std::string& name) const = 0;
    virtual double FieldAsFloat(const std::string& name) const = 0;
    virtual int64_t FieldAsInt64(const std::string& name) const = 0;
    // True when the row's column holds NULL; a source without NULLs keeps false.
    virtual bool FieldIsNull(const std::string& name) const { return false; }
};

// Field table of a record type (its names in declaration order, the type names the record
// conversion knows, offsets). Records carrying one: TCompleteRec, TCurrentHarmRec (SQLRecords.h).
struct TRTTIField {
    std::string_view Name;      // declared name, e.g. "Grouping"
    std::string_view TypeName;  // "Single", "Cardinal", "Integer", "Int64", "Byte", "Word", "string", "pol_t", ...
    size_t Offset;
};
struct TRTTIRecInfo {
    std::string_view Name;  // type name, e.g. "TCompleteRec"
    std::span<const TRTTIField> Fields;
};

// Text checks shared by the dialects.
// True for a non-empty name of ASCII letters, digits and "_".
bool IsSQLIdent(std::string_view name);
// The first `len` characters (UTF-8 code points) of a text.
std::string Utf8Left(std::string_view s, int32_t len);
// The SHA-256 digest of a text as 64 lower-case hex digits (names and keys the servers cannot
// take whole).
std::string SQLDigestHex(std::string_view s);

// What an encrypted connection checks, in place of the TLS handler of the connection component.
// SetSSLHandlerDetails fills the checks; the CA file and the pinned fingerprint come from the settings.
struct TSQLTLSHandler {
    std::string MinProtocol;       // "TLSv1.2"
    bool VerifyPeer = false;       // the server's certificate chain against the CA file or the system's CAs
    bool VerifyHostName = false;   // the certificate names the host connected to
    std::string CAFile;            // empty: the system's CA store
    std::string PinnedSHA256;      // hex; a server with exactly this certificate is trusted, self-signed too
};
// Resets the handler to the checks every encrypted connection makes.
void SetSSLHandlerDetails(TSQLTLSHandler& Handler);

// A database connection's settings, in place of the connection component.
struct TSQLConnection {
    std::string ProviderName;
    std::string Server;
    int32_t Port = 0;
    std::string Username;
    std::string Password;   // in memory only; settings lines hold it protected
    std::string Database;
    int32_t Tag = 0;        // 1: encrypted
    TStringList SpecificOptions;  // "Name=Value" lines of the provider's options
    TSQLTLSHandler* IOHandler = nullptr;
    std::string Option(const std::string& Name) const;
    void SetOption(const std::string& Name, const std::string& Value);
};

// Extra settings lines of an encrypted connection (written only when set).
inline constexpr std::string_view CSQLCAFileKey = "CAFile";
inline constexpr std::string_view CSQLPinKey = "CertSHA256";
inline constexpr std::array<std::string_view, 2> CAuthentOpti = {"auWindows", "auServer"};
inline constexpr std::array<std::string_view, 2> CDirectMode = {"False", "True"};
inline constexpr std::string_view CSQLDirect = "direct";
// The protected form of a password in a settings line: this marker, then the protected blob in base64.
inline constexpr std::string_view CSQLPassMark = "{MVP}";
// The password of a settings line: the protected form unprotected (empty and false when that
// fails: another user's or a changed blob), a plain one as it stands.
bool SQLPassFromSetting(const std::string& Value, std::string& Pass);
// The protected form of a password; empty for an empty password or when it cannot be protected.
std::string SQLPassToSetting(const std::string& Pass);

class TSQLMySQL {
public:
    TSQLMySQL();
    virtual ~TSQLMySQL();
    TSQLMySQL(const TSQLMySQL&) = delete;
    TSQLMySQL& operator=(const TSQLMySQL&) = delete;

    // --- virtual operations, in their declared order ---
    virtual std::string GetCreateSysTbl(TTblTypeInfo Idx) const;
    virtual std::string GetCreateEvent(int32_t Idx) const;
    virtual std::string GetCreateNovaEvt(int32_t Idx) const;
    virtual std::string GetCreateValTyp(TMvValTyp Idx) const;
    virtual std::string GetCreateSQLTyp(TSQLVari Idx) const;
    virtual std::string GetCreateConfTyp(TMvConfTyp Idx) const;
    virtual std::string GetCreateTimeUTC() const;
    virtual std::string GetCreateTimeUTCStatus() const;
    virtual std::string GetCreateTimeUTCRecID() const;
    virtual int32_t GetMaxSQLColNum() const;
    // The longest name of a table or an index the server holds (characters); 0: no limit (text only).
    virtual int32_t GetMaxIdentLen() const { return 64; }
    virtual void SetSQLVer(const std::string& Ver);
    virtual std::string GetFlagMaskAnd(TLeiterSys LS, TFlagEvaluation Flagging) const;
    virtual std::string GetSoWiOffset(const std::string& FldNam, int32_t BiasSec) const;
    virtual std::string GetSQLDataDir();
    virtual std::string GetTableNames() const;
    // (the constructor stands here in the declared order)
    virtual std::string GetTimeType() const;
    virtual std::string GetDriverID() const;
    virtual std::string MyISAMEngine(bool Latin2) const;
    virtual std::string GetCrtDefaultTable(const std::string& TblNam) const;
    virtual std::string GetCrtAutoIncTable(const std::string& TblNam) const;
    virtual std::string GetIndexNames(const std::string& TblNam) const;
    virtual std::string GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const;
    virtual std::string GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const;
    virtual std::string GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const;
    virtual std::string GetInsSequence(TTblTypeInfo Idx) const;
    virtual std::string GetTblSequence(const std::string& TblNam) const;
    // Oracle keeps its sequence list as it hands out these statements.
    virtual std::string GetSequenceCreate(const std::string& TblNam);
    virtual std::string GetSequenceDrop(const std::string& TblNam);
    virtual std::string GetSequenceUpgrade(const std::string& TblNam, const std::string& FldLst) const;
    virtual std::string GetSequenceNam(const std::string& TblNam) const;
    virtual std::string GetSequenceReset(const std::string& TblNam, int32_t MaxVal) const;
    virtual bool ChkSequenceExists(const std::string& TblNam) const;
    virtual std::string GetSequenceCmd() const;
    virtual void GetSequenceLst(TSQLQuery& UniQry);
    virtual std::string GetIdentityVal(uint32_t Val) const;
    virtual std::string ChkDefault(const std::string& Sym) const;
    virtual std::string GetDropTable(const std::string& TblNam) const;
    virtual std::string GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const;
    // ColDef: column definition, program text.
    virtual std::string GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                        const std::string& ColDef) const;
    virtual std::string GetMetaData(const std::string& TblNam) const;
    virtual std::string GetColType(TSQLQuery& UniQry) const;
    virtual std::string GetColTypeExchange(TSQLQuery& UniQry) const;
    virtual std::string GetFieldNames(const std::string& TblNam) const;
    virtual std::string GetLCaseCmd() const;
    virtual std::string GetFloatType() const;
    virtual std::string GetVarCharType(int32_t Len) const;
    virtual std::string GetUInt32Type() const;
    virtual std::string GetInt64Type() const;
    virtual std::string ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const;
    virtual std::string ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const;
    // Vgl: a comparison such as "=1", program text.
    virtual std::string GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const;
    virtual std::string GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                    const std::string& Order, int32_t Lim) const;
    virtual std::string GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                         const std::string& Order) const;
    virtual std::string GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                         const std::string& Order, int32_t Lim) const;
    virtual std::string GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const;
    virtual std::string GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                                     int32_t Lim, TStdFld Order) const;
    virtual std::string GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                                     const std::string& Where) const;
    virtual std::string GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                                      int32_t Lim) const;
    virtual std::string OpBackSlash(const std::string& ss) const;
    virtual std::string OpOr() const;
    virtual std::string OpAnd() const;
    virtual std::string FieldSepa() const;
    virtual std::string LikeUnderscore() const;
    virtual std::string LineSepa() const;
    virtual std::string LineStart() const;
    virtual std::string LineStop(bool bb) const;
    virtual std::string GetTblRowCount(const std::string& TblNam) const;
    virtual std::string GetDBStatus() const;
    virtual std::string GetRandom() const;
    virtual std::string GetNatLoga(double Val) const;
    // ss: a list made by GetDelimitedText.
    virtual std::string GetAndInCmd(TStdFld FldLst, const std::string& ss) const;
    virtual std::string MvUnixToStrDump(int64_t TS_l) const;
    virtual std::string GetUnixZero() const;
    // AddFld: an extra clause beginning with a comma, or empty; program text.
    virtual std::string AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                                     uint32_t ns) const;
    // Par1, Par2: column names or expressions; Calc, AsKey: program text.
    virtual std::string GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                      const std::string& AsKey) const;
    virtual std::string GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                            const std::string& AsKey) const;

    // The one literal function of the dialect: the text in single quotes with quotes (and, for
    // MySQL, backslashes) escaped, cut at a NUL character (logged) and, with len > 0, to len characters.
    virtual std::string QuotedStr(std::string_view s, int32_t len = 0) const;
    // A single-precision value of a row appended as this server reads it into its column.
    virtual void AppendSgl(std::string& Out, float Val) const;

    // --- literals, row framing, time expressions ---
    std::string MvUnixToStrLoad(int64_t TS_l) const;
    std::string MvUnixToStrVari(int64_t TS_l) const;
    std::string MvUnixToSQLRegion(int64_t TS1_l, int64_t TS2_l) const;
    std::string MvTStoStrVari(const TMvTimeStamp& MvTS) const;
    std::string MvTStoStrDump(const TMvTimeStamp& MvTS) const;
    std::string DTToSQLStr(TDateTime DT) const;
    std::string DTToSQLStr(TDateTime DT1, TDateTime DT2) const;
    // Pre: a table alias with its point, or empty; program text.
    std::string DTToSQLStr(const std::string& Pre, TDateTime DT1, TDateTime DT2) const;
    std::string UTCToSQLStr(int64_t TS1, int64_t TS2) const;
    std::string DTInvalidStr() const;
    std::string MvDataSQLStr(TDateTime DT1, TDateTime DT2) const;
    static std::string DblToPasStr(double Val);
    static std::string SglToPasStr(float Val);
    // DblToPasStr of Val (a float widened first) appended to Out.
    static void AppendDblPas(std::string& Out, double Val);
    static std::string CleanUpCSVSymb(const std::string& Sym);
    std::string LineStartVari() const;
    std::string GetDiffSubSecsCmd(const std::string& TblNam, const std::string& FldNam, const std::string& Par1,
                                  const std::string& Par2, int32_t BiasSec) const;
    std::string GetUTCUpdateCalc(const std::string& FldNam, const std::string& Par1, const std::string& Par2,
                                 int32_t BiasSec) const;

    // --- conditions and column lists ---
    static std::string GetStdFldStr(const TStdFldSet& Flds);
    static std::string GetStdFldStr(const std::string& PreFix, const TStdFldSet& Flds);
    std::string GetEqualStr(TStdFld FldLst, const std::string& EqualStr) const;
    std::string GetEqualRela(TStdFld FldLst, const std::string& CompStr, bool Rela) const;
    std::string GetCompareStr(TStdFld FldLst, const std::string& CompStr) const;
    std::string GetLikeStr(TStdFld FldLst, const std::string& LikeStr) const;
    std::string GetSameText(TStdFld FldLst, const std::string& CompStr) const;
    std::string GetDelimitedText(const TStringList& SL) const;
    std::string GetAndInCmd(TStdFld FldLst, const TStringList& SL) const;
    std::string GetAndStopDT(TEN50160Grp ENGrp) const;
    std::string GetSQLENSymStr(TEN50160Grp ENGrp) const;
    static std::string ChkLength(const std::string& Itm, int32_t Len);
    static std::string ChkProgNam(const std::string& PrgNam);
    static std::string GetItmVal(const std::string& ItmVal);

    // --- column types, table heads, sequences, indexes ---
    static int32_t GetRecCHeaderFlds() { return 6; }
    std::string GetCreateRecC(int32_t Idx) const;
    // Index names "Idx_<table>_<column>"; one longer than the server holds keeps the table name's
    // head and a digest of the whole name, so that it fits and stays apart from other tables' ones.
    std::string GetCrtIdxFldSet(const std::string& TblNam, const TStdFldSet& Flds) const;
    std::string GetCrtIdxTimeUTC(const std::string& TblNam) const;
    std::string GetCrtIdxRecIDTimeUTC(const std::string& TblNam) const;
    std::string GetCrtIdxHdlTimeEvID(const std::string& TblNam) const;
    std::string GetCrtIdxTmRecC(const std::string& TblNam) const;
    std::string GetDeleteInvalidRows(const std::string& TblNam) const;
    std::string GetSelectCount(const std::string& TblNam) const;
    // Where: the whole clause with "WHERE", program text.
    std::string GetTblRowCntWhere(const std::string& TblNam, const std::string& Where) const;
    bool ChkMorvaneSequence(const std::string& TblNam);

    // --- record types to tables ---
    std::string RTTIRecToCreate(const TRTTIRecInfo& Struc, const std::string& Ext, bool Ena) const;
    std::string RTTIArrToCreate(const std::string& Sym, TMvValTyp Typ, int32_t i1, int32_t i2, bool Ena) const;
    std::string RTTIRecToIns(const TRTTIRecInfo& Struc, const void* Data, bool Ena, bool Arr, int32_t& NumFlds) const;
    void RTTISQLtoStruct(const TRTTIRecInfo& Struc, void* Data, const TSQLQuery& UniQry,
                         const TMvConfCtxSet& Filter) const;
    std::string RTTICompleteCreate() const;
    std::string RTTICurrHarmCreate() const;

    // --- system tables and their maintenance ---
    std::string GetCreateConfig() const;
    std::string GetCrtIdxSysTbl(TTblTypeInfo Typ) const;
    // Creates the missing system tables (FSQLTblLst lists the present ones) through UniQry;
    // false with ErrMsg at the first failing statement.
    // A configuration table of an older MariaDB schema (ASCII texts) is converted to utf8mb4.
    bool GeneSysTbls(TSQLQuery& UniQry, std::string& ErrMsg);
    std::string SetAcknowledge(bool NewItm, const std::string& HostNam, const std::string& PrgNam,
                               const std::string& UsrNam, const std::string& Context, const std::string& ItmVal) const;
    std::string SetAcknowledgeUsr(bool NewItm, const std::string& HostNam, const std::string& PrgNam,
                                  const std::string& UsrNam, const std::string& Context,
                                  const std::string& ItmVal) const;

    // --- selections, unions, the data-table directory ---
    std::string GetMinMaxIDTimeUTC(const std::string& TblNam) const;
    std::string GetMinMaxIDTimeUTCRecID(const std::string& TblNam) const;
    std::string GetLoadCurrent(const std::string& StatID, TDateTime DT) const;
    std::string GetUnionCmd(const TStringList& TblLst, const std::string& Flds, const std::string& Where) const;
    std::string MviDataTblCnt(const std::string& TblNam) const;
    std::string MviDataTblRec(const std::string& TblNam) const;
    std::string MviDataTables() const;
    std::string GetDeleteViaTblNam(TTblTypeInfo Typ, const std::string& TblNam) const;
    std::string GetDeleteViaTime(const std::string& TblNam, int32_t Limit) const;
    std::string GetSearchStat(const std::string& StatID, TStationType ST) const;
    std::string GetStatTables(const std::string& StatID, TStationType ST, TDataClass Cls, TDateTime Start,
                              TDateTime Stop) const;
    static TSQLVari GetSQLVari(const std::string& FldLst);

    // --- the data-table directory and station updates ---
    // The directory row of a data table: a new one, or the station fields, voltage, connection
    // system, stop, row count and interval of an existing one.
    std::string MviDataUpdate(bool NewItm, const std::string& TblNam, const std::string& StatID, const std::string& Grp,
                              const std::string& Plant, const std::string& FldLst, const std::string& Device, float UC,
                              TLeiterSys LS, int32_t RowNums, int32_t InteSec, const TMvTimeStamp& TS1,
                              const TMvTimeStamp& TS2, const std::string& Admin, const std::string& Place) const;
    // The row count and the full time range of a table.
    std::string MviDataUpdate(const std::string& TblNam, const std::string& StatID, int32_t RowCnt, TDateTime StartDT,
                              TDateTime StopDT, int64_t StartUTC, int64_t StopUTC) const;
    // The station fields of one table, or (Like) of every table whose name begins with TblNam.
    std::string MviDataUpdLike(const std::string& TblNam, const std::string& StatID, const std::string& Grp,
                               const std::string& Plant, const std::string& FldLst, const std::string& Device, float UC,
                               TLeiterSys LS, bool Like) const;
    std::string MviMsgSetupUpdate(bool NewItm, const std::string& StatID, int32_t BinNum, bool Visi, bool Onln,
                                  int32_t Color, const std::string& MsgSym, const std::string& MsgTxt,
                                  const std::string& MsgPas, const std::string& MsgAct) const;
    std::string UpdateKelvano(const std::string& StatID, TDateTime DT, TKelvano TransRes, float TransDepth,
                              uint32_t TransDura) const;
    // Tags and comments the rows of a system table by their IDs; empty for no ID.
    std::string UpdateUsrCmt(TTblTypeInfo Typ, std::span<const int64_t> ids, int32_t Priority, TMvEvtReason Reas,
                             const std::string& Cmt) const;

    // --- events, GPS positions, recorder links ---
    std::string GetInsAllEvt(const TMvTimeStamp& start, const TMvTimeStamp& stop, const std::string& StatID,
                             const std::string& EvSym, TVirtuVer VV, uint32_t EvID, float UC, float EvVal,
                             float EvVal1, TMvEvtReason Reas) const;
    // One row of a dump or loader text; the caller frames it (LineStart, LineStop, or GetInsAllEvtRowHead
    // and LineStop for a statement of its own).
    std::string GetInsAllEvtDump(const TMvTimeStamp& start, const TMvTimeStamp& stop, const std::string& StatID,
                                 const std::string& EvSym, TVirtuVer VV, uint32_t EvID, uint32_t StopEvID,
                                 uint32_t Status, float UC, float EvVal, float EvVal1, bool RecLink,
                                 TMvEvtReason Reas) const;
    // Rows of the table of all events go in unless a row of their key (start, station, symbol) is
    // stored: such a row is the same one, and a statement that meets it must neither fail nor pass
    // over any other failure (no blanket IGNORE). A statement of several rows: its head, its rows
    // framed by LineStart and LineStop, and GetInsAllEvtTail before the ";" that ends it. A
    // statement of one row: GetInsAllEvtRowHead, the row, ")", the tail and ";". MariaDB/MySQL: ON
    // DUPLICATE KEY UPDATE of nothing; PostgreSQL: ON CONFLICT on the key DO NOTHING; SQL Server: the
    // rows as a derived table, those WHERE NOT EXISTS; Oracle (a statement a row): MERGE on the key.
    std::string GetInsAllEvtHead() const;
    std::string GetInsAllEvtRowHead(int64_t StartUTC, const std::string& StatID, const std::string& EvSym) const;
    std::string GetInsAllEvtTail() const;
    std::string GetInsMviRecLink(const TMvTimeStamp& TS, TMvRecTyp RecTyp, const std::string& StatID,
                                 const std::string& TblNam, const std::string& EvSym, uint16_t EvID, uint32_t RecID,
                                 uint32_t SampleNum, uint32_t SampleRate, float UC, float Frq, float Unused,
                                 TMvEvtReason Reas, const std::string& Cmt) const;
    std::string MviGPSUpdate(bool NewItm, const std::string& StatID, const std::string& Address, double Longi,
                             double Lati) const;
    std::string GetReportGPSJoin(uint16_t KW) const;
    std::string GetAndInreleCause() const;
    // Empty for an empty list; Opera puts the AND in front, else behind.
    std::string GetStatSelCommand(const TStringList& Stat, bool Opera) const;
    std::string GetWhereStatusEval(TDateTime from, TDateTime to, TLeiterSys LS, TFlagEvaluation Flagging) const;
    // PreFix: a table alias with its point; program text.
    std::string GetWhereStatusEval(const std::string& PreFix, TDateTime from, TDateTime to, TLeiterSys LS,
                                   TFlagEvaluation Flagging) const;

    // --- status log, life sign, acknowledgements ---
    std::string InsStatusLog(TDateTime DT, const std::string& Proxy, const std::string& Station,
                             const std::string& Entry, TLogSeverity Severity, uint16_t MsgID) const;
    // The entry text as the log keeps it: permitted characters only, at most 200.
    static std::string CheckEntry(const std::string& Entry);
    std::string GetLifeSignMaxID() const;
    // MaxID below 0: the first life sign of the program.
    std::string UpdLifeSign(int32_t MaxID, const std::string& Proxy, const std::string& Entry) const;
    std::string DelStatusLog() const;
    std::string QuitStatusByUser(int32_t id, TLogQuit Quit) const;
    std::string QuitStatusByProg(int32_t Unused, const std::string& StatID) const;
    std::string GetAckItemVal(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam,
                              const std::string& Context) const;
    std::string GetAckContextVal(const std::string& HostNam, const std::string& PrgNam,
                                 const std::string& UsrNam) const;
    std::string GetAckRecords(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam) const;
    std::string GetAckContextCnt(const std::string& HostNam, const std::string& PrgNam,
                                 const std::string& Context) const;
    std::string GetAckContextCnt(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam,
                                 const std::string& Context) const;
    std::string DelAck(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam) const;
    std::string DelAck(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam,
                       const std::string& Context) const;
    std::string ResetMessage(const std::string& PrgNam) const;

    // --- operator setup, file store, configuration rows ---
    std::string SetOperSetup(bool NewItm, int32_t MsgID, const std::string& StatID) const;
    std::string DelOperSetup(int32_t MsgID, const std::string& StatID) const;
    // The file's bytes go to the query parameter named Context (":Context" in the text).
    std::string GetBlobInsert(const std::string& FilNam, const std::string& PrgNam, const std::string& UsrNam,
                              TBlobType BT) const;
    std::string GetBlobUpdate(const std::string& FilNam, const std::string& PrgNam, const std::string& PrgUsr,
                              TBlobType BT) const;
    // The metadata of an INI file; its bytes stay.
    std::string GetBlobUpdate(const std::string& FilNam, const std::string& PrgNam) const;
    // The file and its numbered pieces (the name and two digits), nothing else.
    std::string GetBlobFileDelete(const std::string& FilNam, TBlobType BT) const;
    // Flds: a column list, program text.
    std::string GetBlobByFilNam(const std::string& Flds, const std::string& FilNam, TBlobType FT) const;
    std::string GetBlobCountByFilNam(const std::string& FilNam, TBlobType FT) const;
    std::string GetBlobSelect(const std::string& PrgNam, TBlobType FT) const;
    std::string GetBlobSelectProg(const std::string& FilNam) const;
    std::string GetBlobPictFil(const std::string& FilNam) const;
    std::string GetBlobStartFiles() const;
    // STAT and FILENAME are cut to their columns (CConfigStatLen, CConfigFileLen).
    std::string GetInsertConfig(const TMvTimeStamp& TS, const std::string& StatID, const std::string& HWID,
                                const std::string& Vers, const std::string& FilNam, const TMvDBCtxRec& Ctx) const;
    // Loader settings.
    bool GetUniStruct() const;
    TLoadSQLInfo GetUniDump() const;
    std::string GetUniInfo() const;
    bool UniStruct() const { return GetUniStruct(); }
    TLoadSQLInfo UniDump() const { return GetUniDump(); }
    std::string UniInfo() const { return GetUniInfo(); }

    // --- users and passwords (the server programs' own user list) ---
    static std::string hashPassword(const std::string& Password);
    std::string AddUser(const std::string& UserName, const std::string& Password, const std::string& Name,
                        const std::string& Description, const std::string& PlantList) const;
    std::string GetUser(const std::string& UserName) const;
    // An empty Password keeps the stored hash.
    std::string UpdateUser(int32_t id, const std::string& UserName, const std::string& Password,
                           const std::string& Name, const std::string& Description,
                           const std::string& PlantList) const;
    std::string GetAllUsers() const;
    std::string CountUsers() const;

    // --- configuration and complete-value readout (from the current row) ---
    // Missing or NULL columns give the defaults.
    void ConfigDaten(const TSQLQuery& UniQry, float UC, std::string& FactID, TBasicSetup& Basic, TRCMSetup& RCM,
                     THrm& THrmEN) const;
    // These read every column by name: a missing one raises ESQLFieldNotFound.
    TMvCoefHrmArr GetHrmThreshold(const TSQLQuery& UniQry) const;
    TMvCoefFBArr GetFBThreshold(const TSQLQuery& UniQry) const;
    TMvCoefHrmArr GetHrmVal(const TSQLQuery& UniQry, const std::string& NN) const;
    TMvCoefFBArr GetFBVal(const TSQLQuery& UniQry, const std::string& NN) const;
    TShortStatTTArr GetStatTT(const TSQLQuery& UniQry, const std::string& NN) const;
    TShortStatVVArr GetStatVV(const TSQLQuery& UniQry, const std::string& NN) const;
    TShortStatVVArr GetStatVV3p(const TSQLQuery& UniQry, const std::string& NN) const;
    TEvtNum GetEvtNum(const TSQLQuery& UniQry) const;

    // --- the table list ---
    void GetTblNames(TSQLQuery& UniQry);
    void SortTblLst();
    int32_t GetTblIdxOf(const std::string& TblNam) const;

    // --- connection parameters ---
    // Appends the seven settings lines of the connection (the password protected), and the CA
    // file and pinned fingerprint of its TLS handler when they are set.
    void GetSQLParams(const TSQLConnection& SQLConn, TStringList& SL) const;
    // The reverse; SSLHandler becomes the connection's handler (may be null).
    void SetSQLConnParams(TSQLConnection& SQLConn, TSQLTLSHandler* SSLHandler, const TStringList& SL) const;
    // One line for logs and displays; the password as one "#" per character.
    std::string GetSQLConnParamStr(const TSQLConnection& SQLConn, const std::string& ConNam) const;
    static bool IsSysConnName(const std::string& ConNam);
    static void DelSysConnNames(TStringList& ConLst, bool DelSys);
    void SetDeciSepa(const std::string& Val);
    const TFormatSettings& SQLLoaderFS() const { return FSQLLoaderFS; }
    std::string SetSessionTimeZone() const;
    std::string GetSQLBaseDir();
    std::string GetSQLInfo() const;
    std::string GetSQLInfoStr() const;

    // --- properties ---
    void SetOnGetMessPtr(TGetTornetSubsti ev) { FOnGetMessPtr = std::move(ev); }
    TVar4Byte CurrMySQL() const { return FCurrMySQL; }
    const std::string& SQLVersion() const { return FSQLVersi; }
    void SetSQLShort(const std::string& v) { FSQLShort = v; }
    const std::string& SQLUser() const { return FSQLUser; }
    void SetSQLUser(const std::string& v) { FSQLUser = v; }
    const std::string& SQLPass() const { return FSQLPass; }
    void SetSQLPass(const std::string& v) { FSQLPass = v; }
    const std::string& SQLDataBase() const { return FSQLDataBase; }
    void SetSQLDataBase(const std::string& v) { FSQLDataBase = v; }
    const std::string& SQLNLS() const { return FSQLNLS; }
    void SetSQLNLS(const std::string& v) { FSQLNLS = v; }
    const std::string& SQLHost() const { return FSQLHost; }
    void SetSQLHost(const std::string& v);
    bool IsMySQL() const { return FMySQL; }
    bool IsMySQL_V5_5() const { return FMySQL_V5_5; }
    bool IsMaria() const { return FIsMariaDB; }
    bool IsOracle() const { return FIsOracle; }
    bool IsMSSQL() const { return FIsMSSQL; }
    bool IsPostgre() const { return FIsPostgre; }
    bool IsCustomerDB() const { return FIsCustomerDB; }
    bool IsMySQL_V4() const { return FMySQL_V4; }
    int32_t MaxSQLColNum() const { return GetMaxSQLColNum(); }
    std::string CreateTimeUTC() const { return GetCreateTimeUTC(); }
    std::string CreateTimeUTCStatus() const { return GetCreateTimeUTCStatus(); }
    std::string CreateTimeUTCRecID() const { return GetCreateTimeUTCRecID(); }
    std::string SQLDataDirCMD() { return GetSQLDataDir(); }
    const std::string& SQLDataDir() const { return FSQLData; }
    void SetSQLDataDir(const std::string& v) { FSQLData = v; }
    const std::string& SQLBaseDir() const { return FSQLBase; }
    void SetSQLBaseDir(const std::string& v) { FSQLBase = v; }
    std::string GetTblNameCmd() const { return GetTableNames(); }

    // Public lists: older system tables found, sequences (sorted, case-insensitive, no
    // duplicates; kept through AddSequence), the database's tables.
    TStringList FSQLOldConf;
    TStringList FSQLSequeLst;
    TStringList FSQLTblLst;
    // Adds a name to FSQLSequeLst unless it holds it already (without regard to A-Z case).
    void AddSequence(const std::string& name);
    // Table types of FSQLTblLst's entries after SortTblLst.
    std::vector<TTblTypeInfo> FSQLTblTypes;
    // Adds a table name to FSQLTblLst, in its place while the list is sorted.
    void AddTblName(const std::string& name);

protected:
    // The name as given when it is a valid identifier; otherwise logged under `what`, and false.
    static bool ChkIdent(std::string_view name, std::string_view what);
    // Column name of a record field: the event's answer when it is assigned, else the name.
    std::string RTTIColName(const TRTTIRecInfo& Struc, const std::string& lname) const;
    // Columns generated into a system table's text (complete values, current harmonics, configuration).
    std::string SysTblExtraCols(TTblTypeInfo Idx) const;
    bool GeneSysExec(TSQLQuery& UniQry, const std::string& Cmd, std::string& ErrMsg) const;
    bool ReviseConfigCharset(TSQLQuery& UniQry, std::string& ErrMsg) const;
    std::string Acknowledge(bool NewItm, bool withUser, const std::string& HostNam, const std::string& PrgNam,
                            const std::string& UsrNam, const std::string& Context, const std::string& ItmVal) const;
    bool FSQLTblSorted = false;

    TGetTornetSubsti FOnGetMessPtr;
    std::string FSQLUser;
    std::string FSQLPass;
    std::string FSQLDataBase;
    std::string FSQLHost;
    std::string FSQLNLS;
    std::string FSQLVersi;
    std::string FSQLShort;
    std::string FSQLBase;
    std::string FSQLData;
    TVar4Byte FCurrMySQL;
    TFormatSettings FSQLLoaderFS;
    std::string FIfNotExi;
    bool FIsOracle = false;
    bool FIsMSSQL = false;
    bool FIsPostgre = false;
    bool FIsMariaDB = false;
    bool FIsCustomerDB = false;
    bool FMySQL = false;
    bool FMySQL_V4 = false;
    bool FMySQL_V5_5 = false;
};

// CSV rows through the row builders: ";" between values, no brackets.
class TSQLCSV : public TSQLMySQL {
public:
    int32_t GetMaxIdentLen() const override { return 0; }
    std::string FieldSepa() const override;
    std::string LineSepa() const override;
    std::string LineStart() const override;
    std::string LineStop(bool bb) const override;
};

// The server dialects: each overrides the texts that differ on its server; inherited builders
// reach the overrides through their virtual calls. Their literal function escapes no backslash
// (standard SQL strings), so neither does their OpBackSlash.
class TSQLOracle : public TSQLMySQL {
public:
    TSQLOracle();
    std::string QuotedStr(std::string_view s, int32_t len = 0) const override;
    std::string OpAnd() const override;
    std::string OpOr() const override;
    std::string GetCreateSysTbl(TTblTypeInfo Idx) const override;
    std::string GetCreateEvent(int32_t Idx) const override;
    std::string GetCreateNovaEvt(int32_t Idx) const override;
    std::string GetCreateValTyp(TMvValTyp Idx) const override;
    std::string GetCreateSQLTyp(TSQLVari Idx) const override;
    std::string GetCreateConfTyp(TMvConfTyp Idx) const override;
    std::string GetCreateTimeUTC() const override;
    std::string GetCreateTimeUTCStatus() const override;
    std::string GetCreateTimeUTCRecID() const override;
    int32_t GetMaxSQLColNum() const override;
    int32_t GetMaxIdentLen() const override { return 128; }
    void SetSQLVer(const std::string& Ver) override;
    std::string GetTableNames() const override;
    std::string GetTimeType() const override;
    std::string GetDriverID() const override;
    std::string MyISAMEngine(bool Latin2) const override;
    std::string GetCrtDefaultTable(const std::string& TblNam) const override;
    std::string GetCrtAutoIncTable(const std::string& TblNam) const override;
    std::string GetIndexNames(const std::string& TblNam) const override;
    std::string GetInsSequence(TTblTypeInfo Idx) const override;
    std::string GetTblSequence(const std::string& TblNam) const override;
    std::string GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const override;
    std::string GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                const std::string& ColDef) const override;
    std::string GetMetaData(const std::string& TblNam) const override;
    std::string GetColType(TSQLQuery& UniQry) const override;
    std::string GetColTypeExchange(TSQLQuery& UniQry) const override;
    std::string GetFieldNames(const std::string& TblNam) const override;
    std::string GetLCaseCmd() const override;
    std::string GetFloatType() const override;
    std::string GetUInt32Type() const override;
    std::string GetInt64Type() const override;
    std::string ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const override;
    std::string ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const override;
    std::string GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const override;
    std::string OpBackSlash(const std::string& ss) const override;
    std::string GetDBStatus() const override;
    std::string AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                             uint32_t ns) const override;
    std::string GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                              const std::string& AsKey) const override;
    std::string GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                    const std::string& AsKey) const override;
    std::string GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                            const std::string& Order, int32_t Lim) const override;
    std::string GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                 const std::string& Order) const override;
    std::string GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                 const std::string& Order, int32_t Lim) const override;
    std::string GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const override;
    std::string GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where, int32_t Lim,
                             TStdFld Order) const override;
    std::string GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                             const std::string& Where) const override;
    std::string GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                              int32_t Lim) const override;
    std::string GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const override;
    std::string GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const override;
    std::string GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const override;
    std::string LineSepa() const override;
    std::string MvUnixToStrDump(int64_t TS_l) const override;
    std::string GetUnixZero() const override;
    std::string GetDropTable(const std::string& TblNam) const override;
    std::string GetVarCharType(int32_t Len) const override;
    std::string LineStart() const override;
    std::string GetSequenceCreate(const std::string& TblNam) override;
    std::string GetSequenceDrop(const std::string& TblNam) override;
    std::string GetSequenceNam(const std::string& TblNam) const override;
    std::string GetSequenceReset(const std::string& TblNam, int32_t MaxVal) const override;
    bool ChkSequenceExists(const std::string& TblNam) const override;
    std::string GetSequenceCmd() const override;
    // Reads NLS_NUMERIC_CHARACTERS into SQLNLS and the "s_" sequences into FSQLSequeLst.
    void GetSequenceLst(TSQLQuery& UniQry) override;
    std::string ChkDefault(const std::string& Sym) const override;
};
class TSQLMSSQL : public TSQLMySQL {
public:
    TSQLMSSQL();
    std::string QuotedStr(std::string_view s, int32_t len = 0) const override;
    std::string OpAnd() const override;
    std::string OpOr() const override;
    std::string GetCreateSysTbl(TTblTypeInfo Idx) const override;
    std::string GetCreateEvent(int32_t Idx) const override;
    std::string GetCreateNovaEvt(int32_t Idx) const override;
    std::string GetCreateValTyp(TMvValTyp Idx) const override;
    std::string GetCreateSQLTyp(TSQLVari Idx) const override;
    std::string GetCreateConfTyp(TMvConfTyp Idx) const override;
    std::string GetCreateTimeUTC() const override;
    std::string GetCreateTimeUTCStatus() const override;
    std::string GetCreateTimeUTCRecID() const override;
    int32_t GetMaxSQLColNum() const override;
    int32_t GetMaxIdentLen() const override { return 128; }
    void SetSQLVer(const std::string& Ver) override;
    std::string GetTableNames() const override;
    std::string GetTimeType() const override;
    std::string GetDriverID() const override;
    std::string MyISAMEngine(bool Latin2) const override;
    std::string GetCrtDefaultTable(const std::string& TblNam) const override;
    std::string GetCrtAutoIncTable(const std::string& TblNam) const override;
    std::string GetIndexNames(const std::string& TblNam) const override;
    std::string GetInsSequence(TTblTypeInfo Idx) const override;
    std::string GetTblSequence(const std::string& TblNam) const override;
    std::string GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const override;
    std::string GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                const std::string& ColDef) const override;
    std::string GetMetaData(const std::string& TblNam) const override;
    std::string GetColType(TSQLQuery& UniQry) const override;
    std::string GetColTypeExchange(TSQLQuery& UniQry) const override;
    std::string GetFieldNames(const std::string& TblNam) const override;
    std::string GetLCaseCmd() const override;
    std::string GetFloatType() const override;
    std::string GetUInt32Type() const override;
    std::string GetInt64Type() const override;
    std::string ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const override;
    std::string ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const override;
    std::string GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const override;
    std::string OpBackSlash(const std::string& ss) const override;
    std::string GetDBStatus() const override;
    std::string AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                             uint32_t ns) const override;
    std::string GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                              const std::string& AsKey) const override;
    std::string GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                    const std::string& AsKey) const override;
    std::string GetLimitCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where,
                            const std::string& Order, int32_t Lim) const override;
    std::string GetUnionCmdOrder(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                 const std::string& Order) const override;
    std::string GetUnionCmdLimit(const TStringList& TblLst, const std::string& Flds, const std::string& Where,
                                 const std::string& Order, int32_t Lim) const override;
    std::string GetLastRecCmd(const TStdFldSet& Flds, const std::string& TblNam) const override;
    std::string GetLastIDCmd(const std::string& Flds, const std::string& TblNam, const std::string& Where, int32_t Lim,
                             TStdFld Order) const override;
    std::string GetMaxValCmd(const std::string& Flds, const std::string& TblNam, const std::string& Order,
                             const std::string& Where) const override;
    std::string GetFirstIDCmd(const std::string& Flds, const std::string& TblNam, int32_t id,
                              int32_t Lim) const override;
    std::string GetBitx64AndCmd(const std::string& FldNam, uint64_t uu) const override;
    std::string GetBitx32AndCmd(const std::string& FldNam, uint32_t uu) const override;
    std::string GetBitx32OrCmd(const std::string& FldNam, uint32_t uu) const override;
    std::string LineSepa() const override;
    std::string MvUnixToStrDump(int64_t TS_l) const override;
    std::string GetUnixZero() const override;
    std::string GetIdentityVal(uint32_t Val) const override;
    std::string LikeUnderscore() const override;
    std::string GetNatLoga(double Val) const override;
    std::string GetAndInCmd(TStdFld FldLst, const std::string& ss) const override;
    using TSQLMySQL::GetAndInCmd;
};
class TSQLPostgre : public TSQLMySQL {
public:
    TSQLPostgre();
    std::string QuotedStr(std::string_view s, int32_t len = 0) const override;
    void AppendSgl(std::string& Out, float Val) const override;
    std::string OpAnd() const override;
    std::string OpOr() const override;
    std::string GetCreateSysTbl(TTblTypeInfo Idx) const override;
    std::string GetCreateEvent(int32_t Idx) const override;
    std::string GetCreateNovaEvt(int32_t Idx) const override;
    std::string GetCreateValTyp(TMvValTyp Idx) const override;
    std::string GetCreateSQLTyp(TSQLVari Idx) const override;
    std::string GetCreateConfTyp(TMvConfTyp Idx) const override;
    std::string GetCreateTimeUTC() const override;
    std::string GetCreateTimeUTCStatus() const override;
    std::string GetCreateTimeUTCRecID() const override;
    int32_t GetMaxSQLColNum() const override;
    int32_t GetMaxIdentLen() const override { return 63; }
    void SetSQLVer(const std::string& Ver) override;
    std::string GetTableNames() const override;
    std::string GetTimeType() const override;
    std::string GetDriverID() const override;
    std::string MyISAMEngine(bool Latin2) const override;
    std::string GetCrtDefaultTable(const std::string& TblNam) const override;
    std::string GetCrtAutoIncTable(const std::string& TblNam) const override;
    std::string GetIndexNames(const std::string& TblNam) const override;
    std::string GetInsSequence(TTblTypeInfo Idx) const override;
    std::string GetTblSequence(const std::string& TblNam) const override;
    std::string GetRenameTable(const std::string& TblFrom, const std::string& TblTo) const override;
    std::string GetRenameColumn(const std::string& TblNam, const std::string& OldNam, const std::string& NewNam,
                                const std::string& ColDef) const override;
    std::string GetMetaData(const std::string& TblNam) const override;
    std::string GetColType(TSQLQuery& UniQry) const override;
    std::string GetColTypeExchange(TSQLQuery& UniQry) const override;
    std::string GetFieldNames(const std::string& TblNam) const override;
    std::string GetLCaseCmd() const override;
    std::string GetFloatType() const override;
    std::string GetUInt32Type() const override;
    std::string GetInt64Type() const override;
    std::string ExtendNSInt64(const std::string& TblNam, const std::string& FldNam) const override;
    std::string ExtendVarChar(const std::string& TblNam, const std::string& FldNam, int32_t Len) const override;
    std::string GetSearchStr(TStdFld FldLst, const std::string& Locate, const std::string& Vgl) const override;
    std::string OpBackSlash(const std::string& ss) const override;
    std::string GetDBStatus() const override;
    std::string AddOneSecond(const std::string& TblNam, const std::string& FldNam, const std::string& AddFld,
                             uint32_t ns) const override;
    std::string GetDiffInSecs(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                              const std::string& AsKey) const override;
    std::string GetDiffInSecsUpdate(const std::string& Par1, const std::string& Par2, const std::string& Calc,
                                    const std::string& AsKey) const override;
    std::string GetSQLDataDir() override;
    std::string GetSequenceUpgrade(const std::string& TblNam, const std::string& FldLst) const override;
    std::string GetTblRowCount(const std::string& TblNam) const override;
    std::string GetRandom() const override;
};

// The dialect object; null until CreateSQLSyntax has run.
extern std::unique_ptr<TSQLMySQL> SQLSyntax;
// Replaces SQLSyntax by the dialect of the provider name (A-Z case ignored): "ORACLE",
// "PostgreSQL", "SQL Server"; any other name gives the MySQL dialect.
void CreateSQLSyntax(const std::string& ProviderName);

} // namespace mv
