// File transfer by FTP: the unit's operations over the program's FTP client.
#include "ComUnit.h"

#include "MvFtpClient.h"

#include <fmt/printf.h>

#include <filesystem>

namespace mv {

namespace {

class TComCurlFtp : public TComFtp {
public:
    void SetServer(const std::string& host, uint16_t port) override
    {
        FFtp.Settings().Host = host;
        FFtp.Settings().Port = port;
    }
    bool GetFile(const std::string& devicePath, TBytes& out) override
    {
        FFtp.OnWork = OnWork;
        FFtp.OnBegin = OnBegin;
        return FFtp.Get(devicePath, out);
    }
    bool GetFile(const std::string& devicePath, const std::string& localFile, bool resume) override
    {
        FFtp.OnWork = OnWork;
        FFtp.OnBegin = OnBegin;
        return FFtp.Get(devicePath, localFile, resume);
    }
    bool SendFile(const std::string& localFile, const std::string& deviceFolder) override
    {
        FFtp.OnWork = OnWork;
        return FFtp.Put(localFile, deviceFolder);
    }
    std::string LastError() const override { return FFtp.LastError(); }

private:
    TFtpClient FFtp;
};

int64_t LocalFileSize(const std::string& fn)
{
    std::error_code ec;
    const auto sz = std::filesystem::file_size(std::filesystem::u8path(fn), ec);
    return ec ? 0 : static_cast<int64_t>(sz);
}

} // namespace

std::unique_ptr<TComFtp> NewComFtp() { return std::make_unique<TComCurlFtp>(); }

namespace {

// Connects the client to the unit's device for one operation and reports its steps.
struct TFtpSession {
    TComFtp& Ftp;
    TFtpSession(TComUnit& u, TComFtp& f, TWorkMode mode) : Ftp(f)
    {
        Ftp.SetServer(u.Host(), u.FTPPort());
        Ftp.OnWork = [&u, mode](int64_t n) { u.WorkEvent(mode, n, WorkWorking); };
        // a download's begin carries the size the server reports, as a CCCI frame's carries its own
        Ftp.OnBegin = [&u, mode](int64_t n) { u.WorkEvent(mode, n, WorkBegin); };
    }
    ~TFtpSession()
    {
        Ftp.OnWork = nullptr;
        Ftp.OnBegin = nullptr;
    }
};

} // namespace

bool TComUnit::GetFTPFile(const std::string& devicePath, TBytes& out)
{
    if (!FFTPClient) {
        WriteLog("FTP: no client", true);
        return false;
    }
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmRead);
    const bool ok = FFTPClient->GetFile(devicePath, out);
    WorkEvent(wmRead, 0, WorkEnd);
    if (!ok) WriteLog("FTP: " + FFTPClient->LastError(), true);
    return ok;
}

bool TComUnit::GetFTPFile(const std::string& devicePath, const std::string& localFile, bool overwrite, bool resume)
{
    if (!FFTPClient) {
        WriteLog("FTP: no client", true);
        return false;
    }
    std::error_code ec;
    if (!overwrite && !resume && std::filesystem::exists(std::filesystem::u8path(localFile), ec)) {
        WriteLog("FTP: not replacing " + localFile, true);
        return false;
    }
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmRead);
    const bool ok = FFTPClient->GetFile(devicePath, localFile, resume);
    WorkEvent(wmRead, 0, WorkEnd);
    if (!ok) WriteLog("FTP: " + FFTPClient->LastError(), true);
    return ok;
}

bool TComUnit::SendFTPFile(const std::string& localFile, const std::string& deviceFolder)
{
    if (!FFTPClient) {
        WriteLog("FTP: no client", true);
        return false;
    }
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmWrite);
    WorkEvent(wmWrite, LocalFileSize(localFile), WorkBegin);
    const bool ok = FFTPClient->SendFile(localFile, deviceFolder);
    WorkEvent(wmWrite, 0, WorkEnd);
    if (!ok) WriteLog("FTP: " + FFTPClient->LastError(), true);
    return ok;
}

bool TComUnit::SendFTPFiles(const std::vector<std::string>& localFiles, const std::string& deviceFolder)
{
    if (!FFTPClient) {
        WriteLog("FTP: no client", true);
        return false;
    }
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmWrite);
    for (const std::string& fn : localFiles) {
        WorkEvent(wmRead, LocalFileSize(fn), WorkBegin);
        WriteLog(fmt::sprintf("FTP - Send File: %s", fn), true);
        const bool ok = FFTPClient->SendFile(fn, deviceFolder);
        WorkEvent(wmRead, 0, WorkEnd);
        if (!ok) {
            WriteLog(fmt::sprintf("FTP - Error: %s", FFTPClient->LastError()), true);
            return false;
        }
    }
    return true;
}

} // namespace mv
