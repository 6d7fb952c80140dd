/*
 * Builds one syslog datagram per text and sends it over UDP. Activate resolves the host and keeps
 * the socket, the address bytes and the machine's own name; Send relies on that state and throws
 * ESyslogError without an open socket. A setter that changes the host, port or broadcast flag
 * closes the socket, so Activate must run again before the next Send. FormatMessage is static and
 * works from its arguments alone.
 */
#include "MvSyslog.h"

#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

namespace {
constexpr size_t CMaxDatagram = 1024;
constexpr std::array<const char*, 12> CMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

TSyslogSender::~TSyslogSender() { Deactivate(); }

void TSyslogSender::SetHost(const std::string& host)
{
    if (host != FHost) Deactivate();
    FHost = host;
}

void TSyslogSender::SetPort(uint16_t port)
{
    if (port != FPort) Deactivate();
    FPort = port;
}

void TSyslogSender::SetBroadcastEnabled(bool on)
{
    if (on != FBroadcast) Deactivate();
    FBroadcast = on;
}

void TSyslogSender::Activate()
{
    // Closing first lets a repeated Activate release the earlier socket. FSock is set only after
    // the steps that throw, so a failed activation leaves the sender inactive.
    Deactivate();
    if (FHost.empty()) throw ESyslogError("no Syslog host");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string port = std::to_string(FPort);
    if (const int rc = getaddrinfo(FHost.c_str(), port.c_str(), &hints, &res); rc != 0 || !res)
        throw ESyslogError(fmt::format("{}: {}", FHost, gai_strerror(rc)));
    const int s = ::socket(res->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        // errno is saved because freeaddrinfo may change it before the text is made.
        const int e = errno;
        freeaddrinfo(res);
        throw ESyslogError(std::strerror(e));
    }
    const int on = FBroadcast ? 1 : 0;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The bytes are copied because freeaddrinfo releases the list. A string fits IPv4 and IPv6
    // addresses alike, and its size becomes the length given to sendto.
    FAddr.assign(reinterpret_cast<const char*>(res->ai_addr), res->ai_addrlen);
    freeaddrinfo(res);
    FSock = s;
    // gethostname gets one byte less than the zeroed buffer holds, so even a truncated name ends
    // in a zero.
    std::array<char, 256> hn{};
    if (gethostname(hn.data(), hn.size() - 1) == 0) FHostName = hn.data();
    if (FHostName.empty()) FHostName = "localhost";
}

void TSyslogSender::Deactivate()
{
    if (FSock >= 0) ::close(FSock);
    FSock = -1;
    FAddr.clear();
}

void TSyslogSender::Send(const std::string& text)
{
    if (!Active()) throw ESyslogError("Syslog sender not active");
    const std::string msg = FormatMessage(Facility, Severity, TM.Now(), FHostName, Tag, text);
    const ssize_t n = ::sendto(FSock, msg.data(), msg.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(FAddr.data()),
                               static_cast<socklen_t>(FAddr.size()));
    if (n < 0) throw ESyslogError(std::strerror(errno));
}

std::string TSyslogSender::FormatMessage(int facility, int severity, TDateTime localTime,
                                         const std::string& hostName, const std::string& tag,
                                         const std::string& text)
{
    const TDateTimeParts p = DecodeDateTime(localTime);
    // Facility 1 and severity 6 give 1 * 8 + 6, so "<14>". The day is padded with a blank, and the
    // clamp keeps the month index within 0 to 11.
    std::string msg = fmt::format("<{}>{} {:2} {:02}:{:02}:{:02} {} {}: ", facility * 8 + severity,
                                  CMonths[static_cast<size_t>(std::clamp(p.Month, 1, 12) - 1)], p.Day, p.Hour,
                                  p.Min, p.Sec, hostName, tag);
    // A 40-byte header leaves 984 bytes for the text. The comparison keeps the unsigned
    // subtraction from wrapping.
    size_t room = msg.size() < CMaxDatagram ? CMaxDatagram - msg.size() : 0;
    size_t cut = std::min(room, text.size());
    // Never split a UTF-8 sequence.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    for (size_t i = 0; i < cut; ++i) {
        // Compared as unsigned, the UTF-8 bytes from 0x80 up pass unchanged.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        msg += (c < 0x20 || c == 0x7F) ? ' ' : static_cast<char>(c);
    }
    return msg;
}

} // namespace mv
