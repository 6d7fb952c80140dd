// File transfer by FTP: the unit's operations over the program's FTP client.
#include "ComUnit.h"

#include "MvFtpClient.h"

#include <fmt/printf.h>

#include <filesystem>

namespace mv {

namespace {

// Callbacks set on this object reach the client only when a transfer starts: each transfer method
// assigns the ones it needs to FFtp first and then makes the blocking call.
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
        // An upload hands over Cancelled but no OnBegin. Its callers in TComUnit raise the begin
        // event themselves, with the size of the local file.
        FFtp.OnWork = OnWork;
        FFtp.Cancelled = Cancelled;
        return FFtp.Put(localFile, deviceFolder);
    }
    bool DeleteFile(const std::string& devicePath) override { return FFtp.Delete(devicePath); }
    void Abort() override { FFtp.Abort(); }
    std::string LastError() const override { return FFtp.LastError(); }

private:
    TFtpClient FFtp;
};

// The error_code overload keeps file_size from throwing. A file that cannot be measured counts as
// 0 bytes, so it is still announced and the transfer itself decides whether it fails.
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
    // Both lambdas hold the unit by reference, so a session must not outlive it. It is meant as a
    // local variable around one blocking transfer.
    TFtpSession(TComUnit& u, TComFtp& f, TWorkMode mode) : Ftp(f)
    {
        Ftp.SetServer(u.Host(), u.FTPPort());
        Ftp.OnWork = [&u, mode](int64_t n) { u.WorkEvent(mode, n, WorkWorking); };
        // a download's begin carries the size the server reports, as a CCCI frame's carries its own
        Ftp.OnBegin = [&u, mode](int64_t n) { u.WorkEvent(mode, n, WorkBegin); };
    }
    // Runs on every way out of the operation, after its end event and its log line, and takes the
    // lambdas with their reference to the unit off the TComFtp object.
    ~TFtpSession()
    {
        Ftp.OnWork = nullptr;
        Ftp.OnBegin = nullptr;
    }
};

} // namespace

// Asked before every transfer the unit starts. FFtpRunning is cleared by a task on the loop and
// not by the upload's thread, so the client counts as held until the loop has run that task.
bool TComUnit::FtpClientFree() const
{
    if (!FFTPClient) {
        WriteLog("FTP: no client", true);
        return false;
    }
    // (the client serves one operation at a time: an upload beside the loop holds it)
    if (FFtpRunning) {
        WriteLog("FTP: an upload is still under way", true);
        return false;
    }
    return true;
}

bool TComUnit::GetFTPFile(const std::string& devicePath, TBytes& out)
{
    if (!FtpClientFree()) return false;
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmRead);
    const bool ok = FFTPClient->GetFile(devicePath, out);
    // The end event goes out before the result is looked at, so a failed download closes its
    // progress too.
    WorkEvent(wmRead, 0, WorkEnd);
    if (!ok) WriteLog("FTP: " + FFTPClient->LastError(), true);
    return ok;
}

bool TComUnit::GetFTPFile(const std::string& devicePath, const std::string& localFile, bool overwrite, bool resume)
{
    if (!FtpClientFree()) return false;
    std::error_code ec;
    // Only a plain download is refused here, before any connection is made. With resume set, an
    // existing file is accepted even if overwrite is false. If exists() itself fails it yields
    // false, and the download goes ahead.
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
    if (!FtpClientFree()) return false;
    WriteLog("FTP Connecting");
    TFtpSession s(*this, *FFTPClient, wmWrite);
    WorkEvent(wmWrite, LocalFileSize(localFile), WorkBegin);
    const bool ok = FFTPClient->SendFile(localFile, deviceFolder);
    WorkEvent(wmWrite, 0, WorkEnd);
    if (!ok) WriteLog("FTP: " + FFTPClient->LastError(), true);
    return ok;
}

// Returns true as soon as the thread is started; the outcome reaches Done later, on the loop. When
// this returns false, Done is not called at all.
bool TComUnit::SendFTPFiles(const std::vector<std::string>& localFiles, const std::string& deviceFolder,
                            std::function<void(TFtpSendResult)> Done)
{
    if (!FtpClientFree()) return false;
    // An earlier upload may have ended without anyone joining its thread. Assigning a new
    // std::thread to one that is still joinable would terminate the program.
    if (FFtpThread.joinable()) FFtpThread.join();
    WriteLog("FTP Connecting");
    // Cleared before the thread starts, or the flag of an earlier cancel would end the new upload
    // ahead of its first file.
    FFtpCancel = false;
    FFtpRunning = true;
    FFTPClient->SetServer(Host(), FTPPort());
    // The client runs on the upload's thread: what it tells reaches the unit through the loop,
    // a progress at most every 50 ms (the loop is no place for every piece the socket took).
    auto lastTold = std::make_shared<std::chrono::steady_clock::time_point>();
    // The time of the last report is held by shared_ptr, so copies of this callback share it. If a
    // progress is told at 0 ms, one at 20 ms is dropped and one at 60 ms is posted.
    FFTPClient->OnWork = [this, lastTold](int64_t n) {
        const auto now = std::chrono::steady_clock::now();
        if (now - *lastTold < std::chrono::milliseconds(50)) return;
        *lastTold = now;
        PostToLoop([this, n] { WorkEvent(wmWrite, n, WorkWorking); }, false);
    };
    FFTPClient->OnBegin = nullptr;
    FFTPClient->Cancelled = [this] { return FFtpCancel.load(); };
    FFtpThread = std::thread([this, localFiles, deviceFolder, done = std::move(Done)]() mutable {
        TFtpSendResult result = TFtpSendResult::Sent;
        std::vector<std::string> put;
        for (const std::string& fn : localFiles) {
            if (FFtpCancel) {
                result = TFtpSendResult::Cancelled;
                break;
            }
            const int64_t size = LocalFileSize(fn);
            PostToLoop([this, fn, size] {
                WorkEvent(wmRead, size, WorkBegin);
                WriteLog(fmt::sprintf("FTP - Send File: %s", fn), true);
            }, false);
            std::string folder = deviceFolder;
            if (!folder.empty() && folder.back() != '/') folder += '/';
            // Noted before the transfer starts, so that a file cut off halfway is deleted after a
            // cancel as well. Folder "a/b" and local file "x/y.bin" give "a/b/y.bin".
            put.push_back(folder + PathUtf8(std::filesystem::u8path(fn).filename()));
            const bool ok = FFTPClient->SendFile(fn, deviceFolder);
            PostToLoop([this] { WorkEvent(wmRead, 0, WorkEnd); }, false);
            // Asked before ok: a transfer broken off by the cancel would otherwise be reported as
            // Failed, and the files already sent would stay on the device.
            if (FFtpCancel) {
                result = TFtpSendResult::Cancelled;
                break;
            }
            if (!ok) {
                // The error text is taken here on the upload's thread and travels by value, since
                // the client may have a different last error by the time the loop runs the task.
                PostToLoop([this, why = FFTPClient->LastError()] {
                    WriteLog(fmt::sprintf("FTP - Error: %s", why), true);
                }, false);
                result = TFtpSendResult::Failed;
                break;
            }
        }
        if (result == TFtpSendResult::Cancelled) {
            // the device takes none of it: the part on its way and the files before it go again
            for (const std::string& p : put) {
                const bool gone = FFTPClient->DeleteFile(p);
                PostToLoop([this, p, gone, why = gone ? std::string() : FFTPClient->LastError()] {
                    WriteLog(gone ? "FTP - Deleted after the cancel: " + p : "FTP - Not deleted: " + p + ": " + why, true);
                }, false);
            }
        }
        // The thread's last step. FFtpRunning falls before done is called, so done may start the
        // next upload: the client is free again, and the join there waits only for a thread with
        // nothing left to do.
        PostToLoop([this, result, done = std::move(done)] {
            FFTPClient->OnWork = nullptr;
            FFTPClient->Cancelled = nullptr;
            FFtpRunning = false;
            if (done) done(result);
        }, false);
    });
    return true;
}

void TComUnit::CancelFTPSend()
{
    if (!FFtpRunning) return;
    // Set before Abort, so that the thread finds the flag when its transfer breaks off. This
    // method does not wait for the thread.
    FFtpCancel = true;
    // (the upload's thread asks the flag too, between its steps)
    if (FFTPClient) FFTPClient->Abort();
}

// Blocks until the thread has ended, including its deletions after a cancel. The closing task may
// still be queued on the loop then, so FFtpRunning can still be set and Done still be due.
void TComUnit::StopFTPSend()
{
    CancelFTPSend();
    if (FFtpThread.joinable()) FFtpThread.join();
}

} // namespace mv
