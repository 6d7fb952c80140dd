// The Qt sound player: one real sound effect loads a WAV written by the test and plays it without
// waiting; a missing or empty file name does not stop the caller.
#include <gtest/gtest.h>

#include "MvQtSoundPlayer.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QSoundEffect>
#include <QUrl>

#include <cmath>

using namespace mv;

namespace {

// A short 16-bit mono WAV of a tone.
void WriteToneWav(const std::string& fn)
{
    const uint32_t rate = 8000, n = 800;
    std::string data;
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t s = int16_t(8000 * std::sin(2 * 3.14159265 * 440 * i / rate));
        data.append(reinterpret_cast<const char*>(&s), 2);
    }
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const std::string wav = "RIFF" + u32(36 + uint32_t(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
                            u32(rate * 2) + u16(2) + u16(16) + "data" + u32(uint32_t(data.size())) + data;
    mv::test::PutFile(fn, wav);
}

}  // namespace

TEST(SoundPlayer, ARealSoundEffectLoadsTheGeneratedWav)
{
    mv::test::TestApp();
    mv::test::TempDir dir;
    const std::string wav = dir / "warn.wav";
    WriteToneWav(wav);
    TMvQtSoundPlayer player;
    player.Play(wav);
    EXPECT_EQ(player.Effect().source(), QUrl::fromLocalFile(QString::fromStdString(wav)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.Effect().status() != QSoundEffect::Loading &&
                                             player.Effect().status() != QSoundEffect::Null; }, 5000));
    EXPECT_EQ(player.Effect().status(), QSoundEffect::Ready);
    // a missing file does not stop the caller
    player.Play(dir / "missing.wav");
    player.Play("");
}

