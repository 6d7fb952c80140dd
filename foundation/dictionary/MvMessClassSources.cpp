/*
 * Fills the dictionaries of the export, MVI-K, Tornet, CSV and COMTRADE sources from joined tables
 * of the dictionary file. A constructor merely sets table and column names; Create then loads the
 * file, and EvalData builds the SQL, turns rows into records through GetMetaFromID (Tornet reads
 * its columns directly) and stores them under a symbol or device ID. Where a key repeats, the
 * first row wins, and key lists and index maps kept beside the dictionary follow that rule. The
 * look-ups afterwards work from memory.
 */
#include "MvMessClassSources.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "MvSettingStr.h"

namespace mv {

namespace {

// Row conversion shared by the CSV and COMTRADE dictionaries.
void SourceRow(TMessQuery& Q, TMessRec& MR)
{
    // Starting from an empty record matters because Temp, ENGrp, DataCls and FreeUse are not set
    // here. The CSV and COMTRADE queries already restrict the class, so DataCls stays 0 in their
    // records.
    MR.Clear();
    MR.UID = Q.Str("UID");
    MR.Short = MessLowerCase(Q.Str("Short"));
    MR.Syno = Q.Str("Syno");
    MR.Design = Q.Str("Design");
    MR.Unt = Q.Str("Unit");
    MR.ValGrp = GetMvValGrpTyp(Q.Str("Grouping"));
    MR.Phase = GetGridPhaseTyp(Q.Str("Phase"));
    MR.HrmNum = uint8_t(Q.Int("number"));
    MR.ValTyp = GetMvValTypTyp(Q.Str("DataType"));
}

// The digit check comes before the conversion so that signs, blanks and hex prefixes give `def` as
// well. "4294967295" is still accepted, "4294967296" no longer fits 32 bits and gives `def`.
uint64_t UIntOrDef(std::string_view s, uint64_t def)
{
    uint64_t v = 0;
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos || !TryStrToUInt64(s, v) ||
        v > 0xFFFFFFFFu)
        return def;
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMessClassExport
// ---------------------------------------------------------------------------------------------

void TMessClassExport::EvalData(TMessQuery& Q)
{
    FLocalTable = "morvane_virtual";
    // Both halves must deliver the same columns in the same order for the UNION. The quoted "1" or
    // "0" names no column, so SQLite takes it as a text literal, which arrives in the column
    // Virtu.
    const char* half =
        "SELECT %s.%s, %s.%s, %s.%s,\"%s\" as %s,m.%s, m.%s, m.%s, m.%s, m.%s,l.%s AS %s,e.%s AS %s FROM %s m INNER "
        "JOIN %s %s ON m.%s=%s.%s INNER JOIN %s l ON m.%s=l.%s INNER JOIN %s e ON m.%s=e.%s";
    auto part = [&](const char* a, const char* virtu, const std::string& table) {
        return fmt::sprintf(half, a, "ID", a, "DataType", a, "DataClass", virtu, "Virtu", "Short", "Grouping", "Unit",
                            "Phase", "number", "Text", "Design", "Text", "DesignR", "MAIN", table, a, "ID", a, "ID",
                            FLangu, "ID", "ID", "English", "ID", "ID");
    };
    const std::string sql = part("v", "1", FLocalTable) + " UNION ALL " + part("s", "0", "Nova");
    RunRows(Q, sql, [&] {
        const int64_t cls = Q.Int("DataClass");
        // The range check keeps the shift inside the 16 bits of DataCls; class 0 or a missing
        // class is dropped with it.
        if (cls < 1 || cls > 10) return;
        const uint16_t bit = uint16_t(1u << cls);
        TMessRec mr;
        GetMetaFromID(Q, mr);
        // A symbol may come once per class and from both halves. The first row read supplies the
        // record, later ones add just their class bit: classes 3 and 9 give 8 | 512 = 520. Short
        // has to be lower-case already, since AddMess stores under the lower-cased key.
        auto it = FMessDict.find(mr.Short);
        if (it != FMessDict.end()) {
            it->second.DataCls |= bit;
            return;
        }
        mr.DataCls = bit;
        mr.ENGrp = GetEN50160GrpTyp(mr.Temp);
        // The key is copied first, because a reference to mr.Short would point into the record
        // being moved away.
        std::string key = mr.Short;
        AddMess(key, std::move(mr));
    });
    EvalGrouping(Q);
}

void TMessClassExport::GetMetaFromID(TMessQuery& Q, TMessRec& MR)
{
    ReadNovaRow(Q, MR, "ID");
    MR.FreeUse = uint8_t(Q.Int("Virtu"));
}

void TMessClassExport::FillKeyLst(TKeyLst& KL, const TByteSet& ClsSet) const
{
    KL.clear();
    // The map is unordered, so the list has no defined order; a caller that needs one must sort
    // it.
    for (const auto& [key, mr] : FMessDict) {
        if (mr.ValTyp != vtFloat32 && mr.ValTyp != vtFloat64 && mr.ValTyp != vtExtreme) continue;
        bool shared = false;
        // One common class is enough: DataCls 520 matches a set holding 3 or 9, but not one
        // holding 4 alone.
        for (unsigned c = 0; c < 16 && !shared; ++c) shared = (mr.DataCls >> c & 1u) && ClsSet.Test(c);
        if (!shared) continue;
        // Bit 31 keeps computed IDs apart from device IDs of the same number: computed 5 becomes
        // 0x80000005. A UID that is no number counts as 1.
        uint64_t obj = UIntOrDef(mr.UID, 1);
        if (mr.FreeUse != 0) obj |= 0x80000000u;
        KL.push_back({mr.Short, obj});
    }
}

// ---------------------------------------------------------------------------------------------
// TMessClassMviK
// ---------------------------------------------------------------------------------------------

TMessClassMviK::TMessClassMviK(const std::string& DBFN, TVirtuVer VV, TLangu Lang)
    : TMessClass(DBFN, VV, Lang), FVV(VV)
{
    // The table name is a pattern here; EvalData completes it with the variant's name and leaves
    // the pattern intact for the next load.
    FLocalID = "mvik_id";
    FLocalTable = "mvik_%s";
}

void TMessClassMviK::EvalData(TMessQuery& Q)
{
    // Needed for a reload: try_emplace below keeps existing entries, so old commands would
    // otherwise survive.
    FParaDict.clear();
    const std::string table = fmt::sprintf(FLocalTable, GetVirtuVerNam(FVV));
    // The inner joins drop a quantity that lacks its row in MAIN, the user's language or English.
    // The WHERE clause drops empty device IDs and NULL ones too, as a comparison with NULL is not
    // true.
    const std::string sql = fmt::sprintf(
        "SELECT u.%s,u.%s AS %s,u.%s,u.%s,m.%s,m.%s,m.%s,m.%s,m.%s,l.%s AS %s,l.%s AS %s,e.%s as %s FROM %s u INNER "
        "JOIN %s m ON u.%s=m.%s INNER JOIN %s l ON u.%s=l.%s INNER JOIN %s e ON m.%s=e.%s WHERE u.%s <> ''",
        "ID", FLocalID, "UID", "DataType", "DataClass", "Unit", "Short", "Grouping", "Phase", "number", "Short", "Syno",
        "Text", "Design", "Text", "DesignR", table, "MAIN", "ID", "ID", FLangu, "ID", "ID", "English", "ID", "ID",
        FLocalID);
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        std::string key = mr.UID;
        AddMess(key, std::move(mr));
    });

    // In para_mvik the variant's table name serves as column name. With mvik_U2 the columns read
    // are mvik_U2_1 and mvik_U2_2, with mvik_I3 just mvik_I3; the aliases let the row code use
    // fixed names.
    const bool two = FVV == mviU2 || FVV == mviU3;
    const std::string cols = two ? fmt::sprintf("%s_1 AS %s1,%s_2 AS %s2", table, "Cmd", table, "Cmd")
                                 : fmt::sprintf("%s %s", table, "Cmd");
    RunRows(Q, fmt::sprintf("SELECT %s,%s FROM %s", "context", cols, "para_mvik"), [&] {
        TMvParaRec pr;
        pr.Short = Q.Str("context");
        pr.Ctx = GetMorvaneCtxTyp(pr.Short);
        pr.Cmd = two ? fmt::sprintf("%s,%s", Q.Str("Cmd1"), Q.Str("Cmd2")) : Q.Str("Cmd");
        // Contexts that map to scDum are left out, so GetParaRec answers false for them.
        if (pr.Ctx == scDum) return;
        std::string key = pr.Short;
        FParaDict.try_emplace(key, std::move(pr));
    });
}

void TMessClassMviK::GetMetaFromID(TMessQuery& Q, TMessRec& MR)
{
    MR.Clear();
    MR.UID = Q.Str("UID");
    MR.Short = MessLowerCase(Q.Str("Short"));
    MR.Syno = Q.Str("Syno");
    MR.Design = CheckItem(Q.Str("Design"), Q.Str("DesignR"));
    MR.Temp = Q.Str("Grouping");
    MR.Unt = Q.Str("Unit");
    MR.Phase = GetGridPhaseTyp(Q.Str("Phase"));
    MR.HrmNum = uint8_t(Q.Int("number"));
    MR.DataCls = uint16_t(Q.Int("DataClass"));
    const std::string dt = Q.Str("DataType");
    MR.ValTyp = GetMvValTypTyp(dt);
    // Type names the general conversion does not know are settled here; anything but "word" and
    // "bit", an empty text included, becomes vtUInt32.
    if (MR.ValTyp == vtUnknown) {
        const std::string w = MessLowerCase(dt);
        MR.ValTyp = w == "word" ? vtUInt16 : w == "bit" ? vtBit32 : vtUInt32;
    }
    // For class 12 the grouping text names an EN 50160 group and ValGrp stays at its default; for
    // other classes it is the reverse. Short is already lower-cased, so a final "X" sets FreeUse
    // too.
    if (MR.DataCls == 12) {
        MR.ENGrp = GetEN50160GrpTyp(MR.Temp);
        MR.FreeUse = !MR.Short.empty() && MR.Short.back() == 'x' ? 1 : 0;
    } else {
        MR.ValGrp = GetMvValGrpTyp(MR.Temp);
    }
}

bool TMessClassMviK::GetParaRec(const std::string& Ctx, TMvParaRec& PR) const
{
    PR = TMvParaRec{};
    auto it = FParaDict.find(Ctx);
    if (it == FParaDict.end()) return false;
    PR = it->second;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TMessClassTornet
// ---------------------------------------------------------------------------------------------

TMessClassTornet::TMessClassTornet(const std::string& DBFN, TVirtuVer VV, TLangu Lang) : TMessClass(DBFN, VV, Lang)
{
    FLocalID = "tornet_id";
    FLocalTable = "tornet";
}

void TMessClassTornet::EvalData(TMessQuery& Q)
{
    // The index maps hold positions in the lists, so lists and maps must be emptied together; a
    // stale position would point to a wrong line after a reload.
    FShortLst.clear();
    FShortIdx.clear();
    FEventLst.clear();
    FEventIdx.clear();
    RunRows(Q,
            fmt::sprintf("SELECT b.%s,b.%s AS %s,b.%s,m.%s FROM %s b INNER JOIN %s m ON b.%s=m.%s WHERE b.%s <> ''",
                         "ID", FLocalID, "UID", "Struct", "Short", FLocalTable, "MAIN", "ID", "ID", FLocalID),
            [&] {
                TShortLine l{fmt::sprintf("%s_%s", Q.Str("Struct"), Q.Str("UID")), Q.Str("Short")};
                // The size before push_back is the position of the line about to be added. A
                // repeated name stays in the list, but the index keeps pointing to its first line.
                FShortIdx.try_emplace(UpperCaseAZ(l.Name), FShortLst.size());
                FShortLst.push_back(std::move(l));
            });
    RunRows(Q,
            fmt::sprintf("SELECT * FROM %s INNER JOIN %s ON %s.ID=%s.id WHERE Struct='%s' ORDER BY %s", FLocalTable,
                         "MAIN", "MAIN", FLocalTable, "DaZUDEZ", "Offset"),
            [&] {
                const std::string sym = Q.Str("Short");
                // The key is the decimal text that GetEventRec forms from its 16-bit ID, so an
                // offset below 0 or above 65535 is listed but cannot be found there.
                const std::string offs = std::to_string(int32_t(Q.Int("Offset")));
                // An end event: the first "x" of the symbol is its last character (so is an empty symbol).
                const size_t x = sym.find('x');
                // "trgx" has its first x at 3 = 4 - 1 and is an end event; "extx" has it at 1 and
                // is not.
                const bool stop = sym.empty() || x == sym.size() - 1;
                FEventIdx.try_emplace(offs, FEventLst.size());
                FEventLst.push_back({fmt::sprintf("%s=%s;%s;%s", offs, sym, Q.Str("Grouping"), Q.Str("Phase")),
                                     stop ? 1u : 0u});
            });
}

std::string TMessClassTornet::GetShort(const std::string& Struc, const std::string& Sym) const
{
    // Upper-casing the joined name as the index does makes structure and channel independent of
    // the case of A to Z.
    auto it = FShortIdx.find(UpperCaseAZ(fmt::sprintf("%s_%s", Struc, UpperCaseAZ(Sym))));
    return it != FShortIdx.end() ? FShortLst[it->second].Value : Sym;
}

bool TMessClassTornet::GetEventRec(uint16_t ID, TDaZudezRec& ER) const
{
    ER = TDaZudezRec{};
    auto it = FEventIdx.find(std::to_string(ID));
    if (it == FEventIdx.end()) {
        // Even on failure the caller gets a name to show, such as "Evt_17" for ID 17.
        ER.Short = fmt::sprintf("Evt_%u", unsigned(ID));
        return false;
    }
    const TKeyItem& line = FEventLst[it->second];
    // The offset before the first "=" is digits with at most a sign, so the cut is right even if
    // the symbol itself contains "=".
    std::string value = line.Text.substr(line.Text.find('=') + 1);
    // The three calls take the fields off the front of `value` one after another, so their order
    // must match the line: symbol, group, phase.
    ER.Short = TxtFromStr(value, "");
    ER.EvtGrp = GetMvEvtGrpTyp(TxtFromStr(value, ""));
    ER.Phase = GetGridPhaseTyp(TxtFromStr(value, ""));
    ER.Stop = line.Obj != 0;
    return true;
}

void TMessClassTornet::FillKeyLst(TKeyLst& KL, const TByteSet&) const
{
    KL.clear();
    for (const auto& l : FShortLst) KL.push_back({l.Value, 0});
}

// ---------------------------------------------------------------------------------------------
// TMessClassCSV
// ---------------------------------------------------------------------------------------------

TMessClassCSV::TMessClassCSV(const std::string& DBFN, TVirtuVer VV, TLangu Lang)
    : TMessClass(DBFN, VV, Lang), FDBFN(DBFN)
{
    FLocalTable = "nova";
    FLocalID = "NovaID";
}

void TMessClassCSV::EvalData(TMessQuery& Q)
{
    FCSVShorts.clear();
    const std::string sql = fmt::sprintf(
        "SELECT u.%s,u.%s AS %s,u.%s,u.%s,m.%s,m.%s,m.%s,m.%s,m.%s,l.%s AS %s,l.%s AS %s FROM %s u INNER JOIN %s m ON "
        "u.%s=m.%s INNER JOIN %s l ON u.%s=l.%s WHERE u.%s =3",
        "ID", FLocalID, "UID", "DataType", "DataClass", "Unit", "Short", "Grouping", "Phase", "number", "Short", "Syno",
        "Text", "Design", FLocalTable, "MAIN", "ID", "ID", FLangu, "ID", "ID", "DataClass");
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        // Built before the record is moved from, and appended below only if AddMess took the row.
        // That keeps the list in step with the dictionary and preserves the row order, which the
        // unordered map loses.
        TKeyItem item{mr.Short, UIntOrDef(mr.UID, 0)};
        std::string key = mr.UID;
        if (AddMess(key, std::move(mr))) FCSVShorts.push_back(std::move(item));
    });
}

void TMessClassCSV::GetMetaFromID(TMessQuery& Q, TMessRec& MR) { SourceRow(Q, MR); }

// ---------------------------------------------------------------------------------------------
// TMessClassComtrade
// ---------------------------------------------------------------------------------------------

TMessClassComtrade::TMessClassComtrade(const std::string& DBFN, TVirtuVer VV, TLangu Lang)
    : TMessClass(DBFN, VV, Lang), FRecB(VV != TVirtuVer(0))
{
    FLocalID = "NovaID";
    FLocalTable = "nova";
}

void TMessClassComtrade::EvalData(TMessQuery& Q)
{
    FRecABShorts.clear();
    // The record class chosen at construction fixes the data class in the WHERE clause, so one
    // object holds A or B, not both, and a reload keeps the choice.
    const std::string sql = fmt::sprintf(
        "SELECT u.%s,u.%s AS %s,u.%s,m.%s,m.%s,m.%s,m.%s,m.%s,d.%s AS %s,d.%s AS %s FROM %s u INNER JOIN %s m ON "
        "u.%s=m.%s INNER JOIN %s d ON u.%s=d.%s WHERE u.%s=%d",
        "ID", FLocalID, "UID", "DataType", "Unit", "Short", "Grouping", "Phase", "number", "Short", "Syno", "Text",
        "Design", FLocalTable, "MAIN", "ID", "ID", FLangu, "ID", "ID", "DataClass", CRecACls[FRecB ? 1 : 0]);
    RunRows(Q, sql, [&] {
        TMessRec mr;
        GetMetaFromID(Q, mr);
        TKeyItem item{mr.Short, UIntOrDef(mr.UID, 0)};
        std::string key = mr.UID;
        if (AddMess(key, std::move(mr))) FRecABShorts.push_back(std::move(item));
    });
}

void TMessClassComtrade::GetMetaFromID(TMessQuery& Q, TMessRec& MR) { SourceRow(Q, MR); }

}  // namespace mv
