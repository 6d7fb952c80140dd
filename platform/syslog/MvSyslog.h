// Syslog over UDP in the BSD form (RFC 3164): one datagram "<PRI>Mmm dd hh:mm:ss HOST TAG: text"
// of at most 1024 bytes per message, to one host and port. One owner thread; not locked.
#pragma once

#include "MvDateTime.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mv {

class ESyslogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSyslogSender {
public:
    TSyslogSender() = default;
    ~TSyslogSender();
    TSyslogSender(const TSyslogSender&) = delete;
    TSyslogSender& operator=(const TSyslogSender&) = delete;

    // A changed host, port or broadcast permission takes effect at the next activation.
    void SetHost(const std::string& host);
    const std::string& Host() const { return FHost; }
    void SetPort(uint16_t port);
    uint16_t Port() const { return FPort; }
    void SetBroadcastEnabled(bool on);
    bool BroadcastEnabled() const { return FBroadcast; }

    bool Active() const { return FSock >= 0; }
    // Resolves the host and opens the socket; ESyslogError with the reason when that fails.
    void Activate();
    void Deactivate();
    // Sends `text` stamped with the present local time; ESyslogError when it cannot be sent.
    void Send(const std::string& text);

    int Facility = 1;  // user-level messages
    int Severity = 6;  // informational
    std::string Tag = "MorvaneLite";

    // The datagram for a message: the header, then `text` cut (at a character boundary) so that
    // the whole stays within 1024 bytes; control characters in the text become blanks.
    static std::string FormatMessage(int facility, int severity, TDateTime localTime, const std::string& hostName,
                                     const std::string& tag, const std::string& text);

private:
    std::string FHost;
    uint16_t FPort = 514;
    bool FBroadcast = false;
    int FSock = -1;
    std::string FAddr;  // the resolved socket address, as bytes
    std::string FHostName;
};

} // namespace mv
