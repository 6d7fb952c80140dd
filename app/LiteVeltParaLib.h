// The device web page library (libMvVeltPara.so) as the main window reaches it: opened at the
// first "Para" of a Veltris tile by its absolute path beside the program (never by a bare name
// through the search path), its two exports looked up by name. It stays loaded: the browser
// engine it brings keeps threads of its own that cannot be unloaded. A missing library or export
// comes back as a reason. User-interface thread only.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace mv {

class TVeltParaLib {
public:
    // <program folder>/libMvVeltPara.so
    static std::string DefaultPath();

    explicit TVeltParaLib(std::string path = DefaultPath()) : FPath(std::move(path)) {}
    TVeltParaLib(const TVeltParaLib&) = delete;
    TVeltParaLib& operator=(const TVeltParaLib&) = delete;

    // The page window, without owner; null (and Reason() says why) when the library is not there.
    QWidget* Create(const std::string& pinnedFingerprint);
    void StartBrowse(QWidget* window, const std::string& IP, const std::string& SubPage, uint16_t ParaPort, bool HTTPS);
    const std::string& Reason() const { return FReason; }
    bool Loaded() const { return FHandle != nullptr; }
    const std::string& Path() const { return FPath; }

private:
    bool Load();
    std::string FPath;
    void* FHandle = nullptr;
    void* FCreate = nullptr;
    void* FStart = nullptr;
    std::string FReason;
};

} // namespace mv
