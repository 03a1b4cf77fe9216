/*
 * Builds and runs the job setup dialog: six tabs of controls seeded from a TJobOptions, whose
 * values Collect reads back into a new TJobOptions and checks. Toggles drive UpdateEnabling and
 * DatabaseRule, which grey out dependent controls and show the default or the chosen database path
 * for the folder now shown. On OK, accept runs Collect and then the Save hook; only when both
 * succeed does result_ take the new options and the dialog close. RunJobOptionsDialog ties the
 * form to the presenter: it lists the plug-ins, lets Save write the settings file and its Plugins
 * section together, and hands the accepted options and ticked plug-ins back.
 */
#include "JobOptForm.h"

#include "AppFolders.h"
#include "IniFiles.h"
#include "JobFolders.h"
#include "MainFormRules.h"
#include "SafeSave.h"
#include "SelectDir.h"
#include "SettingsPath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A Low/High choice whose index is what the line settings store: 0 is Low and 1 is High, so a set
// value shows High.
QComboBox *Levels(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->addItems({QStringLiteral("Low"), QStringLiteral("High")});
    return box;
}

// Two radio buttons "Do not verify ..." (0) and "Verify ..." (1).
QGroupBox *CheckChoice(const QString &title, const QString &what, QButtonGroup *&group, int value, QWidget *parent)
{
    // The caller's group pointer is set here. Button ids 0 and 1 are what Collect reads back with
    // checkedId, and any nonzero value ticks Verify, so one of the two is always checked.
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    auto *no = new QRadioButton(QStringLiteral("Do not verify ") + what, box);
    auto *yes = new QRadioButton(QStringLiteral("Verify ") + what, box);
    group->addButton(no, 0);
    group->addButton(yes, 1);
    (value ? yes : no)->setChecked(true);
    layout->addWidget(no);
    layout->addWidget(yes);
    return box;
}

// A plain line edit for an integer setting, not a spin box: it accepts any text, and Collect
// refuses the whole form when one of them does not parse.
QLineEdit *Number(int value, QWidget *parent)
{
    auto *edit = new QLineEdit(QString::number(value), parent);
    edit->setMaximumWidth(70);
    return edit;
}

// Lays the widgets out left to right with no margins; the stretch at the end keeps them packed at
// the left when the row is wider than they are.
QWidget *Row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return row;
}

}  // namespace

// options_ holds the settings the form started from, plus a database file chosen meanwhile;
// result_ holds what Result gives back; both start as options. ProgramFolderPath starts as
// ProgramFolder() and may be replaced by the caller before Import is clicked.
TJobOptForm::TJobOptForm(const TJobOptions &options, const QStringList &pluginFiles, const QStringList &enabledPlugins,
                         bool linesPresent, bool settingsWritable, const QString &inlineJobsFolder, QWidget *parent)
    : QDialog(parent), ProgramFolderPath(ProgramFolder()), options_(options), result_(options),
      inlineJobsFolder_(inlineJobsFolder), linesPresent_(linesPresent)
{
    setWindowTitle(QStringLiteral("Setup"));
    auto *layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    layout->addWidget(Tabs);

    // General
    auto *general = new QWidget(Tabs);
    auto *gl = new QVBoxLayout(general);
    auto *pass = new QGroupBox(QStringLiteral("Pass grade"), general);
    auto *pl = new QVBoxLayout(pass);
    GenSpec = new QCheckBox(QStringLiteral("Apply GS1 General Specification"), pass);
    GenSpec->setChecked(options.GenSpec);
    GradeIndex = new QComboBox(pass);
    GradeIndex->addItems(
        {QStringLiteral("A (3.5)"), QStringLiteral("B (2.5)"), QStringLiteral("C (1.5)"), QStringLiteral("D (0.5)")});
    // A stored index beyond the four grades is clamped, e.g. 7 shows D (0.5) and -1 shows A (3.5).
    GradeIndex->setCurrentIndex(std::clamp(options.GradeIndex, 0, 3));
    pl->addWidget(GenSpec);
    pl->addWidget(Row(pass, {new QLabel(QStringLiteral("Lowest pass (other codes):"), pass), GradeIndex}));
    gl->addWidget(pass);
    auto *env = new QGroupBox(QStringLiteral("GS1 Scanning Environment"), general);
    auto *el = new QVBoxLayout(env);
    EnvFixed = new QRadioButton(QStringLiteral("Fixed Scanners (General Distribution)"), env);
    EnvRetail = new QRadioButton(QStringLiteral("General Retail/Hand Scanning"), env);
    EnvHealth = new QRadioButton(QStringLiteral("Healthcare (Hand Scanning only)"), env);
    EnvCustom = new QRadioButton(QStringLiteral("Custom"), env);
    const std::array<QRadioButton *, 4> envs = {EnvFixed, EnvRetail, EnvHealth, EnvCustom};
    // An environment number above 3 selects Custom, so one of the four buttons is always checked.
    envs[std::min<size_t>(options.ScanningEnv, 3)]->setChecked(true);
    CustomXMin = new QSpinBox(env);
    CustomXMax = new QSpinBox(env);
    for (QSpinBox *spin : {CustomXMin, CustomXMax}) {
        // X limits run from 100 to 2000 in steps of 10; a stored value outside that range is
        // clamped by the spin box when set below.
        spin->setRange(100, 2000);
        spin->setSingleStep(10);
    }
    CustomXMin->setValue(options.CustomEnvXMin);
    CustomXMax->setValue(options.CustomEnvXMax);
    for (QRadioButton *b : envs) {
        el->addWidget(b);
        // Each toggle re-runs UpdateEnabling, which enables the Min X and Max X boxes only while
        // Custom is checked.
        connect(b, &QRadioButton::toggled, this, &TJobOptForm::UpdateEnabling);
    }
    el->addWidget(Row(env, {new QLabel(QStringLiteral("Min X:"), env), CustomXMin,
                            new QLabel(QStringLiteral("Max X:"), env), CustomXMax}));
    gl->addWidget(env);
    gl->addStretch(1);
    Tabs->addTab(general, QStringLiteral("General"));

    // Check Characters
    auto *checks = new QWidget(Tabs);
    auto *cl = new QVBoxLayout(checks);
    cl->addWidget(CheckChoice(QStringLiteral("Interleaved 2 of 5"), QStringLiteral("check digit"), ITFCheck,
                              options.ITFCheck, checks));
    cl->addWidget(
        CheckChoice(QStringLiteral("Code 39"), QStringLiteral("check character"), C39Check, options.C39Check, checks));
    cl->addWidget(
        CheckChoice(QStringLiteral("Codabar"), QStringLiteral("check character"), CDBCheck, options.CDBCheck, checks));
    cl->addStretch(1);
    Tabs->addTab(checks, QStringLiteral("Check Characters"));

    // Logging
    auto *logging = new QWidget(Tabs);
    auto *ll = new QVBoxLayout(logging);
    AutoJobName = new QCheckBox(QStringLiteral("Automatically generate job names"), logging);
    AutoJobName->setToolTip(QStringLiteral("Job names will be a combination of date and time"));
    AutoJobName->setChecked(options.AutoJobName);
    ll->addWidget(AutoJobName);
    auto *folder = new QGroupBox(QStringLiteral("Job folder"), logging);
    auto *fl = new QVBoxLayout(folder);
    JobPath = new QLineEdit(options.JobPath, folder);
    JobPath->setReadOnly(true);
    JobPath->setToolTip(options.JobPath);
    Browse = new QPushButton(QStringLiteral("Browse..."), folder);
    JobPathDef = new QCheckBox(QStringLiteral("Use default"), folder);
    JobPathDef->setChecked(options.JobPathDef);
    JobPathDef->setToolTip(QStringLiteral("The default is: ") + inlineJobsFolder);
    fl->addWidget(JobPath);
    fl->addWidget(Row(folder, {Browse, JobPathDef}));
    ll->addWidget(folder);
    auto *save = new QGroupBox(QStringLiteral("Save"), logging);
    auto *sl = new QVBoxLayout(save);
    SaveAll = new QButtonGroup(save);
    int id = 0;
    for (const char *text : {"No scans", "Failed scans", "All scans"}) {
        auto *b = new QRadioButton(QString::fromLatin1(text), save);
        SaveAll->addButton(b, id);
        // A stored SaveAll outside 0 to 2 leaves no button checked; Collect then reads id -1 and
        // stores 0, "No scans".
        b->setChecked(options.SaveAll == id);
        sl->addWidget(b);
        ++id;
    }
    ll->addWidget(save);
    ll->addStretch(1);
    Tabs->addTab(logging, QStringLiteral("Logging"));

    // Sequential
    auto *sequential = new QWidget(Tabs);
    auto *ql = new QVBoxLayout(sequential);
    IgnoreFirst = Number(options.IgnoreFirst, sequential);
    ql->addWidget(Row(sequential, {new QLabel(QStringLiteral("Ignore first"), sequential), IgnoreFirst,
                                   new QLabel(QStringLiteral("labels"), sequential)}));
    Sequential = new QCheckBox(QStringLiteral("Enable Sequential checking"), sequential);
    Sequential->setChecked(options.Sequential);
    ql->addWidget(Sequential);
    auto *seqBox = new QGroupBox(QStringLiteral("Sequential checking"), sequential);
    auto *sqg = new QGridLayout(seqBox);
    Direction = new QComboBox(seqBox);
    Direction->addItems({QStringLiteral("Incrementing"), QStringLiteral("Decrementing")});
    Direction->setCurrentIndex(std::clamp(options.Direction, 0, 1));
    auto *directionLabel = new QLabel(QStringLiteral("Direction"), seqBox);
    sqg->addWidget(directionLabel, 0, 0);
    sqg->addWidget(Direction, 0, 1);
    auto *masks = new QGroupBox(QStringLiteral("Masks"), seqBox);
    auto *mg = new QGridLayout(masks);
    MaskLeft = Number(options.MaskLeft, masks);
    MaskRight = Number(options.MaskRight, masks);
    auto *m1 = new QLabel(QStringLiteral("Mask out first"), masks), *m1d = new QLabel(QStringLiteral("digits"), masks);
    auto *m2 = new QLabel(QStringLiteral("Mask out last"), masks), *m2d = new QLabel(QStringLiteral("digits"), masks);
    mg->addWidget(m1, 0, 0);
    mg->addWidget(MaskLeft, 0, 1);
    mg->addWidget(m1d, 0, 2);
    mg->addWidget(m2, 1, 0);
    mg->addWidget(MaskRight, 1, 1);
    mg->addWidget(m2d, 1, 2);
    sqg->addWidget(masks, 1, 0, 1, 2);
    Delta = Number(options.Delta, seqBox);
    RepeatCount = Number(options.RepeatCount, seqBox);
    auto *deltaLabel = new QLabel(QStringLiteral("Number should increment by:"), seqBox);
    auto *repeatLabel = new QLabel(QStringLiteral("Repeat count:"), seqBox);
    sqg->addWidget(deltaLabel, 2, 0);
    sqg->addWidget(Delta, 2, 1);
    sqg->addWidget(repeatLabel, 3, 0);
    sqg->addWidget(RepeatCount, 3, 1);
    ql->addWidget(seqBox);
    // The controls that Sequential greys out together; the checkbox itself is not among them, so
    // it can always turn them back on.
    sequentialControls_ = {Direction, directionLabel, MaskLeft,    MaskRight,  m1,          m1d,  m2,
                           m2d,       Delta,          RepeatCount, deltaLabel, repeatLabel, masks};
    DuplicateCheck = new QCheckBox(QStringLiteral("Enable Duplicate checking"), sequential);
    // The option is set when duplicate checking is off, so the box shows its inverse, and Collect
    // inverts it back.
    DuplicateCheck->setChecked(!options.Duplicate);
    ql->addWidget(DuplicateCheck);
    auto *database = new QGroupBox(QStringLiteral("Database"), sequential);
    auto *dl = new QVBoxLayout(database);
    DefDB = new QCheckBox(QStringLiteral("Use default"), database);
    DefDB->setChecked(options.DefDB);
    DBFileName = new QLineEdit(options.DBFileName, database);
    DBFileName->setReadOnly(true);
    DBFileName->setToolTip(options.DBFileName);
    ChooseDatabase = new QPushButton(QStringLiteral("Choose Database..."), database);
    Import = new QPushButton(QStringLiteral("Import..."), database);
    dl->addWidget(DefDB);
    dl->addWidget(DBFileName);
    dl->addWidget(Row(database, {ChooseDatabase, Import}));
    ql->addWidget(database);
    ql->addStretch(1);
    Tabs->addTab(sequential, QStringLiteral("Sequential"));

    // Plugins
    auto *plugins = new QWidget(Tabs);
    auto *pgl = new QVBoxLayout(plugins);
    Plugins = new QListWidget(plugins);
    for (const QString &name : pluginFiles) {
        auto *item = new QListWidgetItem(name, Plugins);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // A plug-in starts ticked when its file name is among the enabled names, compared without
        // regard to case.
        item->setCheckState(enabledPlugins.contains(name, Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
    pgl->addWidget(Plugins);
    auto *enableAll = new QPushButton(QStringLiteral("Enable all"), plugins);
    auto *disableAll = new QPushButton(QStringLiteral("Disable all"), plugins);
    pgl->addWidget(Row(plugins, {enableAll, disableAll}));
    // tickAll captures only this, so the copies held by the two button lambdas stay valid for the
    // form's lifetime.
    auto tickAll = [this](Qt::CheckState state) {
        for (int i = 0; i < Plugins->count(); ++i)
            Plugins->item(i)->setCheckState(state);
    };
    connect(enableAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Checked); });
    connect(disableAll, &QPushButton::clicked, this, [tickAll] { tickAll(Qt::Unchecked); });
    Tabs->addTab(plugins, QStringLiteral("Plugins"));

    // Label Setup
    auto *label = new QWidget(Tabs);
    auto *lf = new QFormLayout(label);
    CodesPerLabel = Number(options.CodesPerLabel, label);
    ScansPerCode = Number(options.ScansPerCode, label);
    lf->addRow(QStringLiteral("Number of bar codes on a label:"),
               Row(label, {CodesPerLabel, new QLabel(QStringLiteral("(Set to 0 to disable)"), label)}));
    lf->addRow(QStringLiteral("Minimum number of scans per code:"),
               Row(label, {ScansPerCode, new QLabel(QStringLiteral("(Set to 0 to disable)"), label)}));
    DecodeTiming = new QCheckBox(QStringLiteral("Report irregular timing between decodes"), label);
    DecodeTiming->setChecked(options.DecodeTiming);
    lf->addRow(DecodeTiming);
    Tabs->addTab(label, QStringLiteral("Label Setup"));

    // Action
    auto *action = new QWidget(Tabs);
    auto *al = new QVBoxLayout(action);
    ActionDelay = Number(options.ActionDelay, action);
    al->addWidget(Row(action, {new QLabel(QStringLiteral("Trigger action after"), action), ActionDelay,
                               new QLabel(QStringLiteral("consecutive failed codes"), action)}));
    HardAct = new QCheckBox(QStringLiteral("Enable Hardware Interaction"), action);
    HardAct->setChecked(options.HardAct);
    al->addWidget(HardAct);
    Line1Def = Levels(action);
    Line1Act = Levels(action);
    Line2Def = Levels(action);
    Line2Act = Levels(action);
    Line1Def->setCurrentIndex(options.Line1Def ? 1 : 0);
    Line1Act->setCurrentIndex(options.Line1Act ? 1 : 0);
    Line2Def->setCurrentIndex(options.Line2Def ? 1 : 0);
    Line2Act->setCurrentIndex(options.Line2Act ? 1 : 0);
    auto *lines = new QWidget(action);
    auto *lrow = new QHBoxLayout(lines);
    lrow->setContentsMargins(0, 0, 0, 0);
    // One group box per output line, each with its Default and Action level, placed side by side.
    for (auto [title, def, act] :
         {std::tuple{"Line 1", Line1Def, Line1Act}, std::tuple{"Line 2", Line2Def, Line2Act}}) {
        auto *box = new QGroupBox(QString::fromLatin1(title), lines);
        auto *bf = new QFormLayout(box);
        bf->addRow(QStringLiteral("Default:"), def);
        bf->addRow(QStringLiteral("Action:"), act);
        lrow->addWidget(box);
    }
    al->addWidget(lines);
    // Software interaction: present, hidden and disabled.
    SoftAct = new QCheckBox(QStringLiteral("Enable Software Interaction"), action);
    SoftAct->setChecked(options.SoftAct);
    auto *software = new QGroupBox(action);
    auto *swl = new QFormLayout(software);
    PrnLang = new QComboBox(software);
    PrnLang->addItems({QStringLiteral("Zebra (ZPLII)"), QStringLiteral("Blazepoint (BPL)")});
    PrnLang->setCurrentIndex(std::clamp(options.PrnLang, 0, 1));
    SelectPrinter = new QPushButton(QStringLiteral("Select Printer..."), software);
    swl->addRow(QStringLiteral("Printer Language:"), PrnLang);
    swl->addRow(SelectPrinter);
    for (QWidget *w : {static_cast<QWidget *>(SoftAct), static_cast<QWidget *>(software)}) {
        w->setVisible(false);
        w->setEnabled(false);
    }
    al->addWidget(SoftAct);
    al->addWidget(software);
    al->addStretch(1);
    Tabs->addTab(action, QStringLiteral("Action"));

    auto *buttons = new QDialogButtonBox(this);
    OK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TJobOptForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Without a settings file that is both readable and writable, OK stays disabled and the dialog
    // can only be cancelled.
    OK->setEnabled(settingsWritable);

    for (QCheckBox *box : {Sequential, DuplicateCheck, DefDB, HardAct})
        connect(box, &QCheckBox::toggled, this, &TJobOptForm::UpdateEnabling);
    // DefDB is also wired to DatabaseRule, because the path shown in the database field depends on
    // it.
    connect(DefDB, &QCheckBox::toggled, this, &TJobOptForm::DatabaseRule);
    // Turning the default on resets the folder to the default jobs folder; turning it off keeps
    // the folder shown, which Browse may then change. The database path follows either way, since
    // the default database is derived from the folder.
    connect(JobPathDef, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            JobPath->setText(inlineJobsFolder_);
            JobPath->setToolTip(inlineJobsFolder_);
        }
        UpdateEnabling();
        DatabaseRule();
    });
    connect(Browse, &QPushButton::clicked, this, [this] {
        QString chosen = JobPath->text();
        // SelectFolder edits chosen in place and returns true only when the operator picks one; a
        // missing trailing '/' is added, e.g. /data/jobs becomes /data/jobs/.
        if (SelectFolder(QStringLiteral("Select Job Folder"), QString(), chosen, true, this)) {
            if (!chosen.endsWith(u'/'))
                chosen += u'/';
            JobPath->setText(chosen);
            JobPath->setToolTip(chosen);
            DatabaseRule();
        }
    });
    connect(ChooseDatabase, &QPushButton::clicked, this, [this] {
        QString start = QFileInfo(DBFileName->text()).absolutePath();
        if (DBFileName->text().isEmpty() || !QFileInfo(start).isDir()) {
            // The default database's folder, made as a job makes it: the
            // operator's own, and none in a job root that runs no job.
            start = QFileInfo(DefaultDatabasePath(JobPath->text())).absolutePath();
            qvsave::HeldFolder made;
            if (!HoldDatabaseFolder(start, made).isEmpty())
                start = JobPath->text();
        }
        // A save dialog lets the operator name a database file that does not exist yet;
        // DontConfirmOverwrite keeps an existing file from raising an overwrite prompt.
        const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Open database file"), start,
                                                          QStringLiteral("SQLite database (*.sqlite3)"), nullptr,
                                                          QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty()) {
            // Chosen at once: Cancel keeps it.
            options_.DBFileName = file;
            // options_ is updated too, so DatabaseRule shows this file again after the default is
            // switched on and back off.
            result_.DBFileName = file;
            DBFileName->setText(file);
            DBFileName->setToolTip(file);
        }
    });
    connect(Import, &QPushButton::clicked, this, [this] {
        // Uses ProgramFolderPath as it stands at the click, so a value the caller set after
        // construction takes effect; a non-empty return is shown to the operator.
        const QString message = StartDuplicatesImport(ProgramFolderPath);
        if (!message.isEmpty())
            Message(message);
    });
    // Brings the enabled states and the database path in line with the initial values before the
    // dialog is shown.
    UpdateEnabling();
    DatabaseRule();
    // Every tab's title in sight.
    setMinimumWidth(Tabs->tabBar()->sizeHint().width() + 2 * layout->contentsMargins().left() + 8);
}

void TJobOptForm::Message(const QString &text)
{
    // A set OnMessage hook receives every message; otherwise a modal warning titled like the
    // dialog shows it.
    if (OnMessage)
        OnMessage(text);
    else
        QMessageBox::warning(this, windowTitle(), text);
}

void TJobOptForm::UpdateEnabling()
{
    // Changes enabled states only, never values: the sequential controls follow Sequential, Browse
    // needs the default folder off, DefDB needs duplicate checking, Choose and Import need
    // duplicate checking with the default database off, and the line levels need lines present and
    // Hardware Interaction ticked.
    for (QWidget *w : sequentialControls_)
        w->setEnabled(Sequential->isChecked());
    Browse->setEnabled(!JobPathDef->isChecked());
    DefDB->setEnabled(DuplicateCheck->isChecked());
    const bool ownDatabase = DuplicateCheck->isChecked() && !DefDB->isChecked();
    ChooseDatabase->setEnabled(ownDatabase);
    Import->setEnabled(ownDatabase);
    HardAct->setEnabled(linesPresent_);
    for (QComboBox *box : {Line1Def, Line1Act, Line2Def, Line2Act})
        box->setEnabled(linesPresent_ && HardAct->isChecked());
    CustomXMin->setEnabled(EnvCustom->isChecked());
    CustomXMax->setEnabled(EnvCustom->isChecked());
}

void TJobOptForm::DatabaseRule()
{
    // The default database path is derived from the folder now shown, so it changes after Browse
    // or JobPathDef. With the default off, the field shows options_.DBFileName: the loaded file,
    // or the one last chosen.
    const QString defaultFile = DefaultDatabasePath(JobPath->text());
    DefDB->setToolTip(QStringLiteral("The default is: ") + defaultFile);
    if (DefDB->isChecked()) {
        DBFileName->setText(defaultFile);
        DBFileName->setToolTip(defaultFile);
    } else {
        DBFileName->setText(options_.DBFileName);
        DBFileName->setToolTip(options_.DBFileName);
    }
    UpdateEnabling();
}

std::optional<TJobOptions> TJobOptForm::Collect(QString *error) const
{
    // Starting from options_ lets settings the form has no control for pass through unchanged.
    TJobOptions o = options_;
    bool allNumbers = true;
    // Every field is parsed before the check, so one bad entry fails the lot: " 12 " reads as 12,
    // while "12a" or an empty box fails. No range is checked here.
    auto number = [&allNumbers](const QLineEdit *edit) {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        allNumbers = allNumbers && ok;
        return value;
    };
    o.IgnoreFirst = number(IgnoreFirst);
    o.Delta = number(Delta);
    o.MaskLeft = number(MaskLeft);
    o.MaskRight = number(MaskRight);
    o.ActionDelay = number(ActionDelay);
    o.CodesPerLabel = number(CodesPerLabel);
    o.ScansPerCode = number(ScansPerCode);
    o.RepeatCount = number(RepeatCount);
    if (!allNumbers) {
        if (error)
            *error = QStringLiteral("Input error!  Please check that there aren't any\r\n"
                                    "letters in an edit box that expects numbers.");
        return std::nullopt;
    }
    o.GenSpec = GenSpec->isChecked();
    o.GradeIndex = GradeIndex->currentIndex();
    // The pass grade is derived from the grade index rather than edited on its own.
    o.PassGrade = PassGradeOfIndex(o.GradeIndex);
    // Checked from Custom downwards; with Fixed checked, or none, the value is 0.
    o.ScanningEnv = EnvCustom->isChecked() ? 3 : EnvHealth->isChecked() ? 2 : EnvRetail->isChecked() ? 1 : 0;
    o.CustomEnvXMin = CustomXMin->value();
    o.CustomEnvXMax = CustomXMax->value();
    o.ITFCheck = ITFCheck->checkedId();
    o.C39Check = C39Check->checkedId();
    o.CDBCheck = CDBCheck->checkedId();
    o.AutoJobName = AutoJobName->isChecked();
    o.JobPathDef = JobPathDef->isChecked();
    o.JobPath = JobPath->text();
    // A group with no button checked gives -1, stored as 0.
    o.SaveAll = std::max(0, SaveAll->checkedId());
    o.Sequential = Sequential->isChecked();
    o.Direction = Direction->currentIndex();
    o.Duplicate = !DuplicateCheck->isChecked();
    o.DefDB = DefDB->isChecked();
    // With the default on, this is the derived default path rather than options_.DBFileName.
    o.DBFileName = DBFileName->text();
    o.DecodeTiming = DecodeTiming->isChecked();
    o.HardAct = HardAct->isChecked();
    // These widgets stay hidden and disabled, so they keep their initial state and the software
    // settings are written back as they were loaded.
    o.SoftAct = SoftAct->isChecked();
    o.PrnLang = PrnLang->currentIndex();
    o.Line1Def = Line1Def->currentIndex();
    o.Line1Act = Line1Act->currentIndex();
    o.Line2Def = Line2Def->currentIndex();
    o.Line2Act = Line2Act->currentIndex();
    // A chosen folder or file that the settings file would store with "?"
    // in it would send the jobs elsewhere after a restart.
    const std::pair<QString, QString> chosen[] = {
        {QStringLiteral("Job folder"), o.JobPathDef ? QString() : o.JobPath},
        {QStringLiteral("Database file"), o.DefDB ? QString() : o.DBFileName}};
    // Only the operator's own choices are tested; a default folder or database goes in as an empty
    // path.
    for (const auto &[what, path] : chosen)
        if (const QString refused = PathNotStorableMessage(what, path); !refused.isEmpty()) {
            *error = refused;
            return std::nullopt;
        }
    // A job root that another operator could rename a job's folder away in
    // would refuse every job: said here, where another can be chosen.
    if (const QString refused = JobRootRefusal(o.JobPath); !refused.isEmpty()) {
        if (error)
            *error = refused;
        return std::nullopt;
    }
    // So would a chosen database whose folder or files another operator
    // could fill with his.
    if (!o.Duplicate && !o.DefDB) {
        // Tested only with duplicate checking on and a chosen file; the refusal is wrapped with
        // the file's name.
        if (const QString refused = ChosenDatabaseRefusal(o.DBFileName); !refused.isEmpty()) {
            if (error)
                *error = QStringLiteral("The duplicates database \"%1\" cannot be used: %2").arg(o.DBFileName, refused);
            return std::nullopt;
        }
    }
    return o;
}

QStringList TJobOptForm::TickedPlugins() const
{
    // Names of the ticked items in list order, spelled as the plug-in files are, not as the
    // settings file lists them.
    QStringList names;
    for (int i = 0; i < Plugins->count(); ++i) {
        if (Plugins->item(i)->checkState() == Qt::Checked)
            names += Plugins->item(i)->text();
    }
    return names;
}

void TJobOptForm::accept()
{
    QString error;
    // Nothing is kept or saved unless Collect accepts every field; a failure shows its text and
    // leaves the dialog open.
    const std::optional<TJobOptions> collected = Collect(&error);
    if (!collected) {
        Message(error);
        return;
    }
    // Without a Save hook, the options are accepted without being written anywhere.
    if (Save) {
        if (const QString why = Save(*collected, TickedPlugins()); !why.isEmpty()) {
            Message(QStringLiteral("The settings were not saved: ") + why);
            return;
        }
    }
    // result_ changes only after a successful save, so Result never returns options the file
    // refused.
    result_ = *collected;
    QDialog::accept();
}

// Returns true only when OK saved the settings and the presenter took the new options.
bool RunJobOptionsDialog(TRunwatch &presenter, QWidget *parent)
{
    // The section "Plugins" as it stands in the file now.
    const QStringList enabled = TIniFile(presenter.SettingsPath()).ReadSection(QString::fromLatin1(kPluginsSection));
    QStringList files;
    // Each .qmx file in the program folder counts as a plug-in, named up to its last dot; the list
    // keeps the directory's own order.
    for (const QFileInfo &file :
         QDir(presenter.Folders().program).entryInfoList({QStringLiteral("*.qmx")}, QDir::Files, QDir::Unsorted))
        files += file.completeBaseName();
    const QFileInfo settings(presenter.SettingsPath());
    TJobOptForm form(presenter.Options(), files, enabled, presenter.LinesPresent(),
                     settings.isReadable() && settings.isWritable(), presenter.Folders().InlineJobs(), parent);
    // Replaces the ProgramFolder() default with the presenter's program folder, the one Import is
    // started with.
    form.ProgramFolderPath = presenter.Folders().program;
    // The file first (one write): a value it did not take (a full disk)
    // never goes into force, and the dialog stays open for another OK or
    // Cancel.
    form.Save = [&presenter](const TJobOptions &options, const QStringList &ticked) {
        TIniFile ini(presenter.SettingsPath());
        // The options and the Plugins section go in within one BeginUpdate/EndUpdate pair. The
        // section is erased first so that unticked plug-ins drop out, then each ticked name is
        // written with the value 1.
        ini.BeginUpdate();
        WriteJobOptions(ini, options);
        ini.EraseSection(QString::fromLatin1(kPluginsSection));
        for (const QString &name : ticked)
            ini.WriteString(QString::fromLatin1(kPluginsSection), name, QStringLiteral("1"));
        return ini.EndUpdate() ? QString() : ini.LastError();
    };
    // The form outlives exec, so its result and its ticks can still be read below.
    if (form.exec() != QDialog::Accepted)
        return false;
    // The file already holds these values; only now do the presenter's options change and the
    // ticked plug-ins go in force.
    presenter.MutableOptions() = form.Result();
    presenter.SetupAccepted(form.TickedPlugins());
    return true;
}
