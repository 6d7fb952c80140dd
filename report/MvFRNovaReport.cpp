// The exports of the report library. Each creates one report form, runs one report and frees the
// form again; nothing leaves an export as an exception (a caller in another library could not
// catch our types): a failure is a result of 0 with its reason in ReportLastError.
#include "MvDMLib.h"
#include "MvReportApi.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <string>

namespace mv {
namespace mv_frnovareport_detail {
thread_local std::string ReportLastErrorText;

QString RepArg(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

TDMRepNova::TLogFn RepLogFn(const TMvReportLogNotify* n)
{
    if (!n || !n->Fn) return {};
    const TMvReportLogNotify copy = *n;
    return [copy](QObject*, const QString& msg) { copy.Fn(copy.Context, msg.toUtf8().constData()); };
}

// A file name that may only name a file inside the output folder.
bool RepPlainFileName(const QString& fn)
{
    if (fn.isEmpty() || fn == QLatin1String(".") || fn == QLatin1String("..")) return false;
    for (const QChar c : fn)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

int32_t RepFinish(TDMRepNova& f, bool made)
{
    ReportLastErrorText = made ? std::string() : f.Reason().toStdString();
    if (!made && ReportLastErrorText.empty()) ReportLastErrorText = "no report made";
    return made ? CReportMade : 0;
}

template <class F>
int32_t RepGuard(F&& work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        ReportLastErrorText = e.what();
    } catch (...) {
        ReportLastErrorText = "unknown error";
    }
    return 0;
}
} // namespace mv_frnovareport_detail
} // namespace mv

using namespace mv;
using namespace mv::mv_frnovareport_detail;

extern "C" __attribute__((visibility("default"))) const char* ReportLastError(void)
{
    return ReportLastErrorText.c_str();
}

extern "C" __attribute__((visibility("default"))) int32_t KalibratorReport(void* Par, const TMvReportDict* DetailsDict,
                                                                            const char* FN, const char* OutDir,
                                                                            const TMvReportLogNotify* LogNotify)
{
    return RepGuard([&]() -> int32_t {
        const QString name = RepArg(FN);
        if (!RepPlainFileName(name)) {
            ReportLastErrorText = "file name refused: " + name.toStdString();
            return 0;
        }
        const QString dir = RepArg(OutDir);
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
            ReportLastErrorText = "output folder not found: " + dir.toStdString();
            return 0;
        }
        auto f = std::make_unique<TDMRepNova>(static_cast<QWidget*>(Par));
        if (DetailsDict)
            for (size_t i = 0; i < DetailsDict->Count; ++i)
                if (DetailsDict->Items[i].Key)
                    f->FDetailsDict[RepArg(DetailsDict->Items[i].Key)] = RepArg(DetailsDict->Items[i].Value);
        f->FLogNoti = RepLogFn(LogNotify);
        f->FPDFFN = QDir(dir).filePath(name);
        f->FPrtName.clear();
        f->FPDFShow = true;
        f->FPdfPrint = false;
        f->FLogoFNComp.clear();
        f->FLogoFNHalv.clear();
        f->GeneKalibReport(name);
        return RepFinish(*f, f->PdfWritten());
    });
}

namespace mv::mv_frnovareport_detail {
// The PDF beside the output folder's other files: the record file's base name with ".PDF", the
// RCM report's with "_RCM" before it, so that the two reports of one file keep each other.
QString RepPdfName(const QString& outDir, const QString& srcFile, const QString& kind = QString())
{
    return QDir(outDir).filePath(QFileInfo(srcFile).completeBaseName() + kind + QStringLiteral(".PDF"));
}

// The preview over the caller's window; the result is "made" only when its export button wrote the PDF.
int32_t RepPreviewRun(QWidget* par, const QString& pdfName, const QString& outDir, const TMvReportLogNotify* log,
                      const std::function<bool(TDMRepNova&)>& run)
{
    if (outDir.isEmpty() || !QFileInfo(outDir).isDir()) {
        ReportLastErrorText = "output folder not found: " + outDir.toStdString();
        return 0;
    }
    auto f = std::make_unique<TDMRepNova>(par);
    f->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    f->FLogNoti = RepLogFn(log);
    f->FPDFFN = pdfName;
    f->FPrtName.clear();
    f->FRViewer = true;
    f->FPDFShow = false;
    f->FPdfPrint = false;
    f->FLogoFNComp.clear();
    f->FLogoFNHalv.clear();
    if (!run(*f)) {
        if (f->Reason().isEmpty()) f->SetReason(QStringLiteral("no report data"));
        return RepFinish(*f, false);
    }
    f->setWindowState(Qt::WindowMaximized);
    f->raise();
    f->exec();
    return RepFinish(*f, f->PdfWritten());
}
} // namespace mv::mv_frnovareport_detail

extern "C" __attribute__((visibility("default"))) int32_t NovaReport(void* Par, const char* FN, const char* OutDir,
                                                                      const TMvReportLogNotify* LogNotify)
{
    return RepGuard([&]() -> int32_t {
        const QString fn = RepArg(FN);
        const QString out = RepArg(OutDir);
        return RepPreviewRun(static_cast<QWidget*>(Par), RepPdfName(out, fn), out, LogNotify,
                             [&](TDMRepNova& f) { return f.GeneENCompleteRep(fn); });
    });
}

extern "C" __attribute__((visibility("default"))) int32_t NovaRCMReport(void* Par, const char* User, const char* Comment,
                                                                         const char* Date, const char* SrcFile,
                                                                         const char* OutDir, int32_t WithFCM,
                                                                         const TMvReportLogNotify* LogNotify)
{
    return RepGuard([&]() -> int32_t {
        const QString src = RepArg(SrcFile);
        const QString out = RepArg(OutDir);
        return RepPreviewRun(static_cast<QWidget*>(Par), RepPdfName(out, src, QStringLiteral("_RCM")), out, LogNotify,
                             [&](TDMRepNova& f) {
            return f.GeneRCMRep(RepArg(User), RepArg(Comment), RepArg(Date), src, WithFCM != 0);
        });
    });
}
