/*
 * Builds the verifier's Qt windows. They include the prompter for questions and messages, the
 * setup dialog, the lookup list editor, the dimension, reflectance and print preview forms, the
 * reader dialog and the main window. The main window owns Settings and Reader, polls the reader
 * every 100 ms and takes samples through Reader.OnScan into ProcessSamples. There the samples are
 * decoded into scan_, turned into display_ by UpdateDisplay, and spread to the display bars, the
 * image, the charts and the lookup form. Save and print act on a TChosenScan taken when the
 * command is chosen. The flags readerAsked_, asked_ and referenceOpen_ record whether an operator
 * is there, and EndUnasked switches every prompt to standard error.
 */
#include "tovrinwindows.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cstdio>

#include "AboutDlg.h"
#include "ElidedLabel.h"
#include "AppFolders.h"
#include "Clock.h"
#include "CommandLineWords.h"
#include "DispBar.h"
#include "EndSignals.h"
#include "Version.h"
#include "bpcfile.h"
#include "helprouting.h"
#include "reader.h"

namespace {

// Every prompt in this file goes through g_prompter. It points at the message-box prompter until
// SetPrompter replaces it.
TTovrinPrompter g_defaultPrompter;
TTovrinPrompter *g_prompter = &g_defaultPrompter;

const QString kTitle = QStringLiteral("Qelvar Tovrin Verifier");
const QString kBpcFilter = QStringLiteral("Binary Pharmaceutical Code scan (*.bpc)");
const QString kScnFilter = QStringLiteral("Qelvar Verifier Saved Scan (*.scn)");

// "txt" of "Text files (*.txt)".
QString FilterSuffix(const QString &filter)
{
    // The text between "(*." and the next ')' is taken. For example, "Binary Pharmaceutical Code
    // scan (*.bpc)" gives "bpc". A filter without "(*.", such as "All Files (*)", gives an empty
    // suffix.
    return filter.section(QStringLiteral("(*."), 1).section(u')', 0, 0);
}

void SetSegment(TDisplayBar *bar, int n, const TSegment &segment)
{
    bar->setSegmentCaption(n, segment.text);
    // An invalid colour, as in a default TSegment, falls back to the palette's button colour, so a
    // cleared segment blends into the window.
    bar->setSegmentColor(n, segment.colour.isValid() ? segment.colour : bar->palette().color(QPalette::Button));
}

// A display bar whose segments hold the widths given (0: unused).
TDisplayBar *MakeBar(QWidget *parent, const QString &caption, std::array<int, 3> widths)
{
    auto *bar = new TDisplayBar(parent);
    bar->setCaption(caption);
    bar->setMinimumHeight(28);
    bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Segments are numbered 1 to 3 and read widths[n-1]. A width of 0 hides the segment and
    // removes its gap; {90, 0, 0} shows a single segment.
    for (int n = 1; n <= 3; ++n) {
        bar->setSegmentWidth(n, widths[static_cast<size_t>(n - 1)]);
        bar->setGap(n, widths[static_cast<size_t>(n - 1)] ? 6 : 0);
        bar->Segment(n)->setVisible(widths[static_cast<size_t>(n - 1)] > 0);
    }
    return bar;
}

// Nobody is there to answer: messages go to standard error and every
// question is answered No (Cancel where there is one) unasked.
class TUnattendedPrompter : public TTovrinPrompter {
public:
    void Message(const QString &text) override
    {
        // The line is written and flushed at once, so the text reaches standard error even if the
        // process ends right after.
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        std::fflush(stderr);
    }
    int YesNoCancel(const QString &) override { return -1; }
    bool YesNo(const QString &) override { return false; }
    bool Input(const QString &, const QString &, QString &) override { return false; }
    QString OpenFileName(const QString &, const QString &) override { return QString(); }
    QString SaveFileName(const QString &, const QString &, const QStringList &, int &) override { return QString(); }
};

}  // namespace

// Each box uses the active window as its parent and kTitle as its caption.
void TTovrinPrompter::Message(const QString &text)
{
    QMessageBox::information(QApplication::activeWindow(), kTitle, text);
}

int TTovrinPrompter::YesNoCancel(const QString &text)
{
    const auto answer = QMessageBox::question(QApplication::activeWindow(), kTitle, text,
                                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes maps to 1 and No maps to 0. Cancel, and any other way of closing the box, maps to -1,
    // which ConfirmDiscardChanges treats as "stop".
    return answer == QMessageBox::Yes ? 1 : answer == QMessageBox::No ? 0 : -1;
}

bool TTovrinPrompter::YesNo(const QString &text)
{
    return QMessageBox::question(QApplication::activeWindow(), kTitle, text, QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

// value is both the starting text and the result. It changes only when the operator confirms; a
// cancel leaves it as it was and returns false.
bool TTovrinPrompter::Input(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (ok)
        value = text;
    return ok;
}

QString TTovrinPrompter::OpenFileName(const QString &folder, const QString &filter)
{
    // Returns an empty string when cancelled, which every caller checks for.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), QString(), folder, filter);
}

QString TTovrinPrompter::SaveFileName(const QString &folder, const QString &name, const QStringList &filters,
                                      int &filter)
{
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // The dialog adds the chosen filter's extension itself, so that the
    // overwrite question asks about the file that will be written.
    dialog.setDefaultSuffix(FilterSuffix(filters.value(0)));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &chosen) { dialog.setDefaultSuffix(FilterSuffix(chosen)); });
    // The preset name is the one from the caller. Its folder is the one passed as folder.
    dialog.selectFile(name);
    // "Don't Create Test File" concerns a test file that only the Windows
    // save dialog writes; this dialog writes none either way.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // filter returns the index of the chosen name filter in filters. If that filter is not found,
    // indexOf gives -1, which becomes 0.
    filter = std::max<int>(static_cast<int>(filters.indexOf(dialog.selectedNameFilter())), 0);
    return dialog.selectedFiles().first();
}

TTovrinPrompter &Prompter()
{
    return *g_prompter;
}

void SetPrompter(TTovrinPrompter *prompter)
{
    // Passing null restores the message-box prompter.
    g_prompter = prompter ? prompter : &g_defaultPrompter;
}

// ---------------------------------------------------------------- setup

TSetupDlg::TSetupDlg(TTovrinSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    // The dialog is built once and kept. Prepare reloads its controls before each exec.
    setWindowTitle(QStringLiteral("Setup"));
    auto *layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs);

    auto *general = new QWidget;
    auto *g = new QVBoxLayout(general);
    auto *typeBox = new QGroupBox(QStringLiteral("Code &Type"));
    auto *tl = new QVBoxLayout(typeBox);
    CodeType = new QComboBox;
    tl->addWidget(CodeType);
    g->addWidget(typeBox);
    auto *colBox = new QGroupBox(QStringLiteral("Coloured Bars"));
    auto *cl = new QHBoxLayout(colBox);
    Automatic = new QCheckBox(QStringLiteral("Automatic"));
    ColouredCount = new QComboBox;
    // Item i shows the number i, so the current index is the coloured bar count itself. Load and
    // Values rely on this.
    for (int i = 0; i <= 4; ++i)
        ColouredCount->addItem(QString::number(i));
    cl->addWidget(Automatic);
    cl->addWidget(new QLabel(QStringLiteral("Count:")));
    cl->addWidget(ColouredCount);
    g->addWidget(colBox);
    PromptForReference = new QCheckBox(QStringLiteral("Prompt for Reference"));
    ShowPrintPreview = new QCheckBox(QStringLiteral("Show Print Preview"));
    NoCreateTestFile = new QCheckBox(QStringLiteral("Don't Create Test File"));
    g->addWidget(PromptForReference);
    g->addWidget(ShowPrintPreview);
    g->addWidget(NoCreateTestFile);
    g->addStretch();
    Tabs->addTab(general, QStringLiteral("&General"));

    DecodePage = new QWidget;
    auto *d = new QFormLayout(DecodePage);
    // These ranges and steps match those that TTovrinSettings::Read enforces, so a value read from
    // the file always fits its spin box.
    auto spin = [](int lo, int hi, int step) {
        auto *s = new QSpinBox;
        s->setRange(lo, hi);
        s->setSingleStep(step);
        return s;
    };
    MinMargin = spin(0, 6000, 500);
    MaxBar = spin(0, 6000, 500);
    MinSpace = spin(0, 1000, 50);
    ZeroThresh = spin(200, 900, 10);
    Rising = spin(0, 255, 1);
    Falling = spin(0, 255, 1);
    ShortestCode = spin(1, 3, 1);
    MaxAutoWide = new QComboBox;
    // As with ColouredCount, the index of each item equals its value.
    for (int i = 0; i <= 8; ++i)
        MaxAutoWide->addItem(QString::number(i));
    AllowColouredNarrow = new QCheckBox(QStringLiteral("Allow Coloured Narrow"));
    AllowWiderNarrowSpace = new QCheckBox(QStringLiteral("Allow Wider Narrow Space"));
    DecodeNegatives = new QCheckBox(QStringLiteral("Decode Negatives"));
    d->addRow(QStringLiteral("Min. &Margin:"), MinMargin);
    d->addRow(QStringLiteral("M&ax. Bar:"), MaxBar);
    d->addRow(QStringLiteral("M&in. Space:"), MinSpace);
    d->addRow(QStringLiteral("&Zero Thresh:"), ZeroThresh);
    auto *thresholds = new QGroupBox(QStringLiteral("Digitiser Thresholds"));
    auto *th = new QFormLayout(thresholds);
    th->addRow(QStringLiteral("&Rising:"), Rising);
    th->addRow(QStringLiteral("&Falling:"), Falling);
    d->addRow(thresholds);
    d->addRow(QStringLiteral("Max. Auto Wide Spaces:"), MaxAutoWide);
    d->addRow(QStringLiteral("Shortest Code:"), ShortestCode);
    d->addRow(AllowColouredNarrow);
    d->addRow(AllowWiderNarrowSpace);
    d->addRow(DecodeNegatives);
    Tabs->addTab(DecodePage, QStringLiteral("&Decode"));

    auto *calibration = new QWidget;
    auto *c = new QVBoxLayout(calibration);
    auto *row = new QHBoxLayout;
    CalibLogFile = new QLineEdit;
    BrowseButton = new QPushButton(QStringLiteral("Browse..."));
    row->addWidget(CalibLogFile);
    row->addWidget(BrowseButton);
    c->addLayout(row);
    WarnIfNotCalibrated = new QCheckBox(QStringLiteral("Warn if not calibrated"));
    c->addWidget(WarnIfNotCalibrated);
    c->addStretch();
    Tabs->addTab(calibration, QStringLiteral("&Calibration"));
    // The file dialog opens in the folder of the path currently typed. The field changes only when
    // a file is chosen.
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QString(), QFileInfo(CalibLogFile->text()).path(),
                                         QStringLiteral("Log files (*.log);;Text files (*.txt);;All Files (*)"));
        if (!file.isEmpty())
            CalibLogFile->setText(file);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // OK writes the settings. If that write fails, the dialog closes as rejected, so the caller
    // does not run SetupChanged on values that were not stored.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (Accept())
            accept();
        else
            reject();
    });
    // Cancel reloads Settings and the controls from the file before closing, so edits made in the
    // dialog never stay in memory.
    connect(cancel, &QPushButton::clicked, this, [this] {
        Reject();
        reject();
    });
    // F1 shows the help of the page open.
    static const char *const pages[] = {"general", "decode", "calibration"};
    auto helpPage = [this](int index) {
        // An index of -1, which currentChanged sends when no tab is left, is clamped to the first
        // page.
        SetHelpKeyword(this, QStringLiteral("setup.html#") + QLatin1String(pages[std::clamp(index, 0, 2)]));
    };
    helpPage(0);
    connect(Tabs, &QTabWidget::currentChanged, this, helpPage);
    // The constructor leaves the dialog in normal mode with the stored values loaded.
    Prepare(false);
}

QStringList TSetupDlg::CodeTypeItems() const
{
    // The list reflects the items currently loaded, which depend on the mode of the last Load.
    QStringList items;
    for (int i = 0; i < CodeType->count(); ++i)
        items << CodeType->itemText(i);
    return items;
}

void TSetupDlg::Prepare(bool advanced)
{
    // advanced_ must be set before Load, because Load uses it to decide how many code types to
    // list.
    advanced_ = advanced;
    Load(settings_.Values);
    DecodePage->setEnabled(advanced);
    setWindowTitle(advanced ? QStringLiteral("Setup (Advanced mode)") : QStringLiteral("Setup"));
}

void TSetupDlg::Load(const TTovrinSettingsValues &v)
{
    // In normal mode a Standard or Minicode selection lists only those two;
    // a Box Code or Microcode selection stays visible with all four.
    CodeType->clear();
    // In advanced mode, or when the stored type is kBoxCode or later, all kCodeTypeCount names are
    // listed. Otherwise only the first two are listed.
    const int shown = advanced_ || v.CodeType >= pharma::kBoxCode ? pharma::kCodeTypeCount : 2;
    for (int i = 0; i < shown; ++i)
        CodeType->addItem(pharma::CodeTypeName(i));
    // Items are added in code type order, so the code type serves directly as the combo index.
    CodeType->setCurrentIndex(v.CodeType);
    Automatic->setChecked(v.Automatic);
    ColouredCount->setCurrentIndex(v.ColouredBarCount);
    PromptForReference->setChecked(v.PromptForReference);
    ShowPrintPreview->setChecked(v.ShowPrintPreview);
    CalibLogFile->setText(v.CalibLogFile);
    WarnIfNotCalibrated->setChecked(v.WarnIfNotCalibrated);
    NoCreateTestFile->setChecked(v.NoCreateTestFile);
    MinMargin->setValue(v.MinMargin);
    MaxBar->setValue(v.MaxBar);
    MinSpace->setValue(v.MinSpace);
    ZeroThresh->setValue(v.ZeroThresh);
    Rising->setValue(v.ThreshRising);
    Falling->setValue(v.ThreshFalling);
    MaxAutoWide->setCurrentIndex(v.MaxAutoWide);
    AllowColouredNarrow->setChecked(v.AllowColouredNarrow);
    AllowWiderNarrowSpace->setChecked(v.AllowWiderNarrowSpace);
    ShortestCode->setValue(v.ShortestCode);
    DecodeNegatives->setChecked(v.DecodeNegatives);
}

TTovrinSettingsValues TSetupDlg::Values() const
{
    TTovrinSettingsValues v;
    // currentIndex is -1 when a combo has no current item; max turns that into 0. Every field of
    // the new structure is taken from a control.
    v.CodeType = std::max(CodeType->currentIndex(), 0);
    v.Automatic = Automatic->isChecked();
    v.ColouredBarCount = std::max(ColouredCount->currentIndex(), 0);
    v.PromptForReference = PromptForReference->isChecked();
    v.ShowPrintPreview = ShowPrintPreview->isChecked();
    v.CalibLogFile = CalibLogFile->text();
    v.WarnIfNotCalibrated = WarnIfNotCalibrated->isChecked();
    v.NoCreateTestFile = NoCreateTestFile->isChecked();
    v.MinMargin = MinMargin->value();
    v.MaxBar = MaxBar->value();
    v.MinSpace = MinSpace->value();
    v.ZeroThresh = ZeroThresh->value();
    v.ThreshRising = Rising->value();
    v.ThreshFalling = Falling->value();
    v.MaxAutoWide = std::max(MaxAutoWide->currentIndex(), 0);
    v.AllowColouredNarrow = AllowColouredNarrow->isChecked();
    v.AllowWiderNarrowSpace = AllowWiderNarrowSpace->isChecked();
    v.ShortestCode = ShortestCode->value();
    v.DecodeNegatives = DecodeNegatives->isChecked();
    return v;
}

bool TSetupDlg::Accept()
{
    // The dialog's values replace Settings.Values before the write. Reject then restores them from
    // the file if the write fails.
    settings_.Values = Values();
    QString error;
    if (settings_.Write(&error))
        return true;
    // Values that only memory held would be gone at the next start while
    // the program had seemed to keep them: it goes on with the file's.
    Reject();
    // The message comes after Reject, so the controls already show the values of the file that the
    // message refers to.
    Prompter().Message(
        QStringLiteral("The settings were not saved: %1.\nThe settings the file holds stay in force.").arg(error));
    return false;
}

void TSetupDlg::Reject()
{
    // Read comes before Load, so the controls show what the file holds, not what memory held.
    settings_.Read();
    Load(settings_.Values);
}

// ---------------------------------------------------------------- lookup

TLookupForm::TLookupForm(TTovrinSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Lookup"));
    auto *layout = new QVBoxLayout(this);
    ListBox = new QListWidget;
    layout->addWidget(ListBox);
    auto *edit = new QGroupBox(QStringLiteral("Edit Description"));
    auto *el = new QHBoxLayout(edit);
    // The value field starts with the text "3".
    Value = new QLineEdit(QStringLiteral("3"));
    Up = new QToolButton;
    Up->setArrowType(Qt::UpArrow);
    Down = new QToolButton;
    Down->setArrowType(Qt::DownArrow);
    AddButton = new QPushButton(QStringLiteral("A&dd..."));
    DeleteButton = new QPushButton(QStringLiteral("&Delete..."));
    el->addWidget(Value);
    el->addWidget(Up);
    el->addWidget(Down);
    el->addWidget(AddButton);
    el->addWidget(DeleteButton);
    layout->addWidget(edit);
    auto *file = new QGroupBox(QStringLiteral("File"));
    auto *fl = new QHBoxLayout(file);
    FileName = new QLineEdit;
    BrowseButton = new QPushButton(QStringLiteral("&Browse..."));
    SaveButton = new QPushButton(QStringLiteral("&Save..."));
    fl->addWidget(FileName);
    fl->addWidget(BrowseButton);
    fl->addWidget(SaveButton);
    layout->addWidget(file);
    resize(460, 360);

    // Each edit of the value re-runs UpdateButtons. Add turns into Edit, Delete becomes available,
    // and the list's selection follows.
    connect(Value, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(ListBox, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Value->setText(item->text().section(u'=', 0, 0)); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddOrEdit(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { Delete(); });
    // A plain pair, not a structured binding: C++20 lets a lambda capture a
    // binding, but clang before 16 refuses it.
    for (const auto &step : {std::pair{Up, 1}, std::pair{Down, -1}}) {
        const int direction = step.second;
        // Pressing steps once and starts the repeat timer; releasing stops it.
        connect(step.first, &QToolButton::pressed, this, [this, direction] { Step(direction); });
        connect(step.first, &QToolButton::released, &repeat_, &QTimer::stop);
    }
    connect(&repeat_, &QTimer::timeout, this, [this] {
        // Each tick asks repeater_ for the next value and the next interval, so the speed can
        // change while the button is held.
        Value->setText(repeater_.Tick(Value->text()));
        repeat_.setInterval(repeater_.IntervalMs());
    });
    connect(FileName, &QLineEdit::editingFinished, this, [this] {
        // The file name is stored under Lookup/FileName before the list loads, even if loading
        // then fails.
        settings_.WriteSetting(QStringLiteral("Lookup"), QStringLiteral("FileName"), FileName->text());
        LoadProductList(FileName->text());
    });
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), QFileInfo(FileName->text()).path(),
                                                            QStringLiteral("Text files (*.txt);;All files (*)"));
        if (chosen.isEmpty())
            return;
        // A cancelled browse changes nothing. A chosen file is stored, shown and loaded, in that
        // order.
        settings_.WriteSetting(QStringLiteral("Lookup"), QStringLiteral("FileName"), chosen);
        FileName->setText(chosen);
        LoadProductList(chosen);
    });
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        // The save dialog starts at the current file name, and "txt" is added when no suffix is
        // typed.
        QFileDialog dialog(this, QString(), FileName->text(), QStringLiteral("Text files (*.txt);;All files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            SaveProductList(dialog.selectedFiles().first());
    });

    // With no Lookup/FileName key, the list's path falls back to DefaultLookupFile().
    FileName->setText(settings_.ReadSetting(QStringLiteral("Lookup"), QStringLiteral("FileName"),
                                            TTovrinSettings::DefaultLookupFile()));
    // A station that starts Tovrin unattended must not wait on a box here.
    LoadProductList(FileName->text(), false);
}

bool TLookupForm::HasFileName() const
{
    // A name made only of spaces counts as none. Callers then skip the lookup.
    return !FileName->text().trimmed().isEmpty();
}

void TLookupForm::FillList()
{
    ListBox->clear();
    ListBox->addItems(list_.Lines());
    // Refilling the list also selects again the line of the current value.
    UpdateButtons();
}

void TLookupForm::LoadProductList(const QString &fileName, bool asked)
{
    QString error;
    // StartRefusal is cleared first, so it holds text only when the most recent load failed
    // without a message. The list box is refilled on either outcome.
    StartRefusal.clear();
    if (!list_.Load(fileName, &error)) {
        if (asked)
            Prompter().Message(error);
        else
            StartRefusal = error;
    }
    FillList();
}

bool TLookupForm::SaveProductList(const QString &fileName)
{
    QString error;
    if (!list_.Save(fileName, &error)) {
        Prompter().Message(error);
        return false;
    }
    // Only a successful save makes the saved path the form's file name.
    FileName->setText(fileName);
    return true;
}

QString TLookupForm::LookupDescription(double value)
{
    // The value is formatted as text, and that text is both shown in the field and used for the
    // lookup. The form's selection therefore follows the scan.
    const QString text = pharma::ValueText(value);
    Value->setText(text);
    return list_.Description(text);
}

void TLookupForm::UpdateButtons()
{
    // IndexOf gives -1 for a value that is not in the list. setCurrentRow(-1) then leaves no
    // current row, and the selection is cleared as well.
    const int index = list_.IndexOf(Value->text().trimmed());
    AddButton->setText(index >= 0 ? QStringLiteral("E&dit...") : QStringLiteral("A&dd..."));
    DeleteButton->setEnabled(index >= 0);
    ListBox->setCurrentRow(index);
    if (index < 0)
        ListBox->clearSelection();
}

void TLookupForm::AddOrEdit()
{
    const QString value = Value->text().trimmed();
    // The prompt starts from the current description, so Add and Edit share one path. A cancel
    // leaves the list unchanged.
    QString description = list_.Description(value);
    if (!Prompter().Input(QStringLiteral("Enter description"),
                          QStringLiteral("Enter description for code \"%1\"").arg(value), description))
        return;
    list_.SetDescription(value, description);
    FillList();
}

void TLookupForm::Delete()
{
    const QString value = Value->text().trimmed();
    // Nothing is removed unless the operator answers Yes. The unattended prompter always answers
    // No.
    if (!Prompter().YesNo(QStringLiteral("Are you sure you want to remove the description for \"%1\"?").arg(value)))
        return;
    list_.Remove(value);
    FillList();
}

void TLookupForm::Step(int direction)
{
    // The first step happens on the press itself; the timer then repeats from the interval that
    // repeater_ gives.
    Value->setText(repeater_.Press(Value->text(), direction));
    repeat_.start(repeater_.IntervalMs());
}

bool TLookupForm::ConfirmDiscardChanges()
{
    // A true result means the caller may go on. An unchanged list, a No answer, or Yes followed by
    // a successful save all give true. Cancel, or a failed save, gives false.
    if (!list_.Changed())
        return true;
    const int answer =
        Prompter().YesNoCancel(QStringLiteral("Lookup file has changed. Do you want to save the changes?"));
    if (answer < 0)
        return false;
    return answer == 0 || SaveProductList(FileName->text());
}

// ------------------------------------------------------------ dimensions

namespace {
void FillGrid(QTableWidget *grid, const std::vector<QStringList> &rows)
{
    grid->clear();
    // The first row holds the column titles, and each later row becomes one grid row with trimmed
    // cells. Three rows therefore give a header and two lines.
    grid->setRowCount(static_cast<int>(rows.size()) - 1);
    grid->setColumnCount(rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    if (rows.empty())
        return;
    grid->setHorizontalHeaderLabels(rows[0]);
    for (size_t r = 1; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(static_cast<int>(r) - 1, c, new QTableWidgetItem(rows[r][c].trimmed()));
    grid->resizeColumnsToContents();
}
}  // namespace

// Qt::Window makes each form a separate top-level window, even though the main window is its
// parent.
TTovrinDimensionsForm::TTovrinDimensionsForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Tovrin Dimensions"));
    auto *layout = new QVBoxLayout(this);
    Chart = new QChart;
    Chart->setTitle(QStringLiteral("Bar & Space Deviations"));
    Chart->legend()->hide();
    Series = new QStackedBarSeries;
    Chart->addSeries(Series);
    View = new QChartView(Chart);
    View->setMinimumHeight(260);
    layout->addWidget(View, 2);
    auto *grids = new QHBoxLayout;
    NominalGrid = new QTableWidget;
    NominalGrid->verticalHeader()->hide();
    BarGrid = new QTableWidget;
    BarGrid->verticalHeader()->hide();
    grids->addWidget(NominalGrid, 0, Qt::AlignTop);
    grids->addWidget(BarGrid, 1);
    layout->addLayout(grids, 1);
    resize(720, 600);
    ClearDimensions();
}

void TTovrinDimensionsForm::ClearDimensions()
{
    Series->clear();
    // A header and one empty row keep the column titles visible before any scan.
    FillGrid(BarGrid, {{QStringLiteral("Bar Type"), QStringLiteral("Size"), QStringLiteral("Nominal"),
                        QStringLiteral("Deviation"), QStringLiteral("Reflectance")},
                       {QString(), QString(), QString(), QString(), QString()}});
}

void TTovrinDimensionsForm::ShowDimensions(const TTovrinScan &scan)
{
    // QBarSeries::clear deletes the sets of the previous scan.
    Series->clear();
    // The chart gives up an axis it removes; the axes of the scan before go.
    for (QAbstractAxis *axis : Chart->axes()) {
        Chart->removeAxis(axis);
        delete axis;
    }
    // One stacked set per colour: each bar lies in the set of its colour
    // and is 0 in the others, so every bar keeps its own colour.
    const std::vector<TDeviationBar> bars = DeviationBars(scan);
    QStringList labels;
    QList<QBarSet *> sets;
    double lo = 0, hi = 0;
    // A colour seen for the first time gets a new set holding one zero per bar, so replace(i)
    // always has index i to fill. For example, bars red, blue, red give red {v0, 0, v2} and blue
    // {0, v1, 0}.
    for (size_t i = 0; i < bars.size(); ++i) {
        QBarSet *set = nullptr;
        for (QBarSet *s : sets)
            if (s->color() == bars[i].colour)
                set = s;
        if (!set) {
            set = new QBarSet(bars[i].colour.name());
            set->setColor(bars[i].colour);
            set->setBorderColor(Qt::black);
            for (size_t j = 0; j < bars.size(); ++j)
                *set << 0.0;
            sets << set;
        }
        set->replace(static_cast<int>(i), bars[i].value);
        // Categories must differ: the record's number before its type.
        labels << QStringLiteral("%1 %2").arg(i).arg(bars[i].label);
        // lo and hi start at 0, so the value axis always includes zero.
        lo = std::min(lo, bars[i].value);
        hi = std::max(hi, bars[i].value);
    }
    Series->append(sets);
    Series->setBarWidth(0.9);
    Series->setLabelsVisible(false);
    auto *x = new QBarCategoryAxis;
    x->append(labels);
    x->setLabelsAngle(-90);
    auto *y = new QValueAxis;
    // The axis extends 10 beyond the lowest and highest deviation, so the extreme bars do not
    // touch the edges.
    y->setRange(lo - 10, hi + 10);
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    Series->attachAxis(x);
    Series->attachAxis(y);
    FillGrid(BarGrid, BarGridRows(scan));
}

void TTovrinDimensionsForm::ShowNominals(int codeType)
{
    FillGrid(NominalGrid, NominalGridRows(codeType));
    // The five rows and four columns show whole.
    NominalGrid->resizeRowsToContents();
    // The width is both frames plus every column. The height is both frames, plus the header hint,
    // plus every row. The fixed size then needs no scroll bars.
    int width = 2 * NominalGrid->frameWidth();
    for (int c = 0; c < NominalGrid->columnCount(); ++c)
        width += NominalGrid->columnWidth(c);
    int height = 2 * NominalGrid->frameWidth() + NominalGrid->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < NominalGrid->rowCount(); ++r)
        height += NominalGrid->rowHeight(r);
    NominalGrid->setFixedSize(width, height);
    NominalGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    NominalGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TReflectanceForm::TReflectanceForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Reflectance Form"));
    auto *layout = new QVBoxLayout(this);
    Chart = new QChart;
    Chart->setTitle(QStringLiteral("Reflectance values"));
    Chart->legend()->hide();
    Series = new QLineSeries;
    Series->setColor(Qt::red);
    Chart->addSeries(Series);
    // The x axis is sized at each plot. The y axis keeps the range 0 to 100.
    auto *x = new QValueAxis;
    x->setLabelFormat(QStringLiteral("%d"));
    auto *y = new QValueAxis;
    y->setRange(0, 100);
    Chart->addAxis(x, Qt::AlignBottom);
    Chart->addAxis(y, Qt::AlignLeft);
    Series->attachAxis(x);
    Series->attachAxis(y);
    View = new QChartView(Chart);
    layout->addWidget(View);
    resize(640, 360);
}

void TReflectanceForm::ClearReflectance()
{
    Series->clear();
}

void TReflectanceForm::PlotReflectance(const TTovrinScan &scan)
{
    const std::vector<double> values = ReflectanceProfile(scan);
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(values.size()));
    // Sample i is plotted at x = i.
    for (size_t i = 0; i < values.size(); ++i)
        points.append(QPointF(static_cast<double>(i), values[i]));
    Series->replace(points);
    if (auto axes = Chart->axes(Qt::Horizontal); !axes.isEmpty())
        axes.first()->setRange(0, std::max<double>(static_cast<double>(values.size()) - 1, 1));
}

TPrintPreviewForm::TPrintPreviewForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("PrintPreviewForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Viewer = new QTextBrowser;
    QPalette p = Viewer->palette();
    // A white base makes the preview look like paper whatever the palette.
    p.setColor(QPalette::Base, Qt::white);
    Viewer->setPalette(p);
    // 9 points: the report of the longest code (16 bars) fits one A4 page.
    Viewer->document()->setDefaultFont(QFont(QStringLiteral("Arial"), 9));
    layout->addWidget(Viewer);
    resize(640, 600);
}

// ---------------------------------------------------------------- reader

TReaderLogForm::TReaderLogForm(TTovrinReader &reader, QWidget *parent) : QDialog(parent), reader_(reader)
{
    setWindowTitle(QStringLiteral("ReaderLogForm"));
    auto *layout = new QVBoxLayout(this);
    Pages = new QTabWidget;
    ReaderList = new QListWidget;
    LogList = new QListWidget;
    Pages->addTab(ReaderList, QStringLiteral("List"));
    Pages->addTab(LogList, QStringLiteral("Log"));
    layout->addWidget(Pages);
    auto *buttons = new QHBoxLayout;
    CopyLogButton = new QPushButton(QStringLiteral("Copy Log"));
    EnumerateButton = new QPushButton(QStringLiteral("Enumerate"));
    ActivateButton = new QPushButton(QStringLiteral("Activate"));
    buttons->addWidget(CopyLogButton);
    buttons->addStretch();
    buttons->addWidget(EnumerateButton);
    buttons->addWidget(ActivateButton);
    layout->addLayout(buttons);
    resize(420, 320);
    connect(CopyLogButton, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(reader_.Log().join(u'\n')); });
    connect(EnumerateButton, &QPushButton::clicked, this, [this] {
        // Enumeration refreshes the reader's list and log, and Refresh then shows both.
        reader_.EnumerateReaders();
        Refresh();
    });
    connect(ActivateButton, &QPushButton::clicked, this, [this] { Activate(); });
    connect(ReaderList, &QListWidget::itemDoubleClicked, this, [this] { Activate(); });
    connect(ReaderList, &QListWidget::currentRowChanged, this,
            [this](int row) { ActivateButton->setEnabled(row >= 0); });
    Refresh();
}

void TReaderLogForm::Refresh()
{
    ReaderList->clear();
    for (const TTovrinReader::Line &line : reader_.Lines())
        ReaderList->addItem(line.text);
    LogList->clear();
    LogList->addItems(reader_.Log());
    ActivateButton->setEnabled(ReaderList->currentRow() >= 0);
}

void TReaderLogForm::Activate()
{
    const int row = ReaderList->currentRow();
    if (row < 0)
        return;
    // The OnActivate hook, when it is set, replaces the direct call. A result of 0 counts as
    // success: OnActivated runs and the dialog closes. Any other result leaves the dialog open.
    if ((OnActivate ? OnActivate(row) : reader_.ActivateReader(row)) == 0) {
        if (OnActivated)
            OnActivated();
        close();
    }
}

// ---------------------------------------------------------------- main

TTovrinDecodeForm::TTovrinDecodeForm(const QString &settingsFile, QWidget *parent)
    : QMainWindow(parent), Settings(settingsFile)
{
    setWindowTitle(kTitle);
    resize(620, 440);
    // Settings has already been read in the initialiser list, so the child forms see the stored
    // values from their construction on.
    SetupDlg = new TSetupDlg(Settings, this);
    LookupForm = new TLookupForm(Settings, this);
    DimensionsForm = new TTovrinDimensionsForm(this);
    ReflectanceForm = new TReflectanceForm(this);
    ReaderLogForm = new TReaderLogForm(Reader, this);
    PrintPreviewForm = new TPrintPreviewForm(this);
    Help = new TconHTMLHelp(this);
    Help->HelpFolder = TovrinHelpFolder();
    SetHelpKeyword(LookupForm, QStringLiteral("lookup.html"));
    SetHelpKeyword(DimensionsForm, QStringLiteral("dimensions.html"));
    SetHelpKeyword(ReflectanceForm, QStringLiteral("reflectance.html"));
    SetHelpKeyword(ReaderLogForm, QStringLiteral("reader.html"));
    SetHelpKeyword(PrintPreviewForm, QStringLiteral("printing.html"));
    // The printer is kept for the window's life, so choices made in Print Setup carry over to
    // Print.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setSpacing(2);
    Image = new QLabel;
    Image->setFixedHeight(60);
    Image->setMinimumWidth(200);
    Image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(Image);
    // The segment widths follow MakeBar: the bit and value captions for each read, one gain
    // segment, three segments each for bars and spaces, and one wide segment for product and
    // structure.
    StandardBar = MakeBar(central, QStringLiteral("Standard Read"), {170, 90, 0});
    InverseBar = MakeBar(central, QStringLiteral("Inverse Read"), {170, 90, 0});
    GainBar = MakeBar(central, QStringLiteral("Average Bar Gain"), {90, 0, 0});
    BarBar = MakeBar(central, QStringLiteral("Average Bar"), {100, 100, 90});
    SpaceBar = MakeBar(central, QStringLiteral("Average Space"), {100, 100, 90});
    ProductBar = MakeBar(central, QStringLiteral("Product"), {380, 0, 0});
    StructureBar = MakeBar(central, QStringLiteral("Structure"), {380, 0, 0});
    for (TDisplayBar *bar : {StandardBar, InverseBar, GainBar, BarBar, SpaceBar, ProductBar, StructureBar})
        layout->addWidget(bar);
    ProductBar->setBarCursor(Qt::PointingHandCursor);
    // Clicking the product bar opens the lookup form, where the scan's value is already entered.
    connect(ProductBar, &TDisplayBar::MouseDown, this, [this] { Show(LookupForm); });
    NominalPanel = new QLabel;
    NominalPanel->setFrameShape(QFrame::Panel);
    NominalPanel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(NominalPanel);
    layout->addStretch();
    setCentralWidget(central);
    for (int i = 0; i < 3; ++i) {
        // A note longer than its panel shows whole as the panel's tooltip.
        StatusPanels[i] = new TElidedLabel;
        // Panel 0 gets stretch 1 and the others stretch 2. Panel 0 shows scan counts and save
        // progress, panel 1 shows reader log lines and decode status, and panel 2 shows notes.
        statusBar()->addWidget(StatusPanels[i], i == 0 ? 1 : 2);
    }
    CreateActions();

    // The reader's boxes wait on the operator only when he asked for the
    // reader; a start-up nobody attends goes on scanning.
    Reader.OnMessage = [this](const QString &text) {
        if (readerAsked_)
            Prompter().Message(text);
        else
            Note(text);
    };
    ReaderLogForm->OnActivate = [this](int row) {
        // Activating from the reader dialog is an operator request. readerAsked_ is true only for
        // that call, then the rollback restores its previous value.
        const QScopedValueRollback asked(readerAsked_, true);
        return Reader.ActivateReader(row);
    };
    Reader.OnLog = [this](const QString &text) { StatusPanels[1]->setText(text); };
    Reader.OnScan = [this](const uint8_t *samples, int count) { ProcessSamples(samples, count); };
    // While the timer runs, reader_poll is called every 100 ms. The timer starts only after a
    // reader is activated.
    PollTimer.setInterval(100);
    connect(&PollTimer, &QTimer::timeout, this, [] { reader_poll(); });
    ReaderLogForm->OnActivated = [this] { PollTimer.start(); };
    Clear();
    ASave->setEnabled(false);
    APrint->setEnabled(false);
}

TTovrinDecodeForm::~TTovrinDecodeForm()
{
    // Polling stops before the reader, so no tick reaches a stopped reader. The settings are
    // written at most once, together with closeEvent.
    PollTimer.stop();
    Reader.Stop();
    WriteSettingsAtEnd();
}

void TTovrinDecodeForm::WriteSettingsAtEnd()
{
    if (settingsWritten_)
        return;
    // The flag is set before writing, so a failed write is neither retried nor reported a second
    // time.
    settingsWritten_ = true;
    QString error;
    if (!Settings.Write(&error))
        Prompter().Message(QStringLiteral("The settings were not saved: %1").arg(error));
}

void TTovrinDecodeForm::CreateActions()
{
    // add builds a menu item with an optional shortcut; an empty key sequence leaves the item with
    // none.
    auto add = [this](QMenu *menu, const QString &caption, const QKeySequence &keys, auto handler) {
        QAction *a = menu->addAction(caption);
        if (!keys.isEmpty())
            a->setShortcut(keys);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    // Keys of the window that no menu item shows: an action hidden in a
    // menu would take no keys.
    auto windowKeys = [this](const QString &keys, auto handler) {
        auto *a = new QAction(this);
        a->setShortcut(QKeySequence(keys));
        addAction(a);
        connect(a, &QAction::triggered, this, handler);
    };
    add(file, QStringLiteral("&Open..."), QKeySequence(QStringLiteral("Ctrl+O")), [this] { OpenWithDialog(); });
    // Save with Shift held offers the stored-scan export: Shift with a click
    // on the menu item, or Ctrl+Shift+S.
    ASave = add(file, QStringLiteral("&Save..."), QKeySequence(QStringLiteral("Ctrl+S")),
                [this] { SaveWithDialog(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    windowKeys(QStringLiteral("Ctrl+Shift+S"), [this] { SaveWithDialog(true); });
    APrint =
        add(file, QStringLiteral("&Print..."), QKeySequence(QStringLiteral("Ctrl+P")), [this] { PrintWithDialog(); });
    // Print Setup edits printer_ directly, so its choices are the ones Print uses later.
    add(file, QStringLiteral("Print Se&tup..."), QKeySequence(), [this] { QPrintDialog(printer_.get(), this).exec(); });
    file->addSeparator();
    add(file, QStringLiteral("E&xit"), QKeySequence(QStringLiteral("Ctrl+Q")), [this] { close(); });

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")), [] {
        // The edit commands act only on a focused line edit; with focus anywhere else they do
        // nothing.
        if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            e->cut();
    });
    add(edit, QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), [] {
        if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            e->copy();
    });
    add(edit, QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), [] {
        if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
            e->paste();
    });
    // Delete clears the display and disables Save and Print.
    add(edit, QStringLiteral("Clear"), QKeySequence(Qt::Key_Delete), [this] { Clear(); });

    QMenu *options = menuBar()->addMenu(QStringLiteral("&Options"));
    auto setup = [this](bool advanced) {
        // Prepare must run before every exec so the dialog shows the stored values. SetupChanged
        // runs only when the dialog was accepted, which happens only after a successful write.
        SetupDlg->Prepare(advanced);
        if (SetupDlg->exec() == QDialog::Accepted)
            SetupChanged();
    };
    add(options, QStringLiteral("&Setup..."), QKeySequence(Qt::Key_F5),
        [setup] { setup(QApplication::keyboardModifiers() & Qt::ShiftModifier); });
    windowKeys(QStringLiteral("Shift+F5"), [setup] { setup(true); });
    add(options, QStringLiteral("&Lookup"), QKeySequence(Qt::Key_F7), [this] { Show(LookupForm); });
    add(options, QStringLiteral("Reflectance Graph"), QKeySequence(Qt::Key_F9), [this] { Show(ReflectanceForm); });
    add(options, QStringLiteral("Show &Dimensions"), QKeySequence(Qt::Key_F11), [this] { Show(DimensionsForm); });
    add(options, QStringLiteral("Reference..."), QKeySequence(), [this] { Reference(); });
    add(options, QStringLiteral("Main Window"), QKeySequence(Qt::Key_F6), [this] { Show(this); });

    QMenu *reader = menuBar()->addMenu(QStringLiteral("&Reader"));
    add(reader, QStringLiteral("&Calibrate..."), QKeySequence(Qt::Key_F2), [] {
        Prompter().Message(QStringLiteral("Please calibrate the reader with the Qelvar Linear Verifier program."));
    });
    // A reset from the menu is asked for, so the reader's messages come up as boxes.
    add(reader, QStringLiteral("&Reset Reader"), QKeySequence(Qt::Key_F3), [this] { ResetReader(true); });
    add(reader, QStringLiteral("Show Reader &Info..."), QKeySequence(QStringLiteral("Ctrl+F3")), [this] {
        // Both commands refresh the list and log before showing the dialog.
        ReaderLogForm->Refresh();
        Show(ReaderLogForm);
    });
    add(reader, QStringLiteral("Choose Reader"), QKeySequence(QStringLiteral("Shift+F3")), [this] {
        ReaderLogForm->Refresh();
        Show(ReaderLogForm);
    });
    add(reader, QStringLiteral("Get Scan"), QKeySequence(QStringLiteral("Ctrl+G")), [this] { GetScan(); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Contents"), QKeySequence(Qt::Key_F1), [this] { ShowHelp(); });
    add(help, QStringLiteral("&About..."), QKeySequence(), [this] {
        TAboutBoxDlg about(this);
        about.ProductName = kTitle;
        about.Execute(this);
    });
}

void TTovrinDecodeForm::Show(QWidget *window)
{
    if (window->isMinimized())
        window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

QString TTovrinDecodeForm::PanelText(int panel) const
{
    // Indexes outside 0 to 2 give an empty text.
    return panel >= 0 && panel < 3 ? StatusPanels[panel]->text() : QString();
}

void TTovrinDecodeForm::StartUp(const QStringList &arguments)
{
    ResetReader();
    // After the reader's enumeration, which starts its log anew.
    if (!LookupForm->StartRefusal.isEmpty())
        Note(LookupForm->StartRefusal);
    // After start-up the nominal panel and grid show the stored code type. A file named on the
    // command line opens last.
    FillNominalPanel();
    DimensionsForm->ShowNominals(Settings.CodeType());
    OpenCommandLine(arguments);
}

void TTovrinDecodeForm::OpenCommandLine(const QStringList &arguments)
{
    // Only the first word that is neither empty nor an option is opened; any later ones are
    // ignored.
    for (const QString &word : arguments) {
        if (word.isEmpty() || IsCommandLineOptionWord(word))
            continue;
        OpenFile(word);
        break;
    }
}

void TTovrinDecodeForm::ResetReader(bool asked)
{
    // readerAsked_ takes the given value for this call only. Start-up passes the default, so its
    // messages become notes.
    const QScopedValueRollback operatorAsked(readerAsked_, asked);
    // Clearing lastNote_ makes the first note after a reset reach the log again.
    lastNote_.clear();
    PollTimer.stop();
    Reader.CalibrationLogFile = Settings.Values.CalibLogFile;
    Reader.WarnIfNotCalibrated = Settings.Values.WarnIfNotCalibrated;
    // The calibration settings are handed to the reader before enumeration. Polling restarts only
    // when ActivateReader(-1) returns 0.
    Reader.EnumerateReaders();
    if (Reader.ActivateReader(-1) == 0)
        PollTimer.start();
}

int TTovrinDecodeForm::GetScan()
{
    // asked_ stays true while reader_getscan runs. A scan delivered to ProcessSamples during that
    // call is treated as the operator's own.
    const QScopedValueRollback operatorAsked(asked_, true);
    const int result = reader_getscan();
    if (result != 0)
        Prompter().Message(QStringLiteral("GetScan error:%1").arg(result));
    return result;
}

void TTovrinDecodeForm::ProcessSamples(const uint8_t *samples, int count)
{
    // The reference being entered is the scan's on show: the reader's scans
    // wait, the newest in hand.
    if (referenceOpen_) {
        // Only the newest scan is kept, since assign replaces what was waiting. A negative count
        // keeps nothing.
        waiting_.assign(samples, samples + std::max(count, 0));
        return;
    }
    // The display is cleared first, so a scan that decodes to nothing leaves no trace of the
    // previous one.
    Clear();
    scan_.reader = Reader.Reader();
    ProcessScan(scan_, samples, count, Settings.Decode(), Settings.Thresholds());
    ReflectanceForm->PlotReflectance(scan_);
    StatusPanels[0]->setText(QStringLiteral("%1 samples, %2 elements").arg(count).arg(scan_.elements.completed));
    StatusPanels[1]->setText(scan_.decode.status);
    scan_.when = Now();
    scan_.version = OwnVersionText(4);
    // A new scan starts with no reference; Reference may then fill one in.
    scan_.reference.clear();
    QApplication::beep();
    UpdateDisplay();
    // The standard value text becomes the file name that Save proposes. It has no '/', so the
    // dialog opens in the folder used last.
    saveName_ = display_.standardValueText;
    if (Settings.Values.PromptForReference) {
        // A reader scanning by itself would ask at every scan, with nobody
        // there to answer: the operator is asked at his own Get Scan.
        if (asked_)
            Reference();
        else
            Note(QStringLiteral("Reference not asked: the reader scanned by itself (Prompt for Reference asks at "
                                "Get Scan)"));
    }
}

void TTovrinDecodeForm::Note(const QString &text)
{
    // The status panel always shows the latest note.
    StatusPanels[2]->setText(text);
    // A note that stands at every scan is logged once.
    if (text == lastNote_)
        return;
    lastNote_ = text;
    Reader.AddLog(QTime::currentTime().toString(QStringLiteral("HH:mm:ss ")) + text);
}

void TTovrinDecodeForm::UpdateDisplay()
{
    display_ = PresentMainDisplay(scan_, Settings.Values.ShortestCode,
                                  LookupForm->HasFileName() ? &LookupForm->List() : nullptr);
    // A display with nothing to show clears every bar and chart, and also disables Save and Print.
    if (display_.empty) {
        Clear();
        return;
    }
    // The value looked up shows in the product list's current value field.
    if (LookupForm->HasFileName())
        LookupForm->LookupDescription(scan_.StandardValue());
    // Save and Print follow display_.canSave, so a scan that is decoded but cannot be saved stays
    // on show without them.
    ASave->setEnabled(display_.canSave);
    APrint->setEnabled(display_.canSave);
    SetSegment(StandardBar, 1, display_.standardBits);
    SetSegment(StandardBar, 2, display_.standardValue);
    SetSegment(InverseBar, 1, display_.inverseBits);
    SetSegment(InverseBar, 2, display_.inverseValue);
    SetSegment(GainBar, 1, display_.barGain);
    SetSegment(BarBar, 1, display_.barWide);
    SetSegment(BarBar, 2, display_.barNarrow);
    SetSegment(BarBar, 3, display_.barRatio);
    SetSegment(SpaceBar, 1, display_.space);
    SetSegment(SpaceBar, 2, display_.wideSpace);
    SetSegment(SpaceBar, 3, display_.wideSpaceCount);
    SetSegment(ProductBar, 1, display_.product);
    SetSegment(StructureBar, 1, display_.structure);
    DrawCode();
    DimensionsForm->ShowDimensions(scan_);
}

void TTovrinDecodeForm::DrawCode()
{
    // The width is at least 1 so the pixmap is never null, and each bar is at least one pixel
    // wide.
    QPixmap picture(std::max(Image->width(), 1), Image->height());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    for (const auto &[x, w] : display_.bars)
        painter.fillRect(QRect(x, 0, std::max(w, 1), picture.height()), Qt::black);
    // When blankFrom is 0 or more, everything from that x to the right edge is painted in the
    // button colour.
    if (display_.blankFrom >= 0)
        painter.fillRect(QRect(display_.blankFrom, 0, picture.width(), picture.height()),
                         palette().color(QPalette::Button));
    painter.end();
    Image->setPixmap(picture);
}

void TTovrinDecodeForm::Clear()
{
    // Nothing is left to save or print once the display is cleared.
    ASave->setEnabled(false);
    APrint->setEnabled(false);
    display_ = TMainDisplay{};
    // As in DrawCode, the width is at least 1 so the blank pixmap is valid before the label is
    // laid out.
    QPixmap white(std::max(Image->width(), 1), Image->height());
    white.fill(Qt::white);
    Image->setPixmap(white);
    for (TDisplayBar *bar : {StandardBar, InverseBar, GainBar, BarBar, SpaceBar, ProductBar, StructureBar})
        for (int n = 1; n <= 3; ++n)
            SetSegment(bar, n, TSegment{});
    DimensionsForm->ClearDimensions();
    ReflectanceForm->ClearReflectance();
}

QString TovrinHelpFolder()
{
    return ProgramFolder() + QStringLiteral("help/tovrin/");
}

void TTovrinDecodeForm::ShowHelp()
{
    // The page of the control with the focus or its nearest parent with
    // one; the main window has none and opens the contents.
    QWidget *control = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    const QString keyword = HelpKeyword(control);
    bool callHelp = true;
    // An empty keyword opens the contents, and any other keyword opens its page.
    Help->RouteHelpCommand(keyword.isEmpty() ? HELP_CONTENTS : HELP_KEY, keyword, callHelp);
}

QString TTovrinDecodeForm::DialogFolder() const
{
    return ScanDialogFolder(lastFolder_);
}

void TTovrinDecodeForm::OpenWithDialog()
{
    const QString name = Prompter().OpenFileName(DialogFolder(), kBpcFilter + QStringLiteral(";;Any File (*)"));
    if (name.isEmpty())
        return;
    // The folder is remembered only when a file was chosen.
    lastFolder_ = QFileInfo(name).absolutePath();
    OpenFile(name);
}

void TTovrinDecodeForm::SaveWithDialog(bool offerExport)
{
    // The guard also covers Ctrl+Shift+S, which reaches this method without the menu item's
    // enabled check.
    if (!ASave->isEnabled())
        return;
    QStringList filters{kBpcFilter};
    if (offerExport)
        filters << kScnFilter;
    // What was on show when Save was chosen is saved, under its own name,
    // whatever the reader sends while the dialog is open.
    const TChosenScan chosenScan = ChooseScan();
    // A scan's value names the file in the folder used last; a file opened
    // names itself in its own folder.
    const QFileInfo preset(chosenScan.name);
    const QString folder = chosenScan.name.contains(u'/') ? preset.absolutePath() : DialogFolder();
    // With only one filter offered, filter stays 0 and the scan is saved normally.
    int filter = 0;
    const QString chosen = Prompter().SaveFileName(folder, preset.fileName(), filters, filter);
    if (chosen.isEmpty())
        return;
    lastFolder_ = QFileInfo(chosen).absolutePath();
    // The stored-scan export happens only when it was offered and its filter, the second, was
    // chosen.
    const bool storedScan = offerExport && filter == 1;
    const QString name = TovrinSavePath(chosen, storedScan);
    QString error;
    const bool saved = storedScan ? ExportStoredScan(name, chosenScan.scan, Settings.Values.ShortestCode, &error)
                                  : SaveChosen(chosenScan, name, &error);
    if (!saved)
        Prompter().Message(error.isEmpty() ? QStringLiteral("Cannot write %1").arg(name) : error);
}

TTovrinDecodeForm::TChosenScan TTovrinDecodeForm::ChooseScan() const
{
    return {scan_, LookupForm->HasFileName() ? ProductText(scan_, &LookupForm->List()) : QString(), saveName_};
}

bool TTovrinDecodeForm::ExportFile(const QString &fileName, QString *error)
{
    // Unlike the Save command, this exports the current scan_ itself, not a scan chosen earlier.
    return ExportStoredScan(fileName, scan_, Settings.Values.ShortestCode, error);
}

bool TTovrinDecodeForm::OpenFile(const QString &fileName)
{
    // The display is cleared first, so a failed open leaves it empty. With an empty refusal, the
    // failure is silent.
    Clear();
    QString refused;
    if (!LoadScanFile(fileName, scan_, &refused)) {
        // The reader's next scan takes the display: the refusal stays in
        // the status bar and is said at once.
        if (!refused.isEmpty()) {
            StatusPanels[1]->setText(refused);
            Prompter().Message(refused);
        }
        return false;
    }
    // The nominal panel is filled for the stored code type before the file's scan is shown.
    FillNominalPanel();
    UpdateDisplay();
    ReflectanceForm->PlotReflectance(scan_);
    // The opened path becomes the save name, so Save proposes that file in its own folder.
    saveName_ = fileName;
    return true;
}

bool TTovrinDecodeForm::SaveFile(const QString &fileName, QString *error)
{
    return SaveChosen(ChooseScan(), fileName, error);
}

bool TTovrinDecodeForm::SaveChosen(const TChosenScan &chosen, const QString &fileName, QString *error)
{
    // The wait cursor is restored on both outcomes, before the status is changed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    bool began = false;
    const bool saved = SaveScanFile(
        fileName, chosen.scan, Settings.Values.ShortestCode, chosen.productText,
        [this, &began](const QString &text) {
            began = true;
            StatusPanels[0]->setText(text);
            // Events are processed while user input is excluded, so the progress text repaints but
            // no click can start another command during the save.
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &failure);
    QApplication::restoreOverrideCursor();
    // The progress of a save that failed is not left standing as if it went on.
    if (!saved && began)
        StatusPanels[0]->setText(failure);
    // error receives the failure text, which is empty after a success.
    if (error)
        *error = failure;
    return saved;
}

void TTovrinDecodeForm::PrintWithDialog()
{
    if (display_.empty)
        return;
    // The scan is chosen before the dialog opens, so a scan arriving while the dialog is up does
    // not replace what was on show.
    const TChosenScan chosen = ChooseScan();
    QPrintDialog dialog(printer_.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintChosen(*printer_, chosen);
}

bool TTovrinDecodeForm::PrintReport(QPrinter &printer)
{
    // With nothing on show there is nothing to print, and false is returned. Otherwise the report
    // prints on the given printer with no dialog.
    if (display_.empty)
        return false;
    return PrintChosen(printer, ChooseScan());
}

bool TTovrinDecodeForm::PrintChosen(QPrinter &printer, const TChosenScan &chosen)
{
    TReportInput input;
    input.scan = &chosen.scan;
    input.shortestCode = Settings.Values.ShortestCode;
    input.productText = chosen.productText;
    QTextDocument *document = PrintPreviewForm->Viewer->document();
    // The report is placed in the preview's document, and that same document is printed. The
    // printed page is therefore the text that was previewed.
    PrintPreviewForm->Viewer->setHtml(BuildReport(input).join(u'\n'));
    if (Settings.Values.ShowPrintPreview)
        Show(PrintPreviewForm);
    // The viewer's document prints as previewed, 2 cm from every edge.
    printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    document->print(&printer);
    // The result is always true; the print call reports nothing back here.
    return true;
}

void TTovrinDecodeForm::SetupChanged()
{
    FillNominalPanel();
    DimensionsForm->ShowNominals(Settings.CodeType());
    // The current scan takes the new code type and is presented again, with no rescan needed.
    scan_.codeType = Settings.CodeType();
    UpdateDisplay();
}

void TTovrinDecodeForm::Reference()
{
    QString text = scan_.reference;
    bool answered = false;
    {
        const QScopedValueRollback open(referenceOpen_, true);
        answered = Prompter().Input(QStringLiteral("Reference"), QStringLiteral("Enter reference"), text);
    }
    if (answered)
        scan_.reference = text;
    // A delayed scan is not processed while another Reference dialog is still open further up the
    // call chain, nor after an end signal.
    if (waiting_.empty() || referenceOpen_ || !endedBy_.isEmpty())
        return;
    // The reader's newest scan takes the display now, as a scan nobody
    // asked for.
    const std::vector<uint8_t> samples = std::move(waiting_);
    // The vector is cleared after the move, so waiting_ is surely empty before ProcessSamples can
    // fill it again.
    waiting_.clear();
    // asked_ is false for this call, so the delayed scan does not open another Reference prompt.
    // It gets a note instead.
    const QScopedValueRollback unasked(asked_, false);
    ProcessSamples(samples.data(), static_cast<int>(samples.size()));
}

void TTovrinDecodeForm::FillNominalPanel()
{
    const int type = Settings.CodeType();
    const pharma::Limits &l = pharma::LimitsOf(type);
    // The five nominals of the code type's limits fill the panel in a fixed order.
    NominalPanel->setText(QStringLiteral("Nominal (%1):  Narrow %2   Wide %3   Space %4   Wide Space %5   Margin %6")
                              .arg(pharma::CodeTypeName(type))
                              .arg(l.nominal[0])
                              .arg(l.nominal[1])
                              .arg(l.nominal[2])
                              .arg(l.nominal[3])
                              .arg(l.nominal[4]));
}

void TTovrinDecodeForm::EndUnasked(const QString &cause)
{
    // Only the first cause counts; later signals change nothing.
    if (!endedBy_.isEmpty())
        return;
    endedBy_ = cause;
    static TUnattendedPrompter unattended;
    // The unattended prompter is installed before closing, so every message from closeEvent and
    // the destructor goes to standard error. Being static, it outlives the window.
    SetPrompter(&unattended);
    TEndSignals::CloseMainWindow(this);
}

void TTovrinDecodeForm::closeEvent(QCloseEvent *event)
{
    // After a signal the operator is not asked; unsaved lookup changes are only reported.
    // Otherwise a Cancel, or a save that fails, keeps the window open.
    if (!endedBy_.isEmpty()) {
        if (LookupForm->List().Changed())
            Prompter().Message(
                QStringLiteral("Ended by signal %1: the changes to the lookup file \"%2\" were not saved")
                    .arg(endedBy_, LookupForm->FileName->text()));
    } else if (!LookupForm->ConfirmDiscardChanges()) {
        event->ignore();
        return;
    }
    // Polling and the reader stop before the settings are written.
    PollTimer.stop();
    Reader.Stop();
    // Said while the window is there: a box for an Exit, standard error
    // after a signal.
    WriteSettingsAtEnd();
    event->accept();
}
