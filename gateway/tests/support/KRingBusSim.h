// A K-RING bus for tests, written from the frame rules: it takes what the gateway writes (one
// command frame, a raw client frame or the cancel sequence per call) and gives the bytes the
// devices answer. What it does with the next commands can be scripted: answer, refuse (NAK),
// stay silent, send a wrong sum, put stray bytes in front.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mv::test {

enum class TKRingSimAct { Answer, Nak, Silence, BadSum, StrayInFront };

class TKRingBusSim {
public:
    // The answer text of the devices for a command text (default: "OK:" and the text; "ver#"
    // gives a version text).
    std::function<std::string(const std::string& Text)> Responder;
    // Acts for the next commands, taken one per command; then Answer.
    std::deque<TKRingSimAct> Script;
    // Status part sent behind the sum digits when a command asks for its status.
    std::string StatusPart = "0000>";

    // Takes one write of the gateway; returns what the bus answers (may be empty).
    std::string Feed(std::string_view Bytes);

    // What arrived: command texts (without prefix, LF and sum), raw frames, cancels, bad frames.
    std::vector<std::string> Texts;
    std::vector<std::string> Raw;
    int Cancels = 0;
    int BadFrames = 0;

    // An answer frame as a device sends it: ACK, text, SUB and four digits of the unsigned sum.
    static std::string AnswerFrame(std::string_view Text, bool Signed = false);
};

} // namespace mv::test
