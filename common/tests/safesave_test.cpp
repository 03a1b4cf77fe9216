// The Qt door to the save routine: the copies and pictures it saves keep the
// old file when a save fails, and the Qt form of the CSV formula rule gives
// what the rule gives.
#include "CommaText.h"
#include "SafeSave.h"
#include "hostile_cells.h"
#include "hostile_files.h"
#include "save_faults.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::string S(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

TEST(SafeSave, CopiesAndPicturesKeepTheOldFileWhenASaveFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("source.ini"));
    qvtest::PutFile(S(source), "[A]\r\nx=2\r\n");
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    const QString bitmap = dir.filePath(QStringLiteral("picture.bmp"));
    auto run = [](bool ok, const QString &error, std::string &message) {
        message = error.toStdString();
        return ok;
    };
    qvtest::ExpectFailedSavesKeepOldFiles({
        {"a copy", S(target), "[A]\r\nx=1\r\n", false,
         [&](std::string &message) {
             QString error;
             return run(CopyFileBytes(source, target, &error), error, message);
         }},
        {"a picture", S(bitmap), "not yet a bitmap", false,
         [&](std::string &message) {
             QString error;
             return run(SaveImageFile(picture, bitmap, "BMP", &error), error, message);
         }},
    });
    EXPECT_EQ(qvtest::FileBytes(S(target)), "[A]\r\nx=2\r\n");
    EXPECT_EQ(QImage(bitmap).size(), picture.size());

    QString error;
    EXPECT_FALSE(CopyFileBytes(dir.filePath(QStringLiteral("missing.ini")), target, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Could not read"))) << error.toStdString();
    EXPECT_EQ(qvtest::FileBytes(S(target)), "[A]\r\nx=2\r\n");
}

// A copy reads its source as every file a setting names is read: a FIFO
// that nobody writes, an endless device, a folder or a file over the size
// limit at the source's name is refused at once with the reason, and the
// target stays as it was.
TEST(SafeSave, ACopyTakesOnlyARegularFileWithoutWaiting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target.ini"));
    qvtest::PutFile(S(target), "[A]\r\nx=1\r\n");
    qvread::Limits limits;
    limits.maxLine = 0;
    for (const qvtest::HostileFile &f : qvtest::HostileFiles(S(dir.path()), limits)) {
        SCOPED_TRACE(f.what);
        const QString source = QFile::decodeName(QByteArray::fromStdString(f.path));
        QString error;
        EXPECT_FALSE(CopyFileBytes(source, target, &error));
        EXPECT_TRUE(error.startsWith(QStringLiteral("Could not read \"%1\": ").arg(source))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromStdString(f.reason))) << error.toStdString();
        EXPECT_EQ(qvtest::FileBytes(S(target)), "[A]\r\nx=1\r\n");
    }
}

TEST(SafeSave, SpreadsheetSafeCellFollowsTheSuitesRule)
{
    for (const qvtest::HostileCell &c : qvtest::HostileCells())
        EXPECT_EQ(SpreadsheetSafeCell(QString::fromStdString(c.value)).toStdString(), c.cell) << c.value;
    EXPECT_EQ(SpreadsheetSafeCell(QStringLiteral("=Größe")), QStringLiteral("'=Größe"));
    EXPECT_EQ(SpreadsheetSafeCell(QStringLiteral("Größe")), QStringLiteral("Größe"));
}

}  // namespace
