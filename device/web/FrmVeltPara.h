// The web page of a Veltris device in an embedded browser: no communication unit, no log, no
// callbacks. The page cache is off and nothing of a visit is kept, so each visit shows the
// device's current page; certificate errors are never ignored, only a certificate whose SHA-256
// fingerprint the tile pins is taken, and only from the station's own address. The browser stays
// on the station's scheme, host and port: a redirect or link elsewhere is not followed.
#pragma once

#include <QUrl>
#include <QWidget>

#include <cstdint>
#include <string>

class QWebEngineCertificateError;
class QWebEngineProfile;
class QWebEngineView;

namespace mv {

class TFormVeltPara : public QWidget {
    Q_OBJECT
public:
    explicit TFormVeltPara(QWidget* owner = nullptr);
    ~TFormVeltPara() override;

    QWebEngineView* wb = nullptr;

    // "%s://%s:%d/%s": https or http, the address (an IPv6 address in brackets), the port and the
    // sub-page after a single "/".
    static std::string PageAddress(const std::string& IP, const std::string& SubPage, uint16_t ParaPort, bool HTTPS);
    void StartBrowse(const std::string& IP, const std::string& SubPage, uint16_t ParaPort, bool HTTPS);
    // Hexadecimal SHA-256 of the certificate the device may present although the system does not
    // trust it (pairs joined by ":" or not, any case); empty: only trusted certificates.
    void SetPinnedFingerprint(const std::string& fp) { FPinned = fp; }
    // Whether the last certificate error was accepted through the pin.
    bool LastCertificateAccepted() const { return FLastAccepted; }
    // Whether `url` is on the station's scheme, host and port (those of the last StartBrowse).
    bool OnStation(const QUrl& url) const;
    // Navigations refused since the window was made.
    int RefusedNavigations() const { return FRefused; }
    void NavigationRefused() { ++FRefused; }

private:
    void CertificateError(const QWebEngineCertificateError& e);
    QWebEngineProfile* FProfile = nullptr;
    std::string FPinned;
    QUrl FStation;
    bool FLastAccepted = false;
    int FRefused = 0;
};

// The window as the main program hosts it (which does not link the engine itself): made with the
// tile's pinned fingerprint, and the visit started once its content has moved into the host.
QWidget* NewVeltParaWindow(const std::string& pinnedFingerprint);
void VeltParaStartBrowse(QWidget* window, const std::string& IP, const std::string& SubPage, uint16_t ParaPort,
                         bool HTTPS);

} // namespace mv
