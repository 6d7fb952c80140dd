// Record types to tables: column definitions, INSERT values and query rows from a record's
// field table.
#include "SQLRecords.h"

#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <fmt/format.h>

#include <cstddef>
#include <cstring>

namespace mv {

namespace {

// Member name and offset come from the same argument and cannot drift apart, but the type text is
// written by hand. It must match the member's real type, because the conversions read and write
// raw bytes according to it. offsetof relies on the standard layout asserted beside the records.
#define MV_FLD(R, f, t) TRTTIField{#f, t, offsetof(R, f)}

// The order of the entries is the order in which RTTIRecToCreate emits columns and RTTIRecToIns
// emits values. Types RTTIRecToCreate has no case for give no column there; RTTICompleteCreate
// adds the array columns afterwards, in the order of this table. A new or moved entry has to be
// followed up there.
constexpr TRTTIField CCompleteFlds[] = {
    MV_FLD(TCompleteRec, Grouping, "string"),     MV_FLD(TCompleteRec, Plant, "string"),
    MV_FLD(TCompleteRec, Field, "string"),        MV_FLD(TCompleteRec, BusBar, "string"),
    MV_FLD(TCompleteRec, LtrSys, "Byte"),         MV_FLD(TCompleteRec, Flagging, "Byte"),
    MV_FLD(TCompleteRec, UC, "Single"),           MV_FLD(TCompleteRec, INom, "Single"),
    MV_FLD(TCompleteRec, FNom, "Single"),         MV_FLD(TCompleteRec, FUS, "Single"),
    MV_FLD(TCompleteRec, U1_50, "Single"),        MV_FLD(TCompleteRec, U2_50, "Single"),
    MV_FLD(TCompleteRec, U3_50, "Single"),        MV_FLD(TCompleteRec, I_95p, "Single"),
    MV_FLD(TCompleteRec, Num10s, "Integer"),      MV_FLD(TCompleteRec, Valid10s, "Integer"),
    MV_FLD(TCompleteRec, Num10m, "Integer"),      MV_FLD(TCompleteRec, Valid10m, "Integer"),
    MV_FLD(TCompleteRec, Num2h, "Integer"),       MV_FLD(TCompleteRec, Valid2h, "Integer"),
    MV_FLD(TCompleteRec, Evt10ms, "TEvt10ms"),    MV_FLD(TCompleteRec, EvtNum, "TEvtNumArr"),
    MV_FLD(TCompleteRec, OV_110p, "TDipSwell_0_4"), MV_FLD(TCompleteRec, Dip_90p, "TDipSwell_0_4"),
    MV_FLD(TCompleteRec, Dip_80p, "TDipSwell_0_4"), MV_FLD(TCompleteRec, Dip_70p, "TDipSwell_0_4"),
    MV_FLD(TCompleteRec, Dip_40p, "TDipSwell_0_4"), MV_FLD(TCompleteRec, Dip_05p, "TDipSwell_0_4"),
    MV_FLD(TCompleteRec, FrqStatTT, "TShortStatTTArr"), MV_FLD(TCompleteRec, FrqStatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, UUStatTT, "TShortStatTTArr"),  MV_FLD(TCompleteRec, UUStatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, UStatTT, "TShortStatTTArr"),   MV_FLD(TCompleteRec, U1StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, U2StatVV, "TShortStatVVArr"),  MV_FLD(TCompleteRec, U3StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, THDStatTT, "TShortStatTTArr"), MV_FLD(TCompleteRec, THD1StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, THD2StatVV, "TShortStatVVArr"), MV_FLD(TCompleteRec, THD3StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, PLTStatTT, "TShortStatTTArr"), MV_FLD(TCompleteRec, PLT1StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, PLT2StatVV, "TShortStatVVArr"), MV_FLD(TCompleteRec, PLT3StatVV, "TShortStatVVArr"),
    MV_FLD(TCompleteRec, UHTUpp, "THrmArr_2_50"), MV_FLD(TCompleteRec, U1H95p, "THrmArr_2_50"),
    MV_FLD(TCompleteRec, U1HMax, "THrmArr_2_50"), MV_FLD(TCompleteRec, U2H95p, "THrmArr_2_50"),
    MV_FLD(TCompleteRec, U2HMax, "THrmArr_2_50"), MV_FLD(TCompleteRec, U3H95p, "THrmArr_2_50"),
    MV_FLD(TCompleteRec, U3HMax, "THrmArr_2_50"), MV_FLD(TCompleteRec, UFBTUpp, "TFrqBand"),
    MV_FLD(TCompleteRec, U1FB95p, "TFrqBand"),    MV_FLD(TCompleteRec, U1FBMax, "TFrqBand"),
    MV_FLD(TCompleteRec, U2FB95p, "TFrqBand"),    MV_FLD(TCompleteRec, U2FBMax, "TFrqBand"),
    MV_FLD(TCompleteRec, U3FB95p, "TFrqBand"),    MV_FLD(TCompleteRec, U3FBMax, "TFrqBand"),
};

// Entry order matters here as well: single values come first, and the arrays at the end are in the
// order in which RTTICurrHarmCreate appends their columns.
constexpr TRTTIField CCurrHarmFlds[] = {
    MV_FLD(TCurrentHarmRec, Grouping, "string"),   MV_FLD(TCurrentHarmRec, Plant, "string"),
    MV_FLD(TCurrentHarmRec, Field, "string"),      MV_FLD(TCurrentHarmRec, BusBar, "string"),
    MV_FLD(TCurrentHarmRec, TabName, "string"),    MV_FLD(TCurrentHarmRec, LtrSys, "Byte"),
    MV_FLD(TCurrentHarmRec, Flagging, "Byte"),     MV_FLD(TCurrentHarmRec, TabSet, "Cardinal"),
    MV_FLD(TCurrentHarmRec, Num10m, "Integer"),    MV_FLD(TCurrentHarmRec, Valid10m, "Integer"),
    MV_FLD(TCurrentHarmRec, NumIH, "Integer"),     MV_FLD(TCurrentHarmRec, NumIIH, "Integer"),
    MV_FLD(TCurrentHarmRec, NumIFB, "Integer"),    MV_FLD(TCurrentHarmRec, NumUIH, "Integer"),
    MV_FLD(TCurrentHarmRec, UC, "Single"),         MV_FLD(TCurrentHarmRec, INom, "Single"),
    MV_FLD(TCurrentHarmRec, FNom, "Single"),       MV_FLD(TCurrentHarmRec, FUS, "Single"),
    MV_FLD(TCurrentHarmRec, U1_50, "Single"),      MV_FLD(TCurrentHarmRec, U2_50, "Single"),
    MV_FLD(TCurrentHarmRec, U3_50, "Single"),      MV_FLD(TCurrentHarmRec, I1_50, "Single"),
    MV_FLD(TCurrentHarmRec, I2_50, "Single"),      MV_FLD(TCurrentHarmRec, I3_50, "Single"),
    MV_FLD(TCurrentHarmRec, I1THD95p, "Single"),   MV_FLD(TCurrentHarmRec, I1THDMax, "Single"),
    MV_FLD(TCurrentHarmRec, I2THD95p, "Single"),   MV_FLD(TCurrentHarmRec, I2THDMax, "Single"),
    MV_FLD(TCurrentHarmRec, I3THD95p, "Single"),   MV_FLD(TCurrentHarmRec, I3THDMax, "Single"),
    MV_FLD(TCurrentHarmRec, I_95p, "Single"),      MV_FLD(TCurrentHarmRec, IH95p, "THrmArr_2_50"),
    MV_FLD(TCurrentHarmRec, IHMax, "THrmArr_2_50"), MV_FLD(TCurrentHarmRec, IIH95p, "TIHrm"),
    MV_FLD(TCurrentHarmRec, IIHMax, "TIHrm"),      MV_FLD(TCurrentHarmRec, IFB95p, "TFrqBand"),
    MV_FLD(TCurrentHarmRec, IFBMax, "TFrqBand"),   MV_FLD(TCurrentHarmRec, UIH95p, "TIHrm"),
    MV_FLD(TCurrentHarmRec, UIHMax, "TIHrm"),
};

#undef MV_FLD

// Copying the bytes avoids alignment and aliasing trouble with an untyped record pointer. It is
// valid only for trivially copyable types, so string members are reached through a cast instead.
template <class T>
T Read(const void* data, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(data) + offset, sizeof(T));
    return v;
}

// The counterpart of Read, with the same limit to trivially copyable types; writing a std::string
// this way would corrupt its ownership of memory.
template <class T>
void Write(void* data, size_t offset, const T& v)
{
    std::memcpy(static_cast<char*>(data) + offset, &v, sizeof(T));
}

// Replaces every "%s" of a column pattern by the name.
std::string FormatColumn(const std::string& pattern, const std::string& name)
{
    std::string r;
    r.reserve(pattern.size() + name.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        // The inserted name is not scanned again, and a "%" not followed by "s", even as the last
        // character, is copied as it stands.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            r += name;
            ++i;
        } else {
            r += pattern[i];
        }
    }
    return r;
}

// Used both for the width of created text columns and as the length passed to QuotedStr for
// inserted texts, so the two stay matched.
constexpr int32_t CRTTIStrLen = CConfigTextLen;
// Column suffixes of the four slots of a TCorrArr_0_3: slot 2, for example, is read from the
// column ending in "_5".
constexpr std::array<uint32_t, 4> CCorrOrders = {1, 3, 5, 7};

} // namespace

template <>
const TRTTIRecInfo& RTTIInfo<TCompleteRec>()
{
    // Built once on the first call and kept until the program ends, so callers may hold the
    // reference.
    static const TRTTIRecInfo info{"TCompleteRec", CCompleteFlds};
    return info;
}

template <>
const TRTTIRecInfo& RTTIInfo<TCurrentHarmRec>()
{
    static const TRTTIRecInfo info{"TCurrentHarmRec", CCurrHarmFlds};
    return info;
}

std::string TSQLMySQL::RTTIColName(const TRTTIRecInfo& Struc, const std::string& lname) const
{
    // With no callback set, the lower-case field name is the column name.
    if (!FOnGetMessPtr) return lname;
    // The leading letter of the record name is dropped, so TCompleteRec is asked for as
    // "CompleteRec". The test for an empty name is needed because substr(1) on an empty string
    // throws.
    return FOnGetMessPtr(std::string(Struc.Name.substr(Struc.Name.empty() ? 0 : 1)), lname);
}

// Column names come from the dictionary through OnGetMessPtr; one that is no plain identifier
// refuses the whole list.
std::string TSQLMySQL::RTTIRecToCreate(const TRTTIRecInfo& Struc, const std::string& Ext, bool Ena) const
{
    if (!Ena) return {};
    std::string r;
    for (size_t i = 0; i < Struc.Fields.size(); ++i) {
        const TRTTIField& f = Struc.Fields[i];
        std::string lname = LowerCaseAZ(f.Name);
        // A name containing "time" is decided by the name alone, before its type is looked at.
        const size_t tp = lname.find("time");
        if (tp != std::string::npos) {
            if (i == 0) continue;  // the table's own time columns stand for it
            // Removes up to eight characters from "time" on, stopping at the end of the name:
            // "starttime" becomes "start" and, without a dictionary, the column is "ts_start".
            lname.erase(tp, 8);
            const std::string col = "ts_" + RTTIColName(Struc, lname);
            // The check comes before the name enters the statement text, and a refusal discards
            // the columns gathered so far.
            if (!ChkIdent(col, "column")) return {};
            r += FormatColumn(GetCreateValTyp(vtTmStamp), col);
            continue;
        }
        const std::string col = RTTIColName(Struc, lname);
        if (!ChkIdent(col, "column")) return {};
        // Each piece built here brings its own separator, as the text case shows with its leading
        // comma, so the result is meant to follow columns already written.
        switch (GetRTTITypes(f.TypeName)) {
        case rtSingle: r += FormatColumn(GetCreateValTyp(vtFloat32), col + Ext); break;
        case rtCardinal: r += FormatColumn(GetCreateValTyp(vtUInt32), col + Ext); break;
        case rtInteger: r += FormatColumn(GetCreateValTyp(vtInt32), col + Ext); break;
        case rtByte: r += FormatColumn(GetCreateValTyp(vtUInt8), col + Ext); break;
        case rtWord: r += FormatColumn(GetCreateValTyp(vtUInt16), col + Ext); break;
        // Text columns, like the time columns above, do not get Ext.
        case rtString: r += "," + col + " " + GetVarCharType(CRTTIStrLen); break;
        case rtpol_t:
            // One field becomes two float columns, "_m" and then "_p"; RTTIRecToIns writes the two
            // floats in the same sequence.
            r += FormatColumn(GetCreateValTyp(vtFloat32), col + "_m" + Ext);
            r += FormatColumn(GetCreateValTyp(vtFloat32), col + "_p" + Ext);
            break;
        default: break;
        }
    }
    return r;
}

// Sym: a pattern with one "%d", program text.
std::string TSQLMySQL::RTTIArrToCreate(const std::string& Sym, TMvValTyp Typ, int32_t i1, int32_t i2, bool Ena) const
{
    // An inverted range gives no columns, just as a disabled call does.
    if (!Ena || i2 < i1) return {};
    const std::string pattern = GetCreateValTyp(Typ);
    std::string r;
    for (int32_t j = i1; j <= i2; ++j) {
        // Sym acts as a printf format, so it must take exactly one integer. "EvtNum_%d" from 0 to
        // 12 gives 13 columns, both ends included. These names do not pass through the dictionary.
        const std::string col = fmt::sprintf(Sym, j);
        if (!ChkIdent(col, "column")) return {};
        r += FormatColumn(pattern, col);
    }
    return r;
}

std::string TSQLMySQL::RTTIRecToIns(const TRTTIRecInfo& Struc, const void* Data, bool Ena, bool Arr,
                                    int32_t& NumFlds) const
{
    // Set before the test of Ena, so a disabled call reports 0 and not the caller's old number.
    NumFlds = 0;
    if (!Ena) return {};
    // The separator precedes every value, so the result starts with one and must be appended to
    // values already in the list.
    const std::string sep = FieldSepa();
    std::string r;
    // Appends n floats lying next to each other in the record, starting at byte offset off.
    auto floats = [&](size_t off, size_t n) {
        for (size_t k = 0; k < n; ++k) r += sep + SglToPasStr(Read<float>(Data, off + k * sizeof(float)));
    };
    for (size_t i = 0; i < Struc.Fields.size(); ++i) {
        const TRTTIField& f = Struc.Fields[i];
        switch (GetRTTITypes(f.TypeName)) {
        case rtSingle: floats(f.Offset, 1); break;
        case rtCardinal: r += sep + std::to_string(Read<uint32_t>(Data, f.Offset)); break;
        case rtInteger: r += sep + std::to_string(Read<int32_t>(Data, f.Offset)); break;
        case rtInt64: r += sep + std::to_string(Read<int64_t>(Data, f.Offset)); break;
        case rtByte: r += sep + std::to_string(Read<uint8_t>(Data, f.Offset)); break;
        case rtString:
            // The string is used in place through its offset; its bytes must not be copied as Read
            // does for numbers.
            r += sep + QuotedStr(*reinterpret_cast<const std::string*>(static_cast<const char*>(Data) + f.Offset),
                                 CRTTIStrLen);
            break;
        // The field is read as two adjacent floats but raises NumFlds by one, since fields are
        // counted and not values.
        case rtpol_t: floats(f.Offset, 2); break;
        case rtTHrmArr_2_50:
            // The caller chooses through Arr whether the 49 values of orders 2 to 50 are written.
            if (Arr) floats(f.Offset, std::tuple_size_v<THrmArr_2_50>);
            break;
        case rtTCorrArr_0_3: floats(f.Offset, std::tuple_size_v<TCorrArr_0_3>); break;
        case rtTTornet100Time:
            // A time in the first field is left out, matching RTTIRecToCreate, which creates no
            // column for it.
            if (i > 0)
                r += sep + MvUnixToStrVari(TM.Tornet_To_MvTimeStamp(Read<TTornet100Time>(Data, f.Offset)).TSLoc);
            break;
        // This continues the loop over the fields, not just the switch, and so passes over the
        // increment below.
        default: continue;  // not counted
        }
        ++NumFlds;
    }
    return r;
}

void TSQLMySQL::RTTISQLtoStruct(const TRTTIRecInfo& Struc, void* Data, const TSQLQuery& UniQry,
                                const TMvConfCtxSet& Filter) const
{
    for (const TRTTIField& f : Struc.Fields) {
        // Values are looked up under the lower-case field name without the dictionary, so the
        // query has to deliver its columns under those names.
        const std::string lname = LowerCaseAZ(f.Name);
        const TMorvaneCtx ctx = GetMorvaneCtxTyp(lname);
        // A field whose context is in Filter keeps the value it had in the record. Names with no
        // context (scDum) are read whatever the filter holds.
        if (ctx != scDum && Filter.Contains(ctx)) continue;
        switch (GetRTTITypes(f.TypeName)) {
        case rtSingle: Write(Data, f.Offset, static_cast<float>(UniQry.FieldAsFloat(lname))); break;
        case rtCardinal: Write(Data, f.Offset, static_cast<uint32_t>(UniQry.FieldAsInt64(lname))); break;
        case rtInteger: Write(Data, f.Offset, static_cast<int32_t>(UniQry.FieldAsInt64(lname))); break;
        case rtInt64: Write(Data, f.Offset, UniQry.FieldAsInt64(lname)); break;
        case rtString:
            *reinterpret_cast<std::string*>(static_cast<char*>(Data) + f.Offset) = UniQry.FieldAsString(lname);
            break;
        case rtTHrmArr_2_50:
            // Order h belongs in slot h - 2: order 5 goes to slot 3, which is 12 bytes past the
            // start of the array with 4-byte floats.
            for (uint32_t h = 2; h <= 50; ++h)
                Write(Data, f.Offset + (h - 2) * sizeof(float),
                      static_cast<float>(UniQry.FieldAsFloat(fmt::format("{}_{}", lname, h))));
            break;
        case rtTCorrArr_0_3:
            // The orders are not consecutive, so slot and suffix are paired through CCorrOrders.
            for (size_t k = 0; k < CCorrOrders.size(); ++k)
                Write(Data, f.Offset + k * sizeof(float),
                      static_cast<float>(UniQry.FieldAsFloat(fmt::format("{}_{}", lname, CCorrOrders[k]))));
            break;
        default: break;
        }
    }
}

std::string TSQLMySQL::RTTICompleteCreate() const
{
    // The single-value columns come first and the arrays follow in table order. A VALUES list
    // without column names is matched by position, so changing the sequence of these calls changes
    // which column a value lands in.
    std::string r = RTTIRecToCreate(RTTIInfo<TCompleteRec>(), std::string(), true);
    r += RTTIArrToCreate("Evt10ms_%d", vtInt32, 1, 3, true);
    // GetEvtNum reads these back by the same numbers, beginning with 0.
    r += RTTIArrToCreate("EvtNum_%d", vtInt32, 0, 12, true);
    for (const char* s : {"OV_110p_%d", "Dip_90p_%d", "Dip_80p_%d", "Dip_70p_%d", "Dip_40p_%d", "Dip_05p_%d"})
        r += RTTIArrToCreate(s, vtInt32, 0, 4, true);
    for (const char* s : {"FrqStatTT_%d", "FrqStatVV_%d", "UUStatTT_%d", "UUStatVV_%d", "UStatTT_%d", "U1StatVV_%d",
                          "U2StatVV_%d", "U3StatVV_%d", "THDStatTT_%d", "THD1StatVV_%d", "THD2StatVV_%d",
                          "THD3StatVV_%d", "PLTStatTT_%d", "PLT1StatVV_%d", "PLT2StatVV_%d", "PLT3StatVV_%d"})
        r += RTTIArrToCreate(s, vtFloat32, 0, 4, true);
    // Orders 2 to 50 make 49 columns for each of the seven names, the numbering GetHrmThreshold
    // and GetHrmVal expect.
    for (const char* s : {"UHTUpp_%d", "U1H95p_%d", "U1HMax_%d", "U2H95p_%d", "U2HMax_%d", "U3H95p_%d", "U3HMax_%d"})
        r += RTTIArrToCreate(s, vtFloat32, 2, 50, true);
    // Bands count from 1, as GetFBThreshold and GetFBVal read them.
    for (const char* s :
         {"UFBTUpp_%d", "U1FB95p_%d", "U1FBMax_%d", "U2FB95p_%d", "U2FBMax_%d", "U3FB95p_%d", "U3FBMax_%d"})
        r += RTTIArrToCreate(s, vtFloat32, 1, 35, true);
    return r;
}

std::string TSQLMySQL::RTTICurrHarmCreate() const
{
    std::string r = RTTIRecToCreate(RTTIInfo<TCurrentHarmRec>(), std::string(), true);
    // The three numberings in this table differ: these arrays run from 2 to 50, the IIH and UIH
    // ones from 0 to 49, and the IFB ones from 1 to 35. Mixing them up would shift values against
    // their column names.
    for (const char* s : {"IH95p_%d", "IHMax_%d"}) r += RTTIArrToCreate(s, vtFloat32, 2, 50, true);
    for (const char* s : {"IIH95p_%d", "IIHMax_%d"}) r += RTTIArrToCreate(s, vtFloat32, 0, 49, true);
    for (const char* s : {"IFB95p_%d", "IFBMax_%d"}) r += RTTIArrToCreate(s, vtFloat32, 1, 35, true);
    for (const char* s : {"UIH95p_%d", "UIHMax_%d"}) r += RTTIArrToCreate(s, vtFloat32, 0, 49, true);
    return r;
}

} // namespace mv
