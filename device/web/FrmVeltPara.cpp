/*
 * Shows one station's page in a web view and decides, at each navigation and certificate error,
 * whether the browser may go on. StartBrowse records the station's address, and both decisions
 * check against it through OnStation. Until a visit has started that address is invalid, so both
 * refuse. The pin has to be set before StartBrowse to count for the first connection.
 */
#include "FrmVeltPara.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <fmt/format.h>

namespace mv {

namespace mv_frmveltpara_detail {

// Keeps only the hex digits, in lower case, so "AB:0F" becomes "ab0f", the form toHex() gives a
// digest. Text without a hex digit comes out empty and counts as no pin.
std::string FingerprintHex(const std::string& fp)
{
    std::string out;
    for (char c : fp)
        if (std::isxdigit(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The device's page keeps to the device: whatever leads elsewhere (a server's redirect, a link, a
// script) is not followed.
class TVeltParaPage : public QWebEnginePage {
public:
    TVeltParaPage(QWebEngineProfile* profile, TFormVeltPara* form, QObject* parent)
        : QWebEnginePage(profile, parent), FForm(form)
    {
    }

protected:
    // The frame flag is ignored, so a frame inside the page is held to the station too.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        if (FForm->OnStation(url)) return true;
        FForm->NavigationRefused();
        return false;
    }

private:
    TFormVeltPara* FForm;
};

} // namespace mv_frmveltpara_detail

TFormVeltPara::TFormVeltPara(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FormVeltPara"));
    setWindowTitle(QStringLiteral("Form2"));
    resize(640, 480);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // A profile of its own without storage: no page cache, no cookies kept between visits.
    FProfile = new QWebEngineProfile(this);
    FProfile->setHttpCacheType(QWebEngineProfile::NoCache);
    FProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    wb = new QWebEngineView(this);
    wb->setObjectName(QStringLiteral("wb"));
    auto* page = new mv_frmveltpara_detail::TVeltParaPage(FProfile, this, wb);
    wb->setPage(page);
    connect(page, &QWebEnginePage::certificateError, this,
            [this](const QWebEngineCertificateError& e) { CertificateError(e); });
    lay->addWidget(wb);
}

// Children are deleted in the order they were added, which would take the profile first while the
// page still uses it.
TFormVeltPara::~TFormVeltPara()
{
    // The page goes before its profile.
    delete wb;
    wb = nullptr;
}

std::string TFormVeltPara::PageAddress(const std::string& IP, const std::string& SubPage, uint16_t ParaPort, bool HTTPS)
{
    std::string host = IP;
    // The brackets keep the address's colons apart from the port's: "::1" with port 80 gives
    // "[::1]:80", and "[::1]" stays as it is.
    if (host.find(':') != std::string::npos && !(host.size() > 1 && host.front() == '[')) host = "[" + host + "]";
    return fmt::format("{}://{}:{}/{}", HTTPS ? "https" : "http", host, ParaPort, SubPage);
}

void TFormVeltPara::StartBrowse(const std::string& IP, const std::string& SubPage, uint16_t ParaPort, bool HTTPS)
{
    // Set before the load starts, because the navigation check reads it.
    FStation = QUrl(QString::fromStdString(PageAddress(IP, SubPage, ParaPort, HTTPS)));
    wb->setUrl(FStation);
}

bool TFormVeltPara::OnStation(const QUrl& url) const
{
    if (!FStation.isValid() || !url.isValid()) return false;
    const int defPort = FStation.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == FStation.scheme() && url.host().compare(FStation.host(), Qt::CaseInsensitive) == 0 &&
           url.port(defPort) == FStation.port(defPort);
}

void TFormVeltPara::CertificateError(const QWebEngineCertificateError& e)
{
    // Accepting and rejecting need a non-const object; the copy acts on the same error.
    QWebEngineCertificateError err = e;
    FLastAccepted = false;
    const QList<QSslCertificate> chain = err.certificateChain();
    const std::string pinned = mv_frmveltpara_detail::FingerprintHex(FPinned);
    // the pin stands for the station's own certificate: another host presenting it is refused
    if (!pinned.empty() && !chain.isEmpty() && OnStation(err.url())) {
        // The chain begins with the server's own certificate, so a pinned issuer does not match.
        const std::string got = chain.first().digest(QCryptographicHash::Sha256).toHex().toStdString();
        if (got == pinned) {
            FLastAccepted = true;
            err.acceptCertificate();
            return;
        }
    }
    err.rejectCertificate();
}

QWidget* NewVeltParaWindow(const std::string& pinnedFingerprint)
{
    auto* f = new TFormVeltPara;
    f->SetPinnedFingerprint(pinnedFingerprint);
    return f;
}

void VeltParaStartBrowse(QWidget* window, const std::string& IP, const std::string& SubPage, uint16_t ParaPort,
                         bool HTTPS)
{
    // A null window or one of another class is ignored.
    if (auto* f = qobject_cast<TFormVeltPara*>(window)) f->StartBrowse(IP, SubPage, ParaPort, HTTPS);
}

} // namespace mv

#include "moc_FrmVeltPara.cpp"
