// Checks that every text of a prepared report prints inside its field: each page is painted into
// a recording device at the preview's and at the PDF's resolution, and each text drawn for a
// field that does not wrap must lie within the field's inner width (nothing cut at its edge).
#pragma once

#include "MvPaintRecorder.h"
#include "MvRepDocument.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace mv::test {

inline void ExpectTextsInsideTheirFields(const TRepDocument& Doc, const char* What)
{
    for (const double dpi : {96.0, 600.0}) {
        const double k = dpi / 25.4;
        for (int pg = 0; pg < static_cast<int>(Doc.Pages.size()); ++pg) {
            TMvPaintRecorder rec(QSize(static_cast<int>(210 * k), static_cast<int>(297 * k)), static_cast<int>(dpi));
            {
                QPainter p(&rec);
                Doc.RenderPage(p, pg, dpi);
            }
            const std::vector<TPaintRecord> texts = rec.Of(TPaintRecord::prText);
            int checked = 0;
            for (const TRepObject& o : Doc.Pages[static_cast<size_t>(pg)].Objects) {
                if (o.Kind != TRepObject::rkMemo || !o.Visible || o.WordWrap || (o.Align & Qt::TextDontClip)) continue;
                const QString text = Doc.PrintedText(o, pg);
                if (text.trimmed().isEmpty()) continue;
                const QRectF box(o.Box.x() * k, o.Box.y() * k, o.Box.width() * k, o.Box.height() * k);
                const QRectF inner = box.adjusted(0.5 * k, 0, -0.5 * k, 0);
                for (const QString& line : text.split(QLatin1Char('\n'))) {
                    if (line.trimmed().isEmpty()) continue;
                    // the text drawn for this field: its line, its vertical centre in the field
                    const TPaintRecord* hit = nullptr;
                    for (const TPaintRecord& r : texts)
                        if (r.Text == line && r.Box.center().y() >= box.top() && r.Box.center().y() <= box.bottom() &&
                            r.Box.right() > box.left() && r.Box.left() < box.right())
                            hit = &r;
                    if (!hit) {
                        ADD_FAILURE() << What << ": \"" << line.toStdString() << "\" of " << o.Name.toStdString()
                                      << " not drawn at " << dpi << " dpi";
                        continue;
                    }
                    ++checked;
                    // within a device pixel: glyphs are placed on whole pixels
                    EXPECT_TRUE(hit->Box.left() >= inner.left() - 1 && hit->Box.right() <= inner.right() + 1)
                        << What << ": \"" << line.toStdString() << "\" of " << o.Name.toStdString() << " from "
                        << hit->Box.left() << " to " << hit->Box.right() << ", field " << inner.left() << " to "
                        << inner.right() << " at " << dpi << " dpi";
                }
            }
            EXPECT_GT(checked, 0) << What << " page " << pg + 1;
        }
    }
}

} // namespace mv::test
