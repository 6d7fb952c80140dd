// The graphs' sound player on Qt Multimedia: one sound effect that a new file replaces. Kept out
// of the graph libraries so that only the programs that play sounds link Qt Multimedia.
#pragma once

#include "MviSoundPlayer.h"

#include <memory>
#include <string>

class QSoundEffect;

namespace mv {

class TMvQtSoundPlayer : public TMvSoundPlayer {
public:
    TMvQtSoundPlayer();
    ~TMvQtSoundPlayer() override;
    void Play(const std::string& FileName) override;
    QSoundEffect& Effect() { return *FEffect; }

private:
    std::unique_ptr<QSoundEffect> FEffect;
    std::string FFile;
};

} // namespace mv
