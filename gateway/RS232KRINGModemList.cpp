/*
 * Turns setup lines into gateway links and owns them until they are removed. ParseRS232Setup eats
 * a serial line field by field; the two Add methods configure a link, append it and return a
 * pointer that stays owned by the list. An entry holds either a serial or a converter link, the
 * other pointer being null, which is how AtFree tells them apart. OnShowInfo and the port paths
 * have to be set before links are added, because they are assigned to a link on its creation.
 */
#include "RS232KRINGModemList.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"

#include <fmt/printf.h>

#include <cctype>

namespace mv {

namespace rs232list_detail {

// The next ";" field of `val`, trimmed; it leaves `val`.
std::string RsListField(std::string& val)
{
    // Without a semicolon the whole rest is the field and val becomes empty, so later calls give
    // empty fields.
    const size_t semi = val.find(';');
    std::string f = Trim(std::string_view(val).substr(0, semi));
    val = semi == std::string::npos ? std::string() : val.substr(semi + 1);
    return f;
}

} // namespace rs232list_detail

using namespace rs232list_detail;

// An empty or missing field keeps the default already in Out. When a field is refused, it and the
// earlier ones have already left Val, and Out may be partly filled.
bool ParseRS232Setup(std::string_view Key, std::string& Val, TRS232SetupLine& Out, std::string& Err)
{
    std::string digits;
    for (char c : Key)
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits += c;
    // The digits of the key are joined: COM3 gives 3, a key without digits 0, and anything above
    // 255 becomes 255.
    Out.Port = digits.empty() ? 0 : int(std::min(255L, std::strtol(digits.c_str(), nullptr, 10)));
    std::string f;
    if (!(f = RsListField(Val)).empty()) {
        const auto v = StrToBaudRate(f);
        if (!v) return Err = "BAUDRATE=" + f, false;
        Out.Settings.BaudRate = *v;
    }
    if (!(f = RsListField(Val)).empty()) {
        char* end = nullptr;
        const long n = std::strtol(f.c_str(), &end, 10);
        Out.Settings.DataBits = end && *end == '\0' ? uint8_t(n) : 8;
    }
    if (!(f = RsListField(Val)).empty()) {
        const auto v = StrToParity(f);
        if (!v) return Err = "PARITY=" + f, false;
        Out.Settings.Parity = *v;
    }
    if (!(f = RsListField(Val)).empty()) {
        const auto v = StrToStopBits(f);
        if (!v) return Err = "STOPBITS=" + f, false;
        Out.Settings.StopBits = *v;
    }
    if (!(f = RsListField(Val)).empty()) {
        const auto v = StrToHandShake(f);
        if (!v) return Err = "HANDSHAKE=" + f, false;
        Out.Settings.Handshake = *v;
    }
    return true;
}

TRS232KRINGModemList::~TRS232KRINGModemList()
{
    while (!FItems.empty())
        AtFree(int(FItems.size()) - 1);
}

template <class... A>
void TRS232KRINGModemList::ShowInfo(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    if (OnShowInfo)
        OnShowInfo(this, TKRingLogMsg{std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err});
}

TRS232Main* TRS232KRINGModemList::AddRS232Itm(const std::string& Key, std::string& Val)
{
    TRS232SetupLine line;
    std::string err;
    // Kept for the message, as parsing eats Val.
    const std::string fields = Val;
    if (!ParseRS232Setup(Key, Val, line, err)) {
        ShowInfo(errCrit, "%s_Setup: %s=%s [%s]", "ERROR", Key, fields, err);
        return nullptr;
    }
    std::unique_ptr<TRS232Main> link = std::make_unique<TRS232Modem>(FClock);
    link->OnErrMessage = OnShowInfo;
    link->PortPaths = PortPaths;
    link->PortPathFmt = PortPathFmt;
    link->SetBaudrate(line.Settings.BaudRate);
    link->SetDataBits(line.Settings.DataBits);
    link->SetParity(line.Settings.Parity);
    link->SetStopBits(line.Settings.StopBits);
    link->SetHandShake(line.Settings.Handshake);
    TRS232Main* p = link.get();
    FItems.push_back(TItem{std::move(link), nullptr});
    // Opened last, so that settings, paths and handler are in place. A port that fails to open
    // still leaves its entry in the list.
    p->SetRSPort(line.Port);
    return p;
}

TIPtoRSClient* TRS232KRINGModemList::AddMvTcpItm(std::string& Val)
{
    auto link = std::make_unique<TIPtoRSClient>(FClock, "IP");
    link->OnErrMessage = OnShowInfo;
    const std::string addr = RsListField(Val);
    const std::string port = RsListField(Val);
    // An empty field is digits and dots too: 0.0.0.0.
    link->SetTarget(addr);
    // Text that is no number gives 1700, and numbers are held to 22..65535: "5" becomes 22,
    // "70000" becomes 65535.
    long p = 1700;
    if (!port.empty()) {
        char* end = nullptr;
        const long n = std::strtol(port.c_str(), &end, 10);
        p = end && *end == '\0' ? n : 1700;
    }
    link->SetIPPort(uint16_t(std::clamp(p, 22L, 65535L)));
    TIPtoRSClient* raw = link.get();
    FItems.push_back(TItem{nullptr, std::move(link)});
    return raw;
}

void TRS232KRINGModemList::AtFree(int Idx)
{
    if (Idx < 0 || Idx >= Count()) {
        ShowInfo(errCrit, "%s_Range Idx=%d Cnt=%d", "ERROR", Idx, Count());
        return;
    }
    TItem& it = FItems[size_t(Idx)];
    try {
        if (it.Rs) {
            it.Rs->Flush();
            it.Rs->Engine().ResetReceive();
            ShowInfo(errStat, "RS-Free=%s", it.Rs->StatusString());
            it.Rs.reset();
        } else if (it.Ip) {
            it.Ip->Engine().ResetReceive();
            it.Ip->Close();
            ShowInfo(errStat, "IP-Free=%s", it.Ip->StatusString());
            it.Ip.reset();
        }
    } catch (const std::exception& e) {
        ShowInfo(errCrit, "%s_AtFree: Idx=%d -> %s", "EXCEPT", Idx, e.what());
    }
    // Erased also after an exception, which the destructor's loop needs in order to end. Later
    // entries move down by one index.
    FItems.erase(FItems.begin() + Idx);
}

} // namespace mv
