/*
 * The program's Setup dialog: it builds nine tabbed pages of controls and binds each control to a
 * field of TVerifierSettings through a pair of load and store functions kept in bindings_.
 * LoadControls copies the program's Settings into the working copy edited_ and runs every load;
 * StoreControls runs every store back into edited_, never into Settings. OK runs ApplyOk, which
 * checks the password and the paths, stores the controls, writes a copy to the file, and only when
 * the write succeeds takes that copy as Settings and raises the scan session's averaging to the
 * new minimum. Cancel reloads the controls from Settings, but a few actions (the password, plug-in
 * sharing, clearing the test list) reach Settings at once. The dialog is also the settings' host,
 * answering their messages and averaging questions, and it writes the settings once more when it
 * is destroyed.
 */
#include "configure.h"
#include "scanroad.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

#include "Colors.h"
#include "Execute.h"
#include "IniFiles.h"
#include "SelectDir.h"
#include "SettingsPath.h"
#include "TextFormat.h"
#include "helprouting.h"
#include "pluginhost.h"
#include "scanprompter.h"
#include "scansession.h"
#include "settingskeys.h"
#include "setupass.h"
#include "setuprules.h"
#include "tallymanconfig.h"

namespace {

// Indexed by TPage: the order must match the enumeration and the order the pages are built in,
// because PageKeyword reads this array directly to make the help anchor "setup.html#<keyword>" and
// the page's object name "Page_<keyword>".
const char *const kPageKeywords[] = {"general", "check-characters", "appearance", "printing", "logging",
                                     "calibration", "plugins", "email", "advanced"};

// Turns a UTF-8 literal into a QString, for captions passed as plain character lists.
QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The group box takes ownership of the layout it is given.
QGroupBox *Group(const QString &title, QLayout *layout)
{
    auto *group = new QGroupBox(title);
    group->setLayout(layout);
    return group;
}

// A radio group: the buttons' ids are their places, the stored values.
QGroupBox *RadioGroup(const QString &title, const QStringList &captions, QButtonGroup *&buttons, QWidget *owner)
{
    // The button group is a QObject, not a widget, so nothing in the layout owns it; the owner
    // passed in deletes it with the dialog.
    buttons = new QButtonGroup(owner);
    auto *layout = new QVBoxLayout;
    for (int i = 0; i < captions.size(); ++i) {
        auto *radio = new QRadioButton(captions[i]);
        // The id is the button's place: for Standards, ISO/IEC is 0 and ANSI is 1, so
        // StandardIsAnsi stores 1 when ANSI is chosen.
        buttons->addButton(radio, i);
        layout->addWidget(radio);
    }
    return Group(title, layout);
}

// With stretch the widgets keep their own widths and sit to the left; without it they share the
// whole row.
QHBoxLayout *Row(std::initializer_list<QWidget *> widgets, bool stretch = false)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch();
    return row;
}

// The start folder of a file dialog: the file's folder when it exists.
QString StartFolder(const QString &file, const QString &otherwise = QString())
{
    // For "/data/snd/fail.wav" whose folder exists this gives "/data/snd"; an empty file, or a
    // folder that is not there, gives the fallback.
    const QString folder = QFileInfo(file).absolutePath();
    return !file.isEmpty() && QFileInfo(folder).isDir() ? folder : otherwise;
}

// An edit; one bound to a key is named after it by its binding.
QLineEdit *Edit(const char *name = nullptr)
{
    // A name given here survives Bind, which names a control after its key only when it has no
    // name yet.
    auto *edit = new QLineEdit;
    if (name)
        edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The width a line edit needs to show the whole text, as QLineEdit sizes
// itself: the text, two pixels a side and the cursor, then the frame.
int WidthForText(const QLineEdit *edit, const QString &text)
{
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    // The frame is counted only for a framed edit, following how QLineEdit works out its own size
    // hint.
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const QMargins margins = edit->textMargins();
    const QFontMetrics metrics = edit->fontMetrics();
    // The text's advance plus two pixels on each side (2 * 2), the text margins, and two more
    // pixels for the cursor; the height is the font's plus the vertical margins, and the style
    // then adds its frame.
    const QSize room(metrics.horizontalAdvance(text) + 2 * 2 + margins.left() + margins.right() + 2,
                     metrics.height() + margins.top() + margins.bottom());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, room, edit).width();
}

// A file or folder edit: the path is read whole, not its tail behind a
// scrolled field. The edit asks for the room its path needs, so the dialog
// grows to show it, up to half the screen; a longer path scrolls in a
// dialog that can be widened further. Its tooltip holds the whole path.
QLineEdit *PathEdit()
{
    QLineEdit *edit = Edit();
    // Runs on every change of text, including the one made when a binding loads the stored path.
    const auto fit = [edit](const QString &path) {
        edit->setToolTip(path);
        const QScreen *screen = edit->screen();
        // An edit not yet placed on a screen has none; 1280 then stands in for the screen's width.
        const int screenWidth = screen ? screen->availableGeometry().width() : 1280;
        // A path that needs 900 pixels on a 1600-pixel screen asks for 800, and the rest of it
        // scrolls.
        edit->setMinimumWidth(std::min(WidthForText(edit, path), screenWidth / 2));
        // A shown dialog widens as a path grows, rather than squeeze its
        // other controls below the room they ask for.
        QWidget *window = edit->window();
        // Before the dialog is shown its layout sizes it anyway; only a visible window with a
        // layout is widened here.
        if (window->isVisible() && window->layout()) {
            // Activating the layout first brings the window's size hint up to date with the new
            // minimum width before it is compared.
            window->layout()->activate();
            if (window->width() < window->sizeHint().width())
                window->resize(window->sizeHint().width(), window->height());
        }
    };
    // The edit is also the context object, so the connection ends when the edit is deleted.
    QObject::connect(edit, &QLineEdit::textChanged, edit, fit);
    return edit;
}

// The prompter the setup rules use unless the dialog has a Prompter of its own: messages and
// questions go to message boxes titled with the application's name, and passwords go through
// TSetupPasswordDlg.
class TScreenSetupPrompter : public TSetupPrompter {
public:
    bool AskPassword(const QString &caption, const QString &prompt, QString &text) override
    {
        TSetupPasswordDlg dialog;
        return dialog.AskPassword(caption, prompt, text);
    }
    void Message(const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
        box.exec();
    }
    TAnswer YesNoCancel(const QString &text) override
    {
        switch (QMessageBox::question(nullptr, QApplication::applicationName(), text,
                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes: return Yes;
        case QMessageBox::No: return No;
        // Every other answer, including closing the box, counts as Cancel.
        default: return Cancel;
        }
    }
    bool OkNo(const QString &text) override
    {
        // Only an explicit OK counts as agreement; closing the box or No gives false.
        return QMessageBox::question(nullptr, QApplication::applicationName(), text, QMessageBox::Ok | QMessageBox::No)
               == QMessageBox::Ok;
    }
};

} // namespace

// One instance lives for the whole run; Prompt falls back to it whenever no Prompter is set.
TSetupPrompter &ScreenSetupPrompter()
{
    static TScreenSetupPrompter prompter;
    return prompter;
}

// ---------------------------------------------------------------- colour panel

TColourPanel::TColourPanel(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    // Room for the caption on a coloured background.
    setMinimumSize(72, 28);
    // Gives the panel a style sheet from the start; the binding's load sets the stored colour
    // later.
    SetColour(0);
}

void TColourPanel::SetColour(uint32_t colour)
{
    // The stored value stays in the colour-reference form the settings use; the QColor forms serve
    // the style sheet only.
    colour_ = colour;
    const QColor back = ColorRefToQColor(colour);
    // The caption takes the colour PanelTextColour gives for this background.
    const QColor text = ColorRefToQColor(PanelTextColour(colour));
    setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid gray; }")
                      .arg(back.name(), text.name()));
}

namespace {

// The settings' host as OK saves them: the averaging count is the one OK
// leaves the main window with (raised to a new minimum), not yet applied.
class TRaisedAveraging : public TSettingsHost {
public:
    // A raisedTo of zero means no raise: the averaging question is then passed on to the wrapped
    // host.
    TRaisedAveraging(TSettingsHost &host, int raisedTo) : host_(host), raisedTo_(raisedTo) {}
    // With the session averaging over 3 and a new minimum of 5, raisedTo_ is 5 and 5 is written;
    // with the session at 7, raisedTo_ is 0 and the host answers for itself.
    int AverageOverRequest(int stored) override { return raisedTo_ > 0 ? raisedTo_ : host_.AverageOverRequest(stored); }

private:
    TSettingsHost &host_;
    int raisedTo_;
};

}  // namespace

// ---------------------------------------------------------------- creation

TConfigureDlg::TConfigureDlg(TVerifierSettings &settings, TScanSession *session, QWidget *parent)
    : QDialog(parent), Settings(settings), session_(session)
{
    // The object name, like the names Bind gives, lets a control be found by name.
    setObjectName(QStringLiteral("ConfigureDlg"));
    setWindowTitle(QStringLiteral("Setup"));
    // The help keyword of the first page; the tab handler below changes it as pages turn.
    SetHelpKeyword(this, QStringLiteral("setup.html#general"));
    // The dialog acts as host, so any question raised while the files are located goes through its
    // answers.
    Settings.LocateSettingsFiles(*this);
    // The plug-ins are found here, before the settings that enable them.
    LoadPlugins(Settings, Settings.ProgramFolder);
    // The settings are in Settings before any page is built; LoadControls at the end puts them
    // into the controls.
    Settings.LoadConfig(*this, true);

    Pages = new QTabWidget;
    Pages->setObjectName(QStringLiteral("Pages"));
    // Every page's tab in sight, the Email one too once shown.
    Pages->setUsesScrollButtons(false);
    // Built in TPage order, so each tab's index is its TPage: the help handler's cast and the
    // Ctrl+Tab wrapping both rely on this.
    BuildGeneral();
    BuildCheckCharacters();
    BuildAppearance();
    BuildPrinting();
    BuildLogging();
    BuildCalibration();
    BuildPlugins();
    BuildEmail();
    BuildAdvanced();
    // The Email tab stays hidden until ShowEmailPage reveals it.
    Pages->setTabVisible(pgEmail, false);
    // The help keyword follows the tab in view, e.g. index pgLogging gives "setup.html#logging".
    connect(Pages, &QTabWidget::currentChanged, this, [this](int index) {
        SetHelpKeyword(this, QStringLiteral("setup.html#") + PageKeyword(static_cast<TPage>(index)));
    });

    auto *ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *help = new QPushButton(QStringLiteral("Help"));
    // accept and reject are overridden, so the buttons run ApplyOk and the reload rather than
    // QDialog's own.
    connect(ok, &QPushButton::clicked, this, &TConfigureDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &TConfigureDlg::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpForActiveWindow(); });
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(buttons);
    // The dialog can be widened, for a path longer than its edit shows.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    // Fills the controls once they all exist; exec loads them again each time the dialog runs.
    LoadControls();
    // Opening on General also sets its help keyword through the tab handler.
    Pages->setCurrentIndex(pgGeneral);
}

// Whatever edited_ holds is not written here; SaveAtExit writes the program's Settings.
TConfigureDlg::~TConfigureDlg()
{
    // The dialog answers for the settings until the program ends: it writes
    // them once more on its way.
    SaveAtExit();
}

void TConfigureDlg::SaveAtExit(const std::function<void(TIniFile &ini)> &alsoWrite)
{
    // Only the first call writes: a later one, or the destructor after an explicit call, returns
    // at once, so the extra entries given by an earlier caller are the ones written.
    if (savedAtExit_)
        return;
    savedAtExit_ = true;
    QString error;
    if (!Settings.SaveConfig(*this, &error, alsoWrite))
        ScanPrompter().Message(Format(QStringLiteral("The settings were not saved: %s"), {error}));
}

// Each page is added at the next tab index, so the pages must be added in TPage order.
QWidget *TConfigureDlg::AddPage(TPage page, const QString &caption)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("Page_") + PageKeyword(page));
    // pages_ keeps the page's widget under its TPage.
    pages_[page] = widget;
    Pages->addTab(widget, caption);
    return widget;
}

QString TConfigureDlg::PageKeyword(TPage page)
{
    // The page must be one of the nine keywords' places; no bound is checked here.
    return QString::fromLatin1(kPageKeywords[page]);
}

TSetupPrompter &TConfigureDlg::Prompt() const
{
    // A Prompter set on the dialog takes all its questions; otherwise they go to the screen
    // prompter.
    return Prompter ? *Prompter : ScreenSetupPrompter();
}

// ---------------------------------------------------------------- bindings

void TConfigureDlg::Bind(const TSettingsKey &row, QWidget *control, std::function<void()> load,
                         std::function<void()> store)
{
    // A control already named, as by Edit, keeps its name; others are named after their key.
    if (control->objectName().isEmpty())
        control->setObjectName(row.KeyName());
    // Bindings are loaded and stored in the order they are made here, page by page as the Build
    // functions run.
    bindings_.append({row.SectionName(), row.KeyName(), control, std::move(load), std::move(store)});
}

void TConfigureDlg::BindCheck(QCheckBox *box, bool TVerifierSettings::*field)
{
    // Load reads edited_ and store writes edited_; the program's Settings change only when ApplyOk
    // takes the written copy.
    Bind(
        SettingsKeyOf(field), box, [this, box, field] { box->setChecked(edited_.*field); },
        [this, box, field] { edited_.*field = box->isChecked(); });
}

void TConfigureDlg::BindCheckState(QCheckBox *box, Qt::CheckState TVerifierSettings::*field)
{
    // Shown on or off, never greyed.
    Bind(
        SettingsKeyOf(field), box, [this, box, field] { box->setChecked(edited_.*field != Qt::Unchecked); },
        [this, box, field] { edited_.*field = box->isChecked() ? Qt::Checked : Qt::Unchecked; });
}

void TConfigureDlg::AddChecks(QBoxLayout *layout, std::initializer_list<TCheckRow> rows)
{
    // One bound check box per row, added to the layout in the order given.
    for (const TCheckRow &row : rows) {
        auto *box = new QCheckBox(S(row.Caption));
        BindCheck(box, row.Field);
        layout->addWidget(box);
    }
}

void TConfigureDlg::BindText(QLineEdit *edit, QString TVerifierSettings::*field)
{
    Bind(
        SettingsKeyOf(field), edit, [this, edit, field] { edit->setText(edited_.*field); },
        [this, edit, field] { edited_.*field = edit->text(); });
}

void TConfigureDlg::BindNumber(QSpinBox *spin, int TVerifierSettings::*field)
{
    // The spin box clamps a stored value outside its range to the nearest end when it loads.
    Bind(
        SettingsKeyOf(field), spin, [this, spin, field] { spin->setValue(edited_.*field); },
        [this, spin, field] { edited_.*field = spin->value(); });
}

void TConfigureDlg::BindChoice(QComboBox *combo, int TVerifierSettings::*field)
{
    Bind(
        SettingsKeyOf(field), combo, [this, combo, field] { combo->setCurrentIndex(edited_.*field); },
        [this, combo, field] { edited_.*field = std::max(0, combo->currentIndex()); });
}

void TConfigureDlg::BindRadio(QGroupBox *group, QButtonGroup *buttons, int TVerifierSettings::*field)
{
    Bind(
        SettingsKeyOf(field), group,
        [this, buttons, field] {
            // A stored value with no button, e.g. 5 for a two-button group, leaves the buttons as
            // they were.
            if (QAbstractButton *button = buttons->button(edited_.*field))
                button->setChecked(true);
        },
        [this, buttons, field] {
            // With no button checked (-1) the field keeps what it held.
            if (buttons->checkedId() >= 0)
                edited_.*field = buttons->checkedId();
        });
}

void TConfigureDlg::BindColour(TColourPanel *panel, int TVerifierSettings::*field)
{
    Bind(
        SettingsKeyOf(field), panel, [this, panel, field] { panel->SetColour(static_cast<uint32_t>(edited_.*field)); },
        [this, panel, field] { edited_.*field = static_cast<int>(panel->Colour()); });
}

void TConfigureDlg::LoadControls()
{
    // The copy comes first so that every load reads the program's current settings.
    edited_ = Settings;
    // loading_ tells the handlers that react to the user's choices (the standard, the CSV box) to
    // leave loaded values alone.
    loading_ = true;
    for (const TSetupBinding &binding : std::as_const(bindings_))
        binding.Load();
    if (RBWeightedC39)
        RBWeightedC39->setVisible(edited_.ShowWeightedC39 || edited_.VerifyC39cd == 2);
    // The plug-in list has no binding of its own; it is filled from edited_ here.
    FillPluginList();
    loading_ = false;
}

void TConfigureDlg::StoreControls()
{
    // Into edited_ only; nothing is written and Settings stays as it was.
    for (const TSetupBinding &binding : std::as_const(bindings_))
        binding.Store();
}

// ---------------------------------------------------------------- pages

void TConfigureDlg::BuildGeneral()
{
    QWidget *page = AddPage(pgGeneral, QStringLiteral("&General"));
    QButtonGroup *standards = nullptr;
    QGroupBox *standardsBox = RadioGroup(QStringLiteral("Standards"), {S("ISO/IEC"), S("ANSI")}, standards, this);
    // Kept as a member so the standards group can be reached after building.
    RGStandards = standards;
    BindRadio(standardsBox, standards, &TVerifierSettings::StandardIsAnsi);
    // The grade list follows the standard, keeping the grade.
    connect(standards, &QButtonGroup::idClicked, this, [this](int id) {
        // A change made while the controls load is not the user's and rebuilds nothing.
        if (loading_)
            return;
        edited_.PassGrade.Text = CBPassGrade->currentText();
        edited_.PassGrade.ItemIndex = edited_.PassGrade.Items.indexOf(CBPassGrade->currentText());
        const double grade = edited_.PassGradeValue();
        edited_.StandardIsAnsi = id;
        edited_.ShowPassGrade(grade);
        // Blocked so that refilling the box raises none of its signals.
        const QSignalBlocker block(CBPassGrade);
        CBPassGrade->clear();
        CBPassGrade->addItems(edited_.PassGrade.Items);
        CBPassGrade->setCurrentIndex(edited_.PassGrade.ItemIndex);
        CBPassGrade->setEditText(edited_.PassGrade.Text);
    });

    auto *genSpec = new QCheckBox(QStringLiteral("Apply GS1 General Specifications"));
    BindCheck(genSpec, &TVerifierSettings::ApplyGenSpec);
    CBPassGrade = new QComboBox;
    CBPassGrade->setEditable(true);
    // The pass grade has a special key: its list, chosen index and edited text load and store
    // together.
    Bind(
        SettingsKeyOf(TSpecialKey::PassGrade), CBPassGrade,
        [this] {
            const QSignalBlocker block(CBPassGrade);
            CBPassGrade->clear();
            CBPassGrade->addItems(edited_.PassGrade.Items);
            CBPassGrade->setCurrentIndex(edited_.PassGrade.ItemIndex);
            CBPassGrade->setEditText(edited_.PassGrade.Text);
        },
        [this] {
            edited_.PassGrade.Text = CBPassGrade->currentText();
            // Text typed in that is not one of the items gives an index of -1.
            edited_.PassGrade.ItemIndex = edited_.PassGrade.Items.indexOf(CBPassGrade->currentText());
        });
    auto *lowestGenSpec = new QCheckBox(QStringLiteral("Check GenSpec codes against pass grade"));
    BindCheck(lowestGenSpec, &TVerifierSettings::LowestPassGenSpec);
    auto *passLayout = new QVBoxLayout;
    passLayout->addWidget(genSpec);
    passLayout->addLayout(Row({new QLabel(QStringLiteral("Lowest Pass (Other Codes):")), CBPassGrade}, true));
    passLayout->addWidget(lowestGenSpec);
    QGroupBox *passBox = Group(QStringLiteral("Pass Grade"), passLayout);

    QButtonGroup *units = nullptr;
    QGroupBox *unitsBox = RadioGroup(QStringLiteral("Units"), {S("Metric"), S("Imperial"), S("Default")}, units, this);
    // The ids 0, 1 and 2 are stored for Metric, Imperial and Default.
    BindRadio(unitsBox, units, &TVerifierSettings::Units);
    QButtonGroup *environment = nullptr;
    QGroupBox *environmentBox = RadioGroup(
        QStringLiteral("GS1 Scanning Environment:"),
        {S("General Retail/Hand Scanning"), S("Automatic"), S("Fixed Scanners (General Distribution)")}, environment,
        this);
    // Stored as 0 for hand scanning, 1 for Automatic and 2 for fixed scanners.
    BindRadio(environmentBox, environment, &TVerifierSettings::ScanningEnv);

    auto *grid = new QGridLayout(page);
    grid->addWidget(standardsBox, 0, 0);
    grid->addWidget(passBox, 0, 1);
    grid->addWidget(unitsBox, 1, 0);
    grid->addWidget(environmentBox, 1, 1);
    grid->setRowStretch(2, 1);
}

void TConfigureDlg::BuildCheckCharacters()
{
    QWidget *page = AddPage(pgCheckCharacters, QStringLiteral("&Check Characters"));
    QButtonGroup *itf = nullptr, *c39 = nullptr, *cbar = nullptr, *msi = nullptr;
    QGroupBox *itfBox = RadioGroup(QStringLiteral("Interleaved 2 of 5"),
                                   {S("Do not verify check digit"), S("Verify check digit")}, itf, this);
    BindRadio(itfBox, itf, &TVerifierSettings::VerifyITFcd);
    GBCode39 = RadioGroup(QStringLiteral("Code 39"),
                          {S("Do not verify check character"), S("Verify Modulo-43 check character"),
                           S("Verify Weighted Modulo-43 check character")},
                          c39, this);
    BindRadio(GBCode39, c39, &TVerifierSettings::VerifyC39cd);
    // The third button, id 2, is kept so LoadControls and the right click can show or hide it.
    RBWeightedC39 = static_cast<QRadioButton *>(c39->button(2));
    // A right click on the group brings the third choice back.
    GBCode39->installEventFilter(this);
    QGroupBox *cbarBox = RadioGroup(QStringLiteral("Codabar"),
                                    {S("Do not verify check character"), S("Verify check character")}, cbar, this);
    BindRadio(cbarBox, cbar, &TVerifierSettings::VerifyCBARcd);
    QGroupBox *msiBox = RadioGroup(QStringLiteral("MSI Plessey"),
                                   {S("Do not verify Mod-11 data check character"), S("Verify Mod-11 data check character")},
                                   msi, this);
    BindRadio(msiBox, msi, &TVerifierSettings::VerifyMSIcd);
    auto *grid = new QGridLayout(page);
    grid->addWidget(itfBox, 0, 0);
    grid->addWidget(GBCode39, 0, 1);
    grid->addWidget(cbarBox, 1, 0);
    grid->addWidget(msiBox, 1, 1);
    grid->setRowStretch(2, 1);
}

void TConfigureDlg::BuildAppearance()
{
    QWidget *page = AddPage(pgAppearance, QStringLiteral("&Appearance"));
    PanFail = new TColourPanel(QStringLiteral("Fail"));
    PanWarn = new TColourPanel(QStringLiteral("Warn"));
    PanPass = new TColourPanel(QStringLiteral("Pass"));
    BindColour(PanFail, &TVerifierSettings::FailColour);
    BindColour(PanWarn, &TVerifierSettings::WarnColour);
    BindColour(PanPass, &TVerifierSettings::PassColour);
    // Each panel opens the colour dialog at its own colour; a cancelled dialog gives an invalid
    // colour and leaves the panel unchanged.
    for (TColourPanel *panel : {PanFail, PanWarn, PanPass})
        connect(panel, &QPushButton::clicked, this, [this, panel] {
            const QColor chosen = QColorDialog::getColor(ColorRefToQColor(panel->Colour()), this);
            if (chosen.isValid())
                panel->SetColour(QColorToColorRef(chosen));
        });
    auto *defaults = new QPushButton(QStringLiteral("Defaults"));
    // Only the panels change; their colours reach edited_ when OK stores the controls.
    connect(defaults, &QPushButton::clicked, this, [this] {
        PanFail->SetColour(DefaultFailColour());
        PanWarn->SetColour(DefaultWarnColour());
        PanPass->SetColour(DefaultPassColour());
    });
    QGroupBox *colours = Group(QStringLiteral("Colours"), Row({PanFail, PanWarn, PanPass, defaults}));

    ESoundFail = PathEdit();
    ESoundWarn = PathEdit();
    ESoundPass = PathEdit();
    BindText(ESoundFail, &TVerifierSettings::FailSound);
    BindText(ESoundWarn, &TVerifierSettings::WarnSound);
    BindText(ESoundPass, &TVerifierSettings::PassSound);
    auto *sounds = new QGridLayout;
    // Each row's caption labels the button that browses for that row's sound file.
    const std::pair<const char *, QLineEdit *> soundRows[] = {{"Fail", ESoundFail}, {"Warn", ESoundWarn}, {"Pass", ESoundPass}};
    int row = 0;
    for (const auto &soundRow : soundRows) {
        // A plain variable: clang 14 cannot capture a structured binding.
        QLineEdit *edit = soundRow.second;
        auto *button = new QPushButton(S(soundRow.first));
        // The file dialog starts in the folder of the file already named, when that folder exists.
        connect(button, &QPushButton::clicked, this, [this, edit] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), StartFolder(edit->text()),
                                                              QStringLiteral("Sound files (*.wav)"));
            if (!file.isEmpty())
                edit->setText(file);
        });
        sounds->addWidget(button, row, 0);
        sounds->addWidget(edit, row, 1);
        ++row;
    }
    auto *clear = new QPushButton(QStringLiteral("Clear"));
    // Only the edits are emptied; the settings follow when OK stores them.
    connect(clear, &QPushButton::clicked, this, [this] {
        for (QLineEdit *edit : {ESoundFail, ESoundWarn, ESoundPass})
            edit->clear();
    });
    auto *beep = new QCheckBox(QStringLiteral("Beep on Decode"));
    BindCheck(beep, &TVerifierSettings::DecodeBeep);
    sounds->addWidget(clear, row, 0);
    sounds->addWidget(beep, row, 1);
    QGroupBox *soundBox = Group(QStringLiteral("Sounds"), sounds);

    CBCustomPassFail = new QComboBox;
    CBCustomPassFail->addItems({S("Standard"), S("Voduvu Retail Stores")});
    BindChoice(CBCustomPassFail, &TVerifierSettings::CustomPassFail);
    CBFailOneMargin = new QCheckBox(QStringLiteral("Fail margins on single infringement"));
    BindCheck(CBFailOneMargin, &TVerifierSettings::FailOneMargin);
    // activated comes only from the user's choice, so a loaded choice keeps the stored margin
    // setting; the user can still change the box after.
    connect(CBCustomPassFail, &QComboBox::activated, this,
            [this](int index) { CBFailOneMargin->setChecked(FailOneMarginFor(index)); });
    auto *note = new QLabel(QStringLiteral("Note: changes to this setting will not take effect until the program is restarted."));
    note->setWordWrap(true);
    auto *custom = new QVBoxLayout;
    custom->addWidget(CBCustomPassFail);
    custom->addWidget(note);
    custom->addWidget(CBFailOneMargin);
    QGroupBox *customBox = Group(QStringLiteral("Custom Pass/Fail Display"), custom);

    QButtonGroup *warnings = nullptr;
    QGroupBox *warningsBox = RadioGroup(QStringLiteral("Pass/Fail shows warnings in:"),
                                        {S("Failure Colour"), S("Warning Colour"), S("Pass Colour")}, warnings, this);
    BindRadio(warningsBox, warnings, &TVerifierSettings::Warnings);

    auto *grid = new QGridLayout(page);
    grid->addWidget(colours, 0, 0);
    grid->addWidget(soundBox, 1, 0, 2, 1);
    grid->addWidget(customBox, 0, 1, 2, 1);
    grid->addWidget(warningsBox, 2, 1);
    grid->setRowStretch(3, 1);
    // A wider dialog widens the sound files' column, for long paths.
    grid->setColumnStretch(0, 1);
}

void TConfigureDlg::BuildPrinting()
{
    QWidget *page = AddPage(pgPrinting, QStringLiteral("P&rinting"));
    auto *command = new QVBoxLayout;
    // Each caption is bound to its own print setting, in this order.
    AddChecks(command, {{"Standard Report", &TVerifierSettings::PrintReport},
                        {"Reflectance Profile", &TVerifierSettings::PrintProfile},
                        {"Dimensional Analysis", &TVerifierSettings::PrintDimensional},
                        {"Traditional Analysis", &TVerifierSettings::PrintTraditional},
                        {"Custom Report via Tallyman", &TVerifierSettings::CustomReport}});
    ETemplate = PathEdit();
    BindText(ETemplate, &TVerifierSettings::TallymanReportTemplate);
    auto *browse = new QPushButton(QStringLiteral("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), StartFolder(ETemplate->text()));
        if (file.isEmpty())
            return;
        // The extension is worked out from the old template, the new file and the current
        // extension, so it is set before the template's edit changes.
        EOutputExt->setText(TemplateExtensionAfterBrowse(ETemplate->text(), file, EOutputExt->text()));
        ETemplate->setText(file);
    });
    EOutputExt = Edit();
    // An extension needs little room; the template's column takes the width.
    EOutputExt->setMaximumWidth(80);
    BindText(EOutputExt, &TVerifierSettings::TallymanOutputFileExt);
    command->addWidget(new QLabel(QStringLiteral("Tallyman report template file:")));
    command->addLayout(Row({ETemplate, browse}));
    command->addLayout(Row({new QLabel(QStringLiteral("Output file extension:")), EOutputExt}, true));
    QGroupBox *commandBox = Group(QStringLiteral("Print Command"), command);

    auto *options = new QVBoxLayout;
    AddChecks(options, {{"Auto Print", &TVerifierSettings::AutoPrint},
                        {"Use Smaller Font", &TVerifierSettings::UseSmallerFont},
                        {"Print graph in black && white", &TVerifierSettings::PrintBW}});
    QLineEdit *header = Edit();
    BindText(header, &TVerifierSettings::PrintHeader);
    options->addWidget(new QLabel(QStringLiteral("Report header:")));
    options->addWidget(header);
    options->addStretch();
    QGroupBox *optionsBox = Group(QStringLiteral("Printing options"), options);

    auto *grid = new QGridLayout(page);
    grid->addWidget(commandBox, 0, 0);
    grid->addWidget(optionsBox, 0, 1);
    grid->setRowStretch(1, 1);
    // A wider dialog widens the template's column, for a long path.
    grid->setColumnStretch(0, 1);
}

void TConfigureDlg::BuildLogging()
{
    QWidget *page = AddPage(pgLogging, QStringLiteral("&Logging"));
    EAutoSaveDir = PathEdit();
    // A path edit, so the dialog grows to show the whole folder.
    BindText(EAutoSaveDir, &TVerifierSettings::AutoSaveDir);
    auto *select = new QPushButton(QStringLiteral("Select..."));
    connect(select, &QPushButton::clicked, this, [this] {
        QString folder = EAutoSaveDir->text();
        // The edit's text is passed in as the starting folder and changed only when a folder is
        // chosen.
        if (SelectFolder(QStringLiteral("Data Files Directory"), QString(), folder, true, this))
            EAutoSaveDir->setText(folder);
    });
    CBAutoSaveEnable = new QCheckBox(QStringLiteral("Enable"));
    // AutoSaveData is a check state; the box shows it only as on or off.
    BindCheckState(CBAutoSaveEnable, &TVerifierSettings::AutoSaveData);
    auto *byNumber = new QCheckBox(QStringLiteral("Use Number and Time as Filename"));
    BindCheck(byNumber, &TVerifierSettings::UseNumberAsFilename);
    auto *saveAs = new QCheckBox(QStringLiteral("Show \"Save As...\" Dialogue"));
    BindCheck(saveAs, &TVerifierSettings::AutoSaveDialog);
    auto *autoSave = new QVBoxLayout;
    autoSave->addLayout(Row({new QLabel(QStringLiteral("Directory:")), EAutoSaveDir, select}));
    autoSave->addLayout(Row({CBAutoSaveEnable, byNumber, saveAs}, true));
    QGroupBox *autoSaveBox = Group(QStringLiteral("Auto Save Scan File"), autoSave);

    ELogCommand = PathEdit();
    BindText(ELogCommand, &TVerifierSettings::LogCommand);
    auto *browseCommand = new QPushButton(QStringLiteral("Browse..."));
    connect(browseCommand, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), StartFolder(ELogCommand->text()),
                                                          QStringLiteral("Programs (*)"));
        if (file.isEmpty())
            return;
        // The parameters are worked out from the old command, the new file and the current
        // parameters, so they are set before the command's edit changes.
        ELogParameters->setText(LogParametersAfterBrowse(ELogCommand->text(), file, ELogParameters->text()));
        ELogCommand->setText(file);
    });
    CBLogRunHidden = new QCheckBox(QStringLiteral("Run Hidden"));
    BindCheck(CBLogRunHidden, &TVerifierSettings::LogRunHidden);
    ELogParameters = Edit();
    BindText(ELogParameters, &TVerifierSettings::LogParameters);
    auto *logAuto = new QCheckBox(QStringLiteral("Run when file is auto-saved"));
    BindCheck(logAuto, &TVerifierSettings::LogAutoSave);
    // Kept, with the manual-save box and the enable box, for SaveBoxesEnabled and EnableSaveBoxes.
    CBLogAutoSave = logAuto;
    auto *logManual = new QCheckBox(QStringLiteral("Run for manually saved files"));
    BindCheck(logManual, &TVerifierSettings::LogManualSave);
    CBLogManualSave = logManual;
    // The presets fill the log command's boxes; they reach the settings
    // with the dialog's OK like any other change.
    BConfigureTallyman = new QPushButton(QStringLiteral("Configure Tallyman..."));
    BConfigureTallyman->setObjectName(QStringLiteral("BConfigureTallyman"));
    connect(BConfigureTallyman, &QPushButton::clicked, this, [this] {
        // The copy carries the CSV file as now typed; ECsvFile is made further down this function
        // and read through this when the button is clicked.
        TVerifierSettings chosen = edited_;
        chosen.AutoSaveFile = ECsvFile->text();
        // A declined configuration changes nothing in the boxes.
        if (!ConfigureTallyman(chosen, this))
            return;
        // Only the command, its parameters and the hidden flag are taken from the chosen preset.
        ELogCommand->setText(chosen.LogCommand);
        ELogParameters->setText(chosen.LogParameters);
        CBLogRunHidden->setChecked(chosen.LogRunHidden);
    });
    auto *log = new QVBoxLayout;
    log->addWidget(new QLabel(QStringLiteral("Command to run when files are saved:")));
    log->addLayout(Row({ELogCommand, browseCommand, CBLogRunHidden}));
    log->addLayout(Row({new QLabel(QStringLiteral("Command Parameters:")), ELogParameters}));
    log->addLayout(Row({logAuto, logManual, BConfigureTallyman}));
    QGroupBox *logBox = Group(QStringLiteral("Saved File Log"), log);

    ECsvFile = PathEdit();
    BindText(ECsvFile, &TVerifierSettings::AutoSaveFile);
    auto *browseCsv = new QPushButton(QStringLiteral("Browse..."));
    connect(browseCsv, &QPushButton::clicked, this, [this] {
        // The save dialog starts at the file already named, so a new name can be typed beside it.
        const QString file = QFileDialog::getSaveFileName(this, QString(), ECsvFile->text(),
                                                          QStringLiteral("CSV files (*.csv);;Text files (*.txt);;All files (*)"));
        if (!file.isEmpty())
            ECsvFile->setText(file);
    });
    CBAutoSaveCsv = new QCheckBox(QStringLiteral("Auto Save data to CSV"));
    BindCheckState(CBAutoSaveCsv, &TVerifierSettings::AutoSaveEnable);
    connect(CBAutoSaveCsv, &QCheckBox::toggled, this, [this](bool on) {
        // Turning the box on by hand with no file named fills in the default file under the field
        // book path; a load with the box on leaves an empty path empty.
        if (on && !loading_ && ECsvFile->text().isEmpty())
            ECsvFile->setText(DefaultCsvFile(edited_.FieldbookPath));
    });
    auto *storePath = new QCheckBox(QStringLiteral("Save Path to Scan File in CSV"));
    BindCheck(storePath, &TVerifierSettings::StoreDataPath);
    auto *csv = new QVBoxLayout;
    csv->addLayout(Row({ECsvFile, browseCsv}));
    csv->addLayout(Row({CBAutoSaveCsv, storePath}, true));
    QGroupBox *csvBox = Group(QStringLiteral("Simple CSV File"), csv);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(autoSaveBox);
    layout->addWidget(logBox);
    layout->addWidget(csvBox);
    layout->addStretch();
}

void TConfigureDlg::BuildCalibration()
{
    QWidget *page = AddPage(pgCalibration, QStringLiteral("Cali&bration"));
    ECalibFile = PathEdit();
    BindText(ECalibFile, &TVerifierSettings::CalibFile);
    auto *browse = new QPushButton(QStringLiteral("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        // The start is the file's folder, or the common folder when it has none, with the file's
        // name after it: an empty edit gives the common folder and a slash.
        const QString start =
            StartFolder(ECalibFile->text(), edited_.CommonFolder) + u'/' + QFileInfo(ECalibFile->text()).fileName();
        const QString file = QFileDialog::getSaveFileName(this, QString(), start,
                                                          QStringLiteral("Log files (*.log);;All files (*)"));
        if (!file.isEmpty())
            ECalibFile->setText(file);
    });
    auto *expires = new QSpinBox;
    // Between 0 and 24 of the unit chosen beside it.
    expires->setRange(0, 24);
    BindNumber(expires, &TVerifierSettings::CalibExpiresAfter);
    auto *unit = new QComboBox;
    unit->addItems({S("Hours"), S("Days"), S("Weeks"), S("Months")});
    // Stored as 0 to 3 for Hours, Days, Weeks and Months.
    BindChoice(unit, &TVerifierSettings::CalibExpiresUnits);
    auto *allowKeep = new QCheckBox(QStringLiteral("Allow scans after calibration has expired"));
    BindCheck(allowKeep, &TVerifierSettings::AllowKeepUncal);
    auto *password = new QCheckBox(QStringLiteral("Require Setup Password for calibration"));
    BindCheck(password, &TVerifierSettings::CalibPassword);
    auto *file = new QVBoxLayout;
    file->addLayout(Row({ECalibFile, browse}));
    file->addLayout(Row({new QLabel(QStringLiteral("Expires after:")), expires, unit}, true));
    file->addWidget(allowKeep);
    file->addWidget(password);
    QGroupBox *fileBox = Group(QStringLiteral("Calibration File"), file);

    LBAllowedCodes = new QListWidget;
    Bind(
        SettingsKeyOf(TSpecialKey::AllowedCodes), LBAllowedCodes,
        [this] {
            LBAllowedCodes->clear();
            LBAllowedCodes->addItems(edited_.AllowedCodes);
            // A freshly filled list has nothing selected, so Remove starts disabled.
            BRemoveCode->setEnabled(false);
        },
        [this] {
            // The stored list is rebuilt in the list's order.
            edited_.AllowedCodes.clear();
            for (int i = 0; i < LBAllowedCodes->count(); ++i)
                edited_.AllowedCodes << LBAllowedCodes->item(i)->text();
        });
    auto *add = new QPushButton(QStringLiteral("Add..."));
    BRemoveCode = new QPushButton(QStringLiteral("Remove"));
    connect(add, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString code = QInputDialog::getText(this, QStringLiteral("Calibration code"),
                                                   QStringLiteral("Enter calibration sample code number:"),
                                                   QLineEdit::Normal, QString(), &ok);
        // A cancelled input adds nothing.
        if (ok)
            LBAllowedCodes->addItem(code);
    });
    connect(BRemoveCode, &QPushButton::clicked, this, [this] {
        // Deleting the item takes it out of the list; Remove then stays enabled only if the item
        // that becomes current is also selected.
        delete LBAllowedCodes->currentItem();
        BRemoveCode->setEnabled(LBAllowedCodes->currentItem() != nullptr && LBAllowedCodes->currentItem()->isSelected());
    });
    connect(LBAllowedCodes, &QListWidget::itemSelectionChanged, this,
            [this] { BRemoveCode->setEnabled(!LBAllowedCodes->selectedItems().isEmpty()); });
    auto *enforce = new QCheckBox(QStringLiteral("Enforce"));
    BindCheck(enforce, &TVerifierSettings::Enforce);
    auto *codeButtons = new QVBoxLayout;
    codeButtons->addWidget(add);
    codeButtons->addWidget(BRemoveCode);
    codeButtons->addWidget(enforce);
    codeButtons->addStretch();
    auto *codes = new QHBoxLayout;
    codes->addWidget(LBAllowedCodes);
    codes->addLayout(codeButtons);
    QGroupBox *codesBox = Group(QStringLiteral("Allowed Calibration Codes"), codes);

    auto *runPlugins = new QCheckBox(QStringLiteral("Run Plugins"));
    BindCheck(runPlugins, &TVerifierSettings::CalibRunPlugins);
    auto *autoSave = new QCheckBox(QStringLiteral("Auto Save"));
    BindCheck(autoSave, &TVerifierSettings::CalibAutoSave);
    QGroupBox *actionsBox = Group(QStringLiteral("Calibration Scan Actions:"), Row({runPlugins, autoSave}, true));

    auto *grid = new QGridLayout(page);
    grid->addWidget(fileBox, 0, 0);
    grid->addWidget(codesBox, 0, 1, 2, 1);
    grid->addWidget(actionsBox, 1, 0);
    grid->setRowStretch(2, 1);
    // A wider dialog widens the file's column, for a long path.
    grid->setColumnStretch(0, 1);
}

void TConfigureDlg::FillPluginList()
{
    // Before the Plugins page is built there is no list to fill.
    if (!LBPlugins)
        return;
    // Blocked so that setting each tick does not reach the itemChanged handler, which would enable
    // plug-ins again.
    const QSignalBlocker block(LBPlugins);
    LBPlugins->clear();
    for (const QString &name : std::as_const(edited_.PluginNames)) {
        auto *item = new QListWidgetItem(name, LBPlugins);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A name with no entry in PluginEnabled shows unticked.
        item->setCheckState(edited_.PluginEnabled.value(name, false) ? Qt::Checked : Qt::Unchecked);
    }
}

void TConfigureDlg::BuildPlugins()
{
    QWidget *page = AddPage(pgPlugins, QStringLiteral("&Plugins"));
    LBPlugins = new QListWidget;
    LBPlugins->setObjectName(QStringLiteral("Plugins"));
    // The list's ticks are the enabled states; a tick loads the plug-in's
    // settings at once.
    connect(LBPlugins, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // itemChanged also fires for changes other than the tick; a ticked item is enabled again
        // each time, while an unticked one is only marked disabled.
        if (item->checkState() == Qt::Checked)
            EnablePlugin(edited_, item->text());
        else
            edited_.PluginEnabled[item->text()] = false;
    });
    // The questions a plug-in asks are checked against the setup password in edited_.
    auto checkPassword = [this](const QString &prompt) {
        return CheckSetupPassword(edited_.SetupPassword, Prompt(), prompt);
    };
    auto *configure = new QPushButton(QStringLiteral("Configure"));
    connect(configure, &QPushButton::clicked, this, [this, checkPassword] {
        // With no row chosen the button does nothing.
        if (LBPlugins->currentRow() >= 0)
            ConfigurePluginDialog(edited_, PluginIndex(LBPlugins->currentItem()->text()), checkPassword);
    });
    // A double click configures the item as the button would.
    connect(LBPlugins, &QListWidget::itemDoubleClicked, configure, &QPushButton::click);
    auto *enableAll = new QPushButton(QStringLiteral("Enable All"));
    // The list is refilled afterwards so its ticks show the new states.
    connect(enableAll, &QPushButton::clicked, this, [this] {
        EnableAllPlugins(edited_);
        FillPluginList();
    });
    auto *disableAll = new QPushButton(QStringLiteral("Disable All"));
    connect(disableAll, &QPushButton::clicked, this, [this] {
        DisableAllPlugins(edited_);
        FillPluginList();
    });
    auto *shared = new QCheckBox(QStringLiteral("Plugin settings shared by all users"));
    shared->setObjectName(QStringLiteral("PluginConfigAllUsers"));
    connect(shared, &QCheckBox::clicked, this, [this, shared, checkPassword](bool on) {
        // The box is the user's click; when the move is refused it is put back to the stored state
        // without raising the signal again.
        if (!SetPluginConfigAllUsers(edited_, on, isVisible(), checkPassword)) {
            const QSignalBlocker block(shared);
            shared->setChecked(edited_.PluginConfigAllUsers);
        }
        // The plug-ins' files have moved already: the program follows at once.
        Settings.PluginConfigAllUsers = edited_.PluginConfigAllUsers;
    });
    // A load-only binding with no section or key: the box is named already, and its value reaches
    // Settings through the click, not through OK.
    bindings_.append(
        {QString(), QString(), shared, [this, shared] { shared->setChecked(edited_.PluginConfigAllUsers); }, [] {}});
    auto *bufsize = new QSpinBox;
    // From 256 to 32767 in steps of 256.
    bufsize->setRange(256, 32767);
    bufsize->setSingleStep(256);
    BindNumber(bufsize, &TVerifierSettings::PluginBufsize);
    CBTesseraHandlesPlugins = new QCheckBox(QStringLiteral("Tessera handles plugins"));
    BindCheck(CBTesseraHandlesPlugins, &TVerifierSettings::TesseraHandlesPlugins);

    // The plug-in test: a code and its symbology through the chosen plug-in.
    auto *code = new QComboBox;
    code->setEditable(true);
    code->setObjectName(QStringLiteral("PluginTestCode"));
    code->setMinimumWidth(160);
    auto *symbology = new QComboBox;
    symbology->addItems({S("EAN/UPC"), S("Code 39"), S("ITF"), S("Codabar"), S("Code 128"), S("GS1 DataBar"), S("MSI"),
                         S("Code 93")});
    // No symbology chosen at first; Test does nothing until one is.
    symbology->setCurrentIndex(-1);
    auto *display = new QCheckBox(QStringLiteral("Display"));
    auto *test = new QPushButton(QStringLiteral("Test"));
    auto *clearList = new QPushButton(QStringLiteral("Clear List"));
    // Load only: the codes come from the stored tests with their symbologies as item data, and the
    // symbology box follows the chosen code, or shows none when no code is chosen.
    bindings_.append({QString(), QString(), code,
                      [this, code, symbology] {
                          code->clear();
                          for (const TPluginTestEntry &entry : std::as_const(edited_.PluginTests))
                              code->addItem(entry.Code, entry.Symbology);
                          code->setCurrentIndex(edited_.PluginTestItem);
                          symbology->setCurrentIndex(code->currentIndex() >= 0 ? code->currentData().toInt() : -1);
                      },
                      [] {}});
    // activated comes only from the user, who chooses a stored code; its symbology and its place
    // become current.
    connect(code, &QComboBox::activated, this, [this, code, symbology](int index) {
        symbology->setCurrentIndex(code->itemData(index).toInt());
        edited_.PluginTestItem = index;
    });
    connect(test, &QPushButton::clicked, this, [this, code, symbology, display] {
        // A test needs both a chosen plug-in and a symbology.
        if (LBPlugins->currentRow() < 0 || symbology->currentIndex() < 0)
            return;
        const QString text = code->currentText();
        int index = -1;
        // The last entry with the same code wins.
        for (int i = 0; i < edited_.PluginTests.size(); ++i)
            if (edited_.PluginTests[i].Code == text)
                index = i;
        // A new code is appended to the stored tests and to the box: with "123" stored, testing
        // "456" adds it at index 1.
        if (index < 0) {
            edited_.PluginTests.append({text, symbology->currentIndex()});
            code->addItem(text, symbology->currentIndex());
            index = static_cast<int>(edited_.PluginTests.size()) - 1;
        }
        // An existing code takes the symbology now chosen.
        edited_.PluginTests[index].Symbology = symbology->currentIndex();
        edited_.PluginTestItem = index;
        RunPluginTest(edited_, PluginIndex(LBPlugins->currentItem()->text()), symbology->currentIndex(),
                      display->isChecked(), text);
    });
    connect(clearList, &QPushButton::clicked, this, [this, code, symbology] {
        // Erased from the file at once, and so from the program's settings;
        // a list the file keeps stays in force.
        TIniFile ini(edited_.UserIniPath);
        // The whole test section is erased from the user's file at once; if that fails the message
        // is shown and nothing is cleared.
        if (!ini.EraseSection(SettingsKeyOf(TSpecialKey::PluginTests).SectionName())) {
            Prompt().Message(Format(QStringLiteral("The settings were not saved: %s"), {ini.LastError()}));
            return;
        }
        // Cleared in both the working copy and the program's settings, so neither OK nor Cancel
        // brings the list back.
        for (TVerifierSettings *settings : {&edited_, &Settings}) {
            settings->PluginTests.clear();
            settings->PluginTestItem = -1;
        }
        code->clear();
        symbology->setCurrentIndex(-1);
    });
    auto *testLayout = new QGridLayout;
    testLayout->addWidget(new QLabel(QStringLiteral("Code:")), 0, 0);
    testLayout->addWidget(code, 0, 1);
    testLayout->addWidget(symbology, 1, 1);
    testLayout->addWidget(display, 2, 0);
    testLayout->addLayout(Row({test, clearList}), 2, 1);
    testLayout->setRowStretch(3, 1);
    QGroupBox *testBox = Group(QStringLiteral("Plugin Test"), testLayout);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(configure);
    buttons->addWidget(enableAll);
    buttons->addWidget(disableAll);
    buttons->addStretch();
    auto *grid = new QGridLayout(page);
    grid->addWidget(LBPlugins, 0, 0, 3, 1);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(testBox, 0, 2);
    grid->addWidget(shared, 3, 0, 1, 3);
    grid->addLayout(Row({new QLabel(QStringLiteral("Plugin buffer size:")), bufsize, CBTesseraHandlesPlugins}, true), 4,
                    0, 1, 3);
}

void TConfigureDlg::BuildEmail()
{
    QWidget *page = AddPage(pgEmail, QStringLiteral("&Email"));
    QLineEdit *from = Edit();
    BindText(from, &TVerifierSettings::FromAddress);
    QLineEdit *destination = Edit();
    BindText(destination, &TVerifierSettings::DestinationAddress);
    auto *prompt = new QCheckBox(QStringLiteral("Prompt for destination address every time"));
    BindCheck(prompt, &TVerifierSettings::PromptForDestination);
    auto *addresses = new QGridLayout;
    addresses->addWidget(new QLabel(QStringLiteral("'From:' address:")), 0, 0);
    addresses->addWidget(from, 0, 1);
    addresses->addWidget(new QLabel(QStringLiteral("Destination address:")), 1, 0);
    addresses->addWidget(destination, 1, 1);
    addresses->addWidget(prompt, 2, 0, 1, 2);

    QLineEdit *server = Edit();
    BindText(server, &TVerifierSettings::SMTPServer);
    auto *port = new QSpinBox;
    // Any TCP port number from 0 to 65535.
    port->setRange(0, 65535);
    BindNumber(port, &TVerifierSettings::Port);
    auto *smtp = new QGridLayout;
    smtp->addWidget(new QLabel(QStringLiteral("Server address:")), 0, 0);
    smtp->addWidget(server, 0, 1);
    smtp->addWidget(new QLabel(QStringLiteral("Port:")), 1, 0);
    smtp->addWidget(port, 1, 1, Qt::AlignLeft);

    auto *type = new QComboBox;
    // Stored as 0 for None, 1 for user name and password, 2 for SASL.
    type->addItems({S("None"), S("Default (User name & password)"), S("SASL")});
    BindChoice(type, &TVerifierSettings::AuthType);
    QLineEdit *user = Edit();
    BindText(user, &TVerifierSettings::UserName);
    // Named here, so Bind keeps "EmailPassword" as its object name.
    QLineEdit *password = Edit("EmailPassword");
    password->setEchoMode(QLineEdit::Password);
    BindText(password, &TVerifierSettings::Password);
    auto *login = new QGridLayout;
    login->addWidget(new QLabel(QStringLiteral("Type:")), 0, 0);
    login->addWidget(type, 0, 1);
    login->addWidget(new QLabel(QStringLiteral("User name:")), 1, 0);
    login->addWidget(user, 1, 1);
    login->addWidget(new QLabel(QStringLiteral("Password:")), 2, 0);
    login->addWidget(password, 2, 1);

    auto *body = new QPlainTextEdit;
    body->setMaximumHeight(90);
    Bind(
        SettingsKeyOf(TSpecialKey::EmailBody), body,
        [this, body] { body->setPlainText(edited_.EmailBody.join(u'\n')); },
        [this, body] {
            edited_.EmailBody = body->toPlainText().split(u'\n');
            // An empty box splits into one empty line, which is stored as no lines at all; "a\nb"
            // stores two lines.
            if (edited_.EmailBody == QStringList{QString()})
                edited_.EmailBody.clear();
        });
    auto *bodyLayout = new QVBoxLayout;
    bodyLayout->addWidget(body);

    auto *grid = new QGridLayout(page);
    grid->addWidget(Group(QStringLiteral("Addresses:"), addresses), 0, 0);
    grid->addWidget(Group(QStringLiteral("SMTP Server:"), smtp), 0, 1);
    grid->addWidget(Group(QStringLiteral("Authentication:"), login), 1, 0);
    grid->addWidget(Group(QStringLiteral("Email body text:"), bodyLayout), 1, 1);
    grid->setRowStretch(2, 1);
}

void TConfigureDlg::BuildAdvanced()
{
    QWidget *page = AddPage(pgAdvanced, QStringLiteral("Ad&vanced"));
    auto *failure = new QVBoxLayout;
    AddChecks(failure, {{"Clear existing scan", &TVerifierSettings::DecodeFailClear},
                        {"Show error dialog", &TVerifierSettings::DecodeFailDialog},
                        {"Enter data manually", &TVerifierSettings::DecodeFailManual},
                        {"Default to last decoded scan", &TVerifierSettings::DefaultLastScan}});
    QGroupBox *failureBox = Group(QStringLiteral("When bar code cannot be decoded"), failure);

    auto *allowScan = new QCheckBox(QStringLiteral("Allow Scan whilst plugins update"));
    allowScan->setObjectName(QStringLiteral("AllowScanWhilstPluginsUpdate"));
    // Kept by the dialog for the run, never stored.
    bindings_.append({QString(), QString(), allowScan,
                      [this, allowScan] { allowScan->setChecked(edited_.AllowScanWhilstPluginsUpdate); },
                      [this, allowScan] { edited_.AllowScanWhilstPluginsUpdate = allowScan->isChecked(); }});
    auto *apertureWarning = new QCheckBox(QStringLiteral("Show aperture warning dialog"));
    BindCheck(apertureWarning, &TVerifierSettings::ApertureWarnDlg);
    SEMinScanUpTo = new QSpinBox;
    // From 1 to 10 scans; OK raises the session's averaging to at least this many.
    SEMinScanUpTo->setRange(1, 10);
    BindNumber(SEMinScanUpTo, &TVerifierSettings::MinScanUpTo);
    auto *autoClear = new QCheckBox(QStringLiteral("Automatically clear scans"));
    BindCheck(autoClear, &TVerifierSettings::Autoclear);
    auto *misc = new QVBoxLayout;
    misc->addWidget(allowScan);
    misc->addWidget(apertureWarning);
    misc->addLayout(Row({new QLabel(QStringLiteral("Minimum scans to average:")), SEMinScanUpTo}, true));
    misc->addWidget(autoClear);
    QGroupBox *miscBox = Group(QStringLiteral("Miscellaneous"), misc);

    auto *appendDate = new QCheckBox(QStringLiteral("Append Date and Time"));
    BindCheck(appendDate, &TVerifierSettings::AppendDateAndTime);
    auto *nonAscii = new QCheckBox(QStringLiteral("Permit non-ASCII characters"));
    BindCheck(nonAscii, &TVerifierSettings::PermitNonASCII);
    auto *names = new QVBoxLayout;
    names->addWidget(appendDate);
    names->addWidget(nonAscii);
    QGroupBox *namesBox = Group(QStringLiteral("Default Save File Name"), names);

    auto *viaTallyman = new QCheckBox(QStringLiteral("Use Tallyman for CSV file save"));
    BindCheck(viaTallyman, &TVerifierSettings::CSVviaTallyman);
    // Shown with its stored value, but the user cannot change it here.
    viaTallyman->setEnabled(false);
    auto *debugTallyman = new QCheckBox(QStringLiteral("Debug Tallyman && saved file log"));
    BindCheck(debugTallyman, &TVerifierSettings::DebugTallyman);
    auto *tallyman = new QVBoxLayout;
    tallyman->addWidget(viaTallyman);
    tallyman->addWidget(debugTallyman);
    QGroupBox *tallymanBox = Group(QStringLiteral("Tallyman"), tallyman);

    QLineEdit *setwise = PathEdit();
    BindText(setwise, &TVerifierSettings::Setwise);
    auto *browse = new QPushButton(QStringLiteral("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this, setwise] {
        // The file dialog starts in the folder of the current decode settings file.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), StartFolder(edited_.DecodeSettingsPath(*this)), QStringLiteral("INI files (*.ini)"));
        if (!file.isEmpty())
            setwise->setText(file);
    });
    auto *edit = new QPushButton(QStringLiteral("Edit..."));
    connect(edit, &QPushButton::clicked, this, [this, setwise] {
        // The edit's current text goes into edited_ first, so the editor opens the file as now
        // named.
        edited_.Setwise = setwise->text();
        const QString program = SettingsEditorPath();
        if (!StartDetached(program, {edited_.DecodeSettingsPath(*this)}))
            ShowMessage(Format(QStringLiteral("Error: WinExec \"%s\" failed: %d"), {program, 2}));
    });
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    connect(apply, &QPushButton::clicked, this, [this, setwise] {
        // The file as now named is read into the decoder at once, before any OK.
        edited_.Setwise = setwise->text();
        const QString path = edited_.DecodeSettingsPath(*this);
        // A nonzero result is reported with the path and the number returned.
        const int result = tessera_readini(QFile::encodeName(path).constData());
        if (result != 0)
            ShowMessage(Format(QStringLiteral("Error: Tessera.ReadIni(%s) returns %d"), {path, result}));
    });
    auto *decode = new QVBoxLayout;
    decode->addLayout(Row({new QLabel(QStringLiteral("Filename")), setwise}));
    decode->addLayout(Row({browse, edit, apply}, true));
    GBDecodeConfiguration = Group(QStringLiteral("Decode Configuration"), decode);

    EPassword = Edit("SetupPassword");
    EPassword->setEchoMode(QLineEdit::Password);
    BChangePassword = new QPushButton(QStringLiteral("Change..."));
    connect(BChangePassword, &QPushButton::clicked, this, [this] {
        // The edit holds the password typed so far; ChangeSetupPassword may change it, and the
        // edit is given back its result.
        QString text = EPassword->text();
        ChangeSetupPassword(edited_, text, Prompt());
        // Settings takes the new password at once, so a later Cancel, which reloads from Settings,
        // keeps it.
        Settings.SetupPassword = edited_.SetupPassword;
        EPassword->setText(text);
    });
    QGroupBox *passwordBox = Group(QStringLiteral("Password for Setup"), Row({EPassword, BChangePassword}));

    // Always there: configuring e-mail needs a way in before it is
    // configured.
    BEmailSettings = new QPushButton(QStringLiteral("Email settings"));
    BEmailSettings->setObjectName(QStringLiteral("BEmailSettings"));
    // Shows and turns to the Email tab.
    connect(BEmailSettings, &QPushButton::clicked, this, &TConfigureDlg::ShowEmailPage);

    auto *grid = new QGridLayout(page);
    grid->addWidget(failureBox, 0, 0);
    grid->addWidget(miscBox, 0, 1);
    grid->addWidget(namesBox, 1, 0);
    grid->addWidget(tallymanBox, 1, 1);
    grid->addWidget(GBDecodeConfiguration, 2, 0);
    grid->addWidget(passwordBox, 2, 1);
    grid->addWidget(BEmailSettings, 3, 1, Qt::AlignRight);
    grid->setRowStretch(4, 1);
}

// ---------------------------------------------------------------- showing, OK, Cancel

bool TConfigureDlg::SettingsEditorPresent() const
{
    // The editor counts as present only when a file of that name exists.
    return QFileInfo(SettingsEditorPath()).isFile();
}

QString TConfigureDlg::SettingsEditorPath() const
{
    // The folder is joined straight to the name, so ProgramFolder must end in a separator:
    // "/opt/verifier/" gives "/opt/verifier/setwise".
    return Settings.ProgramFolder + QStringLiteral("setwise");
}

void TConfigureDlg::ShowEmailPage()
{
    // Once shown the tab stays for the dialog's life; only the constructor hides it.
    Pages->setTabVisible(pgEmail, true);
    Pages->setCurrentIndex(pgEmail);
}

bool TConfigureDlg::EmailPageShown() const
{
    return Pages->isTabVisible(pgEmail);
}

namespace {

// A box the dialog has not made counts as enabled and is left alone.
bool BoxEnabled(const QCheckBox *box)
{
    // A missing box answers true, so a caller's checks pass for it.
    return !box || box->isEnabled();
}

void SetBoxEnabled(QCheckBox *box, bool enabled)
{
    // A missing box is skipped.
    if (box)
        box->setEnabled(enabled);
}

}  // namespace

TSaveBoxesEnabled TConfigureDlg::SaveBoxesEnabled() const
{
    // The three states in the order AutoSave, LogAutoSave, LogManualSave; EnableSaveBoxes sets
    // them back in the same order.
    return {BoxEnabled(CBAutoSaveEnable), BoxEnabled(CBLogAutoSave), BoxEnabled(CBLogManualSave)};
}

void TConfigureDlg::EnableSaveBoxes(const TSaveBoxesEnabled &boxes)
{
    SetBoxEnabled(CBAutoSaveEnable, boxes.AutoSave);
    SetBoxEnabled(CBLogAutoSave, boxes.LogAutoSave);
    SetBoxEnabled(CBLogManualSave, boxes.LogManualSave);
}

void TConfigureDlg::PrepareShowing()
{
    // Turning the box on here with no CSV file named lets its toggled handler fill in the default
    // file, since loading_ is off.
    CBAutoSaveCsv->setChecked(edited_.SimpleCSVEnabled());
    // The password field starts empty each time the dialog is shown.
    EPassword->clear();
    // The decode configuration and the Tessera box are shown only when the settings editor is
    // there.
    const bool editor = SettingsEditorPresent();
    GBDecodeConfiguration->setVisible(editor);
    CBTesseraHandlesPlugins->setVisible(editor);
    BRemoveCode->setEnabled(false);
}

void TConfigureDlg::showEvent(QShowEvent *event)
{
    // The controls are prepared before the dialog appears.
    PrepareShowing();
    QDialog::showEvent(event);
}

void TConfigureDlg::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages, wrapping round, past
    // the hidden Email page.
    if (event->modifiers().testFlag(Qt::ControlModifier) &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        // Backtab or Shift turns back, anything else forward.
        const int step = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier) ? -1 : 1;
        int index = Pages->currentIndex();
        do
            index = (index + step + pgCount) % pgCount;
        while (!Pages->isTabVisible(index));
        Pages->setCurrentIndex(index);
        // The key is used up here, so Qt's own focus moving does not follow.
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TConfigureDlg::eventFilter(QObject *watched, QEvent *event)
{
    // A right press on the Code 39 group is consumed: it shows the weighted choice and marks
    // edited_ so the choice is stored with the next OK.
    if (watched == GBCode39 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        edited_.ShowWeightedC39 = true;
        RBWeightedC39->setVisible(true);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TConfigureDlg::Stay(TPage page, QWidget *control)
{
    // Turns to the page, puts the focus on the control at fault and beeps; the caller then returns
    // false and the dialog stays open.
    Pages->setCurrentIndex(page);
    control->setFocus();
    QApplication::beep();
}

bool TConfigureDlg::ApplyOk()
{
    QString password = EPassword->text();
    // The password is judged first; SetupPasswordAccepted may ask questions and change both the
    // password and the typed text.
    const bool accepted = SetupPasswordAccepted(edited_, password, Prompt());
    // A new password is in the all-users file already, whatever OK does next.
    Settings.SetupPassword = edited_.SetupPassword;
    // The edit is given back the text as the check left it.
    EPassword->setText(password);
    if (!accepted) {
        Stay(pgAdvanced, EPassword);
        return false;
    }
    // Verifier.ini would store such a path with "?" in it, and the scans
    // would be saved elsewhere after a restart.
    const std::tuple<QLineEdit *, TPage, QString> paths[] = {
        {EAutoSaveDir, pgLogging, QStringLiteral("Auto Save Scan File")},
        {ECsvFile, pgLogging, QStringLiteral("CSV file")},
        {ECalibFile, pgCalibration, QStringLiteral("Calibration File")}};
    // The first path that cannot be stored is named and the dialog stays on it; later paths are
    // not checked.
    for (const auto &[edit, page, what] : paths)
        if (const QString refused = PathNotStorableMessage(what, edit->text()); !refused.isEmpty()) {
            Prompt().Message(refused);
            Stay(page, edit);
            return false;
        }
    const QString calibFolder = QFileInfo(ECalibFile->text()).absolutePath();
    // An empty calibration file is left alone; otherwise its folder must exist or be made after
    // asking.
    if (!ECalibFile->text().isEmpty() && !EnsureFolder(calibFolder, QStringLiteral("Calibration File"), Prompt())) {
        Stay(pgCalibration, ECalibFile);
        return false;
    }
    // With CSV saving off a missing folder is nothing to ask about; but
    // Write to CSV still writes there, so a folder that is there is judged.
    const QString csvFolder = QFileInfo(ECsvFile->text()).absolutePath();
    // With CSV saving off and its folder missing the check is skipped; with saving on, or the
    // folder present, the folder is judged.
    if (!ECsvFile->text().isEmpty() && (CBAutoSaveCsv->isChecked() || QFileInfo(csvFolder).isDir())
        && !EnsureFolder(csvFolder, QStringLiteral("CSV file"), Prompt(), true)) {
        Stay(pgLogging, ECsvFile);
        return false;
    }
    // The auto-save folder is judged only while auto-saving is enabled.
    if (CBAutoSaveEnable->isChecked()
        && !EnsureFolder(EAutoSaveDir->text(), QStringLiteral("Auto Save Scan File"), Prompt(), true)) {
        Stay(pgLogging, EAutoSaveDir);
        return false;
    }
    // Only after every check passes are the controls stored into edited_.
    StoreControls();
    // The file first: what it could not take must not stay in force, and
    // the dialog stays open with the values for another OK or Cancel.
    TVerifierSettings written = edited_;
    // The running number and data folder are the program's, not the copy's.
    KeepMovingValues(written);
    {
        const int minimum = edited_.MinScanUpTo;
        // The minimum is passed only when the session averages over fewer scans; e.g. 3 against 5
        // writes 5.
        TRaisedAveraging stored(*this, session_ && session_->AverageOver() < minimum ? minimum : 0);
        QString error;
        // On failure neither Settings nor the session changes, and the dialog stays open with the
        // values.
        if (!written.SaveConfig(stored, &error)) {
            Prompt().Message(Format(QStringLiteral("The settings were not saved: %s"), {error}));
            return false;
        }
    }
    // Saving settled a few values (the averaging count, an empty header):
    // the program takes them as the file now holds them.
    Settings = written;
    // "Email scan" shows as soon as the file holds a server and a sender.
    SetEmailAvailable(Settings.EmailConfigured());
    if (session_) {
        const int minimum = Settings.MinScanUpTo;
        const bool busy = session_->AverageOverBusy;
        // Held true across the changes below and put back to its earlier value after, not simply
        // cleared.
        session_->AverageOverBusy = true;
        // Averaging over 3 with a minimum of 5: 5 is remembered, becomes the minimum and is set;
        // averaging over 7 only has its minimum set.
        if (session_->AverageOver() < minimum) {
            session_->RememberAverageOver(minimum);
            session_->SetAverageOverMinimum(minimum);
            session_->SetAverageOver(minimum);
        }
        session_->SetAverageOverMinimum(minimum);
        session_->AverageOverBusy = busy;
    }
    // The working copy starts again from what the file now holds.
    edited_ = Settings;
    return true;
}

void TConfigureDlg::KeepMovingValues(TVerifierSettings &settings) const
{
    // The running number of auto-saved files and the data folder move on
    // with scans and the open and save dialogs, never in this dialog: a copy
    // taken when it opened must not set them back.
    settings.AutoSaveNum = Settings.AutoSaveNum;
    // The field book path goes the same way as the running number.
    settings.FieldbookPath = Settings.FieldbookPath;
}

void TConfigureDlg::accept()
{
    // A refused OK leaves the dialog open.
    if (ApplyOk())
        QDialog::accept();
}

int TConfigureDlg::exec()
{
    // Each run starts from the program's current settings, not from what an earlier run left in
    // the controls.
    LoadControls();
    return QDialog::exec();
}

void TConfigureDlg::reject()
{
    // Nothing changes but what was written at once; the controls show the
    // program's settings again.
    LoadControls();
    QDialog::reject();
}

// ---------------------------------------------------------------- answers for the settings

void TConfigureDlg::ShowMessage(const QString &text)
{
    // A plain box titled with the application's name, shown until OK.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

bool TConfigureDlg::AskYesNo(const QString &text)
{
    // Only Yes gives true; No or closing the box gives false.
    return QMessageBox::warning(nullptr, QApplication::applicationName(), text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TConfigureDlg::ApplyAveragingCount(int minimum, int position)
{
    // With no scan session there is no count to set.
    if (!session_)
        return;
    session_->SetAveragingCount(minimum, position);
    // The count read from the file is the operator's: the empty store
    // comes back to it, and the exit writes it back.
    session_->RememberAverageOver(session_->AverageOver());
}

int TConfigureDlg::AverageOverRequest(int stored)
{
    // The session's count when there is one; otherwise the value read from the file stands.
    return session_ ? session_->AverageOverRequest() : stored;
}

void TConfigureDlg::SetEmailAvailable(bool available)
{
    // Only recorded here.
    emailAvailable_ = available;
}

void TConfigureDlg::ConfigurePlugin(const QString &name)
{
    // The plug-ins enabled are configured as the program starts, at a
    // station that restarts by itself with nobody there too: a plug-in's
    // question then (a lookup source it cannot open) waits on no one, and
    // is named in the status bar and on standard error.
    const TNobodyAttends nobody;
    ::ConfigurePlugin(Settings, name, pcaLoadSettings);
}
