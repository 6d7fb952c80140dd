// The link to the K-RING bus through a TCP-to-serial converter: a non-blocking TCP connection to
// the converter, the bus command engine over it, and the link's own gateway server. It reconnects
// by itself (every 25 s while the server has clients), alternates between a main and a redundant
// converter and a reset port, and can hold the converter only while clients are connected.
//
// The owner drives it with Poll (socket events of the converter and of the server) and calls
// ChkRS232TimeOut and ChkClientLst from its timer, all on one thread.
#pragma once

#include "KRINGServerSocket.h"
#include "KRingEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace mv {

inline constexpr std::string_view CpSTX = std::string_view("\x02\x1A", 2);
inline constexpr std::string_view CpETX = std::string_view("\x03\x1A", 2);
inline constexpr int CReOpenDelay = 25;
inline constexpr int CPrellService = 1000;

// A bus error report the host may receive: link identity, error count, data.
using TKRINGUnknown = std::function<void(const void* Sen, const std::string& ID, int ErrCnt, const std::string& Data)>;

class TIPtoRSClient : public TKRingTransport {
public:
    TIPtoRSClient(TKRingClock& Clock, std::string Ident);
    ~TIPtoRSClient() override;
    TIPtoRSClient(const TIPtoRSClient&) = delete;
    TIPtoRSClient& operator=(const TIPtoRSClient&) = delete;

    // --- transport of the engine ---
    bool Connected() const override { return FConnected; }
    void Write(std::string_view Bytes) override;
    void Close() override;
    void Reconnect() override;  // the reconnect step
    std::string Address() const override;
    int Port() const override { return FPort; }

    // Socket events of the converter connection and of the server, waiting up to `TimeoutMs`.
    void Poll(int TimeoutMs = 0);
    // Starts a connection to the current target. A host name is looked up on a worker thread;
    // Poll connects once its addresses are there (each in turn until one answers).
    void Open();
    bool LookupPending() const;

    TKRINGServerSocket& SvrSock() { return FSvrSock; }
    TKRingEngine& Engine() { return FEng; }

    // --- the watch and the answers (host's timer) ---
    bool ChkRS232TimeOut();
    bool ChkClientLst() { return FSvrSock.ChkThreadData(); }

    // --- address, redundancy ---
    // Digits and dots only: the normalised dotted address (host name cleared); else a host name.
    void SetTarget(const std::string& T);
    const std::string& AddressField() const { return FAddress; }
    const std::string& Host() const { return FHost; }
    void SetIPPort(uint16_t Value);
    void SetRedundance(const std::string& Value);
    std::string Redundance() const;
    std::string CurrentRedu() const;
    bool ActiveRedu() const { return FEng.ComStateSet.Contains(rsReduEnable); }
    void SetRedunInfo(bool Err);
    uint16_t ResetPort = 0;

    // --- service mode and clients ---
    int GetClientCnt();
    bool IsService = false;

    // --- texts ---
    std::string Comment;
    std::string Hint() const;
    std::string UDPStr() const;
    std::string StatusStr() const;
    std::string SetupStr() const;
    std::string StatusString() const;
    uint32_t ErrCount() const { return FEng.ErrCnt() + uint32_t(FReOpenCnt); }
    bool RdyToWork() const { return FConnected; }
    int ReOpenCnt() const { return FReOpenCnt; }
    uint16_t SvrPort() const { return FEng.SvrPort; }

    TShowInfo OnErrMessage;
    std::function<void()> OnDrawPanel;
    // Settable for the host; this link has no occasion to raise it.
    TKRINGUnknown OnUnknown;

private:
    template <class... A>
    void Log(TErrInfo Err, std::string_view Frm, const A&... Args);
    template <class... A>
    void ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args);
    void CliSockConnect();
    void CliSockDisConnect();
    void CliSockError(int Code);
    void MsgToAllClients(std::string_view Msg);
    void DropSocket();
    void ConnectNext();
    void LookupDone();
    struct TLookup;

    TKRingClock& FClock;
    TKRINGServerSocket FSvrSock;
    TKRingEngine FEng;

    int FFd = -1;
    std::unique_ptr<TLookup> FLookup;
    bool FConnected = false;
    bool FWaitOpen = false;
    bool FInCliMsg = false;
    std::string FAddress;
    std::string FHost;
    uint16_t FPort = 0;
    std::string FMainIP, FReduIP;
    uint16_t FMainPort = 0, FReduPort = 0;
    std::string FReduCmd = "mviWDT=3600";
    int64_t FLastReOpen = 0;  // monotonic ms
    int64_t FDTService = 0;
    int FReOpenCnt = 0;
    int64_t FErrTime = 0;
};

} // namespace mv
