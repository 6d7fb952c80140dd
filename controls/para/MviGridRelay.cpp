/*
 * Keeps a grid with one relay per row and one condition per column, and turns it into device
 * commands, ini entries and print text. SetSection loads the list of conditions and
 * SetSpaltenFormat sets up the rows; device answers then come in through SetValueByHdl. A plain
 * cell holds a position in FItmLst, while an extended cell holds a packed number with the
 * condition ID, an invert value and a group. FRelayRow keeps beside the cells a reference text per
 * relay, in condition IDs or packed numbers. GetWriteCmd and CellChangedFromRef compare against
 * it, so whatever changes cells or references must keep these two notations apart.
 */
#include "MviGridRelay.h"

#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTblName.h"

#include <fmt/format.h>

#include <algorithm>

namespace mv {

namespace mv_gridrelay_detail {

// The offset of the binary-signal texts in the dictionary.
inline constexpr int32_t CRelaySignalTextOff = 35840;

// `s` with `ins` put in front of the first `before`; unchanged when it has none.
std::string RelayInsertBefore(const std::string& s, std::string_view before, std::string_view ins)
{
    const size_t p = s.find(before);
    if (p == std::string::npos) return s;
    return s.substr(0, p) + std::string(ins) + s.substr(p);
}

// The number in front of "=": "7=ABC" gives 7. A line without "=" is parsed as a whole, and -1
// stands for no number.
int32_t RelayKeyOf(const std::string& line)
{
    return StrToIntDef(Trim(line.substr(0, line.find('='))), -1);
}

std::string RelayLastCharTo(std::string s, char c)
{
    if (!s.empty()) s.back() = c;
    return s;
}

} // namespace mv_gridrelay_detail

using namespace mv_gridrelay_detail;

// Bits 0 to 7 are the invert value, 8 to 15 the group and 16 to 31 the condition ID. For example
// 328449 = 5 * 65536 + 3 * 256 + 1 gives ID 5, group 3 and invert 1.
TRelayCell TRelayCell::Unpack(uint32_t v)
{
    TRelayCell c;
    c.Invert = static_cast<uint8_t>(v & 0xFF);
    c.AndGrp = static_cast<uint8_t>((v >> 8) & 0xFF);
    c.ID = static_cast<uint16_t>(v >> 16);
    return c;
}

// One placeholder line gives list position 0 an entry before a section has been read.
TMviGridRelayModel::TMviGridRelayModel() : TMviGridOtherModel("TMviGridRelay") { FItmLst.push_back({"EMPTY", -1}); }

// A blank name keeps the former one. The list is not reloaded here, so SetSection has to follow
// for the new file to take effect.
void TMviGridRelayModel::SetIniNam(const std::string& v)
{
    const std::string t = Trim(v);
    if (!t.empty()) FIniNam = t;
}

// A blank Val reloads the section already set. Cells are not converted, so positions in plain
// cells refer to the new list afterwards.
void TMviGridRelayModel::SetSection(const std::string& Val)
{
    const std::string t = Trim(Val);
    if (!t.empty()) Section = t;
    if (Section.empty()) return;
    FItmLst.clear();
    FTxtLst.clear();
    FMenu.clear();
    const TMvIniFile ini(FIniNam);
    // Every line is stored, even those that get no menu entry below, because a plain cell's number
    // is the position in this full list. The ID stays -1 until the line proves to be a condition.
    for (const std::string& line : ini.ReadSectionValues(Section)) FItmLst.push_back({line, -1});
    if (FItmLst.empty()) {
        Error("Section '%s' in '%s' not found", {Section, FIniNam});
        Shown();
        return;
    }
    for (size_t j = 0; j < FItmLst.size(); ++j) {
        const std::string& line = FItmLst[j].Line;
        const int32_t id = RelayKeyOf(line);
        const std::string s = line.find('=') == std::string::npos ? std::string() : line.substr(line.find('=') + 1);
        // Lines without a valid number or whose text starts with "-" keep ID -1: IndexOfID never
        // finds them and the menu leaves them out.
        if (id < 0 || StartsTextAZ(s, "-")) continue;
        FItmLst[j].ID = id;
        std::string design;
        uint8_t bb = 0;
        if (IsMviKUUSymbol(s, bb) && bb == 2) {
            // The second of a pair is named like its first, with the pair digit 2.
            const std::string partner = RelayLastCharTo(s, '1');
            int32_t k = -1;
            for (const TItem& it : FItmLst) {
                const size_t eq = it.Line.find('=');
                // The partner is sought by the text after "=", without regard to case, since its
                // number need not be next to this one's.
                if (eq != std::string::npos && SameTextAZ(it.Line.substr(eq + 1), partner)) {
                    k = RelayKeyOf(it.Line);
                    break;
                }
            }
            // Without its partner the line keeps its own designation.
            design = k >= 0 ? RelayLastCharTo(GetMGDesign(k + CRelaySignalTextOff), '2')
                            : GetMGDesign(id + CRelaySignalTextOff);
        } else {
            design = GetMGDesign(id + CRelaySignalTextOff);
        }
        const std::string cap = fmt::format("{}={} [{}]", id, design, s);
        FTxtLst.push_back(cap);
        // The tag is the position in FItmLst, not in FMenu; skipped lines make the two differ.
        // MenuChosen relies on this.
        FMenu.push_back({cap, static_cast<int32_t>(j)});
    }
    Shown();
}

// An unknown ID falls back to position 0, so a caller cannot tell it from a hit on the first line.
int32_t TMviGridRelayModel::IndexOfID(int32_t ID) const
{
    for (size_t i = 0; i < FItmLst.size(); ++i)
        if (FItmLst[i].ID >= 0 && FItmLst[i].ID == ID) return static_cast<int32_t>(i);
    return 0;
}

// The header row and column are not excluded by the second test, which only limits the rows to the
// relays in use.
bool TMviGridRelayModel::IsRelayCell(int32_t c, int32_t r) const
{
    return ValidCell(c, r) && r <= Relays();
}

// Sets the cells of relay j from a text of ";"-separated fields, one per condition column; the
// reference in FRelayRow is left alone. Plain fields are condition IDs and become list positions,
// extended fields are packed numbers and stay so.
void TMviGridRelayModel::FillRowFromIDs(int32_t j, const std::string& ids)
{
    std::string s = ids;
    const int32_t r = j + 1;
    for (int32_t c = FixedCols; c < ColCount(); ++c) {
        if (Extended()) {
            uint32_t v = 0;
            if (!TryStrToUInt(Trim(ExtractToChar(s, CSepa)), v)) v = 0;
            // Packed numbers are shown as signed 32-bit values: 4294901760 (ID 65535, the rest 0)
            // becomes "-65536". Code reading a cell has to turn it back to unsigned before
            // unpacking.
            SetCells(c, r, std::to_string(static_cast<int32_t>(v)));
        } else {
            SetCells(c, r, std::to_string(IndexOfID(IntFromStr(s, CSepa))));
        }
    }
}

// Resets relay j to its starting conditions. One field is taken off range per call, so the rows
// must be set up in ascending order.
void TMviGridRelayModel::SetTabZeile(int32_t j, const std::string& name, std::string& range)
{
    TMviRelayRow& row = FRelayRow[static_cast<size_t>(j)];
    row = TMviRelayRow{};
    const int32_t condCols = ColCount() - 1;
    // The first relay starts with 2, 3, 4 and zeros after them: five condition columns give
    // "2;3;4;0;0;". The other relays start with zeros only.
    if (j == 0) {
        row.Val = "2;3;4;";
        for (int32_t k = 3; k < condCols; ++k) row.Val += "0;";
    } else {
        row.Val.clear();
        for (int32_t k = 0; k < condCols; ++k) row.Val += "0;";
    }
    int32_t rel = 0;
    // A field that is not a number gives the relay the number of its grid row, j + 1.
    row.Rel = TryStrToInt(Trim(ExtractToChar(range, CSepa)), rel) ? rel : j + 1;
    row.Cap = Trim(name).empty() ? fmt::format("{} [{}]", FRelay.CMD.CapHin.Cap, row.Rel) : name;
    FillRowFromIDs(j, row.Val);
    SetCells(0, j + 1, row.Cap);
}

void TMviGridRelayModel::SetSpaltenFormat(const TMviRelayStyle& Tab)
{
    FRelayRow.assign(static_cast<size_t>(std::max(0, RowCount() - 1)), TMviRelayRow{});
    // Must come before the loop over the rows, as SetTabZeile builds the default captions from
    // FRelay.
    FRelay = Tab;
    ClearTable(true);
    std::string names = Tab.RelNam, range = Tab.Range;
    for (int32_t j = 0; j < Relays(); ++j) SetTabZeile(j, ExtractToChar(names, CSepa), range);
    for (int32_t k = 1; k < ColCount(); ++k) SetCells(k, 0, fmt::format("COND{}", k));
    // The commands for the invert values and groups are derived from the plain ones by one extra
    // letter: "X##" reads as "XI##" and "XA##", and "X 1" writes as "XI 1" and "XA 1".
    if (Tab.Extended) {
        FReadInvert = RelayInsertBefore(Tab.CMD.RC, "##", "I");
        FReadAnd = RelayInsertBefore(Tab.CMD.RC, "##", "A");
        FWriteInvert = RelayInsertBefore(Tab.CMD.WC, " ", "I");
        FWriteAnd = RelayInsertBefore(Tab.CMD.WC, " ", "A");
    }
    Hint = GeneHint(-1, -1);
    Shown();
}

// One request line "handle;row;command". In extended mode three reads are joined by commas in the
// order IDs, inverts, groups, the order in which SetValueByHdl takes the answer apart.
std::string TMviGridRelayModel::ReadLine(int32_t j) const
{
    const int32_t rel = FRelayRow[static_cast<size_t>(j)].Rel;
    std::string cmd = MyFormat(FRelay.CMD.RC, rel);
    if (Extended()) cmd += "," + MyFormat(FReadInvert, rel) + "," + MyFormat(FReadAnd, rel);
    return fmt::format("{};{};{}\r\n", Handle, j, cmd);
}

std::string TMviGridRelayModel::GetReadCmd()
{
    std::string out;
    // The query for the number of relays carries Rows + 1 in place of a row index, by which
    // SetValueByHdl recognises its answer.
    if (!FRelay.CmdLimit.empty()) out += fmt::format("{};{};{}\r\n", Handle, FRelay.Rows + 1, FRelay.CmdLimit);
    for (int32_t j = 0; j < Relays(); ++j) out += ReadLine(j);
    return out;
}

// k counts from zero, so grid column c is field c - 1.
std::string TMviGridRelayModel::RefField(int32_t j, int32_t k) const
{
    return ExtractSubStr(FRelayRow[static_cast<size_t>(j)].Val, k, CSepa);
}

// Emits a line for each value that differs from the reference, or for every value with Force or
// while no device answer has arrived. An unchanged row contributes nothing.
std::string TMviGridRelayModel::GetWriteCmd(bool Force)
{
    std::string out;
    for (int32_t j = 0; j < Relays() && j + 1 < RowCount(); ++j) {
        const int32_t rel = FRelayRow[static_cast<size_t>(j)].Rel;
        std::string lines;
        auto line = [&](const std::string& fmtText, int32_t k, uint32_t v) {
            lines += fmt::format("{};{};{}\r\n", Handle, j, MyFormat(fmtText, std::to_string(k), rel, std::to_string(v)));
        };
        for (int32_t k = 1; k < ColCount(); ++k) {
            const bool all = Force || !FromStat;
            if (Extended()) {
                uint32_t now = 0, old = 0;
                // The signed parse covers cells stored as negative numbers; the cast restores the
                // same 32 bits, so "-65536" is 4294901760 again.
                if (!TryStrToUInt(Trim(Cells(k, j + 1)), now)) now = static_cast<uint32_t>(StrToIntDef(Trim(Cells(k, j + 1)), 0));
                if (!TryStrToUInt(Trim(RefField(j, k - 1)), old)) old = 0;
                const TRelayCell n = TRelayCell::Unpack(now), o = TRelayCell::Unpack(old);
                // Each part goes through its own command, so flags and groups reach the device.
                if (all || n.ID != o.ID) line(FRelay.CMD.WC, k, n.ID);
                if (all || n.Invert != o.Invert) line(FWriteInvert, k, n.Invert);
                if (all || n.AndGrp != o.AndGrp) line(FWriteAnd, k, n.AndGrp);
            } else {
                const int32_t idx = StrToIntDef(Trim(Cells(k, j + 1)), 0);
                // A position outside the list has no condition to send. Only this column is
                // skipped; the rest of the row is still written.
                if (idx < 0 || idx >= static_cast<int32_t>(FItmLst.size())) {
                    Error("Bedingung %s von %s liegt außerhalb der Liste: nicht geschrieben",
                          {std::to_string(idx), FRelayRow[static_cast<size_t>(j)].Cap});
                    continue;
                }
                // The device gets the number in front of "=", not the list position. A line
                // without a number is sent as 0.
                const int32_t cur = std::max(0, RelayKeyOf(FItmLst[static_cast<size_t>(idx)].Line));
                const int32_t old = StrToIntDef(Trim(RefField(j, k - 1)), 0);
                if (all || old != cur) line(FRelay.CMD.WC, k, static_cast<uint32_t>(cur));
            }
        }
        if (lines.empty()) continue;
        out += lines;
        // Reading the row back after writing lets the device's answer renew the reference through
        // SetValueByHdl. With Force this is left out.
        if (!Force) out += "\r\n" + ReadLine(j);
    }
    return out;
}

// Takes an answer whose H is this grid's handle; others return false so that they can be offered
// elsewhere. S is the row index sent by ReadLine or the special number of the limit query.
bool TMviGridRelayModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    // From here on GetWriteCmd without Force sends differences only.
    FromStat = true;
    const int64_t s = static_cast<int64_t>(S);
    if (s < Relays()) {
        const int32_t j = static_cast<int32_t>(s);
        TMviRelayRow& row = FRelayRow[static_cast<size_t>(j)];
        if (Extended()) {
            std::string rest = V;
            // The answer has three lines, one per read command: IDs, inverts, groups. Field k of
            // each belongs to column k.
            std::string ids = ExtractToCrLf(rest), inv = ExtractToCrLf(rest), ands = ExtractToCrLf(rest);
            row.Val.clear();
            for (int32_t k = 1; k < ColCount(); ++k) {
                TRelayCell cell;
                cell.ID = static_cast<uint16_t>(StrToIntDef(Trim(ExtractToChar(ids, CSepa)), 0));
                cell.Invert = static_cast<uint8_t>(StrToIntDef(Trim(ExtractToChar(inv, CSepa)), 0));
                cell.AndGrp = static_cast<uint8_t>(StrToIntDef(Trim(ExtractToChar(ands, CSepa)), 0));
                const uint32_t packed = cell.Pack();
                SetCells(k, j + 1, std::to_string(static_cast<int32_t>(packed)));
                // The reference gets the unsigned text while the cell gets the signed one;
                // CellChangedFromRef treats both as equal.
                row.Val += std::to_string(packed) + CSepa;
            }
        } else {
            row.Val = Trim(V);
            FillRowFromIDs(j, row.Val);
        }
    } else if (s == FRelay.Rows + 1) {
        std::string v = V;
        const int32_t n = StrToIntDef(Trim(ExtractToChar(v, CSepa)), -1);
        // The limit can only shrink the table. With 16 relays the answer "8;" leaves 8 of them and
        // 9 grid rows, the header included; a larger or unreadable number changes nothing.
        if (n >= 1 && n <= Relays()) {
            SetRowCount(n + 1);
            FRelayRow.resize(static_cast<size_t>(n));
        }
    }
    Shown();
    return true;
}

std::string TMviGridRelayModel::GetColItems(int32_t C) const
{
    if (C - 1 < 0 || C - 1 >= Relays()) return {};
    std::string out;
    // Lines without a menu entry are included, so field n matches list position n.
    for (const TItem& it : FItmLst) out += it.Line + CSepa;
    return out;
}

// The condition ID behind a cell in either mode. Plain positions are clamped into the list, and
// lines with ID -1 count as 0.
int32_t TMviGridRelayModel::CellConditionID(int32_t c, int32_t r) const
{
    if (Extended()) {
        uint32_t v = 0;
        if (!TryStrToUInt(Trim(Cells(c, r)), v)) v = static_cast<uint32_t>(StrToIntDef(Trim(Cells(c, r)), 0));
        return TRelayCell::Unpack(v).ID;
    }
    const int32_t idx = std::clamp(StrToIntDef(Trim(Cells(c, r)), 0), 0, static_cast<int32_t>(FItmLst.size()) - 1);
    return std::max(0, FItmLst[static_cast<size_t>(idx)].ID);
}

// Stores each row under its caption, so captions must differ within a table. Plain cells are saved
// as condition IDs, which stay valid when the order of the list changes.
void TMviGridRelayModel::WriteToIni(TMvIniFile& MI)
{
    if (FItmLst.empty()) return;
    for (int32_t j = 0; j < Relays() && j + 1 < RowCount(); ++j) {
        std::string v;
        for (int32_t k = 1; k < ColCount(); ++k)
            v += (Extended() ? Trim(Cells(k, j + 1)) : std::to_string(CellConditionID(k, j + 1))) + CSepa;
        MI.WriteString(FRelay.CMD.Ident, FRelayRow[static_cast<size_t>(j)].Cap, v);
    }
}

void TMviGridRelayModel::ReadFromIni(const TMvIniFile& MI)
{
    for (int32_t j = 0; j < Relays() && j + 1 < RowCount(); ++j) {
        std::string v = MI.ReadString(FRelay.CMD.Ident, FRelayRow[static_cast<size_t>(j)].Cap, "");
        v.erase(std::remove_if(v.begin(), v.end(), [](char ch) { return !CDefTxtFilter.Contains(uint8_t(ch)); }),
                v.end());
        // A missing or empty entry leaves the row as it is. The reference is not touched, so
        // loaded values that differ from it count as changed.
        if (!v.empty()) FillRowFromIDs(j, v);
    }
    Shown();
}

void TMviGridRelayModel::SetDefaultTbl()
{
    // The reference holds what the device holds: condition IDs, not the list positions.
    for (int32_t j = 0; j < Relays() && j + 1 < RowCount(); ++j) {
        std::string v;
        for (int32_t k = 1; k < ColCount(); ++k) {
            if (Extended()) v += Trim(Cells(k, j + 1)) + CSepa;
            else v += std::to_string(CellConditionID(k, j + 1)) + CSepa;
        }
        FRelayRow[static_cast<size_t>(j)].Val = v;
    }
    Shown();
}

// Compares in the notation of the reference: whole packed numbers in extended mode, so a changed
// invert value or group counts too, and condition IDs in plain mode.
bool TMviGridRelayModel::CellChangedFromRef(int32_t c, int32_t r) const
{
    if (!IsRelayCell(c, r)) return false;
    const std::string ref = ExtractSubStr(FRelayRow[static_cast<size_t>(r - 1)].Val, c - 1, CSepa);
    if (Extended()) {
        int64_t old = 0;
        // The reference may hold signed or unsigned text. Reading 64 bits and narrowing to 32
        // makes "4294901760" and "-65536" the same value.
        if (!TryStrToInt64(Trim(ref), old)) old = 0;
        return StrToIntDef(Trim(Cells(c, r)), 0) != static_cast<int32_t>(static_cast<uint32_t>(old));
    }
    return CellConditionID(c, r) != StrToIntDef(Trim(ref), 0);
}

// Prints the raw cell texts, header row included: list positions or packed numbers, not the names
// of the conditions.
std::string TMviGridRelayModel::PrintTable()
{
    std::string out;
    for (int32_t r = 0; r < RowCount(); ++r) {
        out += GetPrintStr(Cells(0, r), FixColPrintLen, true);
        for (int32_t c = FixedCols; c < ColCount(); ++c) out += GetPrintStr(Cells(c, r), 7, false);
        out += "\r\n";
    }
    return out;
}



std::string TMviGridRelayModel::GeneHint(int32_t, int32_t ARow)
{
    if (Develop && ARow >= 0 && ARow < Relays())
        return fmt::format("{};{};Ze:{};Sp:{}", ClassName(), FRelay.CMD.Ident, RowCount(), ColCount());
    return FRelay.CMD.Ident;
}

// The common end of the edits to extended cells. The cell is set before CellChanged runs, so that
// the new text is in place by then.
void TMviGridRelayModel::SetPacked(int32_t c, int32_t r, const TRelayCell& cell)
{
    SetCells(c, r, std::to_string(static_cast<int32_t>(cell.Pack())));
    CellChanged(c, r);
    Shown();
}

// Space steps forward and any other key back. Extended cells go through StepCondition, which stops
// at the ends of the list; plain cells wrap round.
void TMviGridRelayModel::KeyPress(char Key)
{
    const TGridCell cur = Current();
    if (!IsRelayCell(cur.X, cur.Y) || FItmLst.empty()) return;
    if (Extended()) {
        StepCondition(cur.X, cur.Y, Key == ' ');
        return;
    }
    const int32_t n = static_cast<int32_t>(FItmLst.size());
    const int32_t v = StrToIntDef(Trim(Cells(cur.X, cur.Y)), 0);
    // With 10 lines, position 9 goes on to 0 and position 0 goes back to 9. Adding n and taking
    // the remainder again brings even a negative cell number into the list.
    SetCells(cur.X, cur.Y, std::to_string(Key == ' ' ? (((v + 1) % n) + n) % n : (((v + n - 1) % n) + n) % n));
    CellChanged(cur.X, cur.Y);
    Shown();
}

void TMviGridRelayModel::MenuChosen(int32_t tag)
{
    const TGridCell cur = Current();
    if (!IsRelayCell(cur.X, cur.Y) || tag < 0 || tag >= static_cast<int32_t>(FItmLst.size())) return;
    if (Extended()) {
        uint32_t v = 0;
        if (!TryStrToUInt(Trim(Cells(cur.X, cur.Y)), v)) v = 0;
        TRelayCell cell = TRelayCell::Unpack(v);
        cell.ID = static_cast<uint16_t>(std::max(0, RelayKeyOf(FItmLst[static_cast<size_t>(tag)].Line)));
        SetPacked(cur.X, cur.Y, cell);
        return;
    }
    // The tag is already a list position, which is just what a plain cell holds.
    SetCells(cur.X, cur.Y, std::to_string(tag));
    CellChanged(cur.X, cur.Y);
    Shown();
}

void TMviGridRelayModel::FlipInvert(int32_t c, int32_t r)
{
    if (!IsRelayCell(c, r) || !Extended()) return;
    TRelayCell cell = TRelayCell::Unpack(static_cast<uint32_t>(StrToIntDef(Trim(Cells(c, r)), 0)));
    // Any non-zero value counts as set and goes to 0.
    cell.Invert = cell.Invert ? 0 : 1;
    SetPacked(c, r, cell);
}

void TMviGridRelayModel::StepAndGroup(int32_t c, int32_t r, int32_t delta)
{
    if (!IsRelayCell(c, r) || !Extended()) return;
    TRelayCell cell = TRelayCell::Unpack(static_cast<uint32_t>(StrToIntDef(Trim(Cells(c, r)), 0)));
    // Groups run from 0 to 31 and wrap: from 0 with delta -1 the first remainder is -1, and adding
    // 32 makes it 31. The sum is made before the cast so that it can go negative.
    cell.AndGrp = static_cast<uint8_t>(((cell.AndGrp + delta) % 32 + 32) % 32);
    SetPacked(c, r, cell);
}

void TMviGridRelayModel::StepCondition(int32_t c, int32_t r, bool up)
{
    if (!IsRelayCell(c, r) || !Extended() || FItmLst.empty()) return;
    TRelayCell cell = TRelayCell::Unpack(static_cast<uint32_t>(StrToIntDef(Trim(Cells(c, r)), 0)));
    // Starts from the list position of the present ID, or from 0 if the list does not have it, and
    // stops at both ends.
    const int32_t idx = std::clamp(IndexOfID(cell.ID) + (up ? 1 : -1), 0, static_cast<int32_t>(FItmLst.size()) - 1);
    // Without the lower limit, a line with ID -1 would turn into 65535 in the 16-bit field.
    cell.ID = static_cast<uint16_t>(std::max(0, FItmLst[static_cast<size_t>(idx)].ID));
    SetPacked(c, r, cell);
}

} // namespace mv
