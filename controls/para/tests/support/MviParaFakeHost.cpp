/*
 * Plays device, host and input dialog for parameter controls under test. Send splits a command
 * text into lines, records them, asks Device for an answer and offers it to every added control.
 * Written values land in the register list, so a later read returns them. Controls have to be
 * added before texts are sent and must outlive the host's use of them, since it keeps bare
 * pointers.
 */
#include "MviParaFakeHost.h"

#include "MaskInputBox.h"

#include <fmt/printf.h>

namespace mv::test {

// A final CR LF adds no empty line, but a doubled one in the middle does: "a", CR LF, CR LF, "b"
// gives "a", "" and "b".
std::vector<std::string> SplitParaLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        const size_t e = text.find("\r\n", p);
        if (e == std::string::npos) {
            out.push_back(text.substr(p));
            break;
        }
        out.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

TMviParaFakeHost::TMviParaFakeHost()
{
    // The hook holds this host's address, so the destructor has to take it out again.
    SetMaskedInputHook([this](const std::string&, const std::vector<std::string>&, std::vector<std::string>& values)
                           -> std::optional<bool> {
        ++DialogCalls;
        if (DialogAnswers.empty()) return false;
        auto [ok, entered] = DialogAnswers.front();
        DialogAnswers.pop_front();
        // Surplus entries are dropped, and values without an entry keep what they had.
        for (size_t i = 0; i < entered.size() && i < values.size(); ++i) values[i] = entered[i];
        return ok;
    });
}

TMviParaFakeHost::~TMviParaFakeHost() { SetMaskedInputHook(nullptr); }

void TMviParaFakeHost::Add(TMviParaModel& control)
{
    FControls.push_back(&control);
    control.OnError = [this](TSender, const std::string& cls, const std::string& err,
                             const std::vector<std::string>& args, TColor) {
        std::string text = err;
        for (const std::string& a : args) {
            // Each argument replaces the leftmost "%s" still in the text; arguments without a
            // placeholder are dropped.
            const size_t p = text.find("%s");
            if (p == std::string::npos) break;
            text.replace(p, 2, a);
        }
        Errors.push_back({cls, text});
    };
}

void TMviParaFakeHost::Register(const std::string& rc, const std::string& wc, const std::string& value)
{
    FRegs.push_back({rc, wc, value});
}

std::string TMviParaFakeHost::Param(const std::string& rc) const
{
    for (const TReg& r : FRegs)
        if (r.rc == rc) return r.value;
    return {};
}

std::optional<std::string> TMviParaFakeHost::Device(const std::string& cmd)
{
    if (auto it = Answers.find(cmd); it != Answers.end()) return it->second;
    for (TReg& r : FRegs)
        if (r.rc == cmd) return r.value;
    for (TReg& r : FRegs)
        if (!r.wc.empty() && cmd.rfind(r.wc, 0) == 0) {
            if (!RefuseWrites) r.value = cmd.substr(r.wc.size());
            return std::nullopt;  // writes are not answered
        }
    return std::nullopt;
}

bool TMviParaFakeHost::Send(const std::string& text)
{
    if (text.empty()) return true;
    Texts.push_back(text);
    bool ok = true;
    for (const std::string& line : SplitParaLines(text)) {
        if (line.empty()) continue;
        const size_t a = line.find(';');
        // Only the first two semicolons split: "5;1;X;Y" is handle 5, sub-index 1 and command
        // "X;Y".
        const size_t b = a == std::string::npos ? a : line.find(';', a + 1);
        TParaLine l;
        if (b == std::string::npos) {
            ok = false;
            continue;
        }
        try {
            l.Handle = std::stoull(line.substr(0, a));
            l.Sub = std::stoull(line.substr(a + 1, b - a - 1));
        } catch (const std::exception&) {
            // stoull throws on text without a number or out of range; this line is skipped and the
            // following ones still run.
            ok = false;
            continue;
        }
        l.Cmd = line.substr(b + 1);
        Lines.push_back(l);
        if (const std::optional<std::string> answer = Device(l.Cmd))
            for (TMviParaModel* c : FControls) c->SetValueByHdl(*answer, l.Handle, l.Sub);
    }
    return ok;
}

void TMviParaFakeHost::ReadAll()
{
    for (TMviParaModel* c : FControls) Send(c->GetReadCmd());
}

void TMviParaFakeHost::WriteAll(bool force)
{
    for (TMviParaModel* c : FControls) Send(c->GetWriteCmd(force));
}

} // namespace mv::test
