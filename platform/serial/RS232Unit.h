// A serial port on POSIX termios, as the device links use it: opened exclusively by device
// path in 9600 baud 8N1 raw mode with DTR and RTS raised, reads that return within 100 ms,
// writes in pieces with a time-out of 10 ms a byte plus 100 ms, purge of both buffers and a
// cheap check that the port still answers (a USB port that went away, or a pseudo-terminal
// whose other side closed, no longer does).
#pragma once

#include "MvBytes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mv {

using TErrorCallback = std::function<void(const void* sender, const std::string& errorMessage)>;

class TRS232Unit {
public:
    static constexpr size_t CBufferSize = 40960;
    static constexpr int CReadTimeoutMs = 100;
    static constexpr int CWriteMsPerByte = 10;
    static constexpr int CWriteConstMs = 100;

    TRS232Unit();
    ~TRS232Unit();
    TRS232Unit(const TRS232Unit&) = delete;
    TRS232Unit& operator=(const TRS232Unit&) = delete;

    // Device path of a port number: USB serial devices of the family are CDC ports.
    static std::string ComPortPath(uint16_t port);
    // Opens the port (closing one opened before). Failures are not raised: `CheckConnection`
    // tells afterwards; `LastError` holds the reason.
    void SetPort(const std::string& devicePath);
    bool OpenPort();
    bool CheckConnection() const;
    void ClearBuffer();
    // Reads what arrives within the read time-out into `ReadBuffer`; the count, 0 when nothing
    // came, -1 on an error (then `LastError`). A readable `wakeFd` ends the wait early.
    int Read(int wakeFd = -1);
    // Writes everything; `progress` gets the bytes written so far after each piece.
    bool WriteData(TByteSpan data, size_t& cnt, const std::function<void(uint64_t)>& progress = nullptr);
    bool Disconnect(std::string& logStr);

    const uint8_t* ReadBuffer() const { return FReadBuffer.data(); }
    bool Connected() const { return CheckConnection(); }
    int FileHandle() const { return FComPortHdl; }
    const std::string& Port() const { return FPort; }
    const std::string& LastError() const { return FLastError; }
    void SetOnError(TErrorCallback cb) { FError = std::move(cb); }

private:
    int FComPortHdl = -1;
    std::string FPort;
    TErrorCallback FError;
    std::vector<uint8_t> FReadBuffer;
    std::string FLastError;
};

} // namespace mv
