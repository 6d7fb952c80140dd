// A TNewFile as a Qt output device, for Qt's writers that take a device (PDF, SVG, pictures):
// every write goes through the door and is checked there. A writer that ignores a failed write
// (the PDF and SVG writers do) cannot hide it: the TNewFile keeps the failure and refuses its
// Commit, so a cut file never replaces anything.
#pragma once

#include "MvNewFile.h"

#include <QIODevice>

namespace mv {

class TNewFileDevice : public QIODevice {
public:
    explicit TNewFileDevice(TNewFile& file) : FFile(file) { open(QIODevice::WriteOnly); }
    // the writers count their offsets (a PDF's cross-reference table) by the device's position
    bool isSequential() const override { return false; }
    qint64 size() const override { return pos(); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        return FFile.Write(data, static_cast<size_t>(len)) ? len : -1;
    }

private:
    TNewFile& FFile;
};

} // namespace mv
