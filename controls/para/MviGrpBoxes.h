// The parameter group boxes of the older devices apart from their widgets: each gathers a few
// sub-values for one device setting, sends its lines itself when a button is pressed (through
// OnReqData, every line with sub-index 0), takes the answer by handle and keeps its reference
// values for the change colour.
#pragma once

#include "MviParaBase.h"
#include "MvDateTime.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

class TMvIniFile;

// The host's sender of command texts: sender, station, text, handle of the page the box sits on.
using TRequestMviData = std::function<void(TSender sender, TStatKenn stat, const std::string& text, uint64_t page)>;

class TMvGrpBoxModel {
public:
    explicit TMvGrpBoxModel(std::string className);
    virtual ~TMvGrpBoxModel();
    TMvGrpBoxModel(const TMvGrpBoxModel&) = delete;
    TMvGrpBoxModel& operator=(const TMvGrpBoxModel&) = delete;

    virtual std::string GetPrintStr() const;
    virtual void SetValue(const std::string& V) = 0;
    std::string GeneHint() const;
    virtual std::string GetReadCmd() = 0;
    virtual bool SetValueByHdl(const std::string& V, uint64_t H);
    std::string GetValueByID(int32_t I) const { return I == FID ? Caption : std::string(); }
    virtual void WriteToIni(TMvIniFile& MI) const {}
    virtual void ReadFromIni(const TMvIniFile& MI) {}
    virtual void SetDefault() = 0;
    bool TestValues() const { return true; }

    const std::string& ClassName() const { return FClassName; }
    void SetDevelop(bool v);
    // Whether the buttons work: fixed when the style is applied (Offline then disables them).
    bool ButtonsEnabled() const { return FButtonsEnabled; }

    uint64_t Handle = 0;
    uint64_t TabSheet = 0;
    TStatKenn StatKenn = 0;
    bool FromStat = false;
    bool ExcelSepa = false;
    bool Offline = false;
    std::string PreCmd;
    std::string Caption;
    std::string Hint;
    TDataErrEvt OnError;
    TRequestMviData OnReqData;
    TSender Sender = nullptr;
    std::function<void()> OnShow;

    void Error(std::string_view AErr, const std::vector<std::string>& Args, TColor Col) const;

protected:
    int32_t FID = 0;
    std::string FHin;
    bool FDevelop = false;
    bool FButtonsEnabled = true;
    // Caption, hint and buttons from the style.
    void ApplyStyle(int32_t id, const TCMDRec& cmd);
    // "handle;0;command"
    std::string Line(std::string_view cmd) const;
    // False (nothing sent) when the host has no sender.
    bool Request(const std::string& text) const;
    void Note(std::string_view fmt, const std::string& arg) const;
    void Refused(std::string_view fmt, const std::string& arg) const;
    void Shown() const
    {
        if (OnShow) OnShow();
    }

private:
    std::string FClassName;
};

struct TMviPickerStyle {
    int32_t ID = 0;
    TRect Po{};
    int32_t Alg = 0;
    TVirtuVer VV{};
    int32_t BtnWid = 0;
    std::string Sect;
    int32_t BtnCap = 0;
    TCMDRec Cmd;
};

// The device clock: a date and a time of day, read, set from the pickers or from the PC.
class TMvGrpDTPickModel : public TMvGrpBoxModel {
public:
    TMvGrpDTPickModel() : TMvGrpDTPickModel("TMvGrpDTPick") {}
    void SetGrpPickerValues(const TMviPickerStyle& Val);

    TDateTime Date = 0;  // date picker (date part)
    TDateTime Time = 0;  // time picker (time of day)
    TDateTime From = 0;
    // The PC's clock (replaceable for tests).
    std::function<TDateTime()> PcNow;

    std::string GetReadCmd() override { return Line(FCmd.RC); }
    void SetValue(const std::string& V) override;
    void SetDefault() override {}
    std::string TimeWriteCmd(TDateTime DT) const;
    void ButGetClick();
    void ButSetClick();
    void ButPCClick();
    const TCMDRec& Cmd() const { return FCmd; }

protected:
    explicit TMvGrpDTPickModel(std::string className);
    TCMDRec FCmd;
};

// The daylight-saving changeover rule of one direction.
class TMvSoWiSetupModel : public TMvGrpDTPickModel {
public:
    TMvSoWiSetupModel();

    int32_t Direction = 1;  // 0 winter -> summer, 1 summer -> winter
    int32_t Weekday = 7;    // 0 "Exaktes Datum", 1..7 Monday..Sunday; -1 none
    uint16_t Year() const { return FYear; }
    // "Exaktes Datum" and the long day names from Monday to Sunday.
    static std::vector<std::string> WeekdayItems();

    std::string GetReadCmd() override;
    void SetValue(const std::string& V) override;
    void ButGetClick() { Request(GetReadCmd()); }
    void ButSetClick() { SoWiChangeOver(false); }
    void ButSetAllClick() { SoWiChangeOver(true); }
    void RadioChange(int32_t idx);
    void SoWiChangeOver(bool All);

private:
    uint16_t FYear = 0;
};

struct TMviComPortStyle {
    int32_t ID = 0;
    TRect Po{};
    std::string Sect;
    TCMDRec Cmd;
    std::string Val;  // starting list indexes "mode;baud;parity;handshake"
};

// One serial port: mode, baud rate, parity and handshake from fixed lists.
class TMvGrpComPortModel : public TMvGrpBoxModel {
public:
    TMvGrpComPortModel() : TMvGrpBoxModel("TMvGrpComPort") {}
    static const std::array<std::vector<std::string>, 4>& Lists();

    void SetGrpComPortValues(const TMviComPortStyle& Val);
    std::array<int32_t, 4> Index{0, 0, 0, 0};  // -1: no selection
    std::array<int32_t, 4> Tag{0, 0, 0, 0};
    bool Changed(size_t k) const { return Index[k] != Tag[k]; }
    bool LocalPort = false;
    // The question before a local port is changed; none: not changed.
    std::function<bool(const std::string& question)> OnConfirm;

    void SetVals(const std::string& S);
    std::string PortText() const;
    void ButClick();
    std::string GetReadCmd() override { return Line(FVal.Cmd.RC); }
    void SetValue(const std::string& V) override;
    void SetDefault() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;

private:
    TMviComPortStyle FVal;
};

// The daily modem call-back, installed as small device programs.
class TMvCallbackModel : public TMvGrpBoxModel {
public:
    TMvCallbackModel();
    void SetGrpComPortValues(const TMviComPortStyle& Val);
    void SetAllStats(const std::string& V);

    std::vector<std::string> Stations;  // entry 0 "Lokale Station"
    int32_t StatIdx = 3;
    int32_t PortIdx = 1;  // 0 "COM1/FRONT", 1 "COM2"
    std::string TimeText = "02:30";
    std::string Number = "ATX3D0123..";
    bool Lock = false;
    bool Reset = false;
    int32_t StatTag = 0, PortTag = 0, LockTag = 0, ResetTag = 0;
    std::string TimeVal, NumbVal;
    bool TimeChanged() const;
    bool NumbChanged() const;

    void ButPrgClick();
    std::string GetReadCmd() override { return Line("b!1,hlist*,plist*"); }
    void SetValue(const std::string& V) override;
    bool SetValueByHdl(const std::string& V, uint64_t H) override;
    void SetDefault() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;

    // Whether a text may stand in the dial string of the stored handler program.
    static bool IsDialString(std::string_view s);

private:
    TMviComPortStyle FVal;
};

struct TMviGrpKRingStyle {
    int32_t ID = 0;
    TRect Po{};
    int32_t Port = 0;
    std::string Sect;
    TCMDRec Cmd;
};

// The bus port: two- or four-wire, termination and bus baud rate.
class TMvGrpKRingModel : public TMvGrpBoxModel {
public:
    TMvGrpKRingModel() : TMvGrpBoxModel("TMvGrpKRing") {}
    void SetGrpKRingValues(const TMviGrpKRingStyle& Val);

    int32_t ModeIdx = 1;   // 0 "2-Draht", 1 "4-Draht"
    int32_t TermiIdx = 1;  // 0 "Ja", 1 "Nein"
    int32_t BaudIdx = 1;   // 0 "62k5", 1 "125k"; -1 none
    int32_t ModeTag = 0, TermiTag = 0, BaudTag = 0;

    std::string PortText() const;
    void ButClick();
    std::string GetReadCmd() override { return Line(FVal.Cmd.RC); }
    void SetValue(const std::string& V) override;
    bool SetValueByHdl(const std::string& V, uint64_t H) override;
    void SetDefault() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;

private:
    TMviGrpKRingStyle FVal;
};

MV_ENUM(TTreeType, uint8_t, trDum, trKenn, trName);

struct TMviMskButStyle {
    int32_t ID = 0;
    TRect Po{};
    int32_t BtnWidth = 0;
    int32_t Len = 0;
    TTreeType Typ = trDum;
    char Literal = 0;
    std::string BtnCap;
    std::string Mask;
    std::string Sect;
    TCMDRec Cmd;
    std::string Val;
};

// One text setting with its own button; a station code moves the box to the new address.
class TMvGrpMskButModel : public TMvGrpBoxModel {
public:
    TMvGrpMskButModel() : TMvGrpBoxModel("TMvGrpMskBut") {}
    void SetGrpMskButValues(const TMviMskButStyle& Val);
    const TMviMskButStyle& Style() const { return FVal; }

    std::string Text;  // the edit, with its literals
    std::function<void(TSender, const std::string&, TTreeType)> OnChangeTree;
    std::function<void(TSender, TStatKenn)> OnChangeStat;

    // Whether a typed character is taken.
    static bool KeyAccepted(char c);
    bool Changed() const;
    void ButClick();
    std::string GetReadCmd() override { return Line(FVal.Cmd.RC); }
    void SetValue(const std::string& V) override;
    void SetDefault() override;
    void WriteToIni(TMvIniFile& MI) const override;
    void ReadFromIni(const TMvIniFile& MI) override;

private:
    TMviMskButStyle FVal;
};

} // namespace mv
