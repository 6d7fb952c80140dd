// A host for parameter controls in tests: it collects their command texts, hands every line to
// a small device (registers read by their read command, set by their write command), offers
// each answer to all controls with the line's handle and sub-index, keeps the INI file and
// answers the masked input dialog from a queue.
#pragma once

#include "MviParaBase.h"
#include "MvIniFile.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mv::test {

struct TParaLine {
    uint64_t Handle = 0;
    uint64_t Sub = 0;
    std::string Cmd;
};

struct TParaError {
    std::string ClassName;
    std::string Text;  // the message with its arguments filled in
};

class TMviParaFakeHost {
public:
    TMviParaFakeHost();
    ~TMviParaFakeHost();

    // The host offers answers to these (their OnError is hooked to Errors).
    void Add(TMviParaModel& control);

    // The device: a register read by `rc` and set by a line that begins with `wc`.
    void Register(const std::string& rc, const std::string& wc, const std::string& value);
    std::string Param(const std::string& rc) const;
    // Fixed answers by command text (read before the registers).
    std::map<std::string, std::string> Answers;
    bool RefuseWrites = false;  // writes are answered and ignored

    // Splits the text into lines (CR LF, a last CR LF allowed), records them, answers them.
    // False when a line is malformed (not "handle;sub;command").
    bool Send(const std::string& text);
    void ReadAll();
    void WriteAll(bool force);

    std::vector<TParaLine> Lines;      // every line handed over, in order
    std::vector<std::string> Texts;    // the texts as handed over
    std::vector<TParaError> Errors;
    TMvIniFile Ini;
    // Answers of the masked input dialog, first first: the result and the values it enters.
    std::deque<std::pair<bool, std::vector<std::string>>> DialogAnswers;
    int DialogCalls = 0;

private:
    std::vector<TMviParaModel*> FControls;
    struct TReg {
        std::string rc, wc, value;
    };
    std::vector<TReg> FRegs;
    std::optional<std::string> Device(const std::string& cmd);
};

std::vector<std::string> SplitParaLines(const std::string& text);

} // namespace mv::test
