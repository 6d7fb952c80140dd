// What the statistics diagram tests share: a plain light style, a host window for a graph, what a
// graph paints into a recorder, and screenshots and PDF printouts saved with the test artifacts.
#pragma once

#include "MvCanvas.h"
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "MvUiMisc.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"
#include "MviGraphControl.h"

#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace mv::stats_test {

inline void PlainStatsStyle()
{
    mv::test::TestApp();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xE8E8E8;
    FGlobal.StyleDark = false;
    SetUserFormatSettings(TFormatSettings::Invariant());
}

// A top-level window holding one graph of the given size; the window goes with the holder.
template <class G>
struct TStatsHost {
    std::unique_ptr<QWidget> Win;
    G* Graph = nullptr;
    explicit TStatsHost(QSize sz)
    {
        Win = std::make_unique<QWidget>();
        Win->resize(sz);
        Graph = new G(Win.get());
        Graph->setGeometry(QRect(QPoint(0, 0), sz));
    }
};

// What the graph paints into a recorder of its own size.
inline std::unique_ptr<TMvPaintRecorder> PaintStats(TMviGraphControl& g)
{
    auto rec = std::make_unique<TMvPaintRecorder>(g.size());
    TMvCanvas can(rec.get());
    EXPECT_TRUE(g.ZeichneBild(can, QRect(QPoint(0, 0), g.size()), false));
    return rec;
}

// The graph printed into a PDF in the test artifacts; the text pdftotext reads from it.
inline QString PrintStatsPdf(TMviGraphControl& g, const QString& name)
{
    const QString pdf = QStringLiteral(MV_BUILD_DIR "/test-artifacts/") + name + ".pdf";
    QDir().mkpath(QStringLiteral(MV_BUILD_DIR "/test-artifacts"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        g.PrintTo(printer);
    }
    return mv::test::ToolOutput("pdftotext", {"-layout", pdf, "-"});
}

inline bool SameRgb(const QColor& c, TColor t) { return c.isValid() && c == ToQColor(t); }

}  // namespace mv::stats_test
