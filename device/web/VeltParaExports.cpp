// The exports of the device web page library (foundation/system/MvVeltParaApi.h): the program opens it
// by its absolute path when a user opens a Veltris device's page.
#include "FrmVeltPara.h"

#include "MvVeltParaApi.h"

#include <exception>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) void* VeltParaCreate(const char* PinnedFingerprint)
{
    try {
        return mv::NewVeltParaWindow(PinnedFingerprint ? PinnedFingerprint : "");
    } catch (const std::exception&) {
        return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) void VeltParaStartBrowse(void* Window, const char* IP,
                                                                             const char* SubPage, uint16_t ParaPort,
                                                                             int32_t HTTPS)
{
    if (!Window) return;
    mv::VeltParaStartBrowse(static_cast<QWidget*>(Window), IP ? IP : "", SubPage ? SubPage : "", ParaPort, HTTPS != 0);
}

// The signatures the program calls them with.
static_assert(std::is_same_v<decltype(&VeltParaCreate), TVeltParaCreateFn>);
static_assert(std::is_same_v<decltype(&VeltParaStartBrowse), TVeltParaStartBrowseFn>);
