// What the program's start loads: neither MorvaneLite nor libNova280.so needs the browser engine
// (Qt WebEngine) or Qt Qml, directly or through another library; only the device web page's own
// library, opened when a user opens the page, does.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

namespace {

// The libraries the dynamic loader loads with `file` (ldd), one per line; empty when it failed.
QStringList LoadedLibraries(const std::string& file)
{
    QProcess p;
    p.start(QStringLiteral("ldd"), {QString::fromStdString(file)});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList Matching(const QStringList& libs, const QString& part)
{
    QStringList out;
    for (const QString& l : libs)
        if (l.contains(part)) out << l.trimmed();
    return out;
}

} // namespace

TEST(ProgramLibraries, TheStartLoadsNoBrowserEngineAndNoQml)
{
    for (const char* name : {"MorvaneLite", "libNova280.so"}) {
        SCOPED_TRACE(name);
        const QStringList libs = LoadedLibraries(std::string(MV_BUILD_ROOT) + "/" + name);
        // the list is read: the toolkit's core is in it
        ASSERT_FALSE(Matching(libs, QStringLiteral("libQt6Core.so")).isEmpty()) << libs.join('\n').toStdString();
        EXPECT_TRUE(Matching(libs, QStringLiteral("libQt6WebEngine")).isEmpty())
            << Matching(libs, QStringLiteral("libQt6WebEngine")).join('\n').toStdString();
        EXPECT_TRUE(Matching(libs, QStringLiteral("libQt6Qml")).isEmpty())
            << Matching(libs, QStringLiteral("libQt6Qml")).join('\n').toStdString();
        EXPECT_TRUE(Matching(libs, QStringLiteral("libQt6Quick")).isEmpty());
        EXPECT_TRUE(Matching(libs, QStringLiteral("libMvVeltPara")).isEmpty());
    }
    // The page's library beside the program brings them.
    const QStringList web = LoadedLibraries(std::string(MV_BUILD_ROOT) + "/libMvVeltPara.so");
    EXPECT_FALSE(Matching(web, QStringLiteral("libQt6WebEngineWidgets.so")).isEmpty()) << web.join('\n').toStdString();
}
