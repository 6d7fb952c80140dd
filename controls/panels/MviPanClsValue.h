// The setup panels of the measurement classes (a channel table: one quantity per channel) and
// of the recorder classes A, B, S and C (the quantities marked in the page's measurand table,
// with the page's parameter and trigger tables).
#pragma once

#include "MviPanClsSetup.h"
#include "MviGridStyle.h"

#include <memory>
#include <string>
#include <vector>

namespace mv {

class TMviConvert;
class TMviGridMGID;
class TMviGridRows;
class TMviGridStrCols;
class TMviGridsModel;

inline constexpr std::string_view CChNone = "[0]: Off";
inline constexpr std::string_view SIntervalLength = "Intervall-Länge=%s";
inline constexpr std::string_view SMemAvail = "Speicher: Erforderlich=%d kByte Verfügbar=%d kByte [Dauer=%s] %s";
inline constexpr std::string_view SMemRecABC = "Speicher: Erforderlich=%d kByte Verfügbar=%d kByte";

// The quantity ID of a channel row: the number between its first "[" and the next "]"; 0 for none.
int32_t ChannelRowID(std::string_view text);

class TMviPanClsValue : public TMviPanClsSetup {
    Q_OBJECT
public:
    explicit TMviPanClsValue(QWidget* parent = nullptr);
    ~TMviPanClsValue() override;

    virtual void SetListValues(const TMviValueStyle& Val, int MonWid = 0, int MonHei = 0);
    virtual int32_t CalculateMemo();
    virtual std::string CalculateTime();
    virtual std::string GetSpecialWrite(bool Force) { (void)Force; return {}; }
    virtual std::string GetSpecialRead() { return {}; }
    virtual bool SpecialChanges() { return false; }
    virtual std::string GetChannelStr(int32_t& ChChange, int32_t& ChNum, bool Force);
    virtual void MappingToTable(const std::vector<int32_t>& Val);
    virtual void SetValOfClass(const std::string& Val);

    std::string GetPrintStr() const override;
    std::string GeneHint() const override;
    std::string GetWriteCmd(bool Force) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetValueByID(int32_t I) const override;
    int64_t CalculateMemory() override;
    void MenuPanClick(int tag) override;

    // Menu tags 0 and 1.
    void FillAllChannelsNew();
    void SetAllChannelsOff();
    // The channel list; the host registers the quantity tables' models with it (AddNewPtr of a
    // TMviGridsModel*: measurand or spectrum models).
    TChnList& ChnLst() { return FChnList; }
    static std::string CreateKey(int32_t Idx);
    static void TblColToIniFile(TMvIniFile& MI, const std::string& Sect, const std::vector<std::string>& C);
    static void TblColFromIniFile(const TMvIniFile& MI, const std::string& Sect, std::vector<std::string>& C);
    void SetVisibleItems();
    void SetOriginalItems();
    // The key/value editor's pick list of a key and its check.
    std::vector<std::string> GetPickList(const std::string& KeyName) const;
    void Validate() { CalculateMemory(); }
    // Menu tag 2: the quantity tables as text; the duplicate symbols, when any, in a message.
    std::string CopyAllTables(std::string* duplicates = nullptr);
    // The clipboard and message box of the copy action (the system's unless set).
    std::function<void(const std::string&)> OnCopyText;
    std::function<void(const std::string&)> OnMessage;

    TMviGridStrCols* ValGrid() const { return FValGrid; }
    const std::vector<int32_t>& VglVal() const { return FVglVal; }
    int64_t CycPhr() const { return FMviCycPhr; }
    const std::string& CycTxt() const { return FMviCycTxt; }
    bool ChnChanged() const { return FChnChange; }
    uint16_t MapHandle() const { return FMviHdl; }
    int32_t ChNum() const { return FChNum; }
    const TMviValueStyle& Style() const { return FVal; }
    std::string RowText(int32_t j) const;

protected:
    std::unique_ptr<TMviConvert> FMviConvert;
    TMviGridStrCols* FValGrid = nullptr;
    int32_t FChNum = 0;
    TChnList FChnList;
    bool FChnChange = false;
    std::string FMviCycTxt;
    int64_t FMviCycPhr = 600000;
    std::vector<int32_t> FVglVal;
    TMviValueStyle FVal;

    void CreateItems() override;
    void ChnListChange();
    void SetChnNumCaption();
    void ClearAllTables();
    void DefaultAllTables();
    std::string GeneTextByID(int32_t ID);
    void SetMappingValue(const std::string& Val);
    void SetRow(int32_t j, const std::string& text);
    int32_t ChannelRows() const;
    int32_t SpinPos() const;
    std::vector<TMviGridsModel*> QuantityTables() const;
};

// Recorder classes A, B and S.
class TMviPanClsRecABS : public TMviPanClsValue {
    Q_OBJECT
public:
    explicit TMviPanClsRecABS(QWidget* parent = nullptr);

    void SetListValues(const TMviValueStyle& Val, int MonWid = 0, int MonHei = 0) override;
    std::string GetReadCmd() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;
    int64_t CalculateMemory() override;
    std::string GetWriteAdd(bool Force) override;
    int32_t CalculateMemo() override;
    std::string CalculateTime() override;
    std::string GetSpecialWrite(bool Force) override;
    std::string GetSpecialRead() override;
    bool SpecialChanges() override;
    std::string GetChannelStr(int32_t& ChChange, int32_t& ChNum, bool Force) override;
    void MappingToTable(const std::vector<int32_t>& Val) override;
    void SetValOfClass(const std::string& Val) override;

    TMviGridMGID* FindMGIDTbl(QWidget* Ctrl) const;
    TMviGridRows* FindRowTbl(QWidget* Ctrl) const;
    void ChangeTable();
    TMviGridMGID* MGIDTbl() const { return FMGIDTbl; }
    TMviGridRows* AddiTbl() const { return FAddiTbl; }

protected:
    TMviGridMGID* FMGIDTbl = nullptr;
    TMviGridRows* FAddiTbl = nullptr;
    // The channel value of a quantity ID (class C writes it shifted by 7).
    virtual int32_t ChannelValue(int32_t ID) const { return ID; }
    void FindTables();
    int32_t SelectableRows() const;
};

// Recorder class C.
class TMviPanClsRecC : public TMviPanClsRecABS {
    Q_OBJECT
public:
    explicit TMviPanClsRecC(QWidget* parent = nullptr) : TMviPanClsRecABS(parent) {}
    int32_t CalculateMemo() override;
    std::string CalculateTime() override { return {}; }

protected:
    int32_t ChannelValue(int32_t ID) const override { return ID * 128; }
};

} // namespace mv
