#include "RS232Unit.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace mv {

TRS232Unit::TRS232Unit() : FReadBuffer(CBufferSize) {}

TRS232Unit::~TRS232Unit()
{
    std::string ignored;
    Disconnect(ignored);
}

std::string TRS232Unit::ComPortPath(uint16_t port) { return fmt::format("/dev/ttyACM{}", port); }

void TRS232Unit::SetPort(const std::string& devicePath)
{
    FPort = devicePath;
    OpenPort();
}

bool TRS232Unit::OpenPort()
{
    std::string ignored;
    Disconnect(ignored);
    FLastError.clear();
    const int fd = open(FPort.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        FLastError = std::strerror(errno);
        return false;
    }
    // Exclusive like a COM port: a second program (or window) gets "busy".
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        FLastError = std::strerror(errno);
        close(fd);
        return false;
    }
    ioctl(fd, TIOCEXCL);
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        FLastError = std::strerror(errno);
        close(fd);
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tio.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    // Raised while open; a pseudo-terminal has no modem lines, which is no error.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIS, &lines);
    FComPortHdl = fd;
    ClearBuffer();
    return true;
}

bool TRS232Unit::CheckConnection() const
{
    const int fd = FComPortHdl;
    if (fd < 0) return false;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    pollfd p{fd, 0, 0};
    if (poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void TRS232Unit::ClearBuffer()
{
    if (FComPortHdl >= 0) tcflush(FComPortHdl, TCIOFLUSH);
}

int TRS232Unit::Read(int wakeFd)
{
    const int fd = FComPortHdl;
    if (fd < 0) {
        FLastError = "port not open";
        return -1;
    }
    pollfd ps[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int rc = poll(ps, wakeFd >= 0 ? 2 : 1, CReadTimeoutMs);
    if (rc < 0) {
        if (errno == EINTR) return 0;
        FLastError = std::strerror(errno);
        return -1;
    }
    const pollfd& p = ps[0];
    if (rc == 0 || p.revents == 0) return 0;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL) && !(p.revents & POLLIN)) {
        FLastError = "port closed";
        return -1;
    }
    const ssize_t n = read(fd, FReadBuffer.data(), FReadBuffer.size());
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR) return 0;
        FLastError = std::strerror(errno);
        return -1;
    }
    return static_cast<int>(n);
}

bool TRS232Unit::WriteData(TByteSpan data, size_t& cnt, const std::function<void(uint64_t)>& progress)
{
    cnt = 0;
    const int fd = FComPortHdl;
    auto fail = [&](const std::string& what, int err) {
        FLastError = fmt::format("{}: {}", what, std::strerror(err));
        if (FError) FError(this, FLastError);
        return false;
    };
    if (fd < 0) return fail("Write failed", EBADF);
    while (cnt < data.size()) {
        const size_t piece = std::min(CBufferSize, data.size() - cnt);
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(CWriteConstMs + CWriteMsPerByte * static_cast<int64_t>(piece));
        size_t done = 0;
        while (done < piece) {
            const ssize_t w = write(fd, data.data() + cnt + done, piece - done);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) return fail("Write failed", errno);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) return fail("Write timed out", ETIMEDOUT);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return fail("Write failed", errno);
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return fail("Write failed", EIO);
        }
        cnt += done;
        if (progress) progress(cnt);
    }
    return true;
}

bool TRS232Unit::Disconnect(std::string& logStr)
{
    logStr.clear();
    if (FComPortHdl < 0) return false;
    const int fd = FComPortHdl;
    FComPortHdl = -1;
    if (close(fd) != 0) {
        logStr = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace mv
