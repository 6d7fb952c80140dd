// The list of a gateway's links, built from setup lines: "COM3=115200;8;None;1;RTSCTS" makes a
// serial link on port 3, "192.168.1.20;4001" a converter link. Every link reports through the
// list's one handler. Removing an entry stops and frees its link.
#pragma once

#include "IPtoRSClient.h"
#include "RS232Main.h"
#include "RS232Modem.h"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

inline constexpr std::array<std::string_view, 4> CSeriTyp = {"COM", "REG", "Mvi", "IP"};

// A serial setup line read into its settings; false with the reason when a field is no known text.
struct TRS232SetupLine {
    int Port = 0;
    TKRingLineSettings Settings{B_115200, 8, ParityNone, StopBitOne, THandshake::RTS_CTS, SignalOn, SignalOn};
};
bool ParseRS232Setup(std::string_view Key, std::string& Val, TRS232SetupLine& Out, std::string& Err);

class TRS232KRINGModemList {
public:
    explicit TRS232KRINGModemList(TKRingClock& Clock) : FClock(Clock) {}
    ~TRS232KRINGModemList();
    TRS232KRINGModemList(const TRS232KRINGModemList&) = delete;
    TRS232KRINGModemList& operator=(const TRS232KRINGModemList&) = delete;

    // A serial link (a modem link, direct until it gets a dial list) from its key and fields; the fields read leave `Val`. A field that is no
    // known text refuses the line with a message (nullptr).
    TRS232Main* AddRS232Itm(const std::string& Key, std::string& Val);
    // A converter link from "address;port".
    TIPtoRSClient* AddMvTcpItm(std::string& Val);
    void AtFree(int Idx);
    int Count() const { return int(FItems.size()); }
    TRS232Main* Serial(int Idx) const { return FItems.at(size_t(Idx)).Rs.get(); }
    TIPtoRSClient* Converter(int Idx) const { return FItems.at(size_t(Idx)).Ip.get(); }

    // Device paths of the serial links' port numbers (see TRS232Main).
    std::map<int, std::string> PortPaths;
    std::string PortPathFmt = "/dev/ttyS%d";
    TShowInfo OnShowInfo;

private:
    template <class... A>
    void ShowInfo(TErrInfo Err, std::string_view Frm, const A&... Args);
    struct TItem {
        std::unique_ptr<TRS232Main> Rs;
        std::unique_ptr<TIPtoRSClient> Ip;
    };
    TKRingClock& FClock;
    std::vector<TItem> FItems;
};

} // namespace mv
