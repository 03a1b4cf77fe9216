// Tovrin as an operator meets it: the main window started on the simulated
// pharmacode reader shows each scan's code, product and structure, clears,
// opens what it saved and what a second start hands over; the setup
// dialog's modes, the product list window and the report. Set
// QV_SHOT_FOLDER to keep pictures of every window to look at.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include "AppFolders.h"
#include "DispBar.h"
#include "EndSignals.h"
#include "bpcfile.h"
#include "end_states.h"
#include "helprouting.h"
#include "qt_application.h"
#include "save_faults.h"
#include "stderr_seen.h"
#include "tovrin_fixture.h"
#include "tovrinrules.h"
#include "tovrinwindows.h"

namespace {

struct RecordingPrompter : TTovrinPrompter {
    QStringList messages, questions;
    int answer = 1;
    QString input;
    bool inputOk = true;
    void Message(const QString &text) override { messages << text; }
    int YesNoCancel(const QString &text) override
    {
        questions << text;
        return answer;
    }
    bool YesNo(const QString &text) override
    {
        questions << text;
        return answer == 1;
    }
    bool Input(const QString &, const QString &prompt, QString &value) override
    {
        questions << prompt;
        if (inputOk)
            value = input;
        return inputOk;
    }
    // The file dialogs: where they opened, what they offered, and the
    // operator's choice.
    struct Dialog {
        QString folder, name;
        QStringList filters;
    };
    QList<Dialog> dialogs;
    QString chosenFile;
    int chosenFilter = 0;
    QString OpenFileName(const QString &folder, const QString &filter) override
    {
        dialogs << Dialog{folder, QString(), {filter}};
        return chosenFile;
    }
    QString SaveFileName(const QString &folder, const QString &name, const QStringList &filters, int &filter) override
    {
        dialogs << Dialog{folder, name, filters};
        filter = chosenFilter;
        return chosenFile;
    }
};

void Shoot(QWidget *window, const QString &name)
{
    const QString shots = qEnvironmentVariable("QV_SHOT_FOLDER");
    if (!shots.isEmpty())
        window->grab().save(QDir(shots).filePath(name));
}

class TovrinWindows : public TovrinFolders {
protected:
    void SetUp() override
    {
        TovrinFolders::SetUp();
        qv_test::EnsureApplication("tovrin");
        SetPrompter(&prompter);
    }
    void TearDown() override
    {
        form.reset();
        reader.reset();
        SetPrompter(nullptr);
    }
    // Tovrin started on a reader with these keys and a product list.
    void Start(const QByteArray &readerKeys = "Data=1234\nXDim=500\n",
               const QByteArray &products = "1234=Aspirin 500 mg\n")
    {
        Write(Path(QStringLiteral("lookup.txt")), products);
        Write(Path(QStringLiteral("Tovrin.ini")),
              "[Lookup]\nFileName=" + QFile::encodeName(Path(QStringLiteral("lookup.txt"))) + "\n");
        reader = std::make_unique<SimulatedPharmaReader>(Path(QStringLiteral("Reader.ini")), readerKeys);
        form = std::make_unique<TTovrinDecodeForm>(Path(QStringLiteral("Tovrin.ini")));
        form->show();
        form->StartUp({});
        ASSERT_TRUE(form->Reader.Running()) << prompter.messages.join(u'\n').toStdString();
    }
    // No segment of a display bar cuts its text.
    static void ExpectTextsFit(TTovrinDecodeForm &f)
    {
        for (TDisplayBar *bar :
             {f.StandardBar, f.InverseBar, f.GainBar, f.BarBar, f.SpaceBar, f.ProductBar, f.StructureBar}) {
            for (int n = 1; n <= 3; ++n) {
                TSubPanel *s = bar->Segment(n);
                if (!s->isVisible())
                    continue;
                EXPECT_LE(s->fontMetrics().horizontalAdvance(s->text()), s->contentsRect().width())
                    << bar->Caption().toStdString() << " " << n << ": " << s->text().toStdString();
            }
            // The caption ends before the first segment starts.
            const int captionEnd = bar->fontMetrics().horizontalAdvance(bar->Caption()) + 8;
            int first = bar->width();
            for (int n = 1; n <= 3; ++n)
                if (bar->Segment(n)->isVisible())
                    first = std::min(first, bar->Segment(n)->geometry().left());
            EXPECT_LT(captionEnd, first) << bar->Caption().toStdString();
        }
    }
    RecordingPrompter prompter;
    std::unique_ptr<SimulatedPharmaReader> reader;
    std::unique_ptr<TTovrinDecodeForm> form;
};

TEST_F(TovrinWindows, AScanShowsItsCodeProductAndStructureAndClearEmptiesTheDisplay)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(form->GetScan(), 0);
    const TMainDisplay &d = form->Display();
    ASSERT_FALSE(d.empty);
    EXPECT_EQ(d.standardValue.text, QStringLiteral("1234"));
    EXPECT_EQ(form->StandardBar->SegmentCaption(2), QStringLiteral("1234"));
    EXPECT_EQ(d.product.text, QStringLiteral("Aspirin 500 mg"));
    EXPECT_EQ(d.product.colour, QColor(Qt::green));
    EXPECT_EQ(d.structure.text, QStringLiteral("OK"));
    EXPECT_EQ(form->PanelText(1), QStringLiteral("Decoded!"));
    EXPECT_TRUE(form->PanelText(0).startsWith(QStringLiteral("2048 samples, ")));
    EXPECT_TRUE(form->ASave->isEnabled());
    EXPECT_TRUE(form->APrint->isEnabled());
    EXPECT_FALSE(d.bars.empty());
    EXPECT_GT(form->DimensionsForm->BarGrid->rowCount(), 10);
    EXPECT_EQ(form->ReflectanceForm->Series->count(), 2048);
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
    ExpectTextsFit(*form);
    Shoot(form.get(), QStringLiteral("tovrin-main.png"));
    form->DimensionsForm->show();
    Shoot(form->DimensionsForm, QStringLiteral("tovrin-dimensions.png"));
    form->ReflectanceForm->show();
    Shoot(form->ReflectanceForm, QStringLiteral("tovrin-reflectance.png"));

    form->Clear();
    EXPECT_FALSE(form->ASave->isEnabled());
    EXPECT_FALSE(form->APrint->isEnabled());
    EXPECT_TRUE(form->StandardBar->SegmentCaption(2).isEmpty());
    EXPECT_EQ(form->DimensionsForm->Series->count(), 0);
}

TEST_F(TovrinWindows, TheLongestTextsFit)
{
    // 16 wide bars and a product list entry of a long description, read
    // backwards: the longest bit strings, an inverse lookup.
    ASSERT_NO_FATAL_FAILURE(Start("Data=131069\nXDim=500\nSizeOfSample=20000\nNumOfSamples=4096\nDirection=reverse\n",
                                  "131069=Paracetamol 1000 mg effervescent tablets, 20\n"));
    ASSERT_EQ(form->GetScan(), 0);
    const TMainDisplay &d = form->Display();
    ASSERT_FALSE(d.empty) << form->PanelText(1).toStdString();
    EXPECT_EQ(d.inverseValue.text, QStringLiteral("131069"));
    EXPECT_EQ(d.product.text, QStringLiteral("Paracetamol 1000 mg effervescent tablets, 20 (Inverse Read)"));
    EXPECT_EQ(d.product.colour, QColor(Qt::yellow));
    ExpectTextsFit(*form);
    Shoot(form.get(), QStringLiteral("tovrin-main-longest.png"));
}

TEST_F(TovrinWindows, AnUnknownProductAndAFailedStructureShowInRed)
{
    // Seven narrow bars: no wide bar.
    ASSERT_NO_FATAL_FAILURE(Start("Data=255\nXDim=500\n", "1=x\n"));
    ASSERT_EQ(form->GetScan(), 0);
    EXPECT_EQ(form->Display().product.text, QStringLiteral("Not Found!"));
    EXPECT_EQ(form->Display().product.colour, QColor(Qt::red));
    EXPECT_EQ(form->Display().structure.text, QStringLiteral("No wide bar found. "));
    EXPECT_EQ(form->Display().structure.colour, QColor(Qt::red));
}

TEST_F(TovrinWindows, SavedScanOpensFromTheCommandLineAsSaved)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(form->GetScan(), 0);
    const QString file = Path(QStringLiteral("1234.bpc"));
    ASSERT_TRUE(form->SaveFile(file));
    const int length = form->Scan().decode.codeLength;

    // Settings that would decode the samples differently do not change a
    // loaded file's records.
    form->Settings.Values.ZeroThresh = 200;
    form->Clear();
    form->OpenCommandLine({QStringLiteral("-x"), QStringLiteral("/P"), file});
    EXPECT_EQ(form->Display().standardValue.text, QStringLiteral("1234"));
    EXPECT_EQ(form->Scan().decode.codeLength, length);
    EXPECT_TRUE(form->ASave->isEnabled());
}

TEST_F(TovrinWindows, ReaderWindowListsAndActivatesTheReader)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    form->ReaderLogForm->Refresh();
    ASSERT_EQ(form->ReaderLogForm->ReaderList->count(), 1);
    EXPECT_TRUE(form->ReaderLogForm->ReaderList->item(0)->text().startsWith(QStringLiteral("2B01 (")));
    EXPECT_FALSE(form->ReaderLogForm->ActivateButton->isEnabled());
    form->ReaderLogForm->ReaderList->setCurrentRow(0);
    EXPECT_TRUE(form->ReaderLogForm->ActivateButton->isEnabled());
    form->ReaderLogForm->show();
    Shoot(form->ReaderLogForm, QStringLiteral("tovrin-reader.png"));
    form->ReaderLogForm->ActivateButton->click();
    EXPECT_TRUE(form->Reader.Running());
    EXPECT_EQ(form->GetScan(), 0);
    EXPECT_EQ(form->Display().standardValue.text, QStringLiteral("1234"));
}

TEST(ReaderLines, TextsAndTheAutomaticChoice)
{
    reader_record r{};
    r.SerialNumber = 0x2b;
    EXPECT_EQ(TTovrinReader::LineText(0x100, QStringLiteral("SIM1"), &r), QStringLiteral("002B (SIM1)"));
    EXPECT_EQ(TTovrinReader::LineText(0x100, QStringLiteral("SIM1"), nullptr), QStringLiteral("[SIM1 - available]"));
    EXPECT_EQ(TTovrinReader::LineText(-115, QStringLiteral("P"), nullptr), QStringLiteral("P (Inactive)"));
    EXPECT_EQ(TTovrinReader::LineText(-111, QStringLiteral("P"), nullptr), QStringLiteral("P (Unknown)"));
    EXPECT_EQ(TTovrinReader::LineText(-106, QStringLiteral("P"), nullptr), QStringLiteral("P (In use)"));
    EXPECT_EQ(TTovrinReader::LineText(-120, QStringLiteral("P"), nullptr), QStringLiteral("P (-120)"));
    // A usable line without a serial number is still chosen when it is the only one.
    EXPECT_EQ(TTovrinReader::AutomaticChoice(
                  {{QStringLiteral("P (Inactive)"), -115}, {QStringLiteral("[Q - available]"), 3}}),
              1);
    EXPECT_EQ(TTovrinReader::AutomaticChoice({{QStringLiteral("[Q - available]"), 3}, {QStringLiteral("0A1F (R)"), 4}}),
              1);
    EXPECT_EQ(TTovrinReader::AutomaticChoice({{QStringLiteral("P (Inactive)"), -115}}), -1);
}

TEST_F(TovrinWindows, SetupDialogModesAndItsOkAndCancel)
{
    Write(Path(QStringLiteral("Tovrin.ini")), "[Settings]\nCodeType=2\n");
    TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
    TSetupDlg dlg(settings);
    const QStringList all = {QStringLiteral("Standard"), QStringLiteral("Minicode"), QStringLiteral("Box Code"),
                             QStringLiteral("Microcode")};
    dlg.Prepare(false);
    EXPECT_EQ(dlg.CodeTypeItems(), all);  // a Box Code selection stays visible
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Setup"));
    EXPECT_FALSE(dlg.DecodePage->isEnabled());
    dlg.CodeType->setCurrentIndex(0);
    dlg.Accept();
    dlg.Prepare(false);
    EXPECT_EQ(dlg.CodeTypeItems(), all.mid(0, 2));
    dlg.Prepare(true);
    EXPECT_EQ(dlg.CodeTypeItems(), all);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Setup (Advanced mode)"));
    EXPECT_TRUE(dlg.DecodePage->isEnabled());
    dlg.show();
    Shoot(&dlg, QStringLiteral("tovrin-setup.png"));
    dlg.Tabs->setCurrentIndex(1);
    Shoot(&dlg, QStringLiteral("tovrin-setup-decode.png"));

    dlg.MinMargin->setValue(2500);
    dlg.Reject();
    EXPECT_EQ(dlg.MinMargin->value(), 3000);
    dlg.MinMargin->setValue(2500);
    dlg.Accept();
    EXPECT_EQ(TTovrinSettings(Path(QStringLiteral("Tovrin.ini"))).Values.MinMargin, 2500);
}

// Setup's OK on a full disk (the save routine's write fails with ENOSPC):
// Tovrin says which file was not written and why, the file stays as it
// was, and Tovrin goes on with what the file holds (its settings, the
// dialog's controls and the nominal panel). Before, OK said nothing and
// the new values stood until the next start lost them.
TEST_F(TovrinWindows, SetupOkOnAFullDiskNamesTheFileAndKeepsWhatItHolds)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const qvtest::SaveFaultsEnd faultsEnd;
    const QString ini = Path(QStringLiteral("Tovrin.ini"));
    const QString nominal = form->NominalPanel->text();
    ASSERT_TRUE(nominal.contains(QStringLiteral("Standard"))) << nominal.toStdString();
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room");
        prompter.messages.clear();
        const std::string before = qvtest::FileBytes(ini.toStdString());
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTimer::singleShot(0, form.get(), [&] {
            form->SetupDlg->CodeType->setCurrentIndex(pharma::kMinicode);
            std::unique_ptr<qvtest::SaveFault> fault;
            if (full)
                fault = std::make_unique<qvtest::SaveFault>(qvsave::Step::Write, "/Tovrin.ini");
            for (QPushButton *button : form->SetupDlg->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("OK"))
                    button->click();
        });
        QTest::keyClick(form.get(), Qt::Key_F5);
        EXPECT_FALSE(form->SetupDlg->isVisible());
        if (full) {
            EXPECT_EQ(prompter.messages,
                      QStringList{QStringLiteral("The settings were not saved: Unable to write to %1: No space left on "
                                                 "device.\nThe settings the file holds stay in force.")
                                      .arg(ini)});
            EXPECT_EQ(form->Settings.CodeType(), pharma::kStandard);
            EXPECT_EQ(form->SetupDlg->CodeType->currentIndex(), pharma::kStandard);
            EXPECT_EQ(form->NominalPanel->text(), nominal);
            EXPECT_EQ(qvtest::FileBytes(ini.toStdString()), before);
        } else {
            EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
            EXPECT_EQ(form->Settings.CodeType(), pharma::kMinicode);
            EXPECT_TRUE(form->NominalPanel->text().contains(QStringLiteral("Minicode")));
            EXPECT_EQ(TTovrinSettings(ini).Values.CodeType, pharma::kMinicode);
        }
    }
}

// A ".bpc" that Tovrin refuses (a FIFO: it does not wait on one), named on
// the command line or chosen in Open: the window says which file and why,
// in a box and in its status bar, as a scan file. Before, only standard
// error said so, calling it a "Settings file", while the window went on
// showing the simulated reader's scans as if nothing had been asked.
TEST_F(TovrinWindows, ARefusedScanFileIsNamedInTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString fifo = Path(QStringLiteral("scan.bpc"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"command line", [&] { form->OpenCommandLine({fifo}); }},
        {"Open",
         [&] {
             prompter.chosenFile = fifo;
             form->OpenWithDialog();
         }},
    };
    for (const auto &[name, open] : ways) {
        SCOPED_TRACE(name);
        prompter.messages.clear();
        const qvtest::StandardErrorSeen err;
        open();
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not read \"%1\": ").arg(fifo)))
            << prompter.messages[0].toStdString();
        EXPECT_TRUE(prompter.messages[0].contains(QStringLiteral("not a regular file")))
            << prompter.messages[0].toStdString();
        EXPECT_EQ(form->PanelText(1), prompter.messages[0]);
        EXPECT_EQ(err.Text().find("Settings file"), std::string::npos) << err.Text();
    }
}

TEST_F(TovrinWindows, ProductListWindowEditsAndAsksBeforeDroppingChanges)
{
    Write(Path(QStringLiteral("lookup.txt")), "123=Aspirin\n");
    Write(Path(QStringLiteral("Tovrin.ini")),
          "[Lookup]\nFileName=" + QFile::encodeName(Path(QStringLiteral("lookup.txt"))) + "\n");
    TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
    TLookupForm lookup(settings);
    EXPECT_EQ(lookup.LookupDescription(123), QStringLiteral("Aspirin"));
    EXPECT_EQ(lookup.Value->text(), QStringLiteral("123"));
    EXPECT_EQ(lookup.AddButton->text(), QStringLiteral("E&dit..."));
    EXPECT_TRUE(lookup.DeleteButton->isEnabled());

    lookup.Value->setText(QStringLiteral("1"));
    lookup.Step(-1);
    EXPECT_EQ(lookup.Value->text(), QStringLiteral("3"));
    EXPECT_EQ(lookup.AddButton->text(), QStringLiteral("A&dd..."));
    EXPECT_FALSE(lookup.DeleteButton->isEnabled());
    prompter.input = QStringLiteral("Placebo");
    lookup.AddOrEdit();
    EXPECT_EQ(prompter.questions.last(), QStringLiteral("Enter description for code \"3\""));
    EXPECT_EQ(lookup.List().Description(QStringLiteral("3")), QStringLiteral("Placebo"));
    lookup.show();
    Shoot(&lookup, QStringLiteral("tovrin-lookup.png"));

    prompter.answer = -1;
    EXPECT_FALSE(lookup.ConfirmDiscardChanges());
    prompter.answer = 0;
    EXPECT_TRUE(lookup.ConfirmDiscardChanges());
    prompter.answer = 1;
    EXPECT_TRUE(lookup.ConfirmDiscardChanges());
    TProductList saved;
    saved.Load(Path(QStringLiteral("lookup.txt")));
    EXPECT_EQ(saved.Description(QStringLiteral("3")), QStringLiteral("Placebo"));
    EXPECT_TRUE(lookup.ConfirmDiscardChanges());  // nothing changed since
}

class TovrinReport : public TovrinFolders {
protected:
    void SetUp() override
    {
        TovrinFolders::SetUp();
        qv_test::EnsureApplication("tovrin");
        SimulatedPharmaReader reader(Path(QStringLiteral("Reader.ini")), "Data=1234\nXDim=500\nSerialNumber=0x2B0C\n");
        ASSERT_TRUE(reader.Start());
        TTovrinSettings settings(Path(QStringLiteral("Tovrin.ini")));
        ASSERT_TRUE(reader.Scan(scan, settings));
        scan.when = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
        scan.version = QStringLiteral("2.1.0.0");
    }
    QStringList Report(const QString &product = QStringLiteral("Aspirin"))
    {
        TReportInput input;
        input.scan = &scan;
        input.productText = product;
        return BuildReport(input);
    }
    TTovrinScan scan;
};

TEST_F(TovrinReport, LinesOfTheReport)
{
    const QStringList lines = Report();
    EXPECT_EQ(lines[5], QStringLiteral("<tr><td colspan=\"2\"><center><big>1234</big></center></td></tr>"));
    EXPECT_TRUE(lines.contains(QStringLiteral("<tr><td width=\"50%\">Serial Number<td>2B0C")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<tr><td>Reader Type<td>CCD")));
    EXPECT_TRUE(
        lines.contains(QStringLiteral("<tr><td><strong>Product Lookup</strong><td colspan=\"3\">Aspirin</tr>")));
    EXPECT_TRUE(lines.contains(QStringLiteral("<tr><td><strong>Structure</strong><td colspan=\"3\">OK</tr>")));
    EXPECT_EQ(lines.filter(QStringLiteral("<tr><td>Margin<td>")).size(), 2);
    EXPECT_EQ(
        lines.filter(QRegularExpression(QStringLiteral("^<tr><td>(Narrow|Wide|Space|Wide Space|Margin)<td>"))).size(),
        scan.decode.codeLength + 1);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("<tr><td><strong>Nominal (Standard)</strong><td colspan=\"3\"><table width=\"100%\">"
                       "<tr><td><center>Wide: 1500<td><center>Narrow: 500</tr><tr><td><center>Space: 1000"
                       "<td><center>Wide Space: 1500</tr></table></tr>")));

    // A file's texts are shown as text, never as markup.
    scan.reference = QStringLiteral("<script>&");
    const QStringList escaped = Report(QStringLiteral("A<b>B</b>"));
    EXPECT_TRUE(escaped.contains(
        QStringLiteral("<tr><td><strong>Reference</strong><td colspan=\"3\">&lt;script&gt;&amp;</tr>")));
    EXPECT_TRUE(escaped.contains(
        QStringLiteral("<tr><td><strong>Product Lookup</strong><td colspan=\"3\">A&lt;b&gt;B&lt;/b&gt;</tr>")));

    scan.averages.narrow = 0;
    scan.reader.Wavelength = 65535;
    scan.reader.ReaderType = 7;
    const QStringList na = Report();
    EXPECT_TRUE(na.contains(QStringLiteral("<tr><td>Reader Type<td>Unknown")));
    EXPECT_TRUE(na.filter(QStringLiteral("<td><center>N: n/a<td><center>Ratio: n/a</tr>")).size() == 1);
    EXPECT_TRUE(na.contains(QStringLiteral("<tr><td>Wavelength <td>Transmitted Light")));

    TTovrinDecodeForm preview(Path(QStringLiteral("Tovrin.ini")));
    preview.PrintPreviewForm->Viewer->setHtml(Report().join(u'\n'));
    preview.PrintPreviewForm->show();
    Shoot(preview.PrintPreviewForm, QStringLiteral("tovrin-preview.png"));
}

TEST_F(TovrinReport, DeviationBarsAndGrids)
{
    // A margin 500 um wider than nominal is drawn at 0.
    scan.decode.records[0].width = scan.decode.records[0].nominal + 500;
    const std::vector<TDeviationBar> bars = DeviationBars(scan);
    ASSERT_EQ(bars.size(), static_cast<size_t>(scan.decode.codeLength) + 1);
    EXPECT_EQ(bars[0].label, QStringLiteral("Margin"));
    EXPECT_EQ(bars[0].value, 0);
    EXPECT_EQ(bars[0].colour, QColor(Qt::white));
    EXPECT_EQ(bars[1].colour, QColor(0, 0x80, 0));
    scan.decode.records[1].width = 5000;
    EXPECT_EQ(DeviationBars(scan)[1].colour, QColor(0x80, 0, 0));

    const std::vector<QStringList> rows = BarGridRows(scan);
    ASSERT_EQ(rows.size(), static_cast<size_t>(scan.decode.codeLength) + 2);
    EXPECT_EQ(rows[0], QStringList({QStringLiteral("Bar Type"), QStringLiteral("Size"), QStringLiteral("Nominal"),
                                    QStringLiteral("Deviation"), QStringLiteral("Reflectance")}));
    EXPECT_EQ(rows[2][0], pharma::ElementTypeName(scan.decode.records[1].type));
    EXPECT_EQ(rows[2][1], QStringLiteral(" 5000.00"));
    EXPECT_TRUE(rows[2][4].endsWith(u'%'));
    const std::vector<QStringList> nominal = NominalGridRows(pharma::kMicrocode);
    EXPECT_EQ(nominal[5], QStringList({QStringLiteral("Margin"), QStringLiteral("2500"), QStringLiteral("2500"),
                                       QStringLiteral("2500")}));
}

// Where the file dialogs open and what Save writes: the Saved Scans folder
// in the documents folder until a dialog has been used, then the folder
// used last; a scan file (".bpc") by Ctrl+S, and with Ctrl+Shift+S the
// stored-scan export as well, written with the extension of its kind.
TEST_F(TovrinWindows, FileDialogsOpenWhereTheOperatorWasAndSavesKeepTheirKind)
{
    qputenv("HOME", QFile::encodeName(Path(QStringLiteral("home"))));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(form->GetScan(), 0);
    const QString saved = Path(QStringLiteral("home/Documents/Saved Scans/"));
    ASSERT_EQ(SavedScansFolder(), saved);
    const QString kept = Path(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    const QStringList bpcOnly = {QStringLiteral("Binary Pharmaceutical Code scan (*.bpc)")};
    const QStringList both = bpcOnly + QStringList{QStringLiteral("Qelvar Verifier Saved Scan (*.scn)")};
    auto fileStart = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.read(40) : QByteArray();
    };
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    // Ctrl+S: the scan file only, named after the value, in Saved Scans.
    prompter.chosenFile = kept + QStringLiteral("/first");
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompter.dialogs.size(), 1);
    EXPECT_EQ(prompter.dialogs[0].folder, saved);
    EXPECT_TRUE(QFileInfo(saved).isDir());
    EXPECT_EQ(prompter.dialogs[0].name, QStringLiteral("1234"));
    EXPECT_EQ(prompter.dialogs[0].filters, bpcOnly);
    EXPECT_TRUE(fileStart(kept + QStringLiteral("/first.bpc")).startsWith("[Main]\r\n"));

    // Open starts where the file was saved.
    prompter.chosenFile = kept + QStringLiteral("/first.bpc");
    form->OpenWithDialog();
    ASSERT_EQ(prompter.dialogs.size(), 2);
    EXPECT_EQ(prompter.dialogs[1].folder, kept);
    EXPECT_EQ(form->Display().standardValue.text, QStringLiteral("1234"));

    // Ctrl+Shift+S offers the export; the export chosen without an
    // extension is a ".scn" file in the stored-scan format.
    prompter.chosenFile = kept + QStringLiteral("/export");
    prompter.chosenFilter = 1;
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(prompter.dialogs.size(), 3);
    EXPECT_EQ(prompter.dialogs[2].filters, both);
    EXPECT_EQ(prompter.dialogs[2].folder, kept);
    EXPECT_EQ(prompter.dialogs[2].name, QStringLiteral("first.bpc"));
    EXPECT_TRUE(fileStart(kept + QStringLiteral("/export.scn")).startsWith("!?\r\nQelvar Verifier 2.0 Stored Scan"));
    EXPECT_FALSE(QFile::exists(kept + QStringLiteral("/export.bpc")));
    // A name with an extension keeps it.
    prompter.chosenFile = kept + QStringLiteral("/named.scn");
    form->SaveWithDialog(true);
    EXPECT_TRUE(fileStart(kept + QStringLiteral("/named.scn")).startsWith("!?\r\n"));
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();

    // Nothing to save after Clear: no dialog.
    form->Clear();
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(prompter.dialogs.size(), 4);
}

// A save that fails is told with the file the operator chose, also when it
// is the backup of the old file that cannot be written, and the status bar
// shows the failure, not the progress of the save that did not happen.
TEST_F(TovrinWindows, AFailedSaveNamesTheChosenFileAndLeavesNoProgressStanding)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(form->GetScan(), 0);
    const QString kept = Path(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    const QString old = kept + QStringLiteral("/old.bpc");
    ASSERT_TRUE(form->SaveFile(old));
    QFile oldFile(old);
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    const QByteArray oldBytes = oldFile.readAll();
    oldFile.close();
    // A folder where the backup would go: the backup cannot be written.
    ASSERT_TRUE(QDir().mkpath(old + u'~'));
    const struct {
        const char *name;
        QString chosen;
    } cases[] = {
        {"the backup cannot be written", old},
        {"the folder is missing", kept + QStringLiteral("/missing/new.bpc")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        prompter.chosenFile = c.chosen;
        form->SaveWithDialog(false);
        ASSERT_EQ(prompter.messages.size(), 1);
        EXPECT_TRUE(prompter.messages[0].startsWith(QStringLiteral("Could not write \"%1\": ").arg(c.chosen)))
            << prompter.messages[0].toStdString();
        EXPECT_EQ(form->PanelText(0).toStdString(), prompter.messages[0].toStdString());
    }
    ASSERT_TRUE(oldFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(oldFile.readAll(), oldBytes) << "the old file stays";
}

QString PdfText(const QString &pdf);

// Tovrin on a reader that scans by itself, the reader described in full
// (no fixture keys before these) and Tovrin's settings given.
class TovrinOnALine : public TovrinWindows {
protected:
    void TearDown() override
    {
        TovrinWindows::TearDown();
        qunsetenv("QV_READER_SIM");
    }
    void StartOn(const QByteArray &readerKeys, const QByteArray &settings = QByteArray(),
                 const QByteArray &products = "1234=Aspirin 500 mg\n")
    {
        const QString lookup = Path(QStringLiteral("lookup.txt"));
        if (!QFileInfo(lookup).isDir())
            Write(lookup, products);
        Write(Path(QStringLiteral("Tovrin.ini")),
              "[Lookup]\nFileName=" + QFile::encodeName(lookup) + "\n[Settings]\n" + settings);
        Write(Path(QStringLiteral("Reader.ini")),
              "[P]\nScenario=pharmacode\nData=1234\nXDim=500\nScanInterval=150\n" + readerKeys);
        qputenv("QV_READER_SIM", QFile::encodeName(Path(QStringLiteral("Reader.ini"))));
        form = std::make_unique<TTovrinDecodeForm>(Path(QStringLiteral("Tovrin.ini")));
        const auto deliver = form->Reader.OnScan;
        form->Reader.OnScan = [this, deliver](const uint8_t *samples, int count) {
            ++scans;
            deliver(samples, count);
        };
        form->show();
        form->StartUp({});
    }
    // Whether the reader delivers this many scans by itself (a bound for
    // the wait, not a measure of speed).
    bool ScansGoOn(int count)
    {
        const int before = scans;
        return QTest::qWaitFor([&] { return scans - before >= count; }, 20000);
    }
    int scans = 0;
};

// Every box Tovrin's scan road can show, in a run nobody attends (the
// reader scanning by itself from the start): none waits, the notes panel
// and one line of the reader log name it, and the scans go on. The same
// box comes when the operator asked for what it concerns (Get Scan, Reset
// Reader, choosing the product list). Before, the reference was asked at
// every scan of the reader's own and the start-up stopped on the
// calibration box with no scan taken until someone answered.
TEST_F(TovrinOnALine, NoBoxWaitsInARunNobodyAttends)
{
    const QString lookupFolder = Path(QStringLiteral("lookup.txt"));
    struct Row {
        const char *name;
        QByteArray reader, settings;
        bool unreadableList, runs;
        QString note;                                  // the start of the note and of the box
        std::function<void(TTovrinDecodeForm &)> ask;  // the operator's own key or click
    };
    const Row rows[] = {
        {"Prompt for Reference", "", "PromptForReference=1\n", false, true, QStringLiteral("Reference not asked"),
         [](TTovrinDecodeForm &f) { ASSERT_EQ(f.GetScan(), 0); }},
        {"never calibrated", "Calibration=none\n", "WarnIfNotCalibrated=1\n", false, true,
         QStringLiteral("Reader 2B01 not correctly calibrated ("),
         [](TTovrinDecodeForm &f) {
             f.ReaderLogForm->Refresh();
             f.ReaderLogForm->ReaderList->setCurrentRow(0);
             f.ReaderLogForm->ActivateButton->click();
         }},
        {"faulty calibration", "Calibration=faulty\n", "", false, true,
         QStringLiteral("Reader 2B01 not correctly calibrated ("),
         [](TTovrinDecodeForm &f) {
             for (QAction *action : f.findChildren<QAction *>())
                 if (action->text() == QStringLiteral("&Reset Reader"))
                     action->trigger();
         }},
        {"reader info fails", "InfoResult=-7\n", "", false, false, QStringLiteral("Error getting reader info (-7)"),
         [](TTovrinDecodeForm &f) { f.ResetReader(true); }},
        {"reader does not start", "StartResult=-9\n", "", false, false, QStringLiteral("Error starting reader (-9)"),
         [](TTovrinDecodeForm &f) { f.ResetReader(true); }},
        {"product list unreadable", "", "", true, true,
         QStringLiteral("The product list \"%1\" was not read: ").arg(lookupFolder),
         [&](TTovrinDecodeForm &f) { f.LookupForm->LoadProductList(lookupFolder); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        form.reset();
        prompter.messages.clear();
        prompter.questions.clear();
        QDir(lookupFolder).removeRecursively();
        QFile::remove(lookupFolder);
        if (row.unreadableList) {
            ASSERT_TRUE(QDir().mkpath(lookupFolder));
        }
        ASSERT_NO_FATAL_FAILURE(StartOn(row.reader, row.settings));
        ASSERT_EQ(form->Reader.Running(), row.runs);
        if (row.runs) {
            EXPECT_TRUE(ScansGoOn(3)) << "the reader's own scans go on";
        }
        EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'\n').toStdString();
        EXPECT_TRUE(prompter.questions.isEmpty()) << prompter.questions.join(u'\n').toStdString();
        EXPECT_TRUE(form->PanelText(2).startsWith(row.note)) << form->PanelText(2).toStdString();
        EXPECT_EQ(form->Reader.Log().filter(row.note).size(), 1) << form->Reader.Log().join(u'\n').toStdString();

        ASSERT_NO_FATAL_FAILURE(row.ask(*form));
        const QStringList asked = prompter.messages + prompter.questions;
        EXPECT_EQ(asked.size(), 1) << asked.join(u'\n').toStdString();
        if (!asked.isEmpty()) {
            EXPECT_TRUE(asked[0].startsWith(row.note) || asked[0] == QStringLiteral("Enter reference"))
                << asked[0].toStdString();
        }
    }
}

// The reference entered belongs to the scan it was asked for: the
// reader's scans wait while it is asked, and the newest shows after.
TEST_F(TovrinOnALine, TheReferenceGoesWithTheScanItWasAskedFor)
{
    ASSERT_NO_FATAL_FAILURE(StartOn("Direction=alternate\nAutoScans=0\n"));
    ASSERT_EQ(form->GetScan(), 0);
    const QString first = form->Display().standardValueText;
    struct Answering : RecordingPrompter {
        std::function<void()> meanwhile;
        bool Input(const QString &caption, const QString &prompt, QString &value) override
        {
            meanwhile();
            return RecordingPrompter::Input(caption, prompt, value);
        }
    } answering;
    answering.input = QStringLiteral("Lot 7");
    // The reader sends the reverse read while the operator types.
    answering.meanwhile = [&] {
        ASSERT_EQ(reader_getscan(), 0);
        EXPECT_EQ(form->Display().standardValueText, first) << "the scan asked about stays on show";
    };
    SetPrompter(&answering);
    form->Reference();
    SetPrompter(&prompter);
    EXPECT_NE(form->Display().standardValueText, first) << "the waiting scan shows after the answer";
    EXPECT_TRUE(form->Scan().reference.isEmpty()) << form->Scan().reference.toStdString();
}

// Save and Print take the scan on show when they are chosen, though the
// reader sends another scan while their dialog is open. Before, the later
// scan was saved under the name of the one on show ("5678.bpc" held the
// scan of 1234), and printed.
TEST_F(TovrinOnALine, SaveAndPrintTakeTheScanOnShowWhenChosen)
{
    // Each scan reads the code the other way round: each has another value.
    ASSERT_NO_FATAL_FAILURE(StartOn("Direction=alternate\n"));
    const auto laterScan = [this] {
        const int before = scans;
        ASSERT_TRUE(QTest::qWaitFor([&] { return scans > before; }, 5000));
    };
    struct SavingPrompter : RecordingPrompter {
        std::function<void()> meanwhile;
        QString SaveFileName(const QString &folder, const QString &name, const QStringList &filters,
                             int &filter) override
        {
            meanwhile();
            return RecordingPrompter::SaveFileName(folder, name, filters, filter);
        }
    } saving;
    saving.meanwhile = laterScan;
    SetPrompter(&saving);
    for (const int filter : {0, 1}) {
        SCOPED_TRACE(filter == 0 ? "scan file" : "stored scan");
        ASSERT_EQ(form->GetScan(), 0);
        const QString shown = form->Display().standardValueText;
        saving.chosenFile = Path(QStringLiteral("kept-%1").arg(filter));
        saving.chosenFilter = filter;
        form->SaveWithDialog(filter == 1);
        ASSERT_FALSE(saving.dialogs.isEmpty());
        EXPECT_EQ(saving.dialogs.last().name, shown);
        ASSERT_NE(form->Display().standardValueText, shown) << "no other scan came under the dialog";
        if (filter == 0) {
            TTovrinScan saved;
            ASSERT_TRUE(LoadScanFile(saving.chosenFile + QStringLiteral(".bpc"), saved));
            EXPECT_EQ(pharma::ValueText(saved.StandardValue()), shown);
        } else {
            const QString text = QString::fromLatin1(
                qvtest::FileBytes((saving.chosenFile + QStringLiteral(".scn")).toStdString()).c_str());
            // The value's own line.
            const auto valueLine = [](const QString &value) {
                return QRegularExpression(QStringLiteral("(?m)^1: %1\r?$").arg(value));
            };
            EXPECT_TRUE(text.contains(valueLine(shown))) << text.left(600).toStdString();
            EXPECT_FALSE(text.contains(valueLine(form->Display().standardValueText)));
        }
    }
    SetPrompter(&prompter);
    EXPECT_TRUE(saving.messages.isEmpty()) << saving.messages.join(u'\n').toStdString();

    ASSERT_EQ(form->GetScan(), 0);
    const QString shown = form->Display().standardValueText;
    const QString pdf = Path(QStringLiteral("report.pdf"));
    QTimer::singleShot(0, form.get(), [&] {
        laterScan();
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *print = qobject_cast<QPrintDialog *>(dialog);
        ASSERT_NE(print, nullptr);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(pdf);
        print->done(QDialog::Accepted);
    });
    form->PrintWithDialog();
    ASSERT_NE(form->Display().standardValueText, shown);
    // The report names both reads: the standard read's value is the one on show.
    const QRegularExpression standardRead(QStringLiteral("Standard Read\\s+[01]+\\s+%1\\s").arg(shown));
    const QString report = form->PrintPreviewForm->Viewer->toPlainText();
    EXPECT_TRUE(report.contains(standardRead)) << report.toStdString();
    const QString printed = PdfText(pdf);
    EXPECT_TRUE(printed.contains(standardRead)) << printed.toStdString();
}

// Tovrin reads the reader description the verifier and Runwatch read,
// Reader.ini in the settings folder; before, it asked for "Reader.INI",
// found none, and verified the built-in reader's samples instead.
TEST_F(TovrinOnALine, TheReaderDescriptionIsTheVerifiersReaderIni)
{
    Write(UserSettingsFolder() + QStringLiteral("Reader.ini"),
          "[P]\nScenario=pharmacode\nSerialNumber=0x2B5A\nData=5678\nXDim=500\nAutoScans=0\n");
    EXPECT_EQ(TTovrinReader::ReaderSettingsPath(), UserSettingsFolder() + QStringLiteral("Reader.ini"));
    form = std::make_unique<TTovrinDecodeForm>(Path(QStringLiteral("Tovrin.ini")));
    form->StartUp({});
    ASSERT_TRUE(form->Reader.Running()) << form->PanelText(2).toStdString();
    EXPECT_EQ(form->Reader.Reader().SerialNumber, 0x2B5A);
    ASSERT_EQ(form->GetScan(), 0);
    EXPECT_EQ(form->Display().standardValueText, QStringLiteral("5678"));
}

// The settings written back at the end that the disk does not take are
// said: in a box at Exit, on standard error after a signal. Before,
// nothing said so and the next start lost them.
TEST_F(TovrinOnALine, AFailedWriteOfTheSettingsAtTheEndIsSaid)
{
    const qvtest::SaveFaultsEnd faultsEnd;
    const QString ini = Path(QStringLiteral("Tovrin.ini"));
    const QString said =
        QStringLiteral("The settings were not saved: Unable to write to %1: No space left on device").arg(ini);
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "signal" : "Exit");
        form.reset();
        prompter.messages.clear();
        ASSERT_NO_FATAL_FAILURE(StartOn("AutoScans=0\n"));
        form->Settings.Values.CodeType = pharma::kMinicode;
        const qvtest::SaveFault fault(qvsave::Step::Write, "/Tovrin.ini");
        testing::internal::CaptureStderr();
        if (signal)
            form->EndUnasked(QStringLiteral("SIGTERM"));
        else
            form->close();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
        const std::string errors = testing::internal::GetCapturedStderr();
        SetPrompter(&prompter);
        if (signal) {
            EXPECT_NE(errors.find(said.toStdString()), std::string::npos) << errors;
        } else {
            EXPECT_EQ(prompter.messages, QStringList{said});
        }
        EXPECT_EQ(TTovrinSettings(ini).Values.CodeType, pharma::kStandard);
    }
}

// A shutdown, a logout or Ctrl+C ends Tovrin as Exit does, but asks
// nothing: changes to the product list nobody saved are named on standard
// error, and the open boxes close.
TEST_F(TovrinWindows, ASignalClosesTheWindowWithoutAQuestion)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    TEndSignals watch;
    QObject::connect(&watch, &TEndSignals::Received, form.get(),
                     [this](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });
    prompter.input = QStringLiteral("Placebo");
    form->LookupForm->Value->setText(QStringLiteral("3"));
    form->LookupForm->AddOrEdit();
    ASSERT_TRUE(form->LookupForm->List().Changed());
    const int questions = static_cast<int>(prompter.questions.size());
    QMessageBox box(QMessageBox::Information, QStringLiteral("Tovrin"), QStringLiteral("A box"), QMessageBox::Ok,
                    form.get());
    QTimer::singleShot(0, &box, [] { std::raise(SIGHUP); });
    testing::internal::CaptureStderr();
    box.exec();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
    const std::string errors = testing::internal::GetCapturedStderr();
    SetPrompter(&prompter);
    EXPECT_EQ(prompter.questions.size(), questions);
    EXPECT_NE(errors.find("Ended by signal SIGHUP: the changes to the lookup file \""
                          + Path(QStringLiteral("lookup.txt")).toStdString() + "\" were not saved"),
              std::string::npos)
        << errors;
    EXPECT_FALSE(box.isVisible());
    TProductList list;
    list.Load(Path(QStringLiteral("lookup.txt")));
    EXPECT_TRUE(list.Description(QStringLiteral("3")).isEmpty());
}

namespace {

// The action of the menu bar's menu with that title, by its caption.
QAction *MenuAction(QMainWindow &window, const QString &menu, const QString &caption)
{
    for (QAction *bar : window.menuBar()->actions())
        if (bar->menu() && bar->text().remove(u'&') == menu)
            for (QAction *action : bar->menu()->actions())
                if (action->text().remove(u'&') == caption)
                    return action;
    return nullptr;
}

}  // namespace

// Every state Tovrin's window waits in, from its code: a menu of the menu
// bar, a right click's menu, Setup (and a text field's menu inside it), the
// About box. The signal, sent from another thread wherever the window
// waits, closes what is open and ends Tovrin as Exit does within a second.
TEST_F(TovrinWindows, ASignalEndsTovrinWithinASecondInEveryState)
{
    const auto popup = [] { return QApplication::activePopupWidget() != nullptr; };
    const auto modal = [] { return QApplication::activeModalWidget() != nullptr; };
    const auto menuOpen = [](TTovrinDecodeForm &form, const char *title) {
        for (QAction *bar : form.menuBar()->actions())
            if (bar->menu() && bar->text().remove(u'&') == QLatin1String(title))
                form.menuBar()->setActiveAction(bar);
    };
    const struct {
        const char *name;
        int signal;
        std::function<void(TTovrinDecodeForm &)> enter;
        std::function<bool()> reached;
    } cases[] = {
        {"the File menu", SIGTERM, [&](TTovrinDecodeForm &form) { menuOpen(form, "File"); }, popup},
        {"the Edit menu", SIGHUP, [&](TTovrinDecodeForm &form) { menuOpen(form, "Edit"); }, popup},
        {"a right click's menu", SIGINT,
         [&](TTovrinDecodeForm &form) { qv_test::RightClick(form.findChild<QLineEdit *>()); }, popup},
        {"Setup", SIGTERM,
         [](TTovrinDecodeForm &form) {
             MenuAction(form, QStringLiteral("Options"), QStringLiteral("Setup..."))->trigger();
         },
         modal},
        {"a text field's menu inside Setup", SIGTERM,
         [](TTovrinDecodeForm &form) {
             MenuAction(form, QStringLiteral("Options"), QStringLiteral("Setup..."))->trigger();
         },
         [] { return qv_test::FieldMenuInDialog(); }},
        {"the About box", SIGHUP,
         [](TTovrinDecodeForm &form) {
             MenuAction(form, QStringLiteral("Help"), QStringLiteral("About..."))->trigger();
         },
         modal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Start());
        TEndSignals watch;
        QObject::connect(&watch, &TEndSignals::Received, form.get(),
                         [this](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });
        qv_test::SignalOnceReached signal(c.reached, c.signal);
        TTovrinDecodeForm *window = form.get();
        QTimer::singleShot(0, window, [&c, window] { c.enter(*window); });
        testing::internal::CaptureStderr();
        (void)QTest::qWaitFor([&] { return signal.Sent() && !form->isVisible(); }, 20000);
        const qint64 took = signal.SinceSignal();
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(signal.Sent()) << "the state was not reached";
        EXPECT_FALSE(form->isVisible()) << "Tovrin runs on";
        EXPECT_LT(took, 1000);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        form.reset();
        reader.reset();
        SetPrompter(&prompter);
    }
}

// With Help open, a signal still ends Tovrin as Exit does: the event loop
// ends once the window has closed, the help window left open or not.
TEST_F(TovrinWindows, ASignalEndsTovrinWithHelpOpen)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    form->Help->HelpFolder =
        QFileInfo(QStringLiteral(QV_TOVRIN_PROGRAM)).absolutePath() + QStringLiteral("/help/tovrin/");
    form->ShowHelp();
    ASSERT_NE(form->Help->HelpWindow(), nullptr);
    ASSERT_TRUE(form->Help->HelpWindow()->isVisible());
    TEndSignals watch;
    QObject::connect(&watch, &TEndSignals::Received, form.get(),
                     [this](int signal) { form->EndUnasked(TEndSignals::Name(signal)); });
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // A bound for the wait, not a measure of speed.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    deadline.start(20000);
    testing::internal::CaptureStderr();
    const int code = QApplication::exec();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << "the program did not end";
    EXPECT_FALSE(form->isVisible());
}

// F5 opens the setup dialog; Shift+F5 opens it in advanced mode, with the
// decode settings.
TEST_F(TovrinWindows, SetupKeysChooseTheMode)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char *title;
        bool decodePage;
    };
    for (const Case c :
         {Case{Qt::NoModifier, "Setup", false}, Case{Qt::ShiftModifier, "Setup (Advanced mode)", true}}) {
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QString title;
        bool decodePage = !c.decodePage;
        QTimer::singleShot(0, form.get(), [&] {
            title = form->SetupDlg->windowTitle();
            decodePage = form->SetupDlg->DecodePage->isEnabled();
            form->SetupDlg->reject();
        });
        QTest::keyClick(form.get(), Qt::Key_F5, c.modifiers);
        EXPECT_EQ(title, QString::fromLatin1(c.title));
        EXPECT_EQ(decodePage, c.decodePage) << c.title;
    }
}

// The text of a PDF file as pdftotext (poppler-utils) reads it.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The report printed on a PDF printer holds everything the report says,
// every bar record of the longest code included, and shows the preview
// window only when the settings ask for it.
TEST_F(TovrinWindows, TheReportPrintsWholeOnAPdfPrinter)
{
    struct Case {
        QByteArray reader;
        QByteArray products;
        bool preview;
        const char *value;
        const char *product;
        const char *structure;
    };
    const Case cases[] = {
        {"Data=1234\nXDim=500\nSerialNumber=0x2B0C\n", "1234=Aspirin 500 mg\n", false, "1234", "Aspirin 500 mg", "OK"},
        // 16 wide bars, the longest code.
        {"Data=131070\nXDim=500\nNumOfSamples=4096\n", "1=x\n", true, "131070", "Not Found!", "No narrow bar found."},
    };
    for (const Case &c : cases) {
        form.reset();
        reader.reset();
        ASSERT_NO_FATAL_FAILURE(Start(c.reader, c.products));
        form->Settings.Values.ShowPrintPreview = c.preview;
        QPrinter printer(QPrinter::HighResolution);
        EXPECT_FALSE(form->PrintReport(printer)) << "nothing scanned";
        ASSERT_EQ(form->GetScan(), 0);
        ASSERT_EQ(form->PanelText(1), QStringLiteral("Decoded!"));

        const QString pdf = qEnvironmentVariableIsSet("QV_SHOT_FOLDER")
                                ? QDir(qEnvironmentVariable("QV_SHOT_FOLDER"))
                                      .filePath(QStringLiteral("tovrin-report-%1.pdf").arg(c.value))
                                : Path(QStringLiteral("report-%1.pdf").arg(c.value));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(form->PrintReport(printer));
        EXPECT_EQ(form->PrintPreviewForm->isVisible(), c.preview) << c.value;
        const QString text = PdfText(pdf);
        for (const QString &expected :
             {QStringLiteral("Qelvar Binary Pharmaceutical Code Verification Report"), QString::fromLatin1(c.value),
              QString::fromLatin1(c.product), QStringLiteral("Reader Type"), QStringLiteral("CCD"),
              QStringLiteral("Nominal (Standard)"), QStringLiteral("Qelvar Binary Pharmaceutical Code Verifier")})
            EXPECT_TRUE(text.contains(expected)) << c.value << ": " << expected.toStdString() << "\n"
                                                 << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Structure\\s+") + c.structure)))
            << text.toStdString();
        if (QByteArray(c.reader).contains("0x2B0C")) {
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Serial Number\\s+2B0C"))));
        }
        const qsizetype rows = text.count(
            QRegularExpression(QStringLiteral("(?m)^\\s*(Narrow|Wide|Space|Wide Space|Margin)\\s+-?\\d+\\.\\d\\d\\s")));
        EXPECT_EQ(rows, form->Scan().decode.codeLength + 1) << c.value << "\n" << text.toStdString();
    }
}

// Help > Contents opens Tovrin's own help pages, shipped beside the
// program; each window's F1 page exists, and every link of every page
// leads to a page and anchor that exist.
TEST_F(TovrinWindows, HelpShowsTovrinsPages)
{
    const QString shipped =
        QFileInfo(QStringLiteral(QV_TOVRIN_PROGRAM)).absolutePath() + QStringLiteral("/help/tovrin/");
    ASSERT_TRUE(QFileInfo::exists(shipped + QStringLiteral("index.html"))) << shipped.toStdString();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(TovrinHelpFolder(), ProgramFolder() + QStringLiteral("help/tovrin/"));
    form->Help->HelpFolder = shipped;
    const QString name = QApplication::applicationName();
    QApplication::setApplicationName(QStringLiteral("Qelvar Tovrin Verifier"));

    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    QTextBrowser *help = form->Help->Window();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // The page view sits in the help window with its Back and Close buttons.
    EXPECT_EQ(form->Help->HelpWindow()->windowTitle(), QStringLiteral("Qelvar Tovrin Verifier Help"));
    EXPECT_EQ(help->source().fileName(), QStringLiteral("index.html"));
    EXPECT_TRUE(help->toPlainText().contains(QStringLiteral("Tovrin"))) << help->toPlainText().toStdString();
    Shoot(help, QStringLiteral("tovrin-help.png"));

    // The page of the window with the focus.
    form->LookupForm->show();
    QApplication::setActiveWindow(form->LookupForm);
    form->LookupForm->Value->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->LookupForm));
    form->ShowHelp();
    EXPECT_EQ(help->source().fileName(), QStringLiteral("lookup.html"));

    // F1 in the setup dialog opens the page of its tab.
    form->SetupDlg->show();
    form->SetupDlg->Tabs->setCurrentIndex(1);
    QApplication::setActiveWindow(form->SetupDlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->SetupDlg));
    QTest::keyClick(form->SetupDlg, Qt::Key_F1);
    EXPECT_EQ(help->source().fileName(), QStringLiteral("setup.html"));
    EXPECT_EQ(help->source().fragment(), QStringLiteral("decode"));
    form->SetupDlg->hide();

    for (QWidget *window :
         {static_cast<QWidget *>(form->SetupDlg), static_cast<QWidget *>(form->LookupForm),
          static_cast<QWidget *>(form->DimensionsForm), static_cast<QWidget *>(form->ReflectanceForm),
          static_cast<QWidget *>(form->ReaderLogForm), static_cast<QWidget *>(form->PrintPreviewForm)}) {
        const QString keyword = HelpKeyword(window);
        EXPECT_FALSE(form->Help->TopicUrl(keyword).isEmpty())
            << window->windowTitle().toStdString() << ": " << keyword.toStdString();
    }

    const QRegularExpression link(QStringLiteral("href=\"([^\"#:]*)(?:#([^\"]*))?\""));
    for (const QString &page : QDir(shipped).entryList({QStringLiteral("*.html")})) {
        QFile f(shipped + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        for (auto m = link.globalMatch(html); m.hasNext();) {
            const auto match = m.next();
            const QString target = match.captured(1).isEmpty() ? page : match.captured(1);
            QFile t(shipped + target);
            ASSERT_TRUE(t.open(QIODevice::ReadOnly)) << page.toStdString() << " -> " << target.toStdString();
            const QString anchor = match.captured(2);
            if (!anchor.isEmpty()) {
                EXPECT_TRUE(QString::fromUtf8(t.readAll()).contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                    << page.toStdString() << " -> " << target.toStdString() << "#" << anchor.toStdString();
            }
        }
    }
    QApplication::setApplicationName(name);
}

}  // namespace
