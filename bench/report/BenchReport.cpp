// The calibration certificate written as a two-page PDF through the report form (layout, data set
// values, export), beside a bare QPdfWriter that draws the same texts at fixed places on two A4
// pages, in the same two faces (labels bold, values regular): most of either's time is the PDF
// engine embedding each face it met, so a reference of one face measured half the work. Time and
// peak memory (the process's high-water mark, reset before each run) of each.
#include "MvBenchMemory.h"
#include "MvBenchQt.h"
#include "MvDMLib.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace mv;
using mv::bench::TPeak;

namespace {

// Opening the written PDF is the desktop's business, not the benchmark's.
class TBenchUrlSink : public QObject {
    Q_OBJECT
public slots:
    void Open(const QUrl&) {}
};

const std::map<QString, QString>& CertKeys()
{
    static const std::map<QString, QString> keys = {
        {"DeviceType", "MVI-KA NOVA"}, {"DeviceNumber", "4711"}, {"UserName", "Erika Muster"},
        {"CheckDate", "2026-12-14"}, {"CheckTime", "07:15"},
        {"Prescription", "Hiermit bestätigen wir, dass unten aufgeführtes Messgerät die von uns veröffentlichten "
                         "Spezifikationen einhält."},
        {"AirTemp", "15 °C ... 35 °C"}, {"AitHum", "25 % ... 75 %"}, {"Pressure", "86 kPa ... 106 kPa"},
        {"Programm", "MorvaneLite 2.8.0"}, {"Annotation", ""}, {"Model1", "Ref-Meter 9"}, {"Serial1", "S-100"},
        {"CheckNr1", "PM-1"}, {"CalTo1", "2027-06-30"}, {"CertNr1", "C-77"}, {"Model2", "Kalibrator K2"},
        {"Serial2", "S-200"}, {"CheckNr2", "PM-2"}, {"CalTo2", "2027-07-31"}, {"CertNr2", "C-78"},
        {"Frei1", "Auftrag"}, {"Frei1Val", "A-12"}, {"Frei2", "Kunde"}, {"Frei2Val", "Stadtwerke"}};
    return keys;
}

void BM_CalibCertificate(benchmark::State& state)
{
    bench::OffscreenApp();
    TBenchUrlSink sink;
    QDesktopServices::setUrlHandler("file", &sink, "Open");
    QTemporaryDir dir;
    double peak = 0;
    int n = 0;
    QString last;
    for (auto _ : state) {
        TPeak p;
        TDMRepNova f;
        f.FDetailsDict = CertKeys();
        // a fresh name each time: an existing certificate is only replaced after a question
        last = dir.filePath(QStringLiteral("cert%1.pdf").arg(++n));
        f.FPDFFN = last;
        f.AskReplace = [&state](const QString&) {
            state.SkipWithError("asked before replacing a certificate");
            return true;
        };
        f.FPDFShow = true;
        f.GeneKalibReport(QStringLiteral("cert.pdf"));
        if (!f.PdfWritten()) state.SkipWithError("certificate not written");
        peak = std::max(peak, p.MiB());
    }
    state.counters["peak MiB"] = peak;
    state.counters["HWM MiB"] = static_cast<double>(mv::bench::StatusKiB("VmHWM:")) / 1024.0;
    state.counters["bytes"] = static_cast<double>(QFileInfo(last).size());
    QDesktopServices::unsetUrlHandler("file");
}

// The same texts on two pages, drawn one below the other, with no layout or data set.
void BM_BarePdfSameTexts(benchmark::State& state)
{
    bench::OffscreenApp();
    QTemporaryDir dir;
    QStringList texts;
    for (const auto& [k, v] : CertKeys()) texts << k << v;
    texts << "Prüfzertifikat" << "test certificate" << "Die Kalibrierung wurde von Erika Muster am 2026-12-14 um "
                                                       "07:15 Uhr erfolgreich durchgeführt";
    double peak = 0;
    for (auto _ : state) {
        TPeak p;
        QPdfWriter pdf(dir.filePath("bare.pdf"));
        pdf.setResolution(600);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&pdf);
        QFont regular(QStringLiteral("DejaVu Sans"), 9), bold = regular;
        bold.setBold(true);
        const int half = static_cast<int>(texts.size() / 2);
        for (int i = 0; i < texts.size(); ++i) {
            if (i == half) pdf.newPage();
            painter.setFont(i % 2 ? regular : bold);  // key, value
            painter.drawText(200, 200 + (i % half) * 120, texts[i]);
        }
        painter.end();
        peak = std::max(peak, p.MiB());
    }
    state.counters["peak MiB"] = peak;
    state.counters["HWM MiB"] = static_cast<double>(mv::bench::StatusKiB("VmHWM:")) / 1024.0;
}

} // namespace

BENCHMARK(BM_CalibCertificate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePdfSameTexts)->Unit(benchmark::kMillisecond);

#include "BenchReport.moc"
