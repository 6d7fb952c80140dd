#include "MvFtpClient.h"

#include "MvNewFile.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

namespace fs = std::filesystem;

struct TFtpClient::TSocketList {
    std::mutex Lock;
    std::set<curl_socket_t> Open;
};

namespace {

curl_socket_t OpenSocket(void* p, curlsocktype, curl_sockaddr* a)
{
    auto* list = static_cast<TFtpClient::TSocketList*>(p);
    std::lock_guard<std::mutex> g(list->Lock);
    const curl_socket_t fd = socket(a->family, a->socktype | SOCK_CLOEXEC, a->protocol);
    if (fd != CURL_SOCKET_BAD) list->Open.insert(fd);
    return fd;
}

int CloseSocket(void* p, curl_socket_t fd)
{
    auto* list = static_cast<TFtpClient::TSocketList*>(p);
    // closed under the lock: `Abort` never shuts a number down that another open has reused
    std::lock_guard<std::mutex> g(list->Lock);
    list->Open.erase(fd);
    return close(fd);
}

struct TCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using TCurlPtr = std::unique_ptr<CURL, TCurlFree>;

struct TFileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileClose>;

bool CurlReady()
{
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

// One operation: its connection lives as long as the handle, so a size query and the transfer
// that follows share it.
class TFtpOp {
public:
    TFtpOp(const TFtpSettings& s, std::function<void(int64_t)>* onWork, std::function<bool()>* cancelled = nullptr,
           TFtpClient::TSocketList* sockets = nullptr)
        : FSet(s), FOnWork(onWork), FCancelled(cancelled), FSockets(sockets)
    {
        if (CurlReady()) FCurl.reset(curl_easy_init());
    }
    explicit operator bool() const { return static_cast<bool>(FCurl); }

    // expected: the bytes the transfer should move (-1: a command without data, or unknown).
    // progress: whether OnWork hears of this transfer (not of a size query).
    void Prepare(const std::string& url, int64_t expected = -1, bool progress = true)
    {
        CURL* c = FCurl.get();
        curl_easy_reset(c);
        FErr[0] = 0;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c, CURLOPT_USERNAME, FSet.User.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, FSet.Password.c_str());
        curl_easy_setopt(c, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
        curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr);  // passive
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);  // binary
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, FSet.ConnectTimeoutS);
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, FSet.ConnectTimeoutS);
        // a peer that drips keeps a rule of "no byte for so long" at bay: a minimum speed and a
        // deadline for the whole do not
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, std::max(1L, FSet.MinBytesPerS));
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, FSet.SpeedWindowS));
        const int64_t base = std::max<int64_t>(1, FSet.DeadlineBaseS) * 1000;
        const int64_t bytes = std::max<int64_t>(0, expected);
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                         long(std::min<int64_t>(base + bytes * 1000 / std::max(1L, FSet.MinBytesPerS), LONG_MAX / 2)));
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // large pieces: each is a write to the file and a progress report
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, FErr);
        // the size and range lines libcurl reports as headers are not wanted anywhere
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TFtpOp::Discard);
        if (FSockets) {
            curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
            curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, FSockets);
            curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
            curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, FSockets);
        }
        FReport = progress && FOnWork && *FOnWork;
        if (FReport || (FCancelled && *FCancelled)) {
            curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TFtpOp::Progress);
            curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
        }
    }
    CURLcode Perform() { return curl_easy_perform(FCurl.get()); }
    CURL* Handle() const { return FCurl.get(); }
    std::string Error(CURLcode rc) const { return FErr[0] ? std::string(FErr) : curl_easy_strerror(rc); }

    // Size by the SIZE command; -1 when the server reports none.
    int64_t Size(const std::string& url, std::string& error)
    {
        Prepare(url, -1, false);
        curl_easy_setopt(FCurl.get(), CURLOPT_NOBODY, 1L);
        // libcurl hands the size line to the body callback too
        curl_easy_setopt(FCurl.get(), CURLOPT_WRITEFUNCTION, &TFtpOp::Discard);
        const CURLcode rc = Perform();
        if (rc != CURLE_OK) {
            error = Error(rc);
            return -1;
        }
        curl_off_t len = -1;
        if (curl_easy_getinfo(FCurl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK || len < 0) {
            error = "the server reports no size";
            return -1;
        }
        return static_cast<int64_t>(len);
    }

private:
    static size_t Discard(char*, size_t sz, size_t n, void*) { return sz * n; }
    static int Progress(void* p, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
    {
        auto* self = static_cast<TFtpOp*>(p);
        // (libcurl asks at least once a second, also while a slow peer holds the data back)
        if (self->FCancelled && *self->FCancelled && (*self->FCancelled)()) return 1;
        const int64_t done = static_cast<int64_t>(dlnow + ulnow);
        if (self->FReport && done != self->FLastReported) {
            self->FLastReported = done;
            (*self->FOnWork)(done);
        }
        return 0;
    }

    const TFtpSettings& FSet;
    std::function<void(int64_t)>* FOnWork;
    std::function<bool()>* FCancelled;
    TFtpClient::TSocketList* FSockets;
    bool FReport = false;
    TCurlPtr FCurl;
    char FErr[CURL_ERROR_SIZE] = {};
    int64_t FLastReported = -1;
};

struct TMemSink {
    std::vector<uint8_t>* Out;
    uint64_t Limit;
    static size_t Write(char* p, size_t sz, size_t n, void* ud)
    {
        auto* s = static_cast<TMemSink*>(ud);
        const size_t len = sz * n;
        if (s->Out->size() + len > s->Limit) return 0;  // more than the server said: abort
        s->Out->insert(s->Out->end(), p, p + len);
        return len;
    }
};

// Where a download to a file goes: a new file (renamed into place when whole) or, for a resume,
// the end of the partial file.
struct TFileSink {
    TNewFile* New = nullptr;
    int Fd = -1;
    uint64_t Written = 0;
    uint64_t Limit = 0;
    bool Failed = false;
    int Err = 0;  // why the write failed
    static size_t Write(char* p, size_t sz, size_t n, void* ud)
    {
        auto* s = static_cast<TFileSink*>(ud);
        const size_t len = sz * n;
        if (s->Written + len > s->Limit) return 0;  // more than the server said: abort
        // a resume keeps whole pieces only: what a full disk cut off is fetched again next time
        const bool ok = s->New ? s->New->Write(p, len) : AppendWholeFd(s->Fd, std::string_view(p, len));
        if (!ok) {
            s->Failed = true;
            s->Err = s->New ? s->New->ErrorCode() : errno;
            return 0;
        }
        s->Written += len;
        return len;
    }
};

// The partial file of a resume, opened to append: never through a link, never anything but a
// regular file, and only while it still holds the `size` bytes the resume continues; -1 otherwise.
int OpenPartialForAppend(const std::string& fn, uint64_t size)
{
    const int fd = OpenAppendFile(fn, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != size) {
        ::close(fd);
        errno = 0;  // no fault of the disk: the file changed meanwhile
        return -1;
    }
    return fd;
}

size_t ReadFromFile(char* p, size_t sz, size_t n, void* ud)
{
    return std::fread(p, 1, sz * n, static_cast<std::FILE*>(ud));
}

int64_t LocalSize(const std::string& fn)
{
    std::error_code ec;
    const auto sz = fs::file_size(fs::u8path(fn), ec);
    return ec ? -1 : static_cast<int64_t>(sz);
}

std::string BaseName(const std::string& fn) { return fs::u8path(fn).filename().string(); }

size_t DiscardBody(char*, size_t sz, size_t n, void*) { return sz * n; }

} // namespace

TFtpClient::TFtpClient(TFtpSettings settings) : FSet(std::move(settings)), FSockets(std::make_shared<TSocketList>()) {}

void TFtpClient::Abort()
{
    std::lock_guard<std::mutex> g(FSockets->Lock);
    for (const curl_socket_t fd : FSockets->Open) shutdown(fd, SHUT_RDWR);
}

std::string TFtpClient::UrlOf(const std::string& serverPath) const
{
    if (serverPath.empty()) return {};
    std::string path;
    // a ".." segment would climb out of the folder the device means
    for (size_t b = 0; b <= serverPath.size();) {
        size_t e = serverPath.find('/', b);
        if (e == std::string::npos) e = serverPath.size();
        if (serverPath.compare(b, e - b, "..") == 0) return {};
        b = e + 1;
    }
    for (unsigned char c : serverPath) {
        if (c < 0x20 || c == 0x7F) return {};
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            path += char(c);
        else
            path += fmt::format("%{:02X}", unsigned(c));
    }
    // "%2F" makes the first folder change start at the server's root, as the device names it.
    size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    const std::string host = FSet.Host.find(':') != std::string::npos ? "[" + FSet.Host + "]" : FSet.Host;
    return fmt::format("ftp://{}:{}/%2F{}", host, FSet.Port, path.substr(skip));
}

int64_t TFtpClient::Size(const std::string& serverPath)
{
    FError.clear();
    const std::string url = UrlOf(serverPath);
    if (url.empty()) {
        FError = "unusable server path";
        return -1;
    }
    TFtpOp op(FSet, &OnWork, &Cancelled, FSockets.get());
    if (!op) {
        FError = "FTP library not available";
        return -1;
    }
    return op.Size(url, FError);
}

bool TFtpClient::Get(const std::string& serverPath, std::vector<uint8_t>& out)
{
    FError.clear();
    out.clear();
    const std::string url = UrlOf(serverPath);
    if (url.empty()) {
        FError = "unusable server path: " + serverPath;
        return false;
    }
    TFtpOp op(FSet, &OnWork, &Cancelled, FSockets.get());
    if (!op) {
        FError = "FTP library not available";
        return false;
    }
    const int64_t size = op.Size(url, FError);
    if (size < 0) return false;
    if (static_cast<uint64_t>(size) > FSet.MaxMemoryBytes) {
        FError = fmt::format("{} is too large ({} bytes)", serverPath, size);
        return false;
    }
    if (OnBegin) OnBegin(size);
    out.reserve(static_cast<size_t>(size));
    TMemSink sink{&out, static_cast<uint64_t>(size)};
    op.Prepare(url, size);
    curl_easy_setopt(op.Handle(), CURLOPT_WRITEFUNCTION, &TMemSink::Write);
    curl_easy_setopt(op.Handle(), CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = op.Perform();
    if (rc != CURLE_OK) {
        FError = op.Error(rc);
        return false;
    }
    if (static_cast<int64_t>(out.size()) != size) {
        FError = fmt::format("{}: {} of {} bytes arrived", serverPath, out.size(), size);
        return false;
    }
    return true;
}

bool TFtpClient::Get(const std::string& serverPath, const std::string& localFile, bool resume)
{
    FError.clear();
    const std::string url = UrlOf(serverPath);
    if (url.empty()) {
        FError = "unusable server path: " + serverPath;
        return false;
    }
    TFtpOp op(FSet, &OnWork, &Cancelled, FSockets.get());
    if (!op) {
        FError = "FTP library not available";
        return false;
    }
    const int64_t size = op.Size(url, FError);
    if (size < 0) return false;

    int64_t from = resume ? LocalSize(localFile) : -1;
    // a server that reports nothing to fetch does not wipe what was fetched so far
    if (from > 0 && size == 0) {
        FError = fmt::format("{}: the server reports 0 bytes; the partial file is kept", serverPath);
        return false;
    }
    if (from > size) from = -1;  // not the start of this file: fetch it anew
    if (from == size) return true;
    const uint64_t start = from > 0 ? static_cast<uint64_t>(from) : 0;

    // a whole download goes to a new file that replaces the old one only when complete; a resume
    // appends to its partial file, which stays a start of the server's file whatever happens
    std::unique_ptr<TNewFile> fresh;
    TFileSink sink;
    sink.Limit = static_cast<uint64_t>(size) - start;
    if (start > 0) {
        sink.Fd = OpenPartialForAppend(localFile, start);
        if (sink.Fd < 0) {
            FError = errno != 0 ? WriteFailureText(localFile, errno)
                                : "cannot write " + localFile + ": it changed while it was resumed";
            return false;
        }
    } else {
        fresh = std::make_unique<TNewFile>(localFile, 0666);
        if (!fresh->Ok()) {
            FError = WriteFailureText(localFile, fresh->ErrorCode());
            return false;
        }
        sink.New = fresh.get();
    }
    if (OnBegin) OnBegin(size - static_cast<int64_t>(start));
    op.Prepare(url, size - static_cast<int64_t>(start));
    if (start > 0) curl_easy_setopt(op.Handle(), CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(start));
    curl_easy_setopt(op.Handle(), CURLOPT_WRITEFUNCTION, &TFileSink::Write);
    curl_easy_setopt(op.Handle(), CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = op.Perform();
    const bool closed = sink.Fd < 0 || ::close(sink.Fd) == 0;
    if (!closed && !sink.Failed) sink.Err = errno;
    if (sink.Failed || !closed) {
        // the user's file and the cause (a full disk), never the hidden new file
        FError = WriteFailureText(localFile, sink.Err);
        return false;
    }
    if (rc != CURLE_OK) {
        FError = op.Error(rc);
        return false;
    }
    if (fresh) {
        if (sink.Written != static_cast<uint64_t>(size)) {
            FError = fmt::format("{}: {} of {} bytes arrived", serverPath, sink.Written, size);
            return false;
        }
        if (!fresh->Commit()) {
            FError = WriteFailureText(localFile, fresh->ErrorCode());
            return false;
        }
        return true;
    }
    const int64_t got = LocalSize(localFile);
    if (got != size) {
        FError = fmt::format("{}: {} of {} bytes arrived", serverPath, got, size);
        return false;
    }
    // grown in place without forcing: forced with the other downloads before the device deletes
    NoteUnforcedCommit();
    return true;
}

bool TFtpClient::Put(const std::string& localFile, const std::string& serverFolder)
{
    FError.clear();
    std::string folder = serverFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';
    const std::string name = BaseName(localFile);
    const std::string url = UrlOf(folder + name);
    if (url.empty() || name.empty()) {
        FError = "unusable server path: " + folder + name;
        return false;
    }
    const int64_t local = LocalSize(localFile);
    TFilePtr f(std::fopen(fs::u8path(localFile).c_str(), "rb"));
    if (!f || local < 0) {
        FError = "cannot read " + localFile;
        return false;
    }
    TFtpOp op(FSet, &OnWork, &Cancelled, FSockets.get());
    if (!op) {
        FError = "FTP library not available";
        return false;
    }
    op.Prepare(url, local);
    curl_easy_setopt(op.Handle(), CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(op.Handle(), CURLOPT_READFUNCTION, &ReadFromFile);
    curl_easy_setopt(op.Handle(), CURLOPT_READDATA, f.get());
    curl_easy_setopt(op.Handle(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(local));
    const CURLcode rc = op.Perform();
    if (rc != CURLE_OK) {
        FError = op.Error(rc);
        return false;
    }
    const int64_t remote = op.Size(url, FError);
    if (remote != local) {
        if (FError.empty()) FError = fmt::format("{}: the server holds {} of {} bytes", name, remote, local);
        return false;
    }
    return true;
}

bool TFtpClient::Delete(const std::string& serverPath)
{
    FError.clear();
    const std::string url = UrlOf(serverPath);
    std::string path = serverPath;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    if (url.empty() || path.empty() || path.back() == '/') {
        FError = "unusable server path: " + serverPath;
        return false;
    }
    TFtpOp op(FSet, nullptr);
    if (!op) {
        FError = "FTP library not available";
        return false;
    }
    // the command after a visit of the server's root; the path was checked above for what would end it
    op.Prepare(UrlOf("/"), 0, false);
    curl_easy_setopt(op.Handle(), CURLOPT_NOBODY, 1L);
    curl_easy_setopt(op.Handle(), CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(op.Handle(), CURLOPT_TIMEOUT_MS, std::max(1L, FSet.ConnectTimeoutS) * 1000L);
    const std::string cmd = "DELE /" + path;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> quote(curl_slist_append(nullptr, cmd.c_str()),
                                                                       &curl_slist_free_all);
    curl_easy_setopt(op.Handle(), CURLOPT_POSTQUOTE, quote.get());
    const CURLcode rc = op.Perform();
    if (rc != CURLE_OK) {
        FError = op.Error(rc);
        return false;
    }
    return true;
}

} // namespace mv
