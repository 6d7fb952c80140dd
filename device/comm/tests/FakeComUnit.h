// A communication unit over a fake link: it records every frame handed to the transport and
// lets a test switch the connection and the transport's answers.
#pragma once

#include "ComUnit.h"

#include <functional>
#include <string>
#include <vector>

namespace mv::test {

struct TSentFrame {
    TBytes Bytes;
    bool IsLua;
};

class TFakeComUnit : public TComUnit {
public:
    explicit TFakeComUnit(TMvEventLoop& loop) : TComUnit(loop)
    {
        OnLogCallBack = [this](TSender, const std::string& s, bool memo) { Log.push_back({s, memo}); };
    }

    bool Connected = true;
    bool Accept = true;
    std::vector<TSentFrame> Sent;
    std::function<void(const TBytes&)> OnSent;  // at the moment a frame is handed over
    std::vector<std::pair<std::string, bool>> Log;
    int CloseCalls = 0;
    int DisconnectCalls = 0;
    int StreamSearchCalls = 0;
    std::vector<std::pair<TWorkMode, TWorkStatus>> Work;

    void CloseConnection(bool) override { ++CloseCalls; }
    bool SendCommandStream(const TBytes& frame, bool isLua) override
    {
        Sent.push_back({frame, isLua});
        if (OnSent) OnSent(frame);
        return Accept;
    }
    bool IsConnected() const override { return Connected; }
    void DoDisconnect(bool) override { ++DisconnectCalls; Connected = false; }
    void StreamErrorsSearch() override { ++StreamSearchCalls; }
    void WorkEvent(TWorkMode mode, int64_t, TWorkStatus status) override { Work.push_back({mode, status}); }

    void SetNTPTunnel(bool on) { FNTPTunnelActive = on; }
    void SetSSH(bool on) { FisSSHCon = on; }
    void SetTransferInProgress(bool on) { FTransferInProgress = on; }
    void SetWaitForAnswer(bool on) { FWaitForAnswer = on; }
    // As a request of the whole file would leave it.
    void SetFileName(const std::string& fn)
    {
        FFileName = fn;
        FFilePos = 0;
    }
    void SetRecordVersion(uint8_t v) { FRev.VerNum = v; }

    bool Logged(const std::string& needle) const
    {
        for (const auto& l : Log)
            if (l.first.find(needle) != std::string::npos) return true;
        return false;
    }
    // Command numbers of the frames sent so far.
    std::vector<std::tuple<int, int, int>> SentCmds() const
    {
        std::vector<std::tuple<int, int, int>> v;
        for (const auto& f : Sent) {
            ccc_head_t h{};
            (void)ReadRec(TByteSpan(f.Bytes), h);
            v.emplace_back(+h.Cmd, +h.Priv, +h.ExtCmd);
        }
        return v;
    }
};

// A received frame: header with the given numbers and `size` = 20 + payload.
inline TBytes MakeAnswer(uint8_t cmd, uint8_t priv, uint16_t ext, TByteSpan payload = {}, uint16_t flags = 0,
                         uint32_t seq = 0)
{
    TCcciHeadCtx c;
    c.Flags = 0;
    c.SeqCnt = seq;
    ccc_head_t h = MakeCcciHead(c, cmd, priv, ext, static_cast<uint32_t>(20 + payload.size()));
    h.FTPNakRes = flags;
    TBytes out = RecBytes(h);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

inline TBytes MakeNak(uint8_t cmd, uint16_t ext, uint32_t code, const std::string& text)
{
    TBytes p = RecBytes(code);
    p.insert(p.end(), text.begin(), text.end());
    return MakeAnswer(cmd, 0, ext, p, CCcciFlagNAK);
}

inline TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

} // namespace mv::test
