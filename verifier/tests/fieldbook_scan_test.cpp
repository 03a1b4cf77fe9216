// The user-data plug-in Fieldbook on the scan road: a scan opens its "Enter
// User Data" window, the operator's answers are the plug-in result saved
// with the scan, and the report generator reads them back through the
// report script that Fieldbook's settings give.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "pluginhost.h"
#include "scanfiles.h"
#include "scanroad_fixture.h"
#include "summary.h"
#include "tallymanfieldbook.h"

namespace {

using FieldbookOnAScan = ScanRoadFixture;

// Polls the top-level widgets for the plug-in's visible form and gives null while none is shown,
// so the timer below can keep asking until the scan opens it.
QWidget *EnterUserData()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("TFieldbookForm") && w->isVisible())
            return w;
    return nullptr;
}

// Overwrites the file; a failed open records a fatal failure but, because this helper returns
// void, it ends only this call and the test itself goes on.
void Put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST_F(FieldbookOnAScan, TheOperatorsAnswersAreSavedWithTheScanAndReadByTallyman)
{
    StartWith(true);
    TVerifierSettings &settings = Program().Settings();
    LoadPlugins(settings, QStringLiteral(QV_PROGRAM_DIR));
    ASSERT_TRUE(settings.PluginNames.contains(QStringLiteral("Fieldbook")));
    const QString ini = QDir(settings.PluginSettingsFolder()).filePath(QStringLiteral("Fieldbook.ini"));
    // Description becomes the window title and the result's Description, and
    // ComboBoxReturnItemIndex=1 makes the combo's answer its index, so picking "Late" gives SC=1
    // in Output and the script maps it back to "Late".
    Put(ini, "[GeneralInfo]\r\nDescription=Line check\r\nComboBoxReturnItemIndex=1\r\n"
             "[CheckBoxes]\r\nLIA=Label is applied\r\n[DesiredState]\r\nLIA=1\r\n"
             "[ComboBoxes]\r\nSC=Shift colour\r\n[EditableText]\r\nSC=0\r\n[SC]\r\n0=Early\r\n1=Late\r\n");
    // Clearing first makes the list of enabled plug-ins hold Fieldbook alone once it is enabled
    // again.
    settings.PluginEnabled.clear();
    EnablePlugin(settings, QStringLiteral("Fieldbook"));
    // Averaging over one scan lets a single scan complete the set, which the count check after the
    // scan relies on.
    Program().CommandForm->SetAverageOver(1);

    // The operator: ticks the box, picks "Late" and presses OK.
    bool seen = false;
    // AskedScan does not return until the form is answered, so the answers come from this timer
    // firing every 20 ms inside that wait; `seen` stops a second firing from answering a form
    // twice.
    QTimer operatorHand;
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        QWidget *window = EnterUserData();
        if (!window || seen)
            return;
        seen = true;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Line check"));
        window->findChild<QListWidget *>(QStringLiteral("CLBInfo"))->item(0)->setCheckState(Qt::Checked);
        window->findChild<QComboBox *>(QStringLiteral("SC"))->setCurrentIndex(1);
        // A screenshot is saved only when QV_SHOT_FOLDER is set.
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(QStringLiteral("fieldbook_on_a_scan.png")));
        for (QPushButton *b : window->findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("OK"))
                b->click();
    });
    operatorHand.start(20);
    AskedScan("5901234123457");
    operatorHand.stop();
    ASSERT_TRUE(seen);
    // On failure, the prompter's messages are printed to show what stopped the scan.
    ASSERT_EQ(tessera_data()->count, 1) << prompter.messages.join(u'|').toStdString();

    const QList<TPluginResultItem> &items = Program().Session().PluginResults().Items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].Name, QStringLiteral("Fieldbook"));
    EXPECT_EQ(items[1].Result, 1);
    EXPECT_EQ(items[1].Description, QStringLiteral("Line check"));
    // LIA=1 is the ticked box; SC=1 is the index of "Late".
    EXPECT_EQ(items[1].Output, QStringLiteral("LIA=1,SC=1"));

    QTemporaryDir out;
    const QString scan = out.filePath(QStringLiteral("line.scn"));
    ASSERT_TRUE(SaveScan(Program(), scan, false, TScanSave::Manual));
    // The report script is generated from the same ini, so its field names match the plug-in's
    // keys.
    const std::string script = MakeFieldbookScript(QStringLiteral("Fieldbook"), ini);
    Put(out.filePath(QStringLiteral("Fieldbook.pas")), QByteArray::fromStdString(script));
    const QString templ = out.filePath(QStringLiteral("t.txt"));
    Put(templ, "%IncludeScript Fieldbook.pas%\n"
               "%Code%|%Fieldbook_LIA_Value%|%Fieldbook_LIA_OK%|%Fieldbook_SC_Value%|%Fieldbook_SC_Desc%\n");
    QProcess tallyman;
    // Tallyman runs in the output folder so that the relative "Fieldbook.pas" in the template is
    // found.
    tallyman.setWorkingDirectory(out.path());
    tallyman.start(QStringLiteral(QV_TALLYMAN), {QStringLiteral("-t"), templ, scan});
    ASSERT_TRUE(tallyman.waitForFinished(60000));
    EXPECT_EQ(tallyman.exitCode(), 0) << tallyman.readAllStandardError().toStdString();
    // The script's line writes nothing but its line end.
    EXPECT_EQ(tallyman.readAllStandardOutput(), QByteArray("\r\n5901234123457|True|True|Late|Shift colour\r\n"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
}

}  // namespace
