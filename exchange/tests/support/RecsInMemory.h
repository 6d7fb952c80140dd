// Data points and records of an interval table built in memory, as the record reader leaves them
// for the read-out: for the read-out's tests without a record file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FileReadOutRecData.h"
#include "MvBytes.h"
#include "MvNovaStructClasses.h"
#include "support/RecFileWriter.h"

namespace mv::rectest {

// Data points and records built in memory as AnalyseRecData leaves them.
struct TRecs {
    std::vector<TTblStrc> Data;
    TBytes Stream;
    int32_t Size = 0;

    TRecs() { Add(CIdTime, "TIME", vtTmStamp, 8), Add(CIdStatus, "STATUS", vtUnknown, 4); }
    TRecs& Add(uint32_t id, const std::string& sh, TMvValTyp t, int32_t len)
    {
        TTblStrc e;
        e.SrcID = id;
        e.Short = sh;
        e.ValTyp = t;
        e.Offs = Size;
        e.Len = len;
        Data.push_back(e);
        Size += len;
        return *this;
    }
    // One record; values[k] goes to data point k + 2 (extremes: stamp soc+5, the value).
    void Rec(uint32_t soc, const std::vector<float>& values, uint32_t status = 7)
    {
        TBytes r(static_cast<size_t>(Size), 0);
        const tmStamp_t ts{soc, 0};
        std::memcpy(r.data(), &ts, 8);
        std::memcpy(r.data() + 8, &status, 4);
        for (size_t k = 0; k < values.size() && k + 2 < Data.size(); ++k) {
            const TTblStrc& e = Data[k + 2];
            uint8_t* p = r.data() + e.Offs;
            switch (e.ValTyp) {
            case vtFloat64: {
                const double v = values[k];
                std::memcpy(p, &v, 8);
                break;
            }
            case vtInt32: {
                const int32_t v = static_cast<int32_t>(values[k]);
                std::memcpy(p, &v, 4);
                break;
            }
            case vtExtreme: {
                const ext_t x{{soc + 5, 123}, values[k]};
                std::memcpy(p, &x, 12);
                break;
            }
            default: std::memcpy(p, &values[k], 4);
            }
        }
        Stream.insert(Stream.end(), r.begin(), r.end());
    }
};

} // namespace mv::rectest
