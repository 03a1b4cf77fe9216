// The text window and the Save As Text command on libzint symbols scanned
// through the simulated reader and the real core: replace, append and
// cancel; Refresh shows the stored-scan text and removes its temporary
// file; with the debug setting the custom report's call and the generator's
// output appear in the window instead of on standard error.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include "printing.h"
#include "scanroad_fixture.h"
#include "textfile.h"

namespace {

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty array.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TextWindow : public ScanRoadFixture {
protected:
    // FFInText 0 means no page breaks, so every written report carries the header lines.
    void SetUp() override
    {
        // The settings folders of this test alone: tests run side by side.
        ScanRoadFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartWith(true));
        Program().CommandForm->SetAverageOver(1);
        Program().Settings().Autoclear = true;
        Program().Settings().FFInText = 0;
    }
    // The report generator set by the debug test is cleared here, so it cannot carry over into
    // later tests.
    void TearDown() override
    {
        SetReportGeneratorProgram(QString());
        ScanRoadFixture::TearDown();
    }
    // The first callback answers the file chooser with file, whatever it is offered. The second
    // records each question in asked and replies with answer: Yes replaces, No appends and Cancel
    // writes nothing.
    TSaveAsTextSteps Steps(const QString &file, int answer)
    {
        return {[file](const QString &) { return file; }, [this, answer](const QString &question) {
                    asked << question;
                    return answer;
                }};
    }
    QTemporaryDir folder;
    QStringList asked;
};

TEST_F(TextWindow, SaveAsTextReplacesAppendsOrDoesNothing)
{
    const QString file = folder.filePath(QStringLiteral("report.txt"));
    // Before any scan the command writes nothing and returns false.
    EXPECT_FALSE(SaveAsTextCommand(Program(), Steps(file, QMessageBox::Yes))) << "nothing without scans";
    Scan("5901234123457");
    ASSERT_TRUE(SaveAsTextCommand(Program(), Steps(file, QMessageBox::Yes)));
    EXPECT_TRUE(asked.isEmpty()) << "a new file needs no question";
    const QByteArray one = ReadAll(file);
    EXPECT_TRUE(one.startsWith("Qelvar Linear Verifier\r\nBar Code Verification Report\r\n\r\nDate: "));
    EXPECT_TRUE(one.contains("\r\nCode: 5901234123457\r\n")) << one.constData();
    EXPECT_TRUE(one.contains("\r\nNumber of scans: 1\r\n"));

    Scan("4006381333931");
    ASSERT_TRUE(SaveAsTextCommand(Program(), Steps(file, QMessageBox::No)));
    EXPECT_EQ(asked, QStringList{QStringLiteral("Replace the existing file? (To append select No)")});
    const QByteArray two = ReadAll(file);
    // Appending keeps the first report byte for byte and adds a full report, header included,
    // after it.
    EXPECT_TRUE(two.startsWith(one));
    EXPECT_TRUE(two.mid(one.size()).startsWith("Qelvar Linear Verifier\r\n"));
    EXPECT_TRUE(two.mid(one.size()).contains("\r\nCode: 4006381333931\r\n"));

    // Cancel returns false and leaves the file exactly as it was.
    EXPECT_FALSE(SaveAsTextCommand(Program(), Steps(file, QMessageBox::Cancel)));
    EXPECT_EQ(ReadAll(file), two);
    // Replacing again leaves no trace of the first scan's code.
    ASSERT_TRUE(SaveAsTextCommand(Program(), Steps(file, QMessageBox::Yes)));
    EXPECT_FALSE(ReadAll(file).contains("5901234123457"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
}

// After tessera_clear, Refresh shows an empty memo. After a scan, the label names a .scn file that
// no longer exists by the time the text is shown.
TEST_F(TextWindow, RefreshShowsTheStoredScanTextAndRemovesItsFile)
{
    tessera_clear();
    Program().TextFileForm->RefreshClick();
    EXPECT_TRUE(Program().TextFileForm->Memo->toPlainText().isEmpty());
    Scan("5901234123457");
    Program().TextFileForm->BRefresh->click();
    const QString file = Program().TextFileForm->LFileName->text();
    EXPECT_TRUE(file.endsWith(QStringLiteral(".scn"))) << file.toStdString();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(Program().TextFileForm->Memo->toPlainText().contains(QStringLiteral("5901234123457")));
}

TEST_F(TextWindow, DebuggingTheCustomReportShowsTheCallAndTheGeneratorsOutput)
{
    TVerifierSettings &settings = Program().Settings();
    const QString bin = QFileInfo(QStringLiteral(QV_VERIFIER_PROGRAM)).absolutePath();
    SetReportGeneratorProgram(bin + QStringLiteral("/tallyman"));
    // Every built-in report part is off, so printing runs only the custom report through the
    // generator.
    settings.PrintReport = settings.PrintProfile = settings.PrintDimensional = settings.PrintTraditional = false;
    settings.CustomReport = true;
    settings.DebugTallyman = true;
    settings.TallymanReportTemplate = bin + QStringLiteral("/report-example.txt");
    settings.TallymanOutputFileExt = QStringLiteral(".txt");
    Scan("5901234123457");
    Program().CommandForm->PrintScan();
    ASSERT_TRUE(Program().TextFileForm->isVisible());
    const QString label = Program().TextFileForm->LFileName->text();
    // With DebugTallyman set, the call shown carries -v, then the template, the extension and the
    // quoted scan file, and ends with the exit status.
    EXPECT_TRUE(label.startsWith(QStringLiteral("Called ") + bin + QStringLiteral("/tallyman -v -t \"") +
                                 settings.TallymanReportTemplate + QStringLiteral("\" -e .txt \"")))
        << label.toStdString();
    EXPECT_TRUE(label.endsWith(QStringLiteral(".scn\": returned 0"))) << label.toStdString();
    EXPECT_FALSE(Program().TextFileForm->Memo->toPlainText().isEmpty());

    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        Program().TextFileForm->grab().save(QDir(shots).filePath(QStringLiteral("textwindow.png")));
}

} // namespace
