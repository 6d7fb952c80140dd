// Plain FTP client for a device's file server: anonymous login, binary, passive mode over IPv4,
// absolute paths on the server, resume by REST, and every transfer checked against the size
// the server reports. One connection per operation; it is closed when the operation ends.
//
// Blocking: every call runs the whole transfer on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mv {

struct TFtpSettings {
    std::string Host;
    uint16_t Port = 21;
    std::string User = "anonymous";
    // Anonymous FTP asks for a mail address as password; any placeholder serves.
    std::string Password = "morvane@localhost";
    long ConnectTimeoutS = 10;
    // A transfer slower than MinBytesPerS over any SpeedWindowS seconds is given up.
    long MinBytesPerS = 1024;
    long SpeedWindowS = 10;
    // The whole of a transfer may take DeadlineBaseS plus its size at MinBytesPerS.
    long DeadlineBaseS = 30;
    // Largest file fetched into memory.
    uint64_t MaxMemoryBytes = 512ull << 20;
};

class TFtpClient {
public:
    explicit TFtpClient(TFtpSettings settings = {});
    TFtpSettings& Settings() { return FSet; }

    // Progress of a running transfer: bytes moved so far (of this call).
    std::function<void(int64_t done)> OnWork;
    // A download's bytes to move, once the server told its size (before the first OnWork).
    std::function<void(int64_t size)> OnBegin;
    // Asked with the progress of a transfer (on the calling thread): true gives it up, and the call
    // answers false. Not asked while the client waits for the server's word after the last bytes
    // went into the socket: `Abort` reaches that too.
    std::function<bool()> Cancelled;

    // Size of a server file; -1 when the server does not report one (missing file too).
    int64_t Size(const std::string& serverPath);
    // Fetches a server file into memory; true when all of it, and exactly its size, arrived.
    bool Get(const std::string& serverPath, std::vector<uint8_t>& out);
    // Fetches a server file into a local file. With `resume` an existing local file is
    // continued from its length (REST); otherwise the file is fetched into a new file that
    // replaces the local one only when all of it arrived (a failed or short transfer leaves the
    // local file as it was). True when the local file ends up with exactly the server's size.
    bool Get(const std::string& serverPath, const std::string& localFile, bool resume);
    // Uploads a local file into a server folder under its own name (replacing one there); true
    // when the server then reports the local size.
    bool Put(const std::string& localFile, const std::string& serverFolder);
    // Gives the running transfer up at once from any thread: its connections are shut down (a
    // peer that holds the data back, or a file already in the socket's buffers, waits for nobody).
    // The call running then answers false.
    void Abort();
    // Deletes a server file; true when the server took the command. Not given up by `Cancelled`
    // (it cleans up after a cancel): bounded by `ConnectTimeoutS` for the whole.
    bool Delete(const std::string& serverPath);

    // What went wrong with the last call that answered false or -1.
    const std::string& LastError() const { return FError; }

    // Server paths are written as on the device ("/ramdrive0/ccci/x", "flashdrive0/data/..."):
    // both are taken from the server's root. The URL of such a path; empty when the path holds
    // a control character (it would end the FTP command) or a ".." segment, or is empty.
    std::string UrlOf(const std::string& serverPath) const;

    // The connections of the running operation, as `Abort` reaches them.
    struct TSocketList;

private:
    TFtpSettings FSet;
    std::string FError;
    std::shared_ptr<TSocketList> FSockets;
};

} // namespace mv
