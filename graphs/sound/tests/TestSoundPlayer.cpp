// The Qt sound player: one real sound effect loads a WAV written by the test and plays it without
// waiting; a missing or empty file name does not stop the caller.
//
// The sound effect runs in a child process with its own output file: on a machine without a sound
// server the audio library may leave a helper holding the test's output open or stall the exit,
// and neither may hold the test run. The child is killed with its process group after the check.
#include <gtest/gtest.h>

#include "MvQtSoundPlayer.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QSoundEffect>
#include <QUrl>

#include <csignal>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The child's checks; its exit code names the first that failed.
int PlayInChild(const std::string& dir)
{
    const std::string wav = dir + "/warn.wav";
    WriteToneWav(wav);
    mv::test::TestApp();
    TMvQtSoundPlayer player;
    player.Play(wav);
    if (player.Effect().source() != QUrl::fromLocalFile(QString::fromStdString(wav))) return 10;
    if (!QTest::qWaitFor([&] { return player.Effect().status() != QSoundEffect::Loading &&
                                      player.Effect().status() != QSoundEffect::Null; }, 5000))
        return 11;
    if (player.Effect().status() != QSoundEffect::Ready) return 12;
    // a missing file does not stop the caller
    player.Play(dir + "/missing.wav");
    player.Play("");
    return 0;
}

}  // namespace

TEST(SoundPlayer, ARealSoundEffectLoadsTheGeneratedWav)
{
    mv::test::TempDir dir;
    const std::string log = dir / "child.log";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) { dup2(fd, 1); dup2(fd, 2); close(fd); }
        std::fflush(nullptr);
        _exit(PlayInChild(dir.dir.string()));
    }
    setpgid(pid, pid);
    int status = 0;
    bool done = false;
    for (int i = 0; i < 600 && !done; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) done = true;
        else usleep(50000);
    }
    kill(-pid, SIGKILL);
    if (!done) waitpid(pid, &status, 0);
    ASSERT_TRUE(done) << "the sound effect did not finish within 30 s\n" << mv::test::Slurp(log);
    ASSERT_TRUE(WIFEXITED(status)) << mv::test::Slurp(log);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: source, 11: still loading, 12: not ready\n" << mv::test::Slurp(log);
}
