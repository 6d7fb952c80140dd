/*
 * Fills a TRepRecFile in two passes: AnalyseRecData gives the header fields, descriptors, context
 * and the place of the record block, then that block is read in one go and compacted in memory to
 * the records with an accepted stamp.
 */
#include "MvRepRecFile.h"

#include "FileReadOutSource.h"

#include <cstring>

namespace mv {

bool ReadRepRecFile(const QString& FN, TDataClass Cls, TRepRecFile& F, QString& Reason)
{
    F = TRepRecFile{};
    const TRecSource src(FN.toStdString());
    int64_t tsMin = 0, tsMax = 0;
    TReadResult res;
    TRecPlace place;
    // the records stay in the file: their time stamps are judged one by one below
    if (!AnalyseRecData(src, Cls, F.Records, F.Dps, F.Vecs, F.Doubles, TGetNovaPtr{}, F.RecSize, F.SampleRate, F.Ctx,
                        F.Tz, tsMin, tsMax, F.Usr, &res, &place)) {
        Reason = QStringLiteral("record file not readable: %1").arg(FN);
        F.ReaderNote = res.Text;
        return false;
    }
    F.ReaderNote = res.Text;
    F.Records.clear();
    if (F.RecSize <= 0 || place.Count == 0) return true;
    const size_t size = static_cast<size_t>(F.RecSize);
    F.Records.resize(static_cast<size_t>(place.Count) * size);
    const size_t got = src.ReadAt(place.Pos, F.Records.data(), F.Records.size());
    // Cuts a short read to whole records: with size 40, got 100 leaves 80 bytes, so the loop meets
    // no half record.
    F.Records.resize(got / size * size);
    const TRecStampRange valid;
    size_t kept = 0;
    for (size_t p = 0; p < F.Records.size(); p += size) {
        tmStamp_t ts;
        std::memcpy(&ts, F.Records.data() + p, sizeof(ts));
        if (!valid.Accepts(ts)) {
            ++F.LeftOut;
            continue;
        }
        // Closes the gap behind a left-out record and keeps file order; until one is dropped, kept
        // equals p and no copy is needed.
        if (kept != p) std::memmove(F.Records.data() + kept, F.Records.data() + p, size);
        kept += size;
    }
    F.Records.resize(kept);
    return true;
}

QString RepLeftOutText(size_t LeftOut)
{
    return QStringLiteral("%1 (Zeitstempel ungültig)").arg(LeftOut);
}

} // namespace mv
