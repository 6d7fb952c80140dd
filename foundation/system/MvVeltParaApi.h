// The plain C interface of the device web page library, which the program opens at run time by its
// absolute path only when a user opens a Veltris device's page: the browser engine it brings is
// then loaded only in that case. Texts are UTF-8; the library copies what it keeps.
#pragma once

#include <cstdint>

extern "C" {

// The page window (a QWidget* without owner, freed by the caller) with the tile's pinned
// certificate fingerprint (hexadecimal SHA-256, empty: none); null when it could not be made.
typedef void* (*TVeltParaCreateFn)(const char* PinnedFingerprint);
// Starts the visit of "<http|https>://<IP>:<ParaPort>/<SubPage>" in a window made by the above.
typedef void (*TVeltParaStartBrowseFn)(void* Window, const char* IP, const char* SubPage, uint16_t ParaPort,
                                       int32_t HTTPS);

} // extern "C"

namespace mv {

inline constexpr const char* CVeltParaLibName = "libMvVeltPara.so";
inline constexpr const char* CVeltParaCreateName = "VeltParaCreate";
inline constexpr const char* CVeltParaStartBrowseName = "VeltParaStartBrowse";

} // namespace mv
