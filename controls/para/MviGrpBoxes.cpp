/*
 * Turns the state of the parameter boxes into command lines and the device's answers back into
 * state. A style is applied first, giving the box its caption, hint and button state. A button
 * press builds text of the form handle;0;command and passes it to the host through Request. The
 * answer comes back through SetValueByHdl, which lets the box's SetValue parse it if the handle
 * matches and then calls OnShow. The indexes and texts hold what is shown, the tags and reference
 * values what counts as unchanged; reading the INI file changes the former and leaves the latter
 * alone.
 */
#include "MviGrpBoxes.h"

#include "MvColorsFonts.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_grpboxes_detail {

// The device's programs of the call-back: P20..P26, the dial handler H20 and the port reset H21.
// P23 ends without its closing apostrophe, as the device takes it.
const std::array<std::string, 7> CPProgs = {
    R"(P20='@@ MStart,b1=1,tm,b2=.,b3=0,b4=1,b5=%d,tm,86400,/,int,b6=.')",
    R"(P21='@@ MStop,tm,86400,/,int,b6=.,b3=0,0,ALL Q,mviabsindex-6+7,HW,if,mviabsindex-15+16,+,eif,+,NA,b7=.')",
    R"(P22='@@ MVari,b!1..8,b6,tm,86400,/,int,b7,P24,b2,tm,-,!"Zeit=%! AbsIndex=%!/%! LastRead=%!/%!"')",
    R"(P23='@@ HW,mviver#-,15,&&,1,==)",
    R"(P24='@MODEM,0,ALL Q,mviabsindex-6+7,HW,if,mviabsindex-15+16,+,eif,+,NA')",
    R"(P25='@MODEM,b3,0,>,if,tm,b2,>,else,1,eif')",
    R"(P26='@MODEM,tm,86400,mod,du 2,%d,<,if,%d,>,if,b5,-,0,>,tm,86400,/,int,b6,-,b4,>=,&,eif,eif')",
};
// Placeholders are station, port and number. SetValue of the call-back splits this text at commas
// and expects the dial part in field 11, counted from 0, so a field added or removed before it
// breaks the reading. The raw string keeps \r as two characters for the device to interpret.
const std::string CHProg =
    R"(H20='@MODEM,b1,if,P25,P24,b7,!=,P26,|,&,if,%sTX%d"%s\r",b3,du,5,<,+,du,b3=.,90,*,tm,+,b2=.,eif,eif')";
// Takes the port number three times. SetValue recognises an installed reset by the word setcom in
// it.
const std::string CHReset =
    R"(H21='@MODEM,tm,86400,mod,du,b8,<,if,setcom%d=xon,pause 2,setcom%d=rts,pause 2,TX%d"ATS0=1\r",eif,b8=.')";

// The positions are what Index holds and what the INI file stores, so reordering a list changes
// the meaning of saved settings. QCL has to stay before QCL+HP, because the prefix search takes
// the first match.
const std::array<std::vector<std::string>, 4> CComPortLists = {{
    {"OFF", "QCL", "QCL+HP", "DCF77"},
    {"9600", "19200", "38400", "57600", "76800", "115200"},
    {"P-", "PE", "PO"},
    {"XON(XOFF)", "RTS(CTS)"},
}};
// The position is BaudIdx, also in the INI file. PortText and ButClick of the bus port compare
// with a fixed 2, so a further rate needs a change there too.
const std::array<std::string, 2> CKRingBaud = {"62k5", "125k"};

// Drops characters outside CDefTxtFilter, from the default as well as from a stored value.
std::string GrpIniText(const TMvIniFile& MI, const std::string& sec, const std::string& key, const std::string& def)
{
    std::string v = MI.ReadString(sec, key, def);
    v.erase(std::remove_if(v.begin(), v.end(), [](char ch) { return !CDefTxtFilter.Contains(uint8_t(ch)); }), v.end());
    return v;
}

// The first entry that begins with the field (ignoring case); -1 for none or an empty field.
int32_t GrpFindByPos(const std::string& field, const std::vector<std::string>& items)
{
    // An empty field would be a prefix of the first entry and so select it.
    if (field.empty()) return -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (StartsTextAZ(items[i], field)) return static_cast<int32_t>(i);
    return -1;
}

// An index outside the list, such as -1 for no selection, gives an empty text.
std::string GrpItem(const std::vector<std::string>& items, int32_t idx)
{
    return idx >= 0 && idx < static_cast<int32_t>(items.size()) ? items[static_cast<size_t>(idx)] : std::string();
}

// "hh:nn" as seconds of the day; false when it is no time of day.
bool GrpTimeOfDay(const std::string& text, int32_t& secs)
{
    // Blanks around the text and around both numbers are accepted: " 2 : 30 " gives 2 * 3600 + 30
    // * 60 = 9000. On failure secs is left untouched.
    const std::string t = Trim(text);
    const size_t colon = t.find(':');
    int32_t h = 0, m = 0;
    if (colon == std::string::npos || !TryStrToInt(Trim(t.substr(0, colon)), h) ||
        !TryStrToInt(Trim(t.substr(colon + 1)), m) || h < 0 || h > 23 || m < 0 || m > 59)
        return false;
    secs = h * 3600 + m * 60;
    return true;
}

} // namespace mv_grpboxes_detail

using namespace mv_grpboxes_detail;

// --- the frame ---

TMvGrpBoxModel::TMvGrpBoxModel(std::string className) : Handle(NewParaHandle()), FClassName(std::move(className)) {}

TMvGrpBoxModel::~TMvGrpBoxModel() = default;

// Without OnError the message is dropped. The host sees Sender if one is set, otherwise the model
// itself.
void TMvGrpBoxModel::Error(std::string_view AErr, const std::vector<std::string>& Args, TColor Col) const
{
    if (OnError) OnError(Sender ? Sender : this, FClassName, std::string(AErr), Args, Col);
}

void TMvGrpBoxModel::Note(std::string_view fmt, const std::string& arg) const { Error(fmt, {arg}, clBtnText); }

void TMvGrpBoxModel::Refused(std::string_view fmt, const std::string& arg) const
{
    Error(fmt, {arg}, FGlobal.GetColorRed());
}

std::string TMvGrpBoxModel::GeneHint() const
{
    // In develop mode the hint shows class name and ID, for example TMvGrpKRing;12, instead of the
    // style's text.
    return FDevelop ? fmt::format("{};{}", FClassName, FID) : FHin;
}

void TMvGrpBoxModel::SetDevelop(bool v)
{
    if (v == FDevelop) return;
    FDevelop = v;
    Hint = GeneHint();
}

std::string TMvGrpBoxModel::GetPrintStr() const
{
    return ExcelSepa ? FClassName + CTab + Caption : fmt::format("{:<20} = {}", FClassName, Caption);
}

bool TMvGrpBoxModel::SetValueByHdl(const std::string& V, uint64_t H)
{
    // A foreign handle leaves the box unchanged; the false result tells the caller that the answer
    // was not for this box.
    if (H != Handle) return false;
    FromStat = true;
    SetValue(V);
    // SetValue overrides only store the parsed values, so the display is refreshed here, once for
    // the whole answer.
    Shown();
    return true;
}

// Offline has to be set before this call, since the button state is fixed here and does not follow
// later changes. The ID and hint text are stored before GeneHint, which reads them.
void TMvGrpBoxModel::ApplyStyle(int32_t id, const TCMDRec& cmd)
{
    FID = id;
    FHin = cmd.CapHin.Hin;
    Caption = cmd.CapHin.Cap;
    FButtonsEnabled = !Offline;
    Hint = GeneHint();
}

std::string TMvGrpBoxModel::Line(std::string_view cmd) const { return fmt::format("{};0;{}", Handle, cmd); }

// Station and page are read at the moment of the call, so a box that changes StatKenn between two
// requests sends them to different stations.
bool TMvGrpBoxModel::Request(const std::string& text) const
{
    if (!OnReqData) return false;
    OnReqData(Sender ? Sender : this, StatKenn, text, TabSheet);
    return true;
}

// --- the device clock ---

TMvGrpDTPickModel::TMvGrpDTPickModel(std::string className) : TMvGrpBoxModel(std::move(className))
{
    // The clock has to be assigned before the next line calls it; an empty std::function would
    // throw.
    PcNow = [] { return TM.Now(); };
    From = PcNow();
    Date = DateOf(From);
    Time = TimeOf(From);
}

void TMvGrpDTPickModel::SetGrpPickerValues(const TMviPickerStyle& Val)
{
    // The style contributes caption and hint, but its read and write commands are replaced by the
    // fixed clock commands. PreCmd is used by the daylight-saving commands.
    FCmd = Val.Cmd;
    FCmd.RC = "date~//";
    FCmd.WC = "date~//=%s";
    PreCmd = std::string(CMvPrefix);
    ApplyStyle(Val.ID, Val.Cmd);
}

// Also posts a note with the time in the user's format, so callers check for a sender first. The
// command itself has a fixed layout, for example date~//=31.12.24 23:59:00.
std::string TMvGrpDTPickModel::TimeWriteCmd(TDateTime DT) const
{
    Note("DATE TO: %s", FormatDateTime("c", DT, UserFormatSettings()));
    return MyFormat(FCmd.WC, FormatDateTime("dd.mm.yy hh:nn:ss", DT, UserFormatSettings()));
}

void TMvGrpDTPickModel::ButGetClick()
{
    From = DateOf(Date) + TimeOf(Time);
    Request(GetReadCmd());
}

void TMvGrpDTPickModel::ButSetClick()
{
    From = DateOf(Date) + TimeOf(Time);
    // Checked here although Request checks too, because TimeWriteCmd would otherwise report a time
    // that is not sent.
    if (!OnReqData) return;
    // Write and read command share one line, separated by a comma, so the time the device reports
    // afterwards comes back under the same handle and refreshes the pickers.
    Request(fmt::format("{};0;{},{}", Handle, TimeWriteCmd(From), FCmd.RC));
}

void TMvGrpDTPickModel::ButPCClick()
{
    // A TDateTime counts days, so this is the PC time plus one second. The pickers do not change
    // until the answer arrives.
    From = PcNow() + 1.0 / SecsPerDay;
    if (!OnReqData) return;
    Request(fmt::format("{};0;{},{}", Handle, TimeWriteCmd(From), FCmd.RC));
}

void TMvGrpDTPickModel::SetValue(const std::string& V)
{
    if (V.empty()) return;
    try {
        // Converted into a local first: if the conversion throws, neither Date nor Time has been
        // touched.
        const TDateTime dt = MvDateTimeToDateTime(V);
        Date = DateOf(dt);
        Time = TimeOf(dt);
    } catch (const EConvertError&) {
        // A bad answer is the device's fault: reported, the pickers keep their values.
        Refused("Ungültige Uhrzeit vom Gerät: %s", V);
    }
}

// --- the daylight-saving rule ---

TMvSoWiSetupModel::TMvSoWiSetupModel() : TMvGrpDTPickModel("TMvSoWiSetup") {}

// The position in the list equals Weekday. LongDayNames starts with Sunday, so d = 1 takes entry
// 1, Monday, and d = 7 takes entry 0, Sunday.
std::vector<std::string> TMvSoWiSetupModel::WeekdayItems()
{
    const TFormatSettings& fs = UserFormatSettings();
    std::vector<std::string> out{"Exaktes Datum"};
    for (size_t d = 1; d <= 7; ++d) out.push_back(fs.LongDayNames[d % 7]);  // Monday .. Sunday
    return out;
}

// Building the command also stores the year of the date picker in FYear. The answer has no year,
// so SetValue completes its date with this one.
std::string TMvSoWiSetupModel::GetReadCmd()
{
    int y = 0, m = 0, d = 0;
    DecodeDate(Date, y, m, d);
    FYear = static_cast<uint16_t>(y);
    return fmt::format("{};0;{}DSTT# {} {}", Handle, PreCmd, Direction + 1, FYear);
}

void TMvSoWiSetupModel::RadioChange(int32_t idx)
{
    // Clamped because Direction + 1 is sent as the device's number 1 or 2. The new direction is
    // then read at once, so that the pickers show its rule.
    Direction = std::clamp(idx, 0, 1);
    Request(GetReadCmd());
}

// Writes weekday, day, month, hour and minute as one run of digits: Sunday, 27 October 2024, 03:00
// in direction 1 gives DSTT 2 2024=727100300. With All set, a 0 stands in place of the year. No
// read command is added.
void TMvSoWiSetupModel::SoWiChangeOver(bool All)
{
    int y = 0, m = 0, d = 0, hh = 0, nn = 0, ss = 0, ms = 0;
    DecodeDate(Date, y, m, d);
    DecodeTime(Time, hh, nn, ss, ms);
    FYear = static_cast<uint16_t>(y);
    Request(fmt::format("{};0;{}DSTT {} {}={}{:02}{:02}{:02}{:02}", Handle, PreCmd, Direction + 1, All ? 0 : FYear,
                        Weekday, d, m, hh, nn));
}

// Reads the digits by position, as SoWiChangeOver writes them: 727100300 is weekday 7, day 27,
// month 10, 03:00. Missing or unreadable fields take defaults, so a bare 7 becomes Sunday, 25
// March, 02:00.
void TMvSoWiSetupModel::SetValue(const std::string& V)
{
    if (V.empty()) return;
    auto field = [&V](size_t pos, size_t len, int32_t def) {
        return pos < V.size() ? StrToIntDef(V.substr(pos, len), def) : def;
    };
    const int32_t wd = field(0, 1, 0), day = field(1, 2, 25), mon = field(3, 2, 3), hh = field(5, 2, 2),
                  nn = field(7, 2, 0);
    Weekday = wd >= 0 && wd <= 7 ? wd : -1;
    TDateTime date = 0, time = 0;
    // Both parts are encoded into locals first, so a refused answer leaves Date and Time as they
    // were.
    if (!TryEncodeDate(FYear, mon, day, date) || !TryEncodeTime(hh, nn, 0, 0, time)) {
        Refused("Ungültige Umschaltzeit vom Gerät: %s", V);
        return;
    }
    Date = date;
    Time = time;
}

// --- the serial port ---

const std::array<std::vector<std::string>, 4>& TMvGrpComPortModel::Lists() { return CComPortLists; }

// The style's starting indexes become the reference as well, so the box begins without change
// colours.
void TMvGrpComPortModel::SetGrpComPortValues(const TMviComPortStyle& Val)
{
    FVal = Val;
    ApplyStyle(Val.ID, Val.Cmd);
    SetVals(Val.Val);
    SetDefault();
}

// Takes four list indexes; a number outside its list becomes -1, no selection. Tag is not touched,
// so values loaded from the INI file show as changed where they differ from the reference.
void TMvGrpComPortModel::SetVals(const std::string& S)
{
    std::string s = S;
    for (size_t k = 0; k < 4; ++k) {
        const int32_t i = IntFromStr(s, 0);
        Index[k] = i >= 0 && i < static_cast<int32_t>(CComPortLists[k].size()) ? i : -1;
    }
    Shown();
}

// Joins the four entries, for example QCL/19200/PE/RTS(CTS). A part without selection stays empty
// but keeps its slash, so the positions hold.
std::string TMvGrpComPortModel::PortText() const
{
    std::string out;
    for (size_t k = 0; k < 4; ++k) out += (k ? "/" : "") + GrpItem(CComPortLists[k], Index[k]);
    return out;
}

void TMvGrpComPortModel::ButClick()
{
    const std::string port = PortText();
    // A local port is changed only after a confirmed question; with no OnConfirm set, nothing is
    // sent.
    if (LocalPort && !(OnConfirm && OnConfirm("Änderung lokaler COM-Port-Parameter!\r\n\r\n\r\nSind Sie sicher?"))) return;
    const std::string cmd = FVal.Cmd.WC + port;
    Note("COM-PORT: %s", cmd);
    // The read command follows as a second line of the same text, so the box is brought up to date
    // from the device.
    Request(fmt::format("{};0;{}\r\n{}", Handle, cmd, GetReadCmd()));
}

// Each field selects the first entry it is a prefix of, so a shortened answer fits:
// QCL/19200/PE/XON gives 1, 1, 1, 0. The tags follow at once, since the device's state is the new
// reference.
void TMvGrpComPortModel::SetValue(const std::string& V)
{
    std::string v = V;
    for (size_t k = 0; k < 4; ++k) {
        const std::string f = ExtractToChar(v, '/');
        Index[k] = GrpFindByPos(f, CComPortLists[k]);
        Tag[k] = Index[k];
    }
}

void TMvGrpComPortModel::SetDefault()
{
    Tag = Index;
    Shown();
}

void TMvGrpComPortModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Sect, FVal.Cmd.Ident, fmt::format("{};{};{};{}", Index[0], Index[1], Index[2], Index[3]));
}

void TMvGrpComPortModel::ReadFromIni(const TMvIniFile& MI)
{
    const std::string v = GrpIniText(MI, FVal.Sect, FVal.Cmd.Ident, "");
    if (!v.empty()) SetVals(v);
}

// --- the modem call-back ---

TMvCallbackModel::TMvCallbackModel() : TMvGrpBoxModel("TMvCallback")
{
    // A first list of four entries, for which the starting StatIdx of 3 is in range; SetAllStats
    // replaces it.
    Stations = CComPortLists[0];
    SetDefault();
}

void TMvCallbackModel::SetGrpComPortValues(const TMviComPortStyle& Val)
{
    FVal = Val;
    ApplyStyle(Val.ID, Val.Cmd);
}

// Entry 0 is the local station, for which ButPrgClick sends no station prefix. The selection
// returns to it, because an old index would point into a different list.
void TMvCallbackModel::SetAllStats(const std::string& V)
{
    Stations = {"Lokale Station"};
    std::string s = V;
    while (!s.empty()) Stations.push_back(Trim(ExtractToChar(s, CSepa)));
    StatIdx = 0;
    Shown();
}

bool TMvCallbackModel::IsDialString(std::string_view s)
{
    // Dial commands, digits and the usual dial modifiers; nothing that ends the quoted string or
    // the program text (quotes, apostrophes, backslashes, control characters).
    static const std::string_view extra = " +*#,.;&=-/!@";
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool TMvCallbackModel::TimeChanged() const { return !SameTextAZ(TimeText, TimeVal); }
bool TMvCallbackModel::NumbChanged() const { return !SameTextAZ(Number, NumbVal); }

// Checks time, number and station before the first request, so a refused input leaves no
// half-installed set of programs. Then the programs P20 to P26, the reset handler and the dial
// handler go out in that order, and MStart follows when they are in place.
void TMvCallbackModel::ButPrgClick()
{
    const std::string number = Trim(Number);
    int32_t secs = 0;
    if (!GrpTimeOfDay(TimeText, secs)) {
        Refused("Ungültige Rückrufzeit: %s", TimeText);
        return;
    }
    const int32_t port = PortIdx + 1;
    // Index 0 or no selection gives an empty prefix, so the handler dials on the addressed device
    // itself.
    const std::string station = StatIdx > 0 ? Trim(GrpItem(Stations, StatIdx)) : std::string();
    if (!OnReqData || number.empty()) return;
    // The number and the station go into a stored program: only dial characters and a station code.
    if (!IsDialString(number)) {
        Refused("Ungültige Rufnummer: %s", number);
        return;
    }
    const std::string code = station.substr(0, station.find(':'));
    // The code before the colon must be a known station of one or two letters or digits, and only
    // colons and blanks may follow. "B:" passes, while "B:1" is refused, because the whole text is
    // put in front of TX in the handler.
    if (!station.empty() && (KennToNr(code) == 0 || code.size() > 2 ||
                             code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") !=
                                 std::string::npos ||
                             station.find_first_not_of(": ", code.size()) != std::string::npos)) {
        Refused("Ungültige Station: %s", station);
        return;
    }
    for (size_t i = 0; i < CPProgs.size(); ++i) {
        std::string prog = CPProgs[i];
        // Only the first and last program have values to fill in; the others go out unformatted,
        // as P22 contains percent signs of its own. 86220 is 86400 - 180, so the two limits of P26
        // lie 180 seconds either side of midnight.
        if (i == 0) prog = MyFormat(prog, secs);
        else if (i == 6) prog = MyFormat(prog, 86220, 180);
        Request(Line(prog));
    }
    // Without the reset an empty H21 is sent, which replaces a handler stored earlier.
    Request(Line(Reset ? MyFormat(CHReset, port, port, port) : std::string("H21=''")));
    // Four lines in one text: dial handler, start, B1 and the read command. B1 is the inverse of
    // Lock, 0 when locked, and SetValue reads it back the same way.
    Request(fmt::format("{};0;{}\r\n{};0;MStart\r\n{};0;B1={}\r\n{}", Handle, MyFormat(CHProg, station, port, number),
                        Handle, Handle, Lock ? 0 : 1, GetReadCmd()));
    Note("MODEM: %s", number);
}

// Goes through the listing line by line and picks out H20, H21, P20 and B1 by the first letter and
// the digits of the name, so b1 and B!1 are treated alike. Other lines are skipped, and values
// without a line stay as they are.
void TMvCallbackModel::SetValue(const std::string& V)
{
    std::string rest = V;
    while (!rest.empty()) {
        const std::string line = ExtractToCrLf(rest);
        const size_t eq = line.find('=');
        // An empty name is skipped too, since name[0] is read below.
        if (eq == std::string::npos || eq == 0) continue;
        const std::string name = line.substr(0, eq), val = line.substr(eq + 1);
        std::string digits;
        for (char c : name)
            if (c >= '0' && c <= '9') digits += c;
        const int32_t num = digits.empty() ? -1 : StrToIntDef(digits, -1);
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if (kind == 'H' && num == 20) {
            // For the handler that ButPrgClick installs, field 11 is for example
            // B:TX2"ATX3D0123..\r". The text before the quote gives the port, the text after it
            // the number.
            const std::string dial = ExtractSubStr(val, 11, ',');
            const size_t q = dial.find('"');
            std::string portPart = dial.substr(0, q);
            if (q != std::string::npos) {
                const std::string after = dial.substr(q + 1);
                // Cuts the backslash, the r and the closing quote, which gives ATX3D0123.. in the
                // example.
                Number = after.size() >= 3 ? after.substr(0, after.size() - 3) : std::string();
            }
            // Removes a station prefix so that the port digit is at position 2: B:TX2 becomes TX2
            // and PortIdx 1.
            if (const size_t c = portPart.find(':'); c != std::string::npos) portPart.erase(0, c + 1);
            PortIdx = (portPart.size() >= 3 ? StrToIntDef(portPart.substr(2, 1), 1) : 1) - 1;
        } else if (kind == 'H' && num == 21) {
            Reset = val.find("setcom") != std::string::npos;
        } else if (kind == 'P' && num == 20) {
            // Field 6 of P20 is b5= with the seconds of the day; 9000 is shown as 02:30. If it
            // can't be read, 3600 is used, which is 01:00.
            std::string f = ExtractSubStr(val, 6, ',');
            const size_t e = f.find('=');
            const int32_t secs = StrToIntDef(Trim(e == std::string::npos ? f : f.substr(e + 1)), 3600);
            // The second modulo brings negative values into the day: -3600 becomes 82800, which is
            // 23:00.
            const int32_t s = ((secs % 86400) + 86400) % 86400;
            TimeText = fmt::format("{:02}:{:02}", s / 3600, (s % 3600) / 60);
        } else if (kind == 'B' && num == 1) {
            std::string f = val;
            Lock = StrToIntDef(Trim(ExtractToChar(f, CSepa)), 0) != 1;
            // Set here because SetDefault does not cover the lock.
            LockTag = Lock ? 1 : 0;
        }
    }
}

bool TMvCallbackModel::SetValueByHdl(const std::string& V, uint64_t H)
{
    if (!TMvGrpBoxModel::SetValueByHdl(V, H)) return false;
    // What the device reported becomes the reference, so the change colours go out after an
    // answer.
    SetDefault();
    return true;
}

void TMvCallbackModel::SetDefault()
{
    StatTag = StatIdx;
    PortTag = PortIdx;
    TimeVal = TimeText;
    NumbVal = Number;
    Shown();
}

// Stores the station by its text and not its index, so the setting survives a different order of
// the station list.
void TMvCallbackModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Sect, FVal.Cmd.Ident,
                   fmt::format("{};{};{};{}", Trim(GrpItem(Stations, StatIdx)), PortIdx, TimeText, Trim(Number)));
}

void TMvCallbackModel::ReadFromIni(const TMvIniFile& MI)
{
    std::string v = GrpIniText(MI, FVal.Sect, FVal.Cmd.Ident, "");
    if (v.empty()) return;
    const std::string stat = Trim(ExtractToChar(v, CSepa));
    // Stays -1 when the stored station is no longer in the list.
    StatIdx = -1;
    for (size_t i = 0; i < Stations.size(); ++i)
        if (SameTextAZ(Stations[i], stat)) {
            StatIdx = static_cast<int32_t>(i);
            break;
        }
    PortIdx = StrToIntDef(Trim(ExtractToChar(v, CSepa)), -1);
    TimeText = Trim(ExtractToChar(v, CSepa));
    Number = Trim(ExtractToChar(v, CSepa));
    Shown();
}

// --- the bus port ---

void TMvGrpKRingModel::SetGrpKRingValues(const TMviGrpKRingStyle& Val)
{
    FVal = Val;
    ApplyStyle(Val.ID, Val.Cmd);
}

std::string TMvGrpKRingModel::PortText() const
{
    // In four-wire mode the termination is left out. In two-wire mode a plus marks termination on,
    // which is index 0: two-wire, terminated and 125k gives 2W+/125k.
    const std::string wire = ModeIdx == 1 ? "4W" : (TermiIdx != 0 ? "2W" : "2W+");
    return wire + "/" + (BaudIdx >= 0 && BaudIdx < 2 ? CKRingBaud[static_cast<size_t>(BaudIdx)] : std::string());
}

void TMvGrpKRingModel::ButClick()
{
    // After an answer with an unknown rate BaudIdx is -1; without this check the command would end
    // in an empty rate.
    if (BaudIdx < 0 || BaudIdx >= 2) {
        Refused("Keine Baudrate gewählt: %s", Caption);
        return;
    }
    const std::string cmd = FVal.Cmd.WC + PortText();
    Note("K-RING: %s", cmd);
    Request(fmt::format("{};0;{}\r\n{}", Handle, cmd, GetReadCmd()));
}

bool TMvGrpKRingModel::SetValueByHdl(const std::string& V, uint64_t H)
{
    return TMvGrpBoxModel::SetValueByHdl(UpperCaseAZ(V), H);
}

// For 2W+/62K5 the digits of the first field give two-wire, the plus gives TermiIdx 0, and the
// rate matches 62k5 regardless of case. A first field without digits counts as four-wire. Each tag
// is set with its index, so nothing shows as changed.
void TMvGrpKRingModel::SetValue(const std::string& V)
{
    std::string v = V;
    const std::string first = ExtractToChar(v, '/');
    std::string digits;
    for (char c : first)
        if (c >= '0' && c <= '9') digits += c;
    const bool four = (digits.empty() ? 4 : StrToIntDef(digits, 0)) == 4;
    ModeTag = ModeIdx = four ? 1 : 0;
    TermiTag = TermiIdx = first.find('+') != std::string::npos ? 0 : 1;
    const std::string baud = ExtractToChar(v, '/');
    BaudIdx = -1;
    for (size_t i = 0; i < CKRingBaud.size(); ++i)
        if (SameTextAZ(CKRingBaud[i], baud)) BaudIdx = static_cast<int32_t>(i);
    BaudTag = BaudIdx;
}

void TMvGrpKRingModel::SetDefault()
{
    ModeTag = ModeIdx;
    TermiTag = TermiIdx;
    BaudTag = BaudIdx;
    Shown();
}

void TMvGrpKRingModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Sect, FVal.Cmd.Ident, fmt::format("{};{};{}", ModeIdx, TermiIdx, BaudIdx));
}

void TMvGrpKRingModel::ReadFromIni(const TMvIniFile& MI)
{
    std::string v = GrpIniText(MI, FVal.Sect, FVal.Cmd.Ident, "");
    if (v.empty()) return;
    ModeIdx = IntFromStr(v, 0);
    TermiIdx = IntFromStr(v, 0);
    BaudIdx = IntFromStr(v, 0);
    Shown();
}

// --- the station ID box ---

void TMvGrpMskButModel::SetGrpMskButValues(const TMviMskButStyle& Val)
{
    FVal = Val;
    // The edit starts empty, while the style's value remains as the reference for Changed().
    Text.clear();
    ApplyStyle(Val.ID, Val.Cmd);
}

// Code 8 is backspace, which has to pass beside the text characters or typing could not be
// corrected.
bool TMvGrpMskButModel::KeyAccepted(char c) { return c == 8 || CDefTxtFilter.Contains(uint8_t(c)); }

bool TMvGrpMskButModel::Changed() const { return !SameTextAZ(Trim(Text), Trim(FVal.Val)); }

void TMvGrpMskButModel::ButClick()
{
    TStatKenn station = StatKenn;
    std::string value = Trim(Text);
    // The literal of the mask belongs to the display and is not part of the value sent.
    if (FVal.Literal != 0) value.erase(std::remove(value.begin(), value.end(), FVal.Literal), value.end());
    if (FVal.Typ == trKenn) {
        station = KennToNr(value);
        // KennToNr gives 0 for a text that is no station code.
        if (station == 0) {
            Refused("Invalid ID: %s", value);
            return;
        }
    }
    // The value becomes part of a command line, so it is checked after the literal is removed, in
    // the form in which it is sent.
    if (!ParaTextIsLineSafe(value)) {
        Refused("Ungültiger Wert: %s", value);
        return;
    }
    // Leaves before StatKenn changes, so the box does not move to a new address that was never
    // sent.
    if (!OnReqData) return;
    Request(fmt::format("{};0;{}{}", Handle, FVal.Cmd.WC, value));
    // The order matters: the write goes to the old address, then the box switches, and the read
    // below already asks the new one. For other types station equals StatKenn and nothing moves.
    StatKenn = station;
    if (FVal.Typ == trKenn && OnChangeStat) OnChangeStat(Sender ? Sender : this, station);
    Request(GetReadCmd());
    Note("Sent: %s", value);
}

// The answer becomes both the shown text and the reference. For a station code or a name the tree
// is told as well, so its entry can follow.
void TMvGrpMskButModel::SetValue(const std::string& V)
{
    FVal.Val = V;
    Text = V;
    if ((FVal.Typ == trKenn || FVal.Typ == trName) && OnChangeTree) OnChangeTree(Sender ? Sender : this, V, FVal.Typ);
}

void TMvGrpMskButModel::SetDefault()
{
    FVal.Val = Text;
    Shown();
}

void TMvGrpMskButModel::WriteToIni(TMvIniFile& MI) const { MI.WriteString(FVal.Sect, FVal.Cmd.Ident, Trim(Text)); }

void TMvGrpMskButModel::ReadFromIni(const TMvIniFile& MI)
{
    // The current text is the default, so a missing key keeps the entry, apart from outer blanks
    // and filtered characters.
    Text = GrpIniText(MI, FVal.Sect, FVal.Cmd.Ident, Trim(Text));
    Shown();
}

} // namespace mv
