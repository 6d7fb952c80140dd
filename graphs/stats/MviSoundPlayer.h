// Warning sounds of the graphs, played without waiting; the host gives a graph its player.
#pragma once

#include <string>

namespace mv {

class TMvSoundPlayer {
public:
    virtual ~TMvSoundPlayer() = default;
    // Starts the file and returns at once; a file that cannot be played is skipped.
    virtual void Play(const std::string& FileName) = 0;
};

} // namespace mv
