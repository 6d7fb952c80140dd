// What every parameter control shares, apart from its widget: the command record of its style,
// the command lines it builds ("handle;sub-index;command"), its print line, its INI key and the
// check that keeps a value text from adding a line to the host's batch. The models are plain
// classes so that the host's protocol is tested without widgets.
#pragma once

#include "MviClassRecords.h"
#include "MvSettingStr.h"
#include "MvTblName.h"
#include "SysFktsTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TMvIniFile;

struct TCMDRec {
    TImgCapHint CapHin;
    std::string Ident;  // INI key and name in print lines
    std::string RC;     // read command
    std::string WC;     // write command; the value text is appended
};

enum TLabelPosition : uint8_t { lpAbove, lpBelow, lpLeft, lpRight };

inline constexpr std::string_view CParaCrLf = "\r\n";
inline constexpr std::string_view CParaDefault = "DEFAULT";

// "%d;%d;%s": the line a host sends and whose answer it hands back with handle and sub-index.
std::string ParaCmdLine(uint64_t handle, uint64_t sub, std::string_view text);
// "%-20s = %s", or key, tab and value.
std::string ParaPrintLine(std::string_view key, std::string_view value, bool excelSepa);
// A blank key or section becomes "DEFAULT".
std::string ParaIniName(std::string_view name);
// True when the text holds no control character (C0, DEL, C1) and no Unicode line or paragraph
// separator: such a text cannot end a command line or start another.
bool ParaTextIsLineSafe(std::string_view text);
// The class library's text-to-Boolean reading: a number (not 0 is true), "true" or "false".
bool ParaTryStrToBool(std::string_view text, bool& value);
// "Min..Max", each a whole number (0 when it is none).
void ParaMinMaxFromStr(std::string_view S, int32_t& Min, int32_t& Max);
// Every control gets a handle of its own, unique for the program's run.
uint64_t NewParaHandle();

// The frame of a parameter control: reading, writing with read-back, answers by handle,
// print line, INI and hint. The sub-index of an answer tells which line it answers: 0 the read
// line, 1 the write line (and a combo box's list query).
class TMviParaModel {
public:
    explicit TMviParaModel(std::string className);
    virtual ~TMviParaModel();
    TMviParaModel(const TMviParaModel&) = delete;
    TMviParaModel& operator=(const TMviParaModel&) = delete;

    virtual std::string GetReadCmd() const = 0;
    virtual std::string GetWriteCmd(bool Force) = 0;
    // False without effect for a foreign handle. The single-value controls take the read line's
    // answer through SetValue; the write line's own answer (sub-index 1) sets nothing.
    virtual bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0);
    virtual std::string GetValueByID(int32_t I) const = 0;
    virtual void SetDefault() = 0;
    virtual void WriteToIni(TMvIniFile& MI) const = 0;
    virtual void ReadFromIni(const TMvIniFile& MI) = 0;
    virtual std::string PrintStr() const = 0;
    virtual std::string GeneHint() const = 0;
    // Whether the shown value differs from the reference value (the change colour).
    virtual bool Changed() const = 0;
    virtual bool TestValues() const { return true; }

    const std::string& ClassName() const { return FClassName; }
    bool FromStat() const { return FFromStat; }
    bool Develop() const { return FDevelop; }
    void SetDevelop(bool v);
    // A write whose read-back has not come yet.
    bool WritePending() const { return FWritePending; }

    uint64_t Handle = 0;
    bool Offline = false;
    TStatKenn StatKenn = 0;
    bool ExcelSepa = false;
    TDataErrEvt OnError;
    TSender Sender = nullptr;    // reported as the sender; the model itself when null
    std::function<void()> OnShow;  // shown value, lists or hint changed: the widget redraws

    void Error(std::string_view AErr, const std::vector<std::string>& Args) const;

private:
    std::string FClassName;

protected:
    bool FFromStat = false;
    bool FDevelop = false;
    bool FWritePending = false;

    virtual void SetValue(const std::string& V) {}
    // The write line "handle;1;WC value" and, unless forced, the read-back; an unforced write is
    // remembered until its read-back comes.
    std::string WriteLine(bool force, std::string_view wc, std::string_view value);
    void Shown() const
    {
        if (OnShow) OnShow();
    }
    // The read-back part behind a write line: CR LF and the read text, empty when forced.
    std::string ReadBack(bool force) const;
    // Refuses (with a message through OnError) a value text that could end or add a line.
    bool CheckLineSafe(std::string_view ident, std::string_view value) const;
    void ReportBadAnswer(std::string_view ident, std::string_view answer) const;
    void ReportNotTaken(std::string_view ident, std::string_view written, std::string_view device) const;
};

} // namespace mv
