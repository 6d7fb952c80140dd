// What the diagram tests share: the plain light style, a diagram hosted at a fixed size, its
// painting recorded, rendered into a picture saved with the test artifacts, and printed into a
// PDF whose text pdftotext gives back.
#pragma once

#include "MvCanvas.h"
#include "MviGraphCosPhi.h"
#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPrinter>

#include <gtest/gtest.h>

#include <memory>

namespace mv::test {

inline void DiagPlainStyle()
{
    TestApp();
    FGlobal.StyleDark = false;
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
}

// A diagram of type G in a host widget of w x h.
template <class G>
struct TDiagHost {
    std::unique_ptr<QWidget> host;
    G* g = nullptr;
    TDiagHost(int w, int h)
    {
        DiagPlainStyle();
        host = std::make_unique<QWidget>();
        host->resize(w, h);
        g = new G(host.get());
        g->setGeometry(0, 0, w, h);
    }
    // What the diagram paints into a recorder of its own size.
    std::unique_ptr<TMvPaintRecorder> Record()
    {
        auto rec = std::make_unique<TMvPaintRecorder>(g->size());
        TMvCanvas can(rec.get());
        EXPECT_TRUE(g->ZeichneBild(can, QRect(QPoint(0, 0), g->size()), false));
        return rec;
    }
    // The picture as the screen gets it, saved as <build>/test-artifacts/<name>.png.
    QImage Shot(const QString& name)
    {
        QImage img(g->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            TMvCanvas can(&img);
            can.Font.Size = g->FontSize();
            EXPECT_TRUE(g->ZeichneBild(can, QRect(QPoint(0, 0), g->size()), false));
        }
        const QString dir = QStringLiteral(MV_BUILD_DIR "/test-artifacts");
        QDir().mkpath(dir);
        EXPECT_TRUE(img.save(dir + "/" + name + ".png"));
        return img;
    }
    // The printed page's text; the PDF is kept with the test artifacts as <name>.pdf.
    QString PrintedText(const QString& name)
    {
        TempDir dir;
        const QString pdf = QString::fromStdString((dir.dir / "diagram.pdf").string());
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            g->PrintTo(printer);
        }
        const QString keep = QStringLiteral(MV_BUILD_DIR "/test-artifacts/") + name + ".pdf";
        QFile::remove(keep);
        QFile::copy(pdf, keep);
        return ToolOutput("pdftotext", {"-layout", pdf, "-"});
    }
};

// Uc 230 V, nominal current 100 A (limit 0.2 A), significant power 100 W, the descriptions, an
// empty list.
inline void DiagCosPhiSetup(TMviGraphCosPhi& g, const std::string& descQ, const std::string& descPF)
{
    g.SetUC(230);
    g.SetINom(100);
    g.SetPSign(100);
    g.SetDescQ(descQ);
    g.SetDescPF(descPF);
    g.ResetList();
}

// A sample with the same current on all three conductors.
inline TCosPhiItm DiagCosPhiSample(float u, float q, float p, float cosPhi, float i, int32_t sec)
{
    TCosPhiItm v;
    v.SecOfDay = sec;
    v.U1 = u;
    v.I1 = v.I2 = v.I3 = i;
    v.P = p;
    v.QSmax = q;
    v.CosPhi = cosPhi;
    return v;
}

} // namespace mv::test
