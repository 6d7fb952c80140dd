// Live values of the simulator: the quantities of each data class come from the measurement
// dictionary (MappingDB.db, table "nova"), each with a plausible value for its unit.
#pragma once

#include "MvBytes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace mv::devsim {

struct TDevSimQuantity {
    uint32_t NovaID = 0;
    std::string Symbol;
    std::string Unit;
    bool Float64 = false;
};

class TDevSimValues {
public:
    // Reads the dictionary read-only; false with a text when it cannot be read.
    bool Load(const std::string& mappingDB, std::string& error);
    // Quantities of a device data class (0 = 200 ms ... 8 = oscillogram), in NovaID order.
    const std::vector<TDevSimQuantity>& Quantities(uint32_t classNo) const;
    // Payload of a stream data frame for a data object: its class record (the layout of
    // `recordVersion`) filled field by field from a moving three-phase system (a slow drift of
    // the voltages, an unbalance, a swinging load, a few harmonics); an oscillogram carries
    // COsziSamples samples at COsziRate. Empty for an object without a class record.
    TBytes Block(uint32_t objID, uint8_t recordVersion, uint32_t soc, uint32_t index) const;
    static constexpr uint32_t COsziSamples = 4096;
    static constexpr uint32_t COsziRate = 40960;
    // Binary input block: identifier, seconds, fraction, version 1, `count` input states.
    static TBytes BinaryBlock(uint32_t objID, uint32_t soc, uint8_t count, uint32_t index);
    // Value the simulator shows for a quantity of that unit in block `index`.
    static double ValueFor(const TDevSimQuantity& q, uint32_t index);

private:
    std::map<uint32_t, std::vector<TDevSimQuantity>> FByClass;
};

} // namespace mv::devsim
