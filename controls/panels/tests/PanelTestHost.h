// A host for the panels in tests: it takes their requests, runs every line on a small device
// (fixed answers by payload, a register set by a write), offers each answer to all its panels
// with the line's handle and kind, keeps the INI image, answers the Yes/No box from a queue and
// drives the clock.
#pragma once

#include "MviPanel.h"
#include "MvIniFile.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace mv::test {

struct TPanelHostError {
    std::string ClassName, Text;
};

class TPanelTestHost {
public:
    std::vector<TMviPanel*> Panels;
    std::vector<std::string> Requests;  // texts handed to OnReqData, in order
    std::vector<TDevCmdLine> Lines;     // every line run, in order
    std::vector<std::string> BadLines;  // lines that were no device command line
    std::vector<TPanelHostError> Errors;
    std::map<std::string, std::string> Answers;  // payload -> answer
    // A simulated device: answers a line first when it returns true.
    std::function<bool(const TDevCmdLine& line, std::string& answer)> Device;
    std::deque<bool> DialogAnswers;
    std::vector<std::string> Questions;
    int SysResets = 0;
    double Clock = 1000;
    TMvIniFile Ini;
    uint64_t Page = 77;

    void Add(TMviPanel& p)
    {
        Panels.push_back(&p);
        p.OnReqData = [this](TSender, TStatKenn, const std::string& text, uint64_t) { Requests.push_back(text); };
        p.OnError = [this, &p](TSender, const std::string& cls, const std::string& err,
                              const std::vector<std::string>& args, TColor) {
            std::string t = err;
            for (const auto& a : args) t += "|" + a;
            Errors.push_back({cls, t});
            (void)p;
        };
        p.OnSysReset = [this](TSender) { ++SysResets; };
        p.OnAskYesNo = [this](const std::string& q) {
            Questions.push_back(q);
            if (DialogAnswers.empty()) return false;
            const bool a = DialogAnswers.front();
            DialogAnswers.pop_front();
            return a;
        };
        p.NowSecs = [this] { return Clock; };
        p.TabSheet = Page;
    }

    // Runs a text: each line's answer is offered to every panel; returns how many took one.
    int Run(const std::string& text)
    {
        int taken = 0;
        for (const auto& l : SplitDevCmdText(text)) {
            TDevCmdLine line;
            if (!ParseDevCmdLine(l, line)) {
                BadLines.push_back(l);
                continue;
            }
            Lines.push_back(line);
            std::string answer;
            if (!Device || !Device(line, answer)) {
                const auto it = Answers.find(line.Payload);
                answer = it == Answers.end() ? std::string() : it->second;
            }
            for (auto* p : std::vector<TMviPanel*>(Panels))
                if (p->SetValueByHdl(answer, line.Handle, line.Kind)) ++taken;
        }
        return taken;
    }
    // Runs the requests made so far (and those they cause), at most `rounds` times.
    void RunRequests(int rounds = 10)
    {
        for (int i = 0; i < rounds && !Requests.empty(); ++i) {
            const std::string t = Requests.front();
            Requests.erase(Requests.begin());
            Run(t);
        }
    }
    void ReadAll()
    {
        for (auto* p : Panels) Run(p->GetReadCmd());
    }
};

} // namespace mv::test
