#include "MvQtSoundPlayer.h"

#include <QSoundEffect>
#include <QUrl>

namespace mv {

TMvQtSoundPlayer::TMvQtSoundPlayer() : FEffect(std::make_unique<QSoundEffect>()) {}

TMvQtSoundPlayer::~TMvQtSoundPlayer() = default;

void TMvQtSoundPlayer::Play(const std::string& FileName)
{
    if (FileName.empty()) return;
    // The same file again restarts it; a new one plays once it is loaded.
    if (FileName != FFile) {
        FFile = FileName;
        FEffect->setSource(QUrl::fromLocalFile(QString::fromStdString(FileName)));
    }
    FEffect->play();
}

} // namespace mv
