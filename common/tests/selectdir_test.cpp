/*
 * Tests SelectFolder with its modal folder dialog answered by a zero-delay timer, which fires once
 * the dialog's own event loop runs; AnswerDialog must therefore be called before SelectFolder. A
 * folder that does not exist is cleared, and the folder the dialog opens at is checked.
 */
#include "SelectDir.h"

#include "qt_test_app.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Answers the next folder dialog: accept it as it stands, or cancel.
void AnswerDialog(bool accept, QString *shownFolder = nullptr)
{
    // The dialog is found as the active modal widget; its folder is noted before it is accepted or
    // rejected.
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (shownFolder)
            *shownFolder = dialog->directory().absolutePath();
        if (accept)
            QMetaObject::invokeMethod(dialog, "accept");
        else
            dialog->reject();
    });
}

} // namespace

TEST(SelectFolder, ClearsAFolderThatDoesNotExist)
{
    QString folder = QStringLiteral("/no/such/folder/anywhere");
    AnswerDialog(false);
    EXPECT_FALSE(SelectFolder(QStringLiteral("Data Files Directory"), QString(), folder, true));
    EXPECT_TRUE(folder.isEmpty());
}

// A given folder makes the dialog open at its parent and a cancel leaves it unchanged; with an
// empty folder it opens at the second argument.
TEST(SelectFolder, StartsAtTheGivenFolderAndReturnsTheChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("scans")));
    QString folder = dir.filePath(QStringLiteral("scans"));
    QString shown;
    AnswerDialog(false, &shown);
    EXPECT_FALSE(SelectFolder(QStringLiteral("Select Batch Path"), QString(), folder, false));
    EXPECT_EQ(shown, QDir(dir.path()).absolutePath());
    EXPECT_EQ(folder, dir.filePath(QStringLiteral("scans")));

    QString chosen;
    AnswerDialog(true, &shown);
    EXPECT_TRUE(SelectFolder(QStringLiteral("Select Batch Path"), dir.path(), chosen, true));
    EXPECT_EQ(shown, QDir(dir.path()).absolutePath());
    EXPECT_FALSE(chosen.isEmpty());
}
