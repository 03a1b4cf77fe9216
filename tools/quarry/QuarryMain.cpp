/*
 * Runs Quarry's window: a list of stored scan files, a table of the chosen file's name=value pairs
 * and a read-only CSV preview, with menu actions that import, delete, clear, display and export.
 * The window holds no scan data of its own. Each action hands the files to the program's list
 * (program_.List) and data module (program_.Module), and the module reports back through the
 * window's Message, Status and Progress. The list widget's rows and the program list's entries are
 * kept in the same order, so a widget row number indexes the list. Choosing a row loads that file
 * through the core and refills the table.
 */
#include "QuarryMain.h"

#include "AboutDlg.h"
#include "AppFolders.h"
#include "ChooseFields.h"
#include "IniFiles.h"
#include "SafeSave.h"
#include "TextFormat.h"
#include "VerifierIniKeys.h"
#include "Win1252.h"

#include <kestrel.h>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <cerrno>
#include <vector>

QString FindScanFile(const QString &entry, const QString &lastImportFolder)
{
    // An entry that names an existing file, relative to the working folder or absolute, is used as
    // it stands.
    if (QFileInfo(entry).isFile())
        return entry;
    // An entry with a folder part that does not exist is not looked for elsewhere; only a bare
    // file name is tried in the other folders.
    if (entry.contains(u'/'))
        return {};
    // The verifier's auto-save folder, as its settings default it.
    const TIniFile verifier(UserSettingsFolder() + QString::fromLatin1(kVerifierIniName));
    // Without a documents folder the saved scans folder lies in the program's folder; a documents
    // folder "/home/u" gives "/home/u/Saved Scans/".
    const QString documents = GetSpecialFolderPath(CSIDL_PERSONAL);
    const QString savedScans = (documents.isEmpty() ? ProgramFolder() : documents + u'/') + QStringLiteral("Saved Scans/");
    // The auto-save setting wins; when it is absent the fieldbook path setting is used, and when
    // that is absent too, the saved scans folder.
    const QString autoSave = verifier.ReadString(
        kVerifierAutoSaveDir.SectionName(), kVerifierAutoSaveDir.KeyName(),
        verifier.ReadString(kVerifierFieldbookPath.SectionName(), kVerifierFieldbookPath.KeyName(), savedScans));
    // The folders in the order tried. An empty last import folder (nothing imported yet in this
    // session) is skipped, and the first folder that holds the name wins.
    for (const QString &folder : {lastImportFolder, autoSave, savedScans}) {
        if (folder.isEmpty())
            continue;
        const QString path = QDir(folder).filePath(entry);
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// Builds the widgets, actions and menus and connects them. The list is filled from the program's
// file list at the end, so entries loaded before the window opened show at once.
TQuarryMainForm::TQuarryMainForm(TQuarryProgram &program, QWidget *parent)
    : QMainWindow(parent), program_(program)
{
    setWindowTitle(QStringLiteral("Scan File Data Extractor"));
    FileList = new QListWidget;
    FileList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ValueList = new QTableWidget(0, 2);
    ValueList->setHorizontalHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Value")});
    ValueList->verticalHeader()->hide();
    ValueList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Preview = new QPlainTextEdit;
    Preview->setReadOnly(true);
    Preview->setFont(QFont(QStringLiteral("Courier New")));
    Preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *pages = new QTabWidget;
    pages->addTab(Preview, QStringLiteral("CSV Preview"));
    auto *upper = new QSplitter(Qt::Horizontal);
    upper->addWidget(FileList);
    upper->addWidget(ValueList);
    // Initial pixel sizes of the file list and the value table; the vertical splitter below sets
    // the upper part against the preview the same way.
    upper->setSizes({380, 400});
    auto *all = new QSplitter(Qt::Vertical);
    all->addWidget(upper);
    all->addWidget(pages);
    all->setSizes({330, 200});
    setCentralWidget(all);
    // Creating the status bar here gives the window its bar before any Status call needs it.
    statusBar();

    // Makes one action. A hint of the form "tool tip|status tip" is split at the first '|', so
    // "Save CSV|Save scan data to CSV file" gives the tool tip "Save CSV" and the rest as status
    // tip. An empty hint sets neither, and an empty key sequence sets no shortcut.
    auto make = [this](const char *caption, const QKeySequence &key, const char *hint) {
        auto *action = new QAction(QString::fromLatin1(caption), this);
        if (!key.isEmpty())
            action->setShortcut(key);
        const QString text = QString::fromLatin1(hint);
        if (!text.isEmpty()) {
            action->setToolTip(text.section(u'|', 0, 0));
            action->setStatusTip(text.section(u'|', 1));
        }
        return action;
    };
    AImportSCN = make("Imp&ort Scans...", QKeySequence(QStringLiteral("Ctrl+O")),
                      "Import Scans|Opens Qelvar Verifier Saved Scan files and extracts scan data to database");
    AImportFolder = make("Import &Folder...", QKeySequence(QStringLiteral("Ctrl+Alt+O")), "");
    ADisplayScan = make("&Display Scan", QKeySequence(QStringLiteral("Ctrl+D")),
                        "Display Scan|Opens the scan file of the current record in the verifier program");
    ASaveCSV = make("&Save CSV...", QKeySequence(QStringLiteral("Ctrl+S")), "Save CSV|Save scan data to CSV file");
    AExit = make("E&xit", QKeySequence(QStringLiteral("Ctrl+Q")), "Exit|Closes the Scan File Data Extractor");
    EditDelete1 = make("&Delete", QKeySequence(Qt::Key_Delete), "");
    AChooseFields = make("&Choose CSV Fields", QKeySequence(Qt::Key_F5),
                         "Choose Fields|Choose the data that will be placed into the CSV file");
    AExportTallymanTemplate = make("Export Tallyman CSV Template", QKeySequence(), "");
    AClearDatabase = make("Clear Database", QKeySequence(),
                          "Clear Database|Clears the data that can be exported to CSV file");
    AAbout = make("&About...", QKeySequence(), "");

    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addActions({AImportSCN, AImportFolder, ADisplayScan, ASaveCSV});
    file->addSeparator();
    file->addAction(AExit);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Cut, Copy and Paste appear in the Edit menu only as disabled entries with no handler.
    for (const char *caption : {"Cu&t", "&Copy", "&Paste"})
        edit->addAction(QString::fromLatin1(caption))->setEnabled(false);
    edit->addAction(EditDelete1);
    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    options->addActions({AChooseFields, AExportTallymanTemplate, AClearDatabase});
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction *usage = help->addAction(QStringLiteral("Command line..."));
    help->addAction(AAbout);

    ChooseFields = new TChooseFieldsDlg(program_.Module, this);
    // The dialog stores the settings through this: an empty text means they were saved, and any
    // other text carries the reason they were not.
    ChooseFields->SaveSettings = [this](const TQuarrySettings &settings) {
        QString error;
        if (settings.Save(program_.SettingsFile, &error))
            return QString();
        return Format(QStringLiteral("The settings were not saved: %s"), {error});
    };

    connect(AImportSCN, &QAction::triggered, this, [this] {
        const QStringList files = QFileDialog::getOpenFileNames(this, QString(), lastImportFolder_,
                                                                QStringLiteral("Saved Scans (*.scn)"));
        // The folder of the last chosen file is remembered, so the next dialog opens there and
        // DisplayScan looks there for bare names.
        if (!files.isEmpty())
            lastImportFolder_ = QFileInfo(files.last()).absolutePath();
        ImportFiles(files);
    });
    connect(AImportFolder, &QAction::triggered, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Choose Scan File Folder"));
        if (!folder.isEmpty())
            ImportFolder(folder);
    });
    connect(ADisplayScan, &QAction::triggered, this, &TQuarryMainForm::DisplayScan);
    connect(FileList, &QListWidget::itemDoubleClicked, this, &TQuarryMainForm::DisplayScan);
    connect(ASaveCSV, &QAction::triggered, this, &TQuarryMainForm::AskSaveCSV);
    connect(AExit, &QAction::triggered, this, &QWidget::close);
    connect(EditDelete1, &QAction::triggered, this, &TQuarryMainForm::DeleteSelected);
    // Only an accepted dialog rereads the current row, so the table shows the columns just
    // enabled; a cancelled one changes nothing shown.
    connect(AChooseFields, &QAction::triggered, this, [this] {
        ChooseFields->ShowSettings();
        if (ChooseFields->exec() != QDialog::Accepted)
            return;
        SelectFile(FileList->currentRow());
    });
    connect(AExportTallymanTemplate, &QAction::triggered, this, &TQuarryMainForm::AskTemplate);
    connect(AClearDatabase, &QAction::triggered, this, &TQuarryMainForm::ClearDatabase);
    connect(AAbout, &QAction::triggered, this, [this] {
        TAboutBoxDlg about(this);
        about.ProductName = windowTitle();
        about.Execute(this);
    });
    connect(usage, &QAction::triggered, this,
            [this] { QMessageBox::information(this, windowTitle(), QString::fromLatin1(kQuarryUsage)); });
    // Every change of the current row, including the change to -1 when the list empties, reloads
    // the table through SelectFile.
    connect(FileList, &QListWidget::currentRowChanged, this, &TQuarryMainForm::SelectFile);
    resize(800, 600);
    RefreshList();
}

TQuarryMainForm::~TQuarryMainForm() = default;

// Rebuilds the widget from the program list, so row i and entry i are the same file; entries are
// shown as the list stores them.
void TQuarryMainForm::RefreshList()
{
    FileList->clear();
    FileList->addItems(program_.List.Files());
}

// Every message is kept in Messages even when QuietMessages suppresses the box, so tests can read
// what would have been shown.
void TQuarryMainForm::Message(const QString &text)
{
    Messages.append(text);
    if (!QuietMessages)
        QMessageBox::information(this, windowTitle(), text);
}

void TQuarryMainForm::Status(const QString &text)
{
    statusBar()->showMessage(text);
}

// Lets the window repaint and update its status bar during long imports and exports, while user
// input is left unprocessed so no action can start in the middle of one.
void TQuarryMainForm::Progress()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Zero files added always gives the warning box, whatever message says. Exactly one gives only a
// status line with its name and no box. Two or more give a status line and, when message is set,
// the same text in a box: added 3 shows "Imported 3 scan files".
void TQuarryMainForm::ShowImportResult(int added, const QString &last, bool message)
{
    QString text;
    if (added == 0) {
        text = QStringLiteral("Warning! No scan files imported!");
        message = true;
    } else if (added == 1) {
        Status(Format(QStringLiteral("Imported '%s'"), {last}));
        return;
    } else {
        text = Format(QStringLiteral("Imported %d scan files"), {added});
    }
    Status(text);
    if (message)
        Message(text);
}

// Files the list refuses (a duplicate while duplicates are not allowed) are neither shown nor
// counted. Only accepted files are appended to the widget, so its rows stay in step with the list.
int TQuarryMainForm::ImportFiles(const QStringList &files)
{
    int added = 0;
    QString last;
    for (const QString &file : files) {
        Status(QStringLiteral("Opening: ") + file);
        if (program_.List.Add(file, program_.Settings.AllowDupFiles)) {
            FileList->addItem(file);
            ++added;
            last = file;
        }
    }
    ShowImportResult(added, last, true);
    return added;
}

int TQuarryMainForm::ImportFolder(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    // Only regular files directly in the folder whose names match *.scn are taken, sorted by name;
    // subfolders are not searched. A folder with none gives the no-files warning.
    for (const QString &name : dir.entryList({QStringLiteral("*.scn")}, QDir::Files, QDir::Name))
        files.append(dir.filePath(name));
    return ImportFiles(files);
}

void TQuarryMainForm::SelectFile(int row)
{
    ValueList->setRowCount(0);
    // What the status bar said of the entry chosen before is not said of
    // this one.
    statusBar()->clearMessage();
    // Row -1 (no current row) or a row past the list's end leaves the table empty.
    if (row < 0 || row >= program_.List.Files().size())
        return;
    const QString file = program_.List.Files().at(row);
    // The core writes the file's plug-in block into extra. length goes in as the room offered
    // (65536) and comes back as the size written; one byte more is allocated than offered.
    std::vector<char> extra(65537);
    unsigned length = 65536;
    // errno is cleared so that the reason text reflects only what the load itself set.
    errno = 0;
    const int loaded = tessera_load(QFile::encodeName(file).constData(), &length, extra.data());
    if (loaded != 0) {
        Status(LoadFailureText(file, loaded, errno));
        return;
    }
    // A length that reached the room offered means the block may have been cut off; the file is
    // still shown.
    if (length >= 65536)
        Message(QStringLiteral("Plugin buffer too small. Some plugin results may be missing or truncated."));
    // Only the bytes written, at most 65536, are passed on; a failed read leaves the table empty.
    if (!program_.Module.ReadScan(file, QByteArray(extra.data(), std::min<int>(static_cast<int>(length), 65536))))
        return;
    const auto pairs = program_.Module.DisplayPairs();
    ValueList->setRowCount(static_cast<int>(pairs.size()));
    for (int i = 0; i < pairs.size(); ++i) {
        ValueList->setItem(i, 0, new QTableWidgetItem(pairs[i].first));
        ValueList->setItem(i, 1, new QTableWidgetItem(pairs[i].second));
    }
    ValueList->resizeColumnToContents(0);
    FitValueColumn();
}

// The preview shows the lines the export produced (for an append, the file's old lines and then
// the new ones), even when some files failed; the failure count is reported once, at the end.
TExportResult TQuarryMainForm::SaveCSV(const QString &file, bool append)
{
    QStringList lines;
    const TExportResult result = program_.Module.Export(file, append, program_.List.Files(), *this, lines);
    Preview->setPlainText(lines.join(u'\n'));
    if (result.Failed > 0)
        Message(Format(QStringLiteral("%d of %d files could not be exported"), {result.Failed, result.Records}));
    return result;
}

// The generated text is previewed even when MakeTemplate reports an error, but then the template
// file is not written. It is saved encoded as Windows-1252.
void TQuarryMainForm::ExportTemplate(const QString &file)
{
    Preview->clear();
    QString error;
    const QString text = program_.Module.MakeTemplate(file, &error);
    Preview->setPlainText(text);
    if (!error.isEmpty()) {
        Message(error);
        return;
    }
    const qvsave::Result saved = SaveBytes(file, StringToWin1252(text));
    if (!saved)
        Message(Format(QStringLiteral("Cannot write \"%s\": %s"), {file, ReasonText(saved)}));
}

// Empties the program list and the widget together and clears the table; nothing is written to the
// list file here.
void TQuarryMainForm::ClearDatabase()
{
    program_.List.Clear();
    FileList->clear();
    ValueList->setRowCount(0);
}

void TQuarryMainForm::DeleteSelected()
{
    const int row = FileList->currentRow();
    if (row < 0)
        return;
    // The program list shrinks first, so a row change that the widget reports while its item is
    // removed indexes the list as it now is.
    program_.List.RemoveAt(row);
    // takeItem hands the item over, and it is deleted here.
    delete FileList->takeItem(row);
    ValueList->setRowCount(0);
}

// Opens the current entry in the verifier, started as a detached process from the program folder,
// finding bare names through FindScanFile. A name found nowhere, or a verifier that cannot start,
// gives a message.
void TQuarryMainForm::DisplayScan()
{
    QListWidgetItem *item = FileList->currentItem();
    if (!item)
        return;
    const QString found = FindScanFile(item->text(), lastImportFolder_);
    if (found.isEmpty()) {
        Message(Format(QStringLiteral("Cannot find file \"%s\""), {item->text()}));
        return;
    }
    // The verifier without its splash window.
    if (!QProcess::startDetached(ProgramFolder() + QStringLiteral("verifier"), {QStringLiteral("/S"), QStringLiteral("3"), found}))
        Message(QStringLiteral("Cannot start the verifier"));
}

void TQuarryMainForm::AskSaveCSV()
{
    // Overwrite confirmation is off because the question below asks instead: Yes appends, No
    // replaces, Cancel stops. A file that does not exist yet is simply written.
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("CSV File (*.csv);;All files (*.*)"), nullptr,
                                                      QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty())
        return;
    bool append = false;
    if (QFileInfo::exists(file)) {
        const auto answer = QMessageBox::warning(
            this, windowTitle(),
            QStringLiteral("The file \"") + file + QStringLiteral("\" already exists. Do you ")
                + QStringLiteral("want to append to the existing file? (Choose \"No\" to replace the ")
                + QStringLiteral("contents of the file instead.)"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        if (answer == QMessageBox::Cancel)
            return;
        append = answer == QMessageBox::Yes;
    }
    SaveCSV(file, append);
}

void TQuarryMainForm::AskTemplate()
{
    const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                      QStringLiteral("CSV File (*.csv);;All files (*.*)"));
    if (!file.isEmpty())
        ExportTemplate(file);
}

// The value column takes the room the name column leaves in the viewport: a viewport of 400 and
// names of 150 give 250. When 40 pixels or fewer would be left, it keeps its width.
void TQuarryMainForm::FitValueColumn()
{
    const int width = ValueList->viewport()->width() - ValueList->columnWidth(0);
    if (width > 40)
        ValueList->setColumnWidth(1, width);
}

// The value column is refitted after the base class has resized the window and its table.
void TQuarryMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FitValueColumn();
}
