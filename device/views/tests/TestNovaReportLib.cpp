// The report library as the device windows call it: by absolute path only, a missing library or
// one at a relative path told to the caller, and a certificate made through the shipped library.
#include "NovaReportLib.h"

#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace mv;

namespace {
// Qt finds the handler's slot by its name at run time, so this needs Q_OBJECT, and the moc output
// is included at the end because the class lives in a .cpp file.
class TReportLibUrls : public QObject {
    Q_OBJECT
public:
    int Opened = 0;
public slots:
    void Open(const QUrl&) { ++Opened; }
};
} // namespace

TEST(NovaReportLib, LoadsOnlyByAbsolutePathAndTellsWhyNot)
{
    test::TestApp();
    QTemporaryDir dir;
    const std::string out = dir.path().toStdString();
    const std::map<std::string, std::string> dict = {{"DeviceNumber", "4711"}, {"UserName", "Tester"}};

    // The path is absolute but the fresh temporary directory is empty, so the load itself has to
    // fail.
    const auto missing = TNovaReportLib(out + "/libMvFRNova_Report.so").Kalibrator(nullptr, dict, "k.pdf", out);
    EXPECT_FALSE(missing.Made);
    EXPECT_NE(missing.Reason.find("not loaded"), std::string::npos) << missing.Reason;

    const auto bare = TNovaReportLib("libMvFRNova_Report.so").Kalibrator(nullptr, dict, "k.pdf", out);
    EXPECT_FALSE(bare.Made);
    EXPECT_NE(bare.Reason.find("not absolute"), std::string::npos) << bare.Reason;

    // 22 is the 21 characters of libMvFRNova_Report.so plus the slash before them.
    EXPECT_EQ(TNovaReportLib::DefaultPath().rfind('/'), TNovaReportLib::DefaultPath().size() - 22);

    TReportLibUrls urls;
    // While this is set, file URLs passed to QDesktopServices::openUrl reach the counter instead
    // of starting a PDF viewer.
    QDesktopServices::setUrlHandler("file", &urls, "Open");
    const TNovaReportLib lib(MV_BUILD_DIR "/libMvFRNova_Report.so");
    const auto made = lib.Kalibrator(nullptr, dict, "Kalibrierung_4711_2026-12-14.pdf", out);
    EXPECT_TRUE(made.Made) << made.Reason;
    EXPECT_TRUE(QFile::exists(dir.filePath("Kalibrierung_4711_2026-12-14.pdf")));
    EXPECT_EQ(urls.Opened, 1);
    // Joined to the output directory, this name would point into its parent.
    const auto refused = lib.Kalibrator(nullptr, dict, "../k.pdf", out);
    EXPECT_FALSE(refused.Made);
    EXPECT_NE(refused.Reason.find("refused"), std::string::npos) << refused.Reason;
    // The registration is process-wide and points at the local urls, so it must end before urls
    // does.
    QDesktopServices::unsetUrlHandler("file");
}

#include "TestNovaReportLib.moc"
