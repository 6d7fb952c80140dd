// The relay condition grid apart from its widget: one row per output relay, one column per
// condition slot; each cell picks a binary signal of an INI section. In the extended form a cell
// also carries an invert flag and an AND group, packed into one number.
#pragma once

#include "MviGridModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

struct TMviRelayStyle {
    int32_t ID = 0;
    TRect Po{};
    int32_t Algn = 0;
    int32_t Cols = 0, Rows = 0;
    bool Extended = false;
    std::string Range;   // relay numbers, one ";"-field per row
    std::string RelNam;  // relay names, one ";"-field per row
    std::string CmdLimit;
    TCMDRec CMD;
};

struct TMviRelayRow {
    std::string Cap;
    std::string Val = "0";  // condition IDs (simple) or packed cells (extended), each ";"-ended
    int32_t Rel = 1;
};

// One cell of the extended form.
struct TRelayCell {
    uint8_t Invert = 0;
    uint8_t AndGrp = 0;
    uint16_t ID = 0;
    static TRelayCell Unpack(uint32_t v);
    uint32_t Pack() const { return Invert | (uint32_t(AndGrp) << 8) | (uint32_t(ID) << 16); }
};

class TMviGridRelayModel : public TMviGridOtherModel {
public:
    TMviGridRelayModel();

    struct TItem {
        std::string Line;  // "key=value"
        int32_t ID = -1;   // condition ID; -1: none (no menu item)
    };
    struct TMenuItem {
        std::string Cap;
        int32_t Tag = 0;  // index into Items
    };

    void SetIniNam(const std::string& v);
    const std::string& IniNam() const { return FIniNam; }
    int32_t Offset = 0;
    void SetSection(const std::string& Val);
    void SetSpaltenFormat(const TMviRelayStyle& Tab);

    const std::vector<TItem>& Items() const { return FItmLst; }
    const std::vector<std::string>& TxtLst() const { return FTxtLst; }
    const std::vector<TMenuItem>& Menu() const { return FMenu; }
    const std::vector<TMviRelayRow>& RelayRows() const { return FRelayRow; }
    const TMviRelayStyle& Relay() const { return FRelay; }
    int32_t Relays() const { return static_cast<int32_t>(FRelayRow.size()); }
    bool Extended() const { return FRelay.Extended; }

    std::string GetReadCmd() override;
    std::string GetWriteCmd(bool Force) override;
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S) override;
    std::string GetColItems(int32_t C) const;
    void WriteToIni(TMvIniFile& MI) override;
    void ReadFromIni(const TMvIniFile& MI) override;
    void SetDefaultTbl() override;
    std::string GetValueByID(int32_t I) override { return I == 99999 ? Section : std::string(); }
    std::string PrintTable() override;
    std::string GeneHint(int32_t ACol, int32_t ARow) override;
    bool CellEditable(int32_t, int32_t) override { return false; }
    bool TakesKeys(int32_t c, int32_t r) override { return IsRelayCell(c, r); }

    // Simple form: space the next condition, any other key the previous one; extended: the same
    // on the condition of the cell.
    void KeyPress(char Key) override;
    // The condition menu: the item's line for the current cell.
    void MenuChosen(int32_t tag);
    // Extended form: flip the invert flag, step the AND group (mod 32), step the condition.
    void FlipInvert(int32_t c, int32_t r);
    void StepAndGroup(int32_t c, int32_t r, int32_t delta);
    void StepCondition(int32_t c, int32_t r, bool up);

    bool IsRelayCell(int32_t c, int32_t r) const;
    // The condition ID a cell names (simple: its line's ID; extended: the packed one).
    int32_t CellConditionID(int32_t c, int32_t r) const;
    // The FItmLst index of a condition ID; 0 when no line has it.
    int32_t IndexOfID(int32_t ID) const;
    // Whether a cell (or, extended, a part of it) differs from the reference.
    bool CellChangedFromRef(int32_t c, int32_t r) const;
    const std::string& ReadInvert() const { return FReadInvert; }
    const std::string& WriteInvert() const { return FWriteInvert; }

private:
    std::string FIniNam;
    std::vector<std::string> FTxtLst;
    std::vector<TItem> FItmLst;
    std::vector<TMenuItem> FMenu;
    std::string FReadInvert, FReadAnd, FWriteInvert, FWriteAnd;
    TMviRelayStyle FRelay;
    std::vector<TMviRelayRow> FRelayRow;

    void SetTabZeile(int32_t j, const std::string& name, std::string& range);
    void FillRowFromIDs(int32_t j, const std::string& ids);
    std::string ReadLine(int32_t j) const;
    std::string RefField(int32_t j, int32_t k) const;
    void SetPacked(int32_t c, int32_t r, const TRelayCell& cell);
};

} // namespace mv
