// The "Delivery Date" window headless: it draws the plug-in's view, hands
// edits straight to the plug-in, OK saves and Cancel goes back to the file.
// With QV_SHOT_FOLDER set, a picture of each page is kept to look at.
#include "FenwickWindow.h"
#include "IniFiles.h"
#include "save_faults.h"
#include "qmx_gui_fixture.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

class FenwickWindow : public qmxtest::WidgetApplication {
protected:
    void SetUp() override
    {
        const QString data = dir.filePath(QStringLiteral("deliveries.csv"));
        QFile items(data);
        ASSERT_TRUE(items.open(QIODevice::WriteOnly));
        items.write("GTIN,Description,Cutoff days\r\n05012345678900,Semi skimmed milk 1L,14\r\n"
                    "05000000000017,\"Cream, double\",3\r\n");
        items.close();
        settings = dir.filePath(QStringLiteral("Fenwick.ini"));
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Fenwick]\r\nFieldNamesInFirstRecord=1\r\nFilename=" + data.toUtf8()
                  + "\r\n[ResFields]\r\nResult1=1\r\nResult2=1\r\n");
        ini.close();
        plugin.LoadSettings(settings.toStdString());
    }

    void Shoot(QWidget *window, const char *name)
    {
        const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
        if (!shots.isEmpty())
            window->grab().save(QDir(shots).filePath(QString::fromLatin1(name)));
    }

    // Every label, check box and button shows its whole caption.
    static QStringList Clipped(QWidget *page)
    {
        QStringList clipped;
        for (QLabel *l : page->findChildren<QLabel *>())
            if (l->isVisibleTo(page) && !l->text().isEmpty() && l->width() < l->minimumSizeHint().width())
                clipped << l->text();
        for (QAbstractButton *b : page->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(page) && b->width() < b->minimumSizeHint().width())
                clipped << b->text();
        return clipped;
    }

    QTemporaryDir dir;
    QString settings;
    TFenwick plugin;
};

TEST_F(FenwickWindow, PagesShowTheSettingsAndTheFile)
{
    TDisplayDateForm window(plugin);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Delivery Date"));
    ASSERT_EQ(window.Pages->count(), 4);
    const QStringList tabs = {QStringLiteral("Results"), QStringLiteral("Parsing"), QStringLiteral("Configure"),
                              QStringLiteral("View Data")};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(window.Pages->tabText(i), tabs[i]);

    // A lookup shows its record and line.
    plugin.LookupKey("05000000000017");
    window.Refresh();
    ASSERT_EQ(window.RecordGrid->rowCount(), 3);
    EXPECT_EQ(window.RecordGrid->item(1, 0)->text(), QStringLiteral("Description"));
    EXPECT_EQ(window.RecordGrid->item(1, 1)->text(), QStringLiteral("Cream, double"));
    EXPECT_EQ(window.StatusLine->text(), QStringLiteral("Line 2"));
    EXPECT_TRUE(window.StatusFile->text().endsWith(QStringLiteral("deliveries.csv")));
    window.ShowPage(TDisplayDateForm::pageResults);
    QApplication::processEvents();
    EXPECT_EQ(Clipped(window.Pages->currentWidget()), QStringList());
    Shoot(&window, "fenwick_results.png");

    // The date AI list, and the frame controls hidden while the GTIN is
    // extracted.
    window.ShowPage(TDisplayDateForm::pageParsing);
    QApplication::processEvents();
    ASSERT_EQ(window.CBDateAI->count(), 14);
    EXPECT_EQ(window.CBDateAI->currentText(), QStringLiteral("15 \"Best before date\""));
    EXPECT_EQ(window.CBDateAI->itemText(13), QStringLiteral("8008 \"Date and time of production\""));
    EXPECT_TRUE(window.GBFrame->isHidden());
    Shoot(&window, "fenwick_parsing_gtin.png");
    window.CBExtractGTIN->setChecked(false);
    EXPECT_FALSE(plugin.Settings().ExtractGTIN);
    EXPECT_FALSE(window.GBFrame->isHidden());
    QTest::keyClicks(window.EPrefix, QStringLiteral("\\x1D"));
    EXPECT_EQ(plugin.Settings().Parsing.Prefix, "\x1d");
    window.EFixedL->setValue(6);
    EXPECT_EQ(plugin.Settings().Parsing.FixedL, 6);
    window.RGFixedLen->button(2)->click();
    EXPECT_EQ(plugin.Settings().Parsing.FixLen, 2);
    EXPECT_EQ(window.EPrefix->text(), QStringLiteral("\\x1D"));
    QApplication::processEvents();
    EXPECT_EQ(Clipped(window.Pages->currentWidget()), QStringList());
    Shoot(&window, "fenwick_parsing.png");

    window.ShowPage(TDisplayDateForm::pageConfigure);
    QApplication::processEvents();
    ASSERT_EQ(window.CLBFieldNames->count(), 3);
    EXPECT_EQ(window.CLBFieldNames->item(2)->text(), QStringLiteral("Cutoff days"));
    EXPECT_EQ(window.CLBFieldNames->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window.CLBFieldNames->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(window.CBLookupField->currentText(), QStringLiteral("GTIN"));
    EXPECT_EQ(window.ENotFoundMsg->text(), QStringLiteral("Not Found"));
    EXPECT_EQ(window.EMaxDelDays->text(), QStringLiteral("0"));
    EXPECT_EQ(window.ECustomQuote->text(), QStringLiteral("\""));
    window.CLBFieldNames->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(plugin.View().ticked, (std::vector<bool>{true, true, true}));
    window.CBCustomDelim->setChecked(false);
    EXPECT_FALSE(window.ECustomDelim->isEnabled());
    QApplication::processEvents();
    EXPECT_EQ(Clipped(window.Pages->currentWidget()), QStringList());
    Shoot(&window, "fenwick_configure.png");

    window.ShowPage(TDisplayDateForm::pageViewData);
    QApplication::processEvents();
    ASSERT_EQ(window.LBIndex->count(), 2);
    EXPECT_EQ(window.LBIndex->item(0)->text(), QStringLiteral("05000000000017"));
    EXPECT_EQ(window.LBLines->count(), 3);
    // Choosing an index entry shows its line.
    window.LBIndex->setCurrentRow(1);
    EXPECT_EQ(window.StatusLine->text(), QStringLiteral("Line 1"));
    EXPECT_EQ(window.LBLines->currentRow(), 1);
    Shoot(&window, "fenwick_view_data.png");
}

TEST_F(FenwickWindow, OkSavesAndCancelReadsTheFileAgain)
{
    TDisplayDateForm window(plugin);
    window.ShowPage(TDisplayDateForm::pageConfigure);
    window.show();
    window.EMaxDelDays->clear();
    QTest::keyClicks(window.EMaxDelDays, QStringLiteral("10"));
    EXPECT_EQ(plugin.Settings().MaxDelDays, "10");
    window.BBCancel->click();
    EXPECT_EQ(plugin.Settings().MaxDelDays, "0");
    EXPECT_EQ(window.EMaxDelDays->text(), QStringLiteral("0"));
    EXPECT_FALSE(TIniFile(settings).ValueExists(QStringLiteral("Settings"), QStringLiteral("MaxDelDays")));

    window.show();
    window.EDescription->clear();
    QTest::keyClicks(window.EDescription, QStringLiteral("Despatch"));
    window.CBIncludeFilename->setChecked(true);
    window.BBOK->click();
    const TIniFile ini(settings);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Fenwick"), QStringLiteral("Description"), QString()),
              QStringLiteral("Despatch"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Fenwick"), QStringLiteral("IncludeFilename"), false));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("ResFields"), QStringLiteral("Result2"), false));
}


// Runs the act and answers the box it opens; the box's text, empty when
// none came.
QString BoxOf(const std::function<void()> &act)
{
    QString text;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            box->accept();
        }
    });
    answer.start();
    act();
    QApplication::processEvents();
    return text;
}

// A full disk (the save routine's write fails with ENOSPC) under OK, under
// the window's close and under "Save field names": the window says which
// file was not written and why, the file stays as it was, and the plug-in
// goes on with what the file holds, so that what it checks with is what the
// next start reads. Before, nothing was said and the edits stood in memory
// until the next start lost them.
TEST_F(FenwickWindow, SavesAFullDiskRefusesAreNamedAndTheFilesValuesStand)
{
    const qvtest::SaveFaultsEnd faultsEnd;
    const std::string before = qvtest::FileBytes(settings.toStdString());
    const std::pair<const char *, std::function<void(TDisplayDateForm &)>> leaves[] = {
        {"OK", [](TDisplayDateForm &w) { w.BBOK->click(); }},
        {"closing the window", [](TDisplayDateForm &w) { w.close(); }},
    };
    for (const auto &[name, leave] : leaves) {
        SCOPED_TRACE(name);
        TDisplayDateForm window(plugin);
        window.ShowPage(TDisplayDateForm::pageConfigure);
        window.show();
        window.EDescription->clear();
        QTest::keyClicks(window.EDescription, QStringLiteral("Despatch"));
        ASSERT_EQ(plugin.Settings().Description, "Despatch");
        const QString box = BoxOf([&, &leave = leave] {
            const qvtest::SaveFault full(qvsave::Step::Write, "/Fenwick.ini");
            leave(window);
        });
        EXPECT_EQ(box, QStringLiteral("The settings were not saved: Unable to write to %1: No space left on device.\n"
                                      "The settings the file holds stay in force.")
                           .arg(settings));
        EXPECT_EQ(plugin.Settings().Description, "Delivery Date");
        EXPECT_EQ(window.EDescription->text(), QStringLiteral("Delivery Date"));
        EXPECT_EQ(qvtest::FileBytes(settings.toStdString()), before);
        EXPECT_FALSE(window.isVisible());
    }

    // Field names: a renamed field is not kept where the schema file
    // cannot take it.
    TDisplayDateForm window(plugin);
    window.ShowPage(TDisplayDateForm::pageConfigure);
    window.show();
    plugin.RenameField(2, "Days");
    window.Refresh();
    ASSERT_EQ(window.CLBFieldNames->item(2)->text(), QStringLiteral("Days"));
    const QString schema = dir.filePath(QStringLiteral("deliveries.sch"));
    const QString box = BoxOf([&] {
        const qvtest::SaveFault full(qvsave::Step::Write, "/deliveries.sch");
        window.BSaveNames->click();
    });
    EXPECT_EQ(box, QStringLiteral("The field names were not saved: Unable to write to %1: No space left on device.\n"
                                  "The names are those the files hold.")
                       .arg(schema));
    EXPECT_FALSE(QFile::exists(schema));
    EXPECT_EQ(window.CLBFieldNames->item(2)->text(), QStringLiteral("Cutoff days"));
    EXPECT_EQ(plugin.View().ticked, (std::vector<bool>{false, true, true})) << "the ticks went with the names";
    // With room, the names are saved.
    plugin.RenameField(2, "Days");
    EXPECT_TRUE(BoxOf([&] { window.BSaveNames->click(); }).isEmpty());
    EXPECT_NE(qvtest::FileBytes(schema.toStdString()).find("Field3=Days,Char"), std::string::npos);

    // "Default settings": the file keeps its settings, and the plug-in too.
    // What is left is written whole, here nothing: the file cannot be made.
    {
        const qvtest::SaveFault full(qvsave::Step::Create, "/Fenwick.ini");
        window.BDefaults->click();
    }
    ASSERT_FALSE(plugin.Messages().empty());
    EXPECT_EQ(plugin.Messages().back(), "The settings were not reset: Unable to write to " + settings.toStdString()
                                            + ": No space left on device.\nThe settings the file holds stay in force.");
    EXPECT_EQ(qvtest::FileBytes(settings.toStdString()), before);
    EXPECT_TRUE(plugin.Settings().FieldNamesInFirstRecord);
}

}  // namespace
