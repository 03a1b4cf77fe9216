// Printing the current scan: a store filled through the real scan road (a
// libzint EAN-13 through the reader scan callback and the core), printed to
// a PDF file whose pages tell which painter drew them; the custom report
// through a stand-in report generator and a stand-in "lp" that record what
// they were given.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <utility>

#include "ScanUtils.h"
#include "save_faults.h"
#include "commandform.h"
#include "configure.h"
#include "decodefail.h"
#include "printing.h"
#include "scanroad_fixture.h"
#include "textfile.h"
#include "verifier_program.h"
#include "viewprinting.h"

namespace {

// Marks that the page painters fill, and the letter each stands for.
const QColor kStandardMark(255, 0, 0), kProfileMark(0, 255, 0), kDimensionalMark(0, 0, 255),
    kTraditionalMark(255, 255, 0);

void Mark(QPainter &painter, QPrinter &printer, const QColor &colour)
{
    painter.fillRect(QRect(0, 0, printer.width() / 4, printer.height() / 4), colour);
}

// One letter per page of a PDF that Qt wrote, by the mark filled on it: S standard
// report, P profile, D dimensional analysis, T traditional report, - none. Qt writes each page's
// content as one compressed stream, in page order.
QString PageMarks(const QByteArray &pdf)
{
    QString marks;
    static const QRegularExpression streamStart(QStringLiteral(">>\\s*stream\\r?\\n"));
    qsizetype at = 0;
    for (auto match = streamStart.match(QString::fromLatin1(pdf), at); match.hasMatch();
         match = streamStart.match(QString::fromLatin1(pdf), at)) {
        const qsizetype begin = match.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0)
            break;
        at = end;
        // qUncompress wants the expected size in front; it grows a short guess.
        QByteArray packed("\x00\x01\x00\x00", 4);
        packed += pdf.mid(begin, end - begin);
        const QByteArray content = qUncompress(packed);
        if (content.isEmpty())
            continue;
        // A page starts with the colour the last one left set; its own
        // mark is the last colour chosen before a filled rectangle.
        QChar mark = u'-';
        qsizetype last = -1;
        for (const auto &[op, letter] :
             {std::pair{"1 0 0 scn", u'S'}, {"0 1 0 scn", u'P'}, {"0 0 1 scn", u'D'}, {"1 1 0 scn", u'T'}}) {
            const qsizetype index = content.lastIndexOf(op);
            if (index > last && content.indexOf(" re\nf", index) >= 0) {
                last = index;
                mark = letter;
            }
        }
        marks += mark;
    }
    return marks;
}

int PdfPageCount(const QByteArray &pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return static_cast<int>(QString::fromLatin1(pdf).count(page));
}

class Printing : public SettingsFolders {
protected:
    void SetUp() override
    {
        SettingsFolders::SetUp();
        QDir().mkpath(Path("tmp"));
        QDir().mkpath(Path("bin"));
        qputenv("TMPDIR", Path("tmp").toLocal8Bit());
        // Only the stand-ins: a system's own "lp" must not print the tests' reports.
        qputenv("PATH", Path("bin").toLocal8Bit());
        qunsetenv("FAKE_LP_EXIT");
        ASSERT_NO_FATAL_FAILURE(verifier_scans::StartVerifier(prompter, verifier_scans::ReaderRecord(true, 0x1234)));
        Program().CommandForm->SetAverageOver(1);

        TVerifierSettings &settings = Program().Settings();
        settings.PrintReport = settings.PrintProfile = settings.PrintDimensional = false;
        settings.PrintTraditional = settings.CustomReport = settings.DebugTallyman = false;

        VerifierPrinter().setOutputFormat(QPrinter::PdfFormat);
        VerifierPrinter().setOutputFileName(PdfPath());
        programPainters = PrintPainters();
        PrintPainters() = MarkingPainters();
    }
    void TearDown() override
    {
        PrintPainters() = TPrintPainters{};
        SetReportGeneratorProgram(QString());
        verifier_scans::StopVerifier();
    }

    TPrintPainters MarkingPainters()
    {
        TPrintPainters painters;
        painters.StandardReport = [this](QPainter &p, QPrinter &printer) {
            events << QStringLiteral("standard");
            Mark(p, printer, kStandardMark);
        };
        painters.Profile = [this](QPainter &p, QPrinter &printer) {
            events << QStringLiteral("profile");
            Mark(p, printer, kProfileMark);
        };
        // Two pages, the second of its own making.
        painters.DimensionalAnalysis = [this](QPainter &p, QPrinter &printer) {
            events << QStringLiteral("dimensional");
            Mark(p, printer, kDimensionalMark);
            printer.newPage();
            Mark(p, printer, kDimensionalMark);
        };
        painters.TraditionalReport = [this](QPainter &p, QPrinter &printer) {
            events << QStringLiteral("traditional");
            traditionalTitle = printer.docName();
            lpHadRunBeforeTraditional = QFile::exists(LpLog());
            Mark(p, printer, kTraditionalMark);
        };
        return painters;
    }

    void ScanEan()
    {
        verifier_scans::ScanEan();
        ASSERT_EQ(tessera_data()->count, 1) << prompter.messages.join(u'|').toStdString();
    }
    // A scan that does not decode, its data typed in by the operator.
    void ScanEnteredByHand(const QString &code)
    {
        Program().Settings().DecodeFailManual = true;
        prompter.manualCode = code;
        prompter.manualSymbology = SYMB_C128;
        // The entry comes only for a scan the operator asked for.
        const TAskedForScan asked;
        verifier_scans::ScanBlank();
        ASSERT_EQ(tessera_data()->count, 1) << prompter.messages.join(u'|').toStdString();
    }

    // A report generator that records its arguments one per line, keeps a
    // copy of the scan file it was given and writes its report beside it.
    QString InstallReportGenerator()
    {
        const QString program = Path("generator/tallyman");
        WriteFile(program, QStringLiteral("#!/bin/sh\n"
                                          ": > '%1'\n"
                                          "ext=; prev=; last=\n"
                                          "for a in \"$@\"; do\n"
                                          "  printf '%s\\n' \"$a\" >> '%1'\n"
                                          "  [ \"$prev\" = -e ] && ext=\"$a\"\n"
                                          "  prev=\"$a\"; last=\"$a\"\n"
                                          "done\n"
                                          "/bin/cp \"$last\" '%1.scn'\n"
                                          "echo 'tallyman ran'\n"
                                          "printf 'custom report\\n' > \"${last%.*}.${ext#.}\"\n")
                               .arg(GeneratorLog())
                               .toLocal8Bit());
        MakeExecutable(program);
        SetReportGeneratorProgram(program);
        return program;
    }
    // "lp" on PATH: records its arguments and what the file held; exits
    // with FAKE_LP_EXIT.
    void InstallLp()
    {
        const QString lp = Path("bin/lp");
        WriteFile(lp, QStringLiteral("#!/bin/sh\n"
                                     "printf '%s\\n' \"$@\" > '%1'\n"
                                     "/bin/cat \"$1\" > '%1.content'\n"
                                     "exit ${FAKE_LP_EXIT:-0}\n")
                          .arg(LpLog())
                          .toLocal8Bit());
        MakeExecutable(lp);
    }
    static void MakeExecutable(const QString &path)
    {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }
    void ChooseCustomReport()
    {
        TVerifierSettings &settings = Program().Settings();
        settings.CustomReport = true;
        settings.TallymanReportTemplate = Path("report templates/summary.txt");
        settings.TallymanOutputFileExt = QStringLiteral("txt");
    }

    QString PdfPath() const { return Path("out/report.pdf"); }
    QString GeneratorLog() const { return Path("generator.log"); }
    QString LpLog() const { return Path("lp.log"); }
    QStringList Lines(const QString &path) const
    {
        QString text = QString::fromLocal8Bit(ReadFile(path));
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }
    // Files anywhere below the temporary folder (temporary scans go to a
    // private folder inside it).
    QStringList TempFiles() const
    {
        QStringList files;
        for (QDirIterator it(Path("tmp"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            files << QFileInfo(it.next()).fileName();
        return files;
    }

    RecordingPrompter prompter;
    // The painters of the program's views.
    TPrintPainters programPainters;
    QStringList events;
    QString traditionalTitle;
    bool lpHadRunBeforeTraditional = false;
};

}  // namespace

// Which documents are printed, in which order, with new pages only between
// the page kinds; the traditional report comes after them. Printed to a
// file, every ticked document lands in it, in that order (a second
// document would write over the first).
TEST_F(Printing, PagesFollowTheChosenKindsInOrder)
{
    ScanEan();
    QDir().mkpath(Path("out"));
    struct Case {
        bool report, profile, dimensional, traditional;
        const char *pages;  // null: no printer document at all
        QStringList events;
    };
    const QString S = QStringLiteral("standard"), P = QStringLiteral("profile"), D = QStringLiteral("dimensional"),
                  T = QStringLiteral("traditional");
    const Case cases[] = {
        {true, false, false, false, "S", {S}},           {false, true, false, false, "P", {P}},
        {false, false, true, false, "DD", {D}},          {true, true, false, true, "SPT", {S, P, T}},
        {true, false, true, false, "SDD", {S, D}},       {false, true, true, true, "PDDT", {P, D, T}},
        {true, true, true, true, "SPDDT", {S, P, D, T}}, {true, false, false, true, "ST", {S, T}},
        {false, false, false, true, "T", {T}},           {false, false, false, false, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.report << c.profile << c.dimensional << c.traditional);
        TVerifierSettings &settings = Program().Settings();
        settings.PrintReport = c.report;
        settings.PrintProfile = c.profile;
        settings.PrintDimensional = c.dimensional;
        settings.PrintTraditional = c.traditional;
        QFile::remove(PdfPath());
        events.clear();

        Program().CommandForm->PrintScan();

        EXPECT_EQ(events, c.events);
        const QByteArray pdf = ReadFile(PdfPath());
        if (!c.pages) {
            EXPECT_TRUE(pdf.isEmpty());
            continue;
        }
        EXPECT_EQ(PageMarks(pdf), QString::fromLatin1(c.pages));
        EXPECT_EQ(PdfPageCount(pdf), static_cast<int>(qstrlen(c.pages)));
        EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    }
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    EXPECT_EQ(VerifierPrinter().docName(), QStringLiteral("Barcode Verification Report - 5901234123457"));
    EXPECT_EQ(traditionalTitle, VerifierPrinter().docName());
}

// The print dialog's "Print to File (PDF)" with the standard report and
// the traditional analysis ticked, the views' own painters drawing: the
// one file holds both documents, in order (poppler's pdfinfo and pdftotext
// read it where they are installed).
TEST_F(Printing, APdfFileHoldsEveryTickedDocument)
{
    ScanEan();
    QDir().mkpath(Path("out"));
    PrintPainters() = programPainters;
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = settings.PrintTraditional = true;

    EXPECT_TRUE(PrintCommand(Program(), nullptr, [](QPrinter &) { return true; }));

    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    const QByteArray pdf = ReadFile(PdfPath());
    ASSERT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    const int pages = PdfPageCount(pdf);
    EXPECT_GE(pages, 2);
    // PATH holds only the tests' stand-ins.
    const auto poppler = [](const QString &tool, const QStringList &arguments, QString &output) {
        const QString program =
            QStandardPaths::findExecutable(tool, {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")});
        if (program.isEmpty())
            return false;
        QProcess run;
        run.start(program, arguments);
        if (!run.waitForStarted(10000) || !run.waitForFinished(30000) || run.exitCode() != 0)
            return false;
        output = QString::fromUtf8(run.readAllStandardOutput());
        return true;
    };
    QString info, text;
    if (!poppler(QStringLiteral("pdfinfo"), {PdfPath()}, info)
        || !poppler(QStringLiteral("pdftotext"), {PdfPath(), QStringLiteral("-")}, text))
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed: only the page count was checked";
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages)).match(info).hasMatch())
        << info.toStdString();
    // The standard report's header on the first page, the traditional
    // report after it.
    const QStringList pageTexts = text.split(u'\f');
    ASSERT_GE(pageTexts.size(), 2);
    EXPECT_TRUE(pageTexts[0].contains(QStringLiteral("Barcode Verification Report"))) << text.toStdString();
    const qsizetype traditional = text.indexOf(QStringLiteral("TRADITIONAL EVALUATION"));
    EXPECT_GT(traditional, text.indexOf(QStringLiteral("Barcode Verification Report"))) << text.toStdString();
    EXPECT_FALSE(pageTexts[0].contains(QStringLiteral("TRADITIONAL EVALUATION")));
    EXPECT_TRUE(text.contains(QStringLiteral("5901234123457")));
}

// "Print to File (PDF)" over an earlier PDF on a real full disk: the
// earlier file stays whole and the operator is told why; once there is
// room the next print writes a whole new PDF, and no temporary file is
// left. Printed through the main window's Print command.
class PrintingOnAFullDisk : public Printing {
protected:
    void SetUp() override
    {
        // The disk before any thread starts: the mount namespace is the
        // whole process's.
        ASSERT_TRUE(QDir().mkpath(Path("out")));
        disk = std::make_unique<qvtest::FullDisk>(QFile::encodeName(Path("out")).toStdString());
        if (!disk->Why().empty())
            GTEST_SKIP() << disk->Why();
        Printing::SetUp();
    }
    void TearDown() override
    {
        if (disk->Why().empty())
            Printing::TearDown();
    }
    std::unique_ptr<qvtest::FullDisk> disk;
};

TEST_F(PrintingOnAFullDisk, KeepsTheEarlierFileAndTellsWhy)
{
    ScanEan();
    TVerifierSettings &settings = Program().Settings();
    const auto print = [this] {
        prompter.messages.clear();
        return PrintCommand(Program(), Program().CommandForm->ActPrint, [](QPrinter &) { return true; });
    };
    disk->Free();
    settings.PrintReport = true;
    ASSERT_TRUE(print());
    ASSERT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    const QByteArray earlier = ReadFile(PdfPath());
    ASSERT_EQ(PageMarks(earlier), QStringLiteral("S"));

    disk->Fill();
    settings.PrintProfile = settings.PrintTraditional = true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        print();
        EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Sorry, an error occurred whilst trying to print:\n"
                                                                "Could not write \"%1\": No space left on device")
                                                     .arg(PdfPath())});
        EXPECT_EQ(ReadFile(PdfPath()), earlier);
        EXPECT_EQ(qvtest::FolderNames(QFile::encodeName(Path("out")).toStdString()),
                  (std::vector<std::string>{".filler", "report.pdf"}));
    }

    disk->Free();
    print();
    EXPECT_TRUE(prompter.messages.isEmpty()) << prompter.messages.join(u'|').toStdString();
    const QByteArray later = ReadFile(PdfPath());
    EXPECT_TRUE(later.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(PageMarks(later), QStringLiteral("SPT"));
    EXPECT_EQ(qvtest::FolderNames(QFile::encodeName(Path("out")).toStdString()),
              std::vector<std::string>{"report.pdf"});
    // The printer still prints to the chosen file.
    EXPECT_EQ(VerifierPrinter().outputFileName(), PdfPath());
    EXPECT_EQ(VerifierPrinter().outputFormat(), QPrinter::PdfFormat);
}

// Views whose printing has not come yet still hold their page.
TEST_F(Printing, PageKindsWithoutAPainterKeepTheirPages)
{
    ScanEan();
    QDir().mkpath(Path("out"));
    PrintPainters() = TPrintPainters{};
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = settings.PrintProfile = settings.PrintDimensional = settings.PrintTraditional = true;
    Program().CommandForm->PrintScan();
    const QByteArray pdf = ReadFile(PdfPath());
    EXPECT_EQ(PdfPageCount(pdf), 3);
    EXPECT_EQ(PageMarks(pdf), QStringLiteral("---"));
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// A page that fails: the operator is told why, the document is still ended
// (a complete file with the pages so far) and the traditional and custom
// reports still follow.
TEST_F(Printing, AFailingPageIsReportedAndTheRestStillPrints)
{
    ScanEan();
    QDir().mkpath(Path("out"));
    InstallReportGenerator();
    InstallLp();
    ChooseCustomReport();
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = settings.PrintProfile = settings.PrintDimensional = settings.PrintTraditional = true;
    PrintPainters().Profile = [this](QPainter &p, QPrinter &printer) {
        events << QStringLiteral("profile");
        Mark(p, printer, kProfileMark);
        throw std::runtime_error("Paper jam in tray 2");
    };

    Program().CommandForm->PrintScan();

    EXPECT_EQ(events,
              QStringList({QStringLiteral("standard"), QStringLiteral("profile"), QStringLiteral("traditional")}));
    ASSERT_FALSE(prompter.messages.isEmpty());
    EXPECT_EQ(prompter.messages.value(0),
              QStringLiteral("Sorry, an error occurred whilst trying to print:\nPaper jam in tray 2"));
    const QByteArray pdf = ReadFile(PdfPath());
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_EQ(PageMarks(pdf), QStringLiteral("SPT"));
    // The custom report came after the traditional one.
    EXPECT_FALSE(lpHadRunBeforeTraditional);
    EXPECT_EQ(Lines(LpLog()).size(), 1);
}

// Qt's warnings while it lives, in place of the terminal.
class QtWarnings {
public:
    QtWarnings() : previous_(qInstallMessageHandler(Record)) { Seen().clear(); }
    ~QtWarnings() { qInstallMessageHandler(previous_); }
    static QStringList &Seen()
    {
        static QStringList seen;
        return seen;
    }

private:
    static void Record(QtMsgType, const QMessageLogContext &, const QString &text) { Seen() << text; }
    QtMessageHandler previous_;
};

TEST_F(Printing, APrinterThatCannotStartIsReported)
{
    ScanEan();
    // The PDF's folder does not exist: the document is drawn, but cannot be
    // saved there, and the operator is told why.
    Program().Settings().PrintReport = true;
    Program().Settings().PrintTraditional = true;
    const QtWarnings warnings;
    Program().CommandForm->PrintScan();
    ASSERT_EQ(prompter.messages.size(), 1);
    EXPECT_EQ(prompter.messages[0], QStringLiteral("Sorry, an error occurred whilst trying to print:\nCould not write "
                                                   "\"%1\": No such file or directory")
                                        .arg(PdfPath()));
    EXPECT_FALSE(QFileInfo::exists(Path("out")));
    // The operator was told in the verifier's words; Qt's are held back.
    EXPECT_TRUE(warnings.Seen().filter(QStringLiteral("QPainter")).isEmpty())
        << warnings.Seen().join(u'|').toStdString();
}

// No printer set up (Qt's printer then has neither a printer nor a file to
// print to): one message says so, and where README shows the set-up, for
// the pages and the traditional report together; nothing is drawn, and no
// warning of Qt's reaches the terminal.
TEST_F(Printing, NoPrinterSetUpIsToldOnceWithWhereToSetOneUp)
{
    ScanEan();
    TVerifierSettings &settings = Program().Settings();
    settings.PrintReport = settings.PrintDimensional = settings.PrintTraditional = true;
    VerifierPrinter().setOutputFileName(QString());
    ASSERT_TRUE(VerifierPrinter().printerName().isEmpty());
    const QtWarnings warnings;
    EXPECT_FALSE(Program().CommandForm->PrintScan());
    EXPECT_EQ(
        prompter.messages,
        QStringList{QStringLiteral(
            "Sorry, an error occurred whilst trying to print:\nNo printer is set up: "
            "README.md, \"Printing, sounds, charts, mail and updates\", shows how to add one to CUPS (lpadmin)")});
    EXPECT_TRUE(events.isEmpty()) << events.join(u'|').toStdString();
    EXPECT_TRUE(warnings.Seen().filter(QStringLiteral("QPainter")).isEmpty())
        << warnings.Seen().join(u'|').toStdString();

    // A view's Print button, after its printer dialog, says the same.
    QString thrown;
    try {
        PrintPaintedDocument(VerifierPrinter(), [](QPainter &, QPrinter &) {});
    } catch (const std::runtime_error &e) {
        thrown = QString::fromLatin1(e.what());
    }
    EXPECT_EQ(thrown, QString::fromLatin1(kNoPrinterText));
}

// The Print command: only with scans, the printer dialog first when a page
// kind is chosen (cancel prints nothing), the button disabled meanwhile.
TEST_F(Printing, ThePrintCommandAsksForThePrinterFirst)
{
    QDir().mkpath(Path("out"));
    QAction button;
    button.setEnabled(true);
    int dialogs = 0;
    bool enabledDuringDialog = true;
    bool answer = false;
    const TPrinterDialogStep dialog = [&](QPrinter &printer) {
        ++dialogs;
        enabledDuringDialog = button.isEnabled();
        printer.setCopyCount(0);
        return answer;
    };
    Program().Settings().PrintReport = true;
    Program().Settings().PrintTraditional = true;

    // No scans: nothing at all.
    EXPECT_FALSE(PrintCommand(Program(), &button, dialog));
    EXPECT_EQ(dialogs, 0);

    ScanEan();
    EXPECT_FALSE(PrintCommand(Program(), &button, dialog));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(enabledDuringDialog);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(QFile::exists(PdfPath()));

    answer = true;
    EXPECT_TRUE(PrintCommand(Program(), &button, dialog));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(VerifierPrinter().copyCount(), 1);
    EXPECT_EQ(events, QStringList({QStringLiteral("standard"), QStringLiteral("traditional")}));
    EXPECT_EQ(PageMarks(ReadFile(PdfPath())), QStringLiteral("ST"));
    EXPECT_TRUE(button.isEnabled());

    // Without a page kind no dialog is needed.
    Program().Settings().PrintReport = false;
    events.clear();
    EXPECT_TRUE(PrintCommand(Program(), &button, dialog));
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(events, QStringList{QStringLiteral("traditional")});

    // A failure of the traditional report's own document is shown, and the
    // button comes back.
    PrintPainters().TraditionalReport = [](QPainter &, QPrinter &) { throw std::runtime_error("I/O error 105"); };
    EXPECT_TRUE(PrintCommand(Program(), &button, dialog));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("I/O error 105")});
    EXPECT_TRUE(button.isEnabled());
}

TEST_F(Printing, PrinterSetupReportsAFailure)
{
    bool shown = false;
    PrinterSetup(nullptr, [&](QPrinter &) { shown = true; });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(prompter.messages.isEmpty());
    PrinterSetup(nullptr,
                 [](QPrinter &) { throw std::runtime_error("There is no default printer currently selected"); });
    EXPECT_EQ(prompter.messages,
              QStringList{QStringLiteral("Sorry, something went wrong trying to set up the printer.:\nThere is no "
                                         "default printer currently selected")});
}

// Printer Setup chooses the printer and its page; it is not a print dialog
// and offers nothing to print.
TEST_F(Printing, PrinterSetupOpensThePageSetupAndPrintsNothing)
{
    QString dialogClass, title;
    QStringList buttons;
    bool pageSetup = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialogClass = QString::fromLatin1(dialog->metaObject()->className());
        pageSetup = qobject_cast<QPageSetupDialog *>(dialog) != nullptr;
        title = dialog->windowTitle();
        for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
            if (button->isVisibleTo(dialog))
                buttons << button->text().remove(u'&');
        static_cast<QDialog *>(dialog)->reject();
    });
    PrinterSetup(nullptr);
    EXPECT_TRUE(pageSetup) << dialogClass.toStdString();
    EXPECT_NE(title, QStringLiteral("Print"));
    EXPECT_FALSE(buttons.contains(QStringLiteral("Print"))) << buttons.join(u',').toStdString();
    EXPECT_TRUE(prompter.messages.isEmpty());
}

// The decoded data names the temporary scan file; whatever it holds reaches
// the report generator as one argument, and lp gets the report as its only
// one. Both temporary files are gone afterwards.
TEST_F(Printing, TheCustomReportRunsTheGeneratorWithAnArgumentList)
{
    ScanEnteredByHand(QStringLiteral("lot 7 'a';$(touch pwned)`id` & b"));
    InstallReportGenerator();
    InstallLp();
    ChooseCustomReport();
    Program().Settings().TallymanOutputFileExt = QStringLiteral(".txt");

    Program().CommandForm->PrintScan();

    const QStringList arguments = Lines(GeneratorLog());
    ASSERT_EQ(arguments.size(), 5) << arguments.join(u'|').toStdString();
    EXPECT_EQ(arguments.mid(0, 4), QStringList({QStringLiteral("-t"), Program().Settings().TallymanReportTemplate,
                                                QStringLiteral("-e"), QStringLiteral(".txt")}));
    const QString scanFile = arguments[4];
    // In the process's private folder inside the temporary folder.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(Path("tmp/qelvar-scans-"))
                                   + QStringLiteral("[^/]+/")
                                   + QRegularExpression::escape(QStringLiteral("lot 7 'a';$(touch pwned)`id` & b-")))
                    .match(scanFile)
                    .hasMatch())
        << scanFile.toStdString();
    EXPECT_TRUE(scanFile.endsWith(QStringLiteral(".scn")));
    // The generator was given the saved store.
    EXPECT_TRUE(ReadFile(GeneratorLog() + QStringLiteral(".scn")).startsWith("!?"));

    const QString output = scanFile.left(scanFile.size() - 4) + QStringLiteral(".txt");
    EXPECT_EQ(Lines(LpLog()), QStringList{output});
    EXPECT_EQ(ReadFile(LpLog() + QStringLiteral(".content")), QByteArray("custom report\n"));
    EXPECT_EQ(prompter.messages, QStringList{QStringLiteral("Printing custom report via \"%1\"").arg(output)});
    EXPECT_EQ(TempFiles(), QStringList());
    EXPECT_FALSE(QFile::exists(Path("generator/pwned")));
}

// With debugging the generator runs verbose and its run is shown in the
// text window.
TEST_F(Printing, DebuggingShowsTheGeneratorsRun)
{
    ScanEan();
    const QString program = InstallReportGenerator();
    InstallLp();
    ChooseCustomReport();
    Program().Settings().DebugTallyman = true;

    PrintCustomReport(Program());
    ASSERT_TRUE(Program().TextFileForm->isVisible());
    const QString shown =
        Program().TextFileForm->LFileName->text() + u'\n' + Program().TextFileForm->Memo->toPlainText();

    const QStringList arguments = Lines(GeneratorLog());
    ASSERT_EQ(arguments.size(), 6);
    EXPECT_EQ(arguments[0], QStringLiteral("-v"));
    const QString expected = QStringLiteral("Called %1 -v -t \"%2\" -e txt \"%3\": returned 0\ntallyman ran\n")
                                 .arg(program, Program().Settings().TallymanReportTemplate, arguments[5]);
    EXPECT_TRUE(shown.contains(expected)) << shown.toStdString();
    EXPECT_EQ(TempFiles(), QStringList());
}

// A script of the report that failed leaves the report whole (tallyman's
// exit code for it): the report is printed, and the operator is told which
// script failed and why, as tallyman says it.
TEST_F(Printing, AReportWhoseScriptFailedIsPrintedWithTheFailureSaid)
{
    ScanEan();
    const QString generator = InstallReportGenerator();
    InstallLp();
    ChooseCustomReport();
    Program().Settings().TallymanOutputFileExt = QStringLiteral("txt");
    WriteFile(generator, ReadFile(generator) + "echo 'Script error in block 1: x is not defined' >&2\nexit 4\n");

    PrintCustomReport(Program());

    const QString scanFile = TempScanFileName();
    const QString output = scanFile.left(scanFile.size() - 4) + QStringLiteral(".txt");
    EXPECT_EQ(Lines(LpLog()), QStringList{output});
    EXPECT_EQ(prompter.messages,
              (QStringList{QStringLiteral("Printing custom report via \"%1\"").arg(output),
                           QStringLiteral("A script of the custom report failed: tallyman ran Script error in block "
                                          "1: x is not defined")}));
    QFile::remove(output);
}

// The report generator cannot be started or fails, lp is missing or fails:
// each is told, and no temporary scan is left.
TEST_F(Printing, CustomReportFailuresAreReported)
{
    ScanEan();
    ChooseCustomReport();
    struct Case {
        const char *name;
        bool generator, lp, report;
        const char *lpExit;
        QString message;  // %1 the output file, %2 the generator
    };
    const Case cases[] = {
        {"no generator", false, true, true, "0", QStringLiteral("%2 failed (-1)!")},
        {"no lp", true, false, true, "0", QStringLiteral("ShellExecute(0, 'print', %1...) failed: 31, 2")},
        {"lp fails", true, true, true, "3", QStringLiteral("ShellExecute(0, 'print', %1...) failed: 3, 0")},
        {"generator fails", true, true, false, "1", QStringLiteral("%2 failed (1)!")},
        {"no report", true, true, false, "0", QStringLiteral("ShellExecute(0, 'print', %1...) failed: 2, 2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prompter.messages.clear();
        QFile::remove(LpLog());
        QFile::remove(Path("bin/lp"));
        if (c.lp)
            InstallLp();
        qputenv("FAKE_LP_EXIT", c.report ? c.lpExit : "0");
        const QString generator = c.generator ? InstallReportGenerator() : Path("nowhere/tallyman");
        SetReportGeneratorProgram(generator);
        // A generator that fails and writes no report.
        Program().Settings().TallymanOutputFileExt = c.report ? QStringLiteral("txt") : QStringLiteral("htm");
        // Without a report the generator ends with the exit code in lpExit's place.
        if (!c.report)
            WriteFile(generator, QByteArray("#!/bin/sh\nexit ") + c.lpExit + "\n");

        PrintCustomReport(Program());

        const QString scanFile = TempScanFileName();
        const QString output = scanFile.left(scanFile.size() - 4) + u'.' + Program().Settings().TallymanOutputFileExt;
        EXPECT_EQ(
            prompter.messages,
            QStringList{
                QString(c.message).replace(QStringLiteral("%1"), output).replace(QStringLiteral("%2"), generator)});
        EXPECT_FALSE(QFile::exists(scanFile));
        EXPECT_EQ(QFile::exists(LpLog()), c.lp && c.generator && c.report);
        // A report that could not be printed stays for the operator.
        EXPECT_EQ(QFile::exists(output), c.generator && c.report);
        QFile::remove(output);
    }
}
