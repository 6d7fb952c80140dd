/*
 * Moves widgets between parents, asks for a masked entry, and looks up resource pictures and
 * standard folders. Reparenting is the part with an order to keep: the tab positions are read from
 * the focus chain first, the widget is moved, and the positions are then applied again pair by
 * pair. The other functions stand alone and share no state.
 */
#include "SammlerUi.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace mv {

namespace {

bool SameTextAZ(const QString& a, const QString& b)
{
    if (a.size() != b.size()) return false;
    // Only a-z is folded, by subtracting 32 ('a' 97 becomes 'A' 65); 'ä' and 'Ä' stay different.
    auto up = [](QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c; };
    bool same = true;
    for (qsizetype i = 0; i < a.size(); ++i) same &= up(a[i]) == up(b[i]);  // no early exit
    return same;
}

void CollectChain(QWidget* root, std::vector<QWidget*>& out)
{
    // The tab-focusable widgets of the subtree in focus-chain order.
    QWidget* w = root->nextInFocusChain();
    int guard = 0;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to
    // `root` and skips widgets outside its subtree. The guard ends it after 100000 steps if `root`
    // is not met again.
    while (w && w != root && guard++ < 100000) {
        if (root->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus)) out.push_back(w);
        w = w->nextInFocusChain();
    }
}

} // namespace

void GetTaborder(QWidget* obj, TTabOrderDict& dict)
{
    if (!obj) return;
    std::vector<QWidget*> chain;
    CollectChain(obj, chain);
    for (size_t i = 0; i < chain.size(); ++i) dict.insert(chain[i], static_cast<int>(i));
}

void SetTaborder(const TTabOrderDict& dict)
{
    std::vector<std::pair<int, QWidget*>> order;
    for (auto it = dict.begin(); it != dict.end(); ++it) order.emplace_back(it.value(), it.key());
    // A QHash iterates in no useful order, so the positions must be sorted before linking. With
    // A=0, B=1, C=2 the loop then links A to B and B to C; fewer than two widgets need no call.
    // The dictionary holds bare pointers, so its widgets must still exist.
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1].second, order[i].second);
}

void SetNewParent(QWidget* newParent, QWidget* control)
{
    if (!newParent || !control) return;
    TTabOrderDict dict;
    newParent->setUpdatesEnabled(false);
    struct TEndUpdate {
        QWidget* W;
        ~TEndUpdate() { W->setUpdatesEnabled(true); }
    } endUpdate{newParent};
    GetTaborder(control, dict);
    // Read before setParent(), which hides the widget itself; afterwards a deliberate hide could
    // no longer be told from that one.
    const bool explicitlyHidden =
        control->testAttribute(Qt::WA_WState_ExplicitShowHide) && control->testAttribute(Qt::WA_WState_Hidden);
    control->setParent(newParent);
    if (!explicitlyHidden) control->show();
    // Must follow setParent(), which puts the moved widgets into the new window's focus chain.
    SetTaborder(dict);
}

bool showPasswortBox(bool sync, const QString& caption, const QString& prompt, const QString& expected,
                     std::function<void(bool, const QString&)> closeProc, QWidget* parent)
{
    if (sync) {
        bool ok = false;
        const QString entry = QInputDialog::getText(parent, caption, prompt, QLineEdit::Password, QString(), &ok);
        return ok && SameTextAZ(entry, expected);
    }
    // From here on the result is false whether or not a box is shown, and `expected` is not
    // consulted; the answer arrives only through `closeProc`.
    if (!closeProc) return false;
    auto* dlg = new QInputDialog(parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowTitle(caption);
    dlg->setLabelText(prompt);
    dlg->setTextEchoMode(QLineEdit::Password);
    // The dialog deletes itself on closing, so the entry is read inside this handler and handed
    // over before the field is emptied.
    QObject::connect(dlg, &QInputDialog::finished, dlg, [dlg, closeProc](int result) {
        const bool accepted = result == QDialog::Accepted;
        closeProc(accepted, accepted ? dlg->textValue() : QString());
        dlg->setTextValue(QString());
    });
    dlg->open();
    return false;
}

void GetImageFromRessource(const QString& name, QImage& image)
{
    for (const QString& path : {QStringLiteral(":/images/%1.png").arg(name), QStringLiteral(":/%1").arg(name)}) {
        // A file that exists but does not load as a picture also moves on to the next path.
        if (QFile::exists(path) && image.load(path)) return;
    }
    throw EResNotFound("Resource " + name.toStdString() + " not found");
}

QString GetSpecialFolder(int csidl)
{
    QStandardPaths::StandardLocation loc;
    switch (csidl) {
    case 26: loc = QStandardPaths::GenericConfigLocation; break;
    case 28: loc = QStandardPaths::GenericDataLocation; break;
    case 5: loc = QStandardPaths::DocumentsLocation; break;
    case 16: loc = QStandardPaths::DesktopLocation; break;
    case 40: loc = QStandardPaths::HomeLocation; break;
    default: return {};
    }
    // The size check in the loop below keeps a bare "/" from being chopped to an empty string.
    QString p = QStandardPaths::writableLocation(loc);
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))) p.chop(1);
    return p;
}

} // namespace mv
