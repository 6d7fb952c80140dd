// Sending one mail over SMTP with optional attachments (or one ZIP of them), every step reported
// to a log callback. The server's certificate and host name are always verified (TLS 1.2 at
// least); a login is only ever sent encrypted; no AUTH line and no password reaches the log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

// Log callback: sender and the line.
using TLogNotify = std::function<void(void* sender, const std::string& msg)>;

// TLS modes by ordinal.
enum TScTLSMode : int32_t { tmDisableTLS, tmImplicitTLS, tmRequireExplicitTLS, tmAllowExplicitTLS };

// Trust settings of mail sending: a CA file instead of the system's store (empty: the system's).
struct TMailTLSSetup {
    std::string CAFile;
};
extern TMailTLSSetup FMailTLS;

class TDMMail {
public:
    TDMMail();
    ~TDMMail();

    bool FInSend = false;
    bool FIgnoreErr = false;
    bool FUTCTime = false;
    std::string FSending;
    uint32_t FLastLogSec = 0;
    std::string FLastLog;
    std::string FMailItm;
    int32_t FMailCnt = 0;
    TLogNotify FLogNoti;

    bool SendMail(const std::string& mSMTP, const std::string& mUser, const std::string& mFrom, int32_t mPort,
                  int32_t mSSL, const std::string& mailPass, const std::string& mailTo, const std::string& mailTop,
                  const std::string& mailTxt, const std::vector<std::string>* attFileLst, bool zip);
    // One log line (trimmed); the same line within the same second is dropped.
    void LogToMemo(const std::string& line);

    // The transfer's events, each reported as a log line.
    void ScSMTPClientBeforeConnect();
    void ScSMTPClientAfterConnect();
    void ScSMTPClientBeforeDisconnect();
    void ScSMTPClientAfterDisconnect();
    // One command line sent (login data masked) and one reply line read.
    void ScSMTPClientSendCommand(const std::string& line);
    void ScSMTPClientReadReply(const std::string& line);
    void ScSMTPClientError(const std::string& msg, int32_t code);
    // A recipient the server refused; the mail goes on to the others.
    void ScSMTPClientRecipientError(const std::string& address, int32_t code, const std::string& text);

private:
    bool FInAuth = false;
    bool FConnected = false;
};

// Sends one mail; all bits set (-1) for success, else 0.
int32_t SendMyMail(const std::string& mSMTP, const std::string& mUser, const std::string& mFrom, int32_t mPort,
                   int32_t mSSL, const std::string& mailPass, const std::string& mailTo, const std::string& mailTop,
                   const std::string& mailTxt, const std::vector<std::string>* attFileLst, bool zip,
                   TLogNotify logNoti);

// The addresses of a recipient text ("a@x, Name <b@y>"); entries without an address are dropped.
std::vector<std::string> ParseMailAddresses(const std::string& mailTo);
// RFC 2047 "B" encoding of a header text that is not plain ASCII.
std::string EncodeHeaderWord(const std::string& text);

} // namespace mv
