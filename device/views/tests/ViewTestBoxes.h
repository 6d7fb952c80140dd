// Message boxes of the record views in the tests: found on the screen, answered by caption.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <string>

namespace mv::test {

// Answers the open message box with the button captioned `caption`; returns the box's text. A box
// that does not free itself is freed.
inline std::string AnswerMessageBox(const QString& caption)
{
    QMessageBox* box = nullptr;
    (void)QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        return box != nullptr;
    }, 5000);
    if (!box) return "(no message box)";
    const std::string text = box->text().toStdString();
    for (QAbstractButton* b : box->buttons())
        if (b->text() == caption) {
            b->click();
            break;
        }
    QPointer<QMessageBox> alive(box);
    QTest::qWait(20);
    delete alive.data();
    return text;
}

} // namespace mv::test
