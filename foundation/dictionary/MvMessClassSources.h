// Dictionaries of the other data sources: exports that mix device and computed quantities, the
// MVI-K devices with their parameters, the Tornet devices, CSV import and COMTRADE export.
// They load and answer like the Nova dictionaries (MvMessClass.h) and are created the same way:
//
//     auto mk = TMessClass::Create<TMessClassMviK>(fn, mviI3, laDE);   // reads mvik_I3
#pragma once

#include <array>
#include <string>
#include <unordered_map>

#include "MvMessClass.h"

namespace mv {

// One column of a CSV file that the suite's import maps onto the database.
struct TCSVFileRec {
    std::string CSVSym;
    TDBDataType FldTyp{};
    std::string FldForm;  // 8-bit text
    float BaseFact = 0;
    std::string DBShort;
    int32_t MainID = 0;
    int32_t DBID = 0;
    int32_t CSVPos = 0;
};

// Device and computed quantities of the export, keyed by symbol; DataCls holds the set of the
// classes (1..10) in which the symbol occurs, FreeUse 1 for a computed quantity.
class TMessClassExport : public TMessClassNova {
    friend class TMessClass;

public:
    // Floating-point symbols of the classes, each with its ID (bit 31 set for a computed one).
    void FillKeyLst(TKeyLst& KL, const TByteSet& ClsSet) const override;

protected:
    using TMessClassNova::TMessClassNova;
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;
};

// One MVI-K variant: quantities keyed by the device's ID, and the device parameters.
class TMessClassMviK : public TMessClass {
    friend class TMessClass;

public:
    // Case-sensitive, the key exactly as stored.
    bool GetParaRec(const std::string& Ctx, TMvParaRec& PR) const;
    TVirtuVer VV() const { return FVV; }

protected:
    TMessClassMviK(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;

private:
    TVirtuVer FVV;
    std::unordered_map<std::string, TMvParaRec> FParaDict;
};

// Tornet devices: channel symbols per file structure and the event list; no quantities.
class TMessClassTornet : public TMessClass {
    friend class TMessClass;

public:
    // The dictionary symbol of channel Sym of structure Struc; Sym itself when unknown.
    std::string GetShort(const std::string& Struc, const std::string& Sym) const;
    bool GetEventRec(uint16_t ID, TDaZudezRec& ER) const;
    // The dictionary symbols of all channels, in list order; the class set is not used.
    void FillKeyLst(TKeyLst& KL, const TByteSet& ClsSet) const override;

    // "%d=%s;%s;%s" of offset, symbol, group and phase; Obj 1 for an end event.
    TKeyLst FEventLst;

protected:
    TMessClassTornet(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
    void EvalData(TMessQuery& Q) override;

private:
    struct TShortLine {
        std::string Name;   // "<Struct>_<channel>"
        std::string Value;  // dictionary symbol as stored
    };
    std::vector<TShortLine> FShortLst;
    std::unordered_map<std::string, size_t> FShortIdx;  // upper-cased name -> first line
    std::unordered_map<std::string, size_t> FEventIdx;  // offset text -> first line
};

// The quantities of data class 3, keyed by device ID, for the suite's CSV import.
class TMessClassCSV : public TMessClass {
    friend class TMessClass;

public:
    TSet<TDBDataType> FCSVSet;
    TDataClsSet FClsSet;
    TKeyLst FCSVShorts;  // symbols in row order, each with its device ID

protected:
    TMessClassCSV(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;

private:
    std::string FDBFN;
};

// The quantities of record class A (data class 9) or B (10, when the variant is not zero),
// keyed by device ID, for the suite's COMTRADE export.
class TMessClassComtrade : public TMessClass {
    friend class TMessClass;

public:
    TKeyLst FRecABShorts;
    std::string FStatID;
    bool RecB() const { return FRecB; }

protected:
    TMessClassComtrade(const std::string& DBFN, TVirtuVer VV, TLangu Lang);
    void EvalData(TMessQuery& Q) override;
    void GetMetaFromID(TMessQuery& Q, TMessRec& MR) override;

private:
    bool FRecB;
};

// Data class of the COMTRADE dictionary per record class (false: A, true: B).
inline constexpr std::array<int, 2> CRecACls = {9, 10};

}  // namespace mv
