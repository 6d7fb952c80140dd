// The service socket of the serial-to-TCP server: a numbered text menu over TCP through which a
// terminal client sets a channel's serial port, baud rate, data bits, parity, stop bits,
// handshake and TCP/IP port, and switches the server's log file. The component keeps no
// parameters: it asks its owner through events and hands the changed set back on SAVE.
//
// It listens on loopback unless an address is given, serves its clients on one thread of its
// own (poll), and keeps the menu state of every connection apart. The owner's events run on that
// thread, one at a time. It serves a few clients at once: a client beyond them takes the place
// of the one that has been idle longest, and a client idle past the time-out is closed, so idle
// connections can neither use up the descriptors nor keep the next client out.
#pragma once

#include "MvEnumWords.h"
#include "MvSettingStr.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mv {

MV_ENUM(TParaType, uint8_t, paPort, paBaudRate, paDataBits, paParity, paStopBits, paHandshake, paTCPIP, paSave,
        paUndo, paLogFile, paBack);
inline constexpr std::array<std::string_view, EnumCount<TParaType>> CParaTypeTxt = {
    "PORT", "BAUDRATE", "DATABITS", "PARITY", "STOPBITS", "HANDSHAKE", "TCP/IP-PORT", "SAVE", "UNDO", "LOGFILE",
    "BACK"};
inline constexpr std::array<std::string_view, 2> COffOn = {"OFF", "ON"};

using TChannelPara = std::array<int32_t, EnumCount<TParaType>>;

class TSvrServiceSocket;
// Owner texts are UTF-8; the socket speaks Windows-1252 with CR LF line ends.
using TRqParameterStr = std::function<std::string(TSvrServiceSocket& sender, int32_t chn)>;
using TRqChannelPara = std::function<void(TSvrServiceSocket& sender, int32_t pos, TChannelPara& para)>;
using TRqChannelStr = std::function<std::string(TSvrServiceSocket& sender, const TChannelPara& para)>;
using TSaveChannelData = std::function<void(TSvrServiceSocket& sender, int32_t pos, const TChannelPara& para)>;
using TChangeLogInfo = std::function<void(TSvrServiceSocket& sender, bool loInfo)>;

class TSvrServiceSocket {
public:
    TSvrServiceSocket();
    ~TSvrServiceSocket();
    TSvrServiceSocket(const TSvrServiceSocket&) = delete;
    TSvrServiceSocket& operator=(const TSvrServiceSocket&) = delete;

    // Owner events; set them before Open.
    TRqParameterStr OnRqComPortStr, OnRqBaudRateStr, OnRqDataBitStr, OnRqParityStr, OnRqStopBitStr,
        OnRqHandShakeStr;
    TRqChannelPara OnRqChannelPara;
    TRqChannelStr OnRqChannelStr;
    TSaveChannelData OnSaveChannelData;
    TChangeLogInfo OnChangeLogInfo;

    // 1..10 channels named "PORT0".. ; other numbers change nothing.
    void SetPortAnzahl(int32_t n);
    int32_t PortAnzahl() const;
    void SetSeriStr(int32_t nr, const std::string& str);

    // Clients served at once (1 or more; default 4) and the seconds without input after which a
    // client is closed (1 or more; default 600). Set them before Open.
    void SetMaxClients(int32_t n);
    void SetIdleTimeout(int32_t seconds);

    // Listens on `address` (a numeric address or "localhost"; loopback by default) and `port`
    // (0: a free one); false with the reason in LastError when that fails. An address that binds
    // every interface is logged as such.
    bool Open(uint16_t port, const std::string& address = "127.0.0.1");
    void Close();
    uint16_t Port() const { return FPort; }
    bool ListensOnAllInterfaces() const { return FAllInterfaces; }
    const std::string& LastError() const { return FLastError; }

private:
    struct TSession;
    void Serve();
    void AcceptAll();
    void OnConnect(TSession& s);
    void OnRead(TSession& s, const std::string& text);
    void HandleLine(TSession& s, const std::string& line);
    void Send(TSession& s, const std::string& utf8);
    void ShowChannels(TSession& s);
    void ShowMainMenu(TSession& s);
    void ShowParaMenu(TSession& s);
    std::string ChannelStr(const TSession& s);
    const TRqParameterStr* ListEvent(TParaType p) const;

    mutable std::mutex FNamesLock;
    std::vector<std::string> FSeriStrings;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    uint16_t FPort = 0;
    bool FAllInterfaces = false;
    int32_t FMaxClients = 4;
    int32_t FIdleTimeout = 600;
    std::chrono::steady_clock::time_point FAcceptPause{};
    std::string FLastError;
    std::thread FThread;
    std::vector<std::unique_ptr<TSession>> FSessions;
};

} // namespace mv
