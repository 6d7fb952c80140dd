// The device ident file a Nova device hands out for its commissioning: its name is the
// serial number, its lines give the address, port and host key fingerprint.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Reads the ident file `fn`. The outputs are cleared first (port 0); true only when the port
// is not 0 and serial number, address and fingerprint are all non-empty.
bool EvaluateIdentFile(const std::string& fn, std::string& idSerNum, std::string& idAddr, std::string& idfp,
                       uint16_t& idPort);

// The same on the file's bytes (`fileName` gives the serial number).
bool EvaluateIdentText(std::string_view fileName, std::string_view bytes, std::string& idSerNum, std::string& idAddr,
                       std::string& idfp, uint16_t& idPort);

} // namespace mv
