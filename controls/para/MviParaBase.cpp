/*
 * Builds the command lines shared by the parameter controls and sorts the answers that come back.
 * A line carries the control's handle and a sub-index; SetValueByHdl uses them to find the answers
 * meant for a model and passes read answers to its SetValue. The free functions format and parse
 * small texts, and the remaining methods send errors through OnError.
 */
#include "MviParaBase.h"

#include "MvDisplayText.h"
#include "MvEnumWords.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

std::string ParaCmdLine(uint64_t handle, uint64_t sub, std::string_view text)
{
    return fmt::format("{};{};{}", handle, sub, text);
}

// The key is padded to 20 characters but not cut, so a longer key moves the equals sign to the
// right.
std::string ParaPrintLine(std::string_view key, std::string_view value, bool excelSepa)
{
    if (excelSepa) return fmt::format("{}{}{}", key, CTab, value);
    return fmt::format("{:<20} = {}", key, value);
}

std::string ParaIniName(std::string_view name)
{
    return CheckItem(name, CParaDefault);
}

bool ParaTextIsLineSafe(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // char may be signed; without the cast, bytes from 0x80 up would be negative and count as
        // control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // C1 controls (U+0080..U+009F, NEL among them) are C2 80..C2 9F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return false;
        // U+2028 and U+2029: E2 80 A8 / E2 80 A9.
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return false;
    }
    // Other bytes pass, including those of umlauts; a sequence cut off at the end of the text is
    // not read beyond its bounds.
    return true;
}

// Numbers are tried first, so "0.5" is true and "0" is false. When the result is false, value is
// left unchanged.
bool ParaTryStrToBool(std::string_view text, bool& value)
{
    const std::string t = Trim(text);
    double d = 0;
    if (TryStrToFloat(t, d, '.')) {
        value = d != 0;
        return true;
    }
    if (SameTextAZ(t, "true")) {
        value = true;
        return true;
    }
    if (SameTextAZ(t, "false")) {
        value = false;
        return true;
    }
    return false;
}

void ParaMinMaxFromStr(std::string_view S, int32_t& Min, int32_t& Max)
{
    std::string s(S);
    // ExtractToDblPoint has to run first, since Max is read from what it leaves in s: "10..200"
    // gives 10 and 200.
    Min = StrToIntDef(ExtractToDblPoint(s), 0);
    Max = StrToIntDef(Trim(s), 0);
}

uint64_t NewParaHandle()
{
    static uint64_t next = 1000;
    // The first handle is 1001. 0, the default of TMviParaModel::Handle, is never given out.
    return ++next;
}

TMviParaModel::TMviParaModel(std::string className) : FClassName(std::move(className)) {}
TMviParaModel::~TMviParaModel() = default;

void TMviParaModel::SetDevelop(bool v)
{
    if (v == FDevelop) return;
    FDevelop = v;
    Shown();
}

void TMviParaModel::Error(std::string_view AErr, const std::vector<std::string>& Args) const
{
    // Without a handler the message is dropped.
    if (OnError) OnError(Sender ? Sender : this, FClassName, std::string(AErr), Args, clWindowText);
}

bool TMviParaModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    // The answer to a write line is claimed as handled but sets nothing; the value comes with the
    // read-back.
    if (S == 1) return true;
    // Set before SetValue, and never cleared here. From now on the models may skip an unforced
    // write of an unchanged value.
    FFromStat = true;
    SetValue(V);
    return true;
}

// Does not store the value itself: the caller has to keep it in its own FPending, or the next
// answer is compared with an old one.
std::string TMviParaModel::WriteLine(bool force, std::string_view wc, std::string_view value)
{
    if (!force) FWritePending = true;
    return fmt::format("{};{};{}{}{}", Handle, 1, wc, value, ReadBack(force));
}

std::string TMviParaModel::ReadBack(bool force) const
{
    // The line break comes first, so the read line can be appended directly to a write line.
    return CheckReadCmd(std::string(CParaCrLf) + GetReadCmd(), force);
}

bool TMviParaModel::CheckLineSafe(std::string_view ident, std::string_view value) const
{
    if (ParaTextIsLineSafe(value)) return true;
    Error("Der Wert von %s enthält ein Steuerzeichen und wird nicht geschrieben", {std::string(ident)});
    return false;
}

void TMviParaModel::ReportBadAnswer(std::string_view ident, std::string_view answer) const
{
    Error("Ungültige Antwort des Geräts für %s: %s", {std::string(ident), std::string(answer)});
}

void TMviParaModel::ReportNotTaken(std::string_view ident, std::string_view written, std::string_view device) const
{
    // The arguments follow the order of the placeholders, value before name, which differs from
    // the parameter order.
    Error("Das Gerät hat den Wert %s für %s nicht übernommen (Gerät: %s)",
          {std::string(written), std::string(ident), std::string(device)});
}

} // namespace mv
