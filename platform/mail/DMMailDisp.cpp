/*
 * Sends mail over SMTP with libcurl and reports the progress as text lines to a listener. SendMail
 * checks the addresses, builds the body and the attachments, sets up one curl handle and blocks
 * until the transfer has ended. Meanwhile libcurl hands the protocol lines to Trace, which feeds
 * them back into the same TDMMail as sent commands and received replies. Those two handlers share
 * FConnected, FInAuth and FSending, so they depend on lines arriving in protocol order. Log text
 * passes through LogToMemo on its way to FLogNoti. SendMyMail wraps all this for a single message.
 */
#include "DMMailDisp.h"

#include "MvArchive.h"
#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvEnumWords.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <curl/curl.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace mv {

// Process-wide TLS setup, read at each send: an empty CAFile leaves libcurl's default certificate
// store in use.
TMailTLSSetup FMailTLS;

namespace {

// Standard Base64 with padding: three bytes become four characters, one left over gives two
// characters and "==", two left over give three and "=". The bytes C3 A9 become "w6k=".
std::string Base64(const std::string& in)
{
    static const char* tbl = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        // The uint8_t casts matter where char is signed: a byte such as 0xC3 would otherwise be
        // sign-extended and push the table index out of range.
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += {tbl[v >> 18], tbl[(v >> 12) & 63], tbl[(v >> 6) & 63], tbl[v & 63]};
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += {tbl[v >> 18], tbl[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += {tbl[v >> 18], tbl[(v >> 12) & 63], tbl[(v >> 6) & 63], '='};
    }
    return out;
}

std::string RemovePercent(std::string s)
{
    std::erase(s, '%');
    return s;
}

// Characters of a UTF-8 text (continuation bytes do not count).
size_t CharCount(const std::string& s)
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the others counts code points:
    // C3 A9 is one character.
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Seconds since midnight UTC, 0 to 86399. LogToMemo only compares it for equality, so the wrap at
// midnight does no harm.
uint32_t SecondOfDay()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() % 86400);
}

// The mail date of RFC 5322: English day and month names whatever the user's locale.
std::string RfcDate(bool utc, std::time_t t)
{
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    if (utc) gmtime_r(&t, &tm);
    else localtime_r(&t, &tm);
    // tm_gmtoff is in seconds east of UTC. The sign is taken off before splitting into hours and
    // minutes: -12600 s gives -210 min, printed as "-0330".
    const long off = utc ? 0 : tm.tm_gmtoff / 60;
    const long absOff = off < 0 ? -off : off;
    return fmt::format("{}, {:02d} {} {:04d} {:02d}:{:02d}:{:02d} {}{:02d}{:02d}", days[tm.tm_wday % 7], tm.tm_mday,
                       months[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       off < 0 ? '-' : '+', absOff / 60, absOff % 60);
}

// Splits the trace's bytes into lines.
std::vector<std::string> Lines(const char* data, size_t size)
{
    // Empty lines are kept, a CR goes only when it stands before a LF, and a last piece without a
    // LF still counts as a line.
    std::vector<std::string> out;
    std::string cur;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            out.push_back(cur);
            cur.clear();
        } else {
            cur += data[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// Debug callback of libcurl, run inside curl_easy_perform with the TDMMail as user pointer. The
// data is not null-terminated, hence the size. Only commands and replies are passed on; the
// message content and TLS data are dropped, so they stay out of the log. libcurl requires 0 as the
// answer.
int Trace(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* m = static_cast<TDMMail*>(user);
    if (type == CURLINFO_HEADER_OUT)
        for (const auto& l : Lines(data, size)) m->ScSMTPClientSendCommand(l);
    else if (type == CURLINFO_HEADER_IN)
        for (const auto& l : Lines(data, size)) m->ScSMTPClientReadReply(l);
    return 0;
}

struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct TMimeFree {
    void operator()(curl_mime* m) const { curl_mime_free(m); }
};
struct TSListFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

std::vector<std::string> ParseMailAddresses(const std::string& mailTo)
{
    std::vector<std::string> out;
    std::string rest = mailTo;
    while (!rest.empty()) {
        std::string item = Trim(ExtractToChar(rest, ','));
        const auto lt = item.find('<'), gt = item.find('>');
        if (lt != std::string::npos && gt != std::string::npos && gt > lt) item = Trim(item.substr(lt + 1, gt - lt - 1));
        const auto at = item.find('@');
        // No line breaks or blanks: an address never smuggles a second command.
        if (at != std::string::npos && at > 0 && at + 1 < item.size() &&
            item.find_first_of(" \r\n\t<>") == std::string::npos)
            out.push_back(item);
    }
    return out;
}

// Printable ASCII passes unchanged; otherwise the whole text becomes one encoded word, as "é"
// becomes "=?UTF-8?B?w6k=?=". Control characters count as not plain, so a line break in a subject
// is encoded and cannot begin a new header.
std::string EncodeHeaderWord(const std::string& text)
{
    bool plain = true;
    for (unsigned char c : text) plain = plain && c >= 32 && c < 127;
    return plain ? text : "=?UTF-8?B?" + Base64(text) + "?=";
}

TDMMail::TDMMail()
{
    // libcurl's global setup must run before a handle is made; call_once runs it for the first
    // object and lets concurrent constructors wait for it.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
TDMMail::~TDMMail() = default;

void TDMMail::LogToMemo(const std::string& text)
{
    if (!FLogNoti) return;
    const std::string line = Trim(text);
    const uint32_t sec = SecondOfDay();
    // Drops a line only when it repeats the one just before it within the same second; A, B, A all
    // get through.
    if (SameTextAZ(line, FLastLog) && sec == FLastLogSec) return;
    FLastLog = line;
    FLastLogSec = sec;
    FLogNoti(this, line);
}

void TDMMail::ScSMTPClientBeforeConnect() { LogToMemo("SMTP-STATUS=Before Connect"); }
void TDMMail::ScSMTPClientAfterConnect() { LogToMemo("SMTP-STATUS=After Connect"); }
void TDMMail::ScSMTPClientBeforeDisconnect() { LogToMemo("SMTP-STATUS=Before Disconnect"); }
void TDMMail::ScSMTPClientAfterDisconnect() { LogToMemo("SMTP-STATUS=After Disconnect"); }

void TDMMail::ScSMTPClientError(const std::string& msg, int32_t code)
{
    LogToMemo(fmt::sprintf("SMTP-STATUS=Error %s (%d)", msg, code));
}

void TDMMail::ScSMTPClientRecipientError(const std::string& address, int32_t code, const std::string& text)
{
    LogToMemo(fmt::sprintf("%s SMTP with %s (%d | %s)", "ERROR", address, code, text));
}

void TDMMail::ScSMTPClientSendCommand(const std::string& line)
{
    std::string shown = line;
    // From AUTH until the server's verdict every line sent carries login data.
    if (StartsTextAZ(line, "AUTH")) {
        FInAuth = true;
        // The search starts behind "AUTH ", so it finds the blank after the mechanism: "AUTH PLAIN
        // AGFi" is shown as "AUTH PLAIN ****", while "AUTH LOGIN" has nothing to hide and stays
        // whole.
        const auto sp = line.find(' ', 5);
        shown = sp == std::string::npos ? line : line.substr(0, sp) + " ****";
    } else if (FInAuth) {
        shown = "****";
    } else if (StartsTextAZ(line, "MAIL FROM:")) {
        // The envelope starts only once the login (if any) succeeded: the message goes now.
        LogToMemo("BEFORE_SEND");
    }
    if (SameTextAZ(shown, FSending)) return;
    // Also the memory of the last command, which ScSMTPClientReadReply uses to tell which
    // recipient a reply belongs to.
    FSending = shown;
    LogToMemo(fmt::sprintf("SMTP-Sending=%s", shown));
}

void TDMMail::ScSMTPClientReadReply(const std::string& line)
{
    // The server speaks first in SMTP, so the first reply line shows that the connection stands.
    if (!FConnected) {
        FConnected = true;
        ScSMTPClientAfterConnect();
    }
    // 334 asks for more login data, so masking goes on; any other code, such as 235 or 535, is the
    // verdict and ends it.
    if (FInAuth && line.size() >= 3 && line.compare(0, 3, "334") != 0) FInAuth = false;
    LogToMemo(fmt::sprintf("SMTP-STATUS=Reply %s", line));
    // A refused recipient is reported and skipped; the mail goes to the others.
    int32_t code = 0;
    if (StartsTextAZ(FSending, "RCPT TO:") && line.size() >= 3 && TryStrToInt(line.substr(0, 3), code) && code >= 400)
        ScSMTPClientRecipientError(TextBetween(FSending, '<', '>'), code, Trim(line.substr(3)));
}

// Answers true when libcurl reports success, or when it reports a failure and FIgnoreErr is set.
// An empty recipient list, a nested call and an exception answer false regardless of FIgnoreErr.
bool TDMMail::SendMail(const std::string& mSMTP, const std::string& mUser, const std::string& mFrom, int32_t mPort,
                       int32_t mSSL, const std::string& mailPass, const std::string& mailTo, const std::string& mailTop,
                       const std::string& mailTxt, const std::vector<std::string>* attFileLst, bool zip)
{
    // Refuses a nested call, for example from a log listener during a send. The guard below is
    // created only after this check, so a refused call leaves the flag of the running one alone.
    if (FInSend) return false;
    FInSend = true;
    struct TReset {
        bool& f;
        ~TReset() { f = false; }
    } reset{FInSend};
    // Declared outside the try block so that the archive can be removed after success and failure
    // alike.
    std::string zipFile;
    bool result = false;
    try {
        // The password appears in the log only as one "#" per character.
        LogToMemo(fmt::sprintf("SMTP: HOST=%s PORT=%d USER=%s PASS=%s", mSMTP, mPort, mUser,
                               std::string(CharCount(mailPass), '#')));
        LogToMemo(fmt::sprintf("SENDMAIL: FROM=%s TO=%s TOPIC=%s", mFrom, mailTo, mailTop));
        const std::vector<std::string> rcpt = ParseMailAddresses(mailTo);
        if (rcpt.empty()) {
            LogToMemo(fmt::sprintf("%s_TO=%s", "ERROR", mailTo));
            return false;
        }
        std::string rcptText;
        for (const auto& r : rcpt) rcptText += (rcptText.empty() ? "" : ",") + r;
        LogToMemo(fmt::sprintf("START=%s", rcptText));
        // A line break in the sender would start another SMTP command or header: it goes.
        std::string sender = mFrom;
        std::erase_if(sender, [](char ch) { return ch == '\r' || ch == '\n'; });
        const auto senderAddr = ParseMailAddresses(sender);
        // The envelope takes the bare address, while the From header keeps the whole sender text
        // with its display name.
        const std::string fromAddr = senderAddr.empty() ? sender : senderAddr.front();

        std::vector<std::string> attach, toZip;
        if (attFileLst) {
            for (const auto& f : *attFileLst) {
                std::error_code ec;
                // Missing files and folders are skipped without failing the mail; the error_code
                // form keeps the check from throwing.
                if (!fs::is_regular_file(f, ec)) continue;
                LogToMemo(fmt::sprintf("ATTECHMENT: %s", f));
                (zip ? toZip : attach).push_back(f);
            }
        }
        if (!toZip.empty()) {
            zipFile = CompleteFileName(sdTMP, "Morvane", fiZIP);
            if (!ZipMyFiles(zipFile, toZip).empty()) attach.push_back(zipFile);
        }
        // The date line heads a body that has any line at all.
        const std::string text = mailTxt.empty() ? mailTop : mailTxt;
        const std::string body =
            text.empty() ? text
                         : fmt::sprintf("%s [%s]", DateTimeToStr(TM.Now(), UserFormatSettings()), "Morvane") + "\r\n" + text;

        // Send
        result = true;
        const auto start = std::chrono::steady_clock::now();
        ++FMailCnt;
        LogToMemo(fmt::sprintf("MAILTO: %s", rcptText));
        LogToMemo(fmt::sprintf("SUBJECT: %s", mailTop));
        LogToMemo("BEFORE_CONNECT");
        std::unique_ptr<CURL, TCurlFree> c(curl_easy_init());
        if (!c) throw std::runtime_error("mail library not available");
        const std::string host = mSMTP.find(':') != std::string::npos ? "[" + mSMTP + "]" : mSMTP;
        const std::string url = fmt::format("{}://{}:{}", mSSL == tmImplicitTLS ? "smtps" : "smtp", host, mPort);
        curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
        // A login is never sent unencrypted: with one, STARTTLS is required whatever the mode.
        long useSsl = CURLUSESSL_NONE;
        // CURLUSESSL_ALL fails the send when the server offers no TLS, whereas CURLUSESSL_TRY
        // carries on in plain text. So tmAllowExplicitTLS keeps its meaning only without a user.
        if (mSSL == tmRequireExplicitTLS || (!mUser.empty() && mSSL != tmImplicitTLS)) useSsl = CURLUSESSL_ALL;
        else if (mSSL == tmAllowExplicitTLS) useSsl = CURLUSESSL_TRY;
        curl_easy_setopt(c.get(), CURLOPT_USE_SSL, useSsl);
        // This sets the lowest version accepted; later TLS versions are still negotiated.
        curl_easy_setopt(c.get(), CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(c.get(), CURLOPT_SSL_VERIFYHOST, 2L);
        if (!FMailTLS.CAFile.empty()) curl_easy_setopt(c.get(), CURLOPT_CAINFO, FMailTLS.CAFile.c_str());
        if (!mUser.empty()) {
            curl_easy_setopt(c.get(), CURLOPT_USERNAME, mUser.c_str());
            curl_easy_setopt(c.get(), CURLOPT_PASSWORD, mailPass.c_str());
        }
        curl_easy_setopt(c.get(), CURLOPT_CONNECTTIMEOUT, 30L);
        // Limits the whole operation in seconds, attachments included, not just a silent
        // connection.
        curl_easy_setopt(c.get(), CURLOPT_TIMEOUT, 600L);
        curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
        const std::string from = "<" + fromAddr + ">";
        curl_easy_setopt(c.get(), CURLOPT_MAIL_FROM, from.c_str());
        std::unique_ptr<curl_slist, TSListFree> rcptList;
        // curl_slist_append returns the list's head, so ownership is released into the call and
        // taken back from its result.
        for (const auto& r : rcpt) rcptList.reset(curl_slist_append(rcptList.release(), ("<" + r + ">").c_str()));
        // libcurl keeps only the pointer to this list, as with the headers and the MIME tree
        // below, so all three must live until curl_easy_perform has returned.
        curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT, rcptList.get());
        // Lets the mail go on to the remaining recipients when some are refused; if all are
        // refused, the transfer still fails.
        curl_easy_setopt(c.get(), CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);

        std::unique_ptr<curl_slist, TSListFree> headers;
        auto addHeader = [&](const std::string& h) { headers.reset(curl_slist_append(headers.release(), h.c_str())); };
        addHeader("Date: " + RfcDate(FUTCTime, std::time(nullptr)));
        addHeader("From: " + sender);
        addHeader("To: " + rcptText);
        addHeader("Subject: " + EncodeHeaderWord(mailTop));
        addHeader("MIME-Version: 1.0");
        curl_easy_setopt(c.get(), CURLOPT_HTTPHEADER, headers.get());
        std::unique_ptr<curl_mime, TMimeFree> mime(curl_mime_init(c.get()));
        curl_mimepart* part = curl_mime_addpart(mime.get());
        curl_mime_data(part, body.c_str(), body.size());
        curl_mime_type(part, "text/plain; charset=UTF-8");
        curl_mime_encoder(part, "quoted-printable");
        for (const auto& a : attach) {
            part = curl_mime_addpart(mime.get());
            // Only the file name is handed over here and the content is read during the transfer,
            // so the temporary archive must not be removed before that.
            curl_mime_filedata(part, a.c_str());
            curl_mime_type(part, "application/octet-stream");
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(c.get(), CURLOPT_MIMEPOST, mime.get());
        // Without VERBOSE libcurl never calls the debug function, and the protocol log and
        // recipient errors would be lost.
        curl_easy_setopt(c.get(), CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(c.get(), CURLOPT_DEBUGFUNCTION, Trace);
        curl_easy_setopt(c.get(), CURLOPT_DEBUGDATA, this);

        ScSMTPClientBeforeConnect();
        // Both flags are reset before the transfer because Trace starts using them as soon as the
        // greeting arrives.
        FConnected = false;
        FInAuth = false;
        const CURLcode rc = curl_easy_perform(c.get());
        ScSMTPClientBeforeDisconnect();
        // Cleaning up the handle closes its connection, so it belongs between the two disconnect
        // messages.
        c.reset();
        ScSMTPClientAfterDisconnect();
        if (rc == CURLE_OK) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            LogToMemo(fmt::sprintf("AFTER_SEND: %dms [SUCCESS=%d]", int64_t(ms.count()), FMailCnt));
            FMailItm.clear();
        } else {
            // A refused login, a certificate that does not verify or a lost connection: not sent.
            ScSMTPClientError(RemovePercent(curl_easy_strerror(rc)), int32_t(rc));
            LogToMemo(fmt::sprintf("%s: %s", "ERROR", RemovePercent(curl_easy_strerror(rc))));
            result = FIgnoreErr;
        }
    } catch (const std::exception& e) {
        LogToMemo(fmt::sprintf("%s: %s", "ERROR", RemovePercent(e.what())));
        result = false;
    }
    std::error_code ec;
    if (!zipFile.empty()) fs::remove(zipFile, ec);
    return result;
}

// Sends one message with a TDMMail of its own and answers -1 when SendMail returns true, 0
// otherwise.
int32_t SendMyMail(const std::string& mSMTP, const std::string& mUser, const std::string& mFrom, int32_t mPort,
                   int32_t mSSL, const std::string& mailPass, const std::string& mailTo, const std::string& mailTop,
                   const std::string& mailTxt, const std::vector<std::string>* attFileLst, bool zip,
                   TLogNotify logNoti)
{
    auto m = std::make_unique<TDMMail>();
    m->FLogNoti = std::move(logNoti);
    return m->SendMail(mSMTP, mUser, mFrom, mPort, mSSL, mailPass, mailTo, mailTop, mailTxt, attFileLst, zip) ? -1 : 0;
}

} // namespace mv
