/*
 * Plays the bus end of the line for tests: Feed takes the bytes the link wrote, checks and records
 * them, and returns the bytes to send back. Responder or a built-in default supplies the answer
 * text, and Script decides how its frame is spoiled. Nothing is buffered between calls, so each
 * call must carry one whole frame.
 */
#include "KRingBusSim.h"

#include "KRingFrame.h"

#include <cstdio>

namespace mv::test {

std::string TKRingBusSim::AnswerFrame(std::string_view Text, bool Signed)
{
    std::string body(1, CKRingAck);
    body.append(Text);
    body.push_back(CKRingSub);
    uint32_t o = 0;
    const uint32_t m = uint32_t(CheckSumme(body, o));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", Signed ? m : o);
    return body + digits;
}

std::string TKRingBusSim::Feed(std::string_view Bytes)
{
    if (Bytes == CpCanCr) {
        ++Cancels;
        return {};
    }
    std::string text;
    bool status = false;
    // STX followed by EM skips the checksum test and is handled as raw.
    if (!Bytes.empty() && Bytes.front() == CKRingStx && !(Bytes.size() > 1 && Bytes[1] == CKRingEm)) {
        std::string_view f = Bytes.substr(1);
        if (f.substr(0, 2) == "\x16\x16")
            f.remove_prefix(2);
        if (!f.empty() && f.back() == CKRingCr) {
            status = true;
            f.remove_suffix(1);
        }
        // Splitting at the last LF lets the text itself contain LFs.
        const size_t lf = f.rfind(CKRingLf);
        if (lf == std::string_view::npos) {
            ++BadFrames;
            return {};
        }
        text.assign(f.substr(0, lf));
        uint32_t o = 0;
        CheckSumme(text, o);
        char digits[8];
        // Requests carry their sum plus 10, unlike answers: a sum of 0x1F must arrive as "0029".
        std::snprintf(digits, sizeof digits, "%04X", unsigned(o + 10));
        if (f.substr(lf + 1) != digits) {
            ++BadFrames;
            return {};
        }
        Texts.push_back(text);
    } else {
        // A raw client's frame: answered as it stands.
        Raw.emplace_back(Bytes);
        text.assign(Bytes);
    }
    TKRingSimAct act = TKRingSimAct::Answer;
    // Cancels and bad frames have returned already, so they use up no Script entry.
    if (!Script.empty()) {
        act = Script.front();
        Script.pop_front();
    }
    std::string answer;
    if (Responder)
        answer = Responder(text);
    else if (text == "ver#")
        answer = "MVI-K 2.31";
    else
        answer = "OK:" + text;
    std::string frame = AnswerFrame(answer);
    if (status)
        frame += StatusPart;
    switch (act) {
    case TKRingSimAct::Answer:
        return frame;
    case TKRingSimAct::Nak:
        return std::string(1, CKRingNak);
    case TKRingSimAct::Silence:
        return {};
    case TKRingSimAct::BadSum:
        // Spoils only the first checksum digit, for example '4' becomes '5'.
        frame[frame.find(CKRingSub) + 1] ^= 1;
        return frame;
    case TKRingSimAct::StrayInFront:
        return "xy" + frame;
    }
    return frame;
}

} // namespace mv::test
