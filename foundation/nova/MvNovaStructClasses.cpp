/*
 * Interprets a firmware revision word by shifting its bytes out, and sizes class records through
 * VisitNovaClassRec. CalcVer has to run after Revision changes, because VerAsStr, ChkRecStatus and
 * IsValid read the stored VerNum instead of deriving it.
 */
#include "MvNovaStructClasses.h"

#include <fmt/format.h>

namespace mv {

namespace {
// Version bytes from the word itself, so nothing depends on reading the other union view.
unsigned MajorOf(uint32_t rev) { return (rev >> 24) & 0xFF; }
unsigned MinorOf(uint32_t rev) { return (rev >> 16) & 0xFF; }
unsigned ReleaseOf(uint32_t rev) { return (rev >> 8) & 0xFF; }
unsigned BuildOf(uint32_t rev) { return rev & 0xFF; }
} // namespace

void TNovaFW::CalcVer()
{
    if (Revision >= 0x02020000u) VerNum = 2;
    else if (Revision >= 0x02000000u) VerNum = 1;
    else VerNum = 0;
}

std::string TNovaFW::VerAsStr() const
{
    if (VerNum == 0) return GetRevision();
    return fmt::format("V{}.{}.{}.{}", MajorOf(Revision), MinorOf(Revision), ReleaseOf(Revision),
                       BuildOf(Revision));
}

std::string TNovaFW::GetRevision() const
{
    return fmt::format("R{}", Revision);
}

bool TNovaFW::IsAtLeastVersion(int32_t major, int32_t minor, int32_t release) const
{
    const int32_t ma = static_cast<int32_t>(MajorOf(Revision));
    const int32_t mi = static_cast<int32_t>(MinorOf(Revision));
    const int32_t re = static_cast<int32_t>(ReleaseOf(Revision));
    // The first part that differs decides: 2.13.0 is at least 2.4.9 because 13 exceeds 4.
    if (ma != major) return ma > major;
    if (mi != minor) return mi > minor;
    return re >= release;
}

bool TNovaFW::ChkRecStatus() const
{
    return VerNum > 2 || (MajorOf(Revision) == 2 && MinorOf(Revision) >= 4);
}

bool TNovaFW::IsValid() const
{
    // Class 0 and 1 pass without a look at the minor version.
    return VerNum < 2 || (MajorOf(Revision) == 2 && MinorOf(Revision) <= 12);
}

size_t NovaClassRecSize(uint32_t classNo, uint8_t verNum)
{
    size_t size = 0;
    // Without a record the lambda is not called and size stays 0.
    VisitNovaClassRec(classNo, verNum, [&](auto t) { size = sizeof(typename decltype(t)::type); });
    return size;
}

} // namespace mv
