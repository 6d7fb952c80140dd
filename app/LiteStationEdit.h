// Adding and deleting stations: the device record made from the add-device wizard's answers,
// and the stores a deleted device leaves behind (its data folder, its known-hosts line).
#pragma once

#include "NovaComTypes.h"

#include <cstdint>
#include <functional>
#include <string>

namespace mv {

// What the add-device wizard answers when it is finished.
struct TAddDeviceAnswers {
    TDevType DevType = devtypNova;
    std::string ip;        // empty for an offline tile, "USB" for a serial device
    TIpVer IPVer = ipverV4;
    TConType ConType = ctCCCI;
    std::string port;      // as the wizard returns it
    bool IsSerial = false;
    std::string SerialNr;  // empty when the wizard did not learn it
};

// The confirmation of deleting a reachable device.
struct TDeleteDeviceAnswer {
    bool Yes = false;
    bool DeleteData = false;
    bool DeleteLogin = false;
};

// The station record of a finished wizard. A serial number that is empty or no decimal number
// becomes `random()` (0 .. 999999).
TDeviceRec DeviceRecFromWizard(const TAddDeviceAnswers& a, const std::function<uint32_t()>& random);
// A random serial number from 0 to 999999.
uint32_t RandomStationSN();

// Deletes "<dataDir>/<sn>" with its content. Refused (false, `why` says it) for serial number 0,
// an empty data folder, or a folder whose real path does not lie directly inside the data folder
// (a link that leads elsewhere). A folder that is not there is no error.
bool DeleteStationDataFolder(const std::string& dataDir, uint32_t sn, std::string& why);

// Removes the line "host:port" from the known-hosts store, whatever its value. A missing store or
// line is no error; false only when a store that exists cannot be changed.
bool RemoveKnownHost(const std::string& hashFile, const std::string& host, uint16_t port);

} // namespace mv
