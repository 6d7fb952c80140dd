/*
 * Opens a shared library on first use and calls two functions in it through untyped pointers.
 * Create() loads the library and makes the window; StartBrowse() then works on that window and
 * never loads anything itself. A failed load leaves the handle null, so the next Create() tries
 * again.
 */
#include "LiteVeltParaLib.h"

#include "MvVeltParaApi.h"

#include <QCoreApplication>
#include <QDir>

#include <dlfcn.h>

#include <filesystem>

namespace mv {

// Needs the application object to exist, also when it serves as the constructor's default
// argument.
std::string TVeltParaLib::DefaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(CVeltParaLibName)).toStdString();
}

bool TVeltParaLib::Load()
{
    if (FHandle) return true;
    if (!std::filesystem::path(FPath).is_absolute()) {
        FReason = "web page library path is not absolute: " + FPath;
        return false;
    }
    // RTLD_NOW makes an unresolved function fail here, with a reason, and not later in the middle
    // of a call; RTLD_LOCAL keeps the library's symbols out of later lookups by others.
    void* h = dlopen(FPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        FReason = "web page library not loaded: " + (e ? std::string(e) : FPath);
        return false;
    }
    void* create = dlsym(h, CVeltParaCreateName);
    void* start = dlsym(h, CVeltParaStartBrowseName);
    if (!create || !start) {
        FReason = std::string("web page library without export ") + (create ? CVeltParaStartBrowseName : CVeltParaCreateName);
        dlclose(h);  // nothing of it ran yet but its constructors
        return false;
    }
    // The three pointers are set together after both lookups succeeded, so a non-null handle
    // implies usable entry points.
    FHandle = h;
    FCreate = create;
    FStart = start;
    FReason.clear();
    return true;
}

QWidget* TVeltParaLib::Create(const std::string& pinnedFingerprint)
{
    if (!Load()) return nullptr;
    // dlsym checks names only: the function types must match the library's exports, and the
    // returned pointer must have been a QWidget* when it became void*.
    auto* w = static_cast<QWidget*>(reinterpret_cast<TVeltParaCreateFn>(FCreate)(pinnedFingerprint.c_str()));
    if (!w) FReason = "web page window not made";
    return w;
}

void TVeltParaLib::StartBrowse(QWidget* window, const std::string& IP, const std::string& SubPage, uint16_t ParaPort,
                               bool HTTPS)
{
    if (!FHandle || !window) return;
    reinterpret_cast<TVeltParaStartBrowseFn>(FStart)(window, IP.c_str(), SubPage.c_str(), ParaPort, HTTPS ? 1 : 0);
}

} // namespace mv
