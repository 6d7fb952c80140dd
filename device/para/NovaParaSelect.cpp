/*
 * Offers lines of a borrowed "key=value" list as checkable items and writes the choice back into
 * the same list. SetSL has to come first, then CreateSelect or CreateCopySelect, because these
 * read the list at once. They also set FCopy, which sends OK to OkSelect or OkCopy. The first
 * finds lines by key and the second by row number, so the list must stay unchanged while the
 * dialog is open.
 */
#include "NovaParaSelect.h"

#include "MvQtText.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

namespace mv {

namespace mv_paraselect_detail {

// With no '=' find returns npos and substr yields the whole line, so such a line is all key and
// has an empty value.
std::string KeyOf(const std::string& line) { return line.substr(0, line.find('=')); }
std::string ValueOf(const std::string& line)
{
    // Splits at the first '=' alone: "a=b=c" has the value "b=c".
    const size_t p = line.find('=');
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

} // namespace mv_paraselect_detail

using namespace mv_paraselect_detail;

TFrmParaSelect::TFrmParaSelect(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmParaSelect"));
    setWindowTitle(QStringLiteral("Upload"));
    resize(344, 392);
    auto* v = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PnlTom"));
    top->setFixedHeight(81);
    auto* tl = new QVBoxLayout(top);
    TxtDescSelect = new QLabel(top);
    TxtDescSelect->setObjectName(QStringLiteral("TxtDescSelect"));
    TxtDescSelect->setWordWrap(true);
    TxtDescSelect->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    tl->addWidget(TxtDescSelect);
    v->addWidget(top);
    lstSel = new QListWidget(this);
    lstSel->setObjectName(QStringLiteral("lstSel"));
    // An item view gets its mouse events through the viewport, so a filter on lstSel itself would
    // miss the clicks.
    lstSel->viewport()->installEventFilter(this);
    v->addWidget(lstSel, 1);
    auto* g = new QGridLayout;
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    g->addWidget(btnAbort, 0, 0);
    g->addWidget(btnOk, 0, 1);
    v->addLayout(g);
    connect(btnAbort, &QPushButton::clicked, this, [this] { done(3); });  // modal result Abort
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (FCopy)
            OkCopy();
        else
            OkSelect();
        done(QDialog::Accepted);
    });
}

void TFrmParaSelect::SetImages(const QImage& ok, const QImage& abort)
{
    if (!ok.isNull()) btnOk->setIcon(QPixmap::fromImage(ok));
    if (!abort.isNull()) btnAbort->setIcon(QPixmap::fromImage(abort));
}

void TFrmParaSelect::CreateSelect(const std::string& ip)
{
    FCopy = false;
    setWindowTitle(QStringLiteral("Upload"));
    TxtDescSelect->setText(
        ToQ(fmt::sprintf("Wählen Sie die Parameter aus, die an das MVI_KA nova [%s] gesendet werden sollen.", ip)));
    lstSel->clear();
    if (!FSL) return;
    for (const std::string& l : *FSL) {
        // Skipped lines make row numbers and line numbers drift apart, so OkSelect has to search
        // by key.
        if (ValueOf(l) != "1") continue;
        auto* it = new QListWidgetItem(ToQ(KeyOf(l)), lstSel);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    }
}

void TFrmParaSelect::CreateCopySelect()
{
    FCopy = true;
    // The choice is of what goes into the file, not of what is sent.
    setWindowTitle(QStringLiteral("CSV-Export"));
    TxtDescSelect->setText(QStringLiteral("Wählen Sie die Parameter aus, die in die CSV-Datei exportiert werden sollen."));
    lstSel->clear();
    if (!FSL) return;
    for (const std::string& l : *FSL) {
        // Takes a row for every line, even one with an empty value, because OkCopy treats row i as
        // line i.
        auto* it = new QListWidgetItem(ToQ(ValueOf(l)), lstSel);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Checked);
    }
}

void TFrmParaSelect::OkSelect()
{
    if (!FSL) return;
    for (int i = 0; i < lstSel->count(); ++i) {
        const QListWidgetItem* it = lstSel->item(i);
        if (it->checkState() == Qt::Checked) continue;
        const std::string key = FromQ(it->text());
        for (auto l = FSL->begin(); l != FSL->end(); ++l)
            if (KeyOf(*l) == key) {
                // Erasing invalidates the iterator, so the search must stop here. Unchecking A in
                // "A=1", "B=1" leaves "B=1", "A=0".
                FSL->erase(l);
                break;
            }
        FSL->push_back(fmt::sprintf("%s=%s", key, "0"));
    }
}

void TFrmParaSelect::OkCopy()
{
    if (!FSL) return;
    for (int i = lstSel->count() - 1; i >= 0; --i)
        if (lstSel->item(i)->checkState() != Qt::Checked && i < static_cast<int>(FSL->size()))
            FSL->erase(FSL->begin() + i);
}

bool TFrmParaSelect::eventFilter(QObject* o, QEvent* e)
{
    // A right click checks only the item under the pointer.
    if (o == lstSel->viewport() && e->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        if (QListWidgetItem* hit = lstSel->itemAt(static_cast<QMouseEvent*>(e)->position().toPoint())) {
            for (int i = 0; i < lstSel->count(); ++i) lstSel->item(i)->setCheckState(Qt::Unchecked);
            hit->setCheckState(Qt::Checked);
            // Consuming the press keeps the list's own mouse handling from acting on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

} // namespace mv

#include "moc_NovaParaSelect.cpp"
