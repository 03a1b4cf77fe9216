/*
 * Builds a four-page dialog for choosing export fields, plugin columns, fieldbook items and file
 * list settings, and edits a copy of the module's settings held in edit_. The constructor lays out
 * the pages, wires the signals and ends with ShowSettings, which copies the module's settings into
 * edit_ and then into the controls. While the user works, PresetChosen, FieldTicked and
 * PartsChanged keep edit_ and the controls in step; filling_ is raised around every change the
 * code makes itself, so those handlers ignore the signals it causes. On OK, accept checks the file
 * list path, TakeSettings reads every control into edit_, the SaveSettings callback writes it, and
 * only then does the module take edit_.
 */
#include "ChooseFields.h"

#include "SettingsPath.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Adds a row at the end of the list, which owns it, and keeps the item's default flags while
// adding the user-checkable one. Rows created before their list's itemChanged is connected raise
// no handler.
QListWidgetItem *CheckItem(QListWidget *list, const QString &text, bool ticked)
{
    auto *item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Puts the edit and a new "..." button in one row and hands the button back through the reference
// so the caller can connect its click. The button is four dots' text width plus 16 pixels wide,
// and it gets a parent only once the row is installed in a widget's layout.
QHBoxLayout *Browse(QLineEdit *edit, QPushButton *&button)
{
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    button = new QPushButton(QStringLiteral("..."));
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    row->addWidget(button);
    return row;
}

} // namespace

// edit_ starts as a copy of the module's settings; ShowSettings at the end copies them again and
// fills the controls from that copy.
TChooseFieldsDlg::TChooseFieldsDlg(TQuarryDataModule &module, QWidget *parent)
    : QDialog(parent), module_(module), edit_(module.Settings())
{
    setWindowTitle(QStringLiteral("Choose Fields"));
    Pages = new QTabWidget;

    // ---- Barcode Parameters
    auto *barcode = new QWidget;
    auto *available = new QGroupBox(QStringLiteral("Available Fields"));
    PresetTabs = new QTabBar;
    // The code uses a tab's index as the preset number, so the Custom tab's position must equal
    // qpCustom and the order must match what ApplyPreset expects.
    for (const char *preset : {"&Minimal", "&Standard", "&Detailed", "&Full", "&Custom"})
        PresetTabs->addTab(QString::fromLatin1(preset));
    FieldList = new QListWidget;
    // Row i stands for field i: every later loop indexes rows 0 to kQuarryFieldCount - 1 and
    // assumes the names give at least that many rows.
    for (const char *name : QuarryFieldNames)
        CheckItem(FieldList, QString::fromLatin1(name), false);
    auto *availableLayout = new QVBoxLayout(available);
    availableLayout->addWidget(PresetTabs);
    availableLayout->addWidget(FieldList);
    auto *options = new QGroupBox(QStringLiteral("Export Options"));
    UseFieldNames = new QCheckBox(QStringLiteral("Use Field &Names"));
    UseFieldNames->setToolTip(QStringLiteral("Place field names in the first line of the exported CSV file"));
    Delimiter = new QLineEdit;
    TemplateLineBreaks = new QCheckBox(QStringLiteral("Template Line Breaks"));
    TemplateLineBreaks->setToolTip(QStringLiteral(
        "Place each Tallyman tag on its own line in the exported template file. Use with Tallyman's '-n' option."));
    auto *optionsLayout = new QFormLayout(options);
    optionsLayout->addRow(UseFieldNames);
    optionsLayout->addRow(QStringLiteral("Delimiter:"), Delimiter);
    optionsLayout->addRow(TemplateLineBreaks);
    auto *barcodeLayout = new QHBoxLayout(barcode);
    barcodeLayout->addWidget(available, 2);
    barcodeLayout->addWidget(options, 1, Qt::AlignTop);
    Pages->addTab(barcode, QStringLiteral("Barcode Parameters"));

    // ---- Plugin Fields
    auto *pluginPage = new QWidget;
    PluginList = new QListWidget;
    auto *output = new QGroupBox(QStringLiteral("Data Output"));
    PartDescription = new QCheckBox(QStringLiteral("Description"));
    PartResult = new QCheckBox(QStringLiteral("Result"));
    PartReturnValue = new QCheckBox(QStringLiteral("Return Value"));
    PluginFormat = new QLineEdit;
    NotPresent = new QLineEdit;
    auto *outputLayout = new QFormLayout(output);
    outputLayout->addRow(PartDescription);
    outputLayout->addRow(PartResult);
    outputLayout->addRow(PartReturnValue);
    outputLayout->addRow(QStringLiteral("Format:"), PluginFormat);
    outputLayout->addRow(QStringLiteral("If Not Present:"), NotPresent);
    auto *pluginLayout = new QHBoxLayout(pluginPage);
    auto *pluginLeft = new QVBoxLayout;
    pluginLeft->addWidget(new QLabel(QStringLiteral("Available Plugins:")));
    pluginLeft->addWidget(PluginList);
    pluginLayout->addLayout(pluginLeft, 1);
    pluginLayout->addWidget(output, 1, Qt::AlignTop);
    Pages->addTab(pluginPage, QStringLiteral("Plugin Fields"));

    // ---- Fieldbook Fields
    auto *fieldbookPage = new QWidget;
    FieldbookIni = new QLineEdit;
    QPushButton *iniBrowse = nullptr;
    QHBoxLayout *iniRow = Browse(FieldbookIni, iniBrowse);
    FieldbookName = new QComboBox;
    ItemList = new QListWidget;
    auto *headings = new QGroupBox(QStringLiteral("Column Headings"));
    HeadingShort = new QRadioButton(QStringLiteral("Short Name"));
    HeadingDescription = new QRadioButton(QStringLiteral("Description"));
    auto *headingsLayout = new QVBoxLayout(headings);
    headingsLayout->addWidget(HeadingShort);
    headingsLayout->addWidget(HeadingDescription);
    auto *script = new QGroupBox(QStringLiteral("Tallyman Script:"));
    ScriptEmbedded = new QRadioButton(QStringLiteral("Embedded"));
    ScriptSameFolder = new QRadioButton(QStringLiteral("External (in same directory)"));
    ScriptAbsolute = new QRadioButton(QStringLiteral("External (absolute path)"));
    auto *scriptLayout = new QVBoxLayout(script);
    scriptLayout->addWidget(ScriptEmbedded);
    scriptLayout->addWidget(ScriptSameFolder);
    scriptLayout->addWidget(ScriptAbsolute);
    auto *fieldbookForm = new QFormLayout;
    fieldbookForm->addRow(QStringLiteral("IniFile:"), iniRow);
    fieldbookForm->addRow(QStringLiteral("Plugin Name:"), FieldbookName);
    auto *fieldbookRight = new QVBoxLayout;
    fieldbookRight->addWidget(headings);
    fieldbookRight->addWidget(script);
    fieldbookRight->addStretch();
    auto *fieldbookLower = new QHBoxLayout;
    auto *itemsColumn = new QVBoxLayout;
    itemsColumn->addWidget(new QLabel(QStringLiteral("Defined Fields:")));
    itemsColumn->addWidget(ItemList);
    fieldbookLower->addLayout(itemsColumn, 1);
    fieldbookLower->addLayout(fieldbookRight, 1);
    auto *fieldbookLayout = new QVBoxLayout(fieldbookPage);
    fieldbookLayout->addLayout(fieldbookForm);
    fieldbookLayout->addLayout(fieldbookLower);
    // addTab returns the page's index, the third tab, so 2, which ShowSettings uses to show or
    // hide this page.
    fieldbookPage_ = Pages->addTab(fieldbookPage, QStringLiteral("Fieldbook Fields"));

    // ---- File List Settings
    auto *listPage = new QWidget;
    FileNameList = new QLineEdit;
    QPushButton *listBrowse = nullptr;
    QHBoxLayout *listRow = Browse(FileNameList, listBrowse);
    auto *import = new QGroupBox(QStringLiteral("Import Options"));
    StoreDataPath = new QCheckBox(QStringLiteral("Store &Data Path"));
    AllowDuplicates = new QCheckBox(QStringLiteral("Allow D&uplicate Filenames"));
    CodePrefix = new QLineEdit;
    auto *importLayout = new QFormLayout(import);
    importLayout->addRow(StoreDataPath);
    importLayout->addRow(AllowDuplicates);
    importLayout->addRow(QStringLiteral("Code &Prefix:"), CodePrefix);
    auto *listLayout = new QFormLayout(listPage);
    listLayout->addRow(QStringLiteral("File Name List:"), listRow);
    listLayout->addRow(import);
    Pages->addTab(listPage, QStringLiteral("File List Settings"));

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addWidget(buttons);
    resize(640, 460);

    connect(buttons, &QDialogButtonBox::accepted, this, &TChooseFieldsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TChooseFieldsDlg::reject);
    // These connections come after the field rows are built, so the unchecked states set by
    // CheckItem trigger no FieldTicked.
    connect(PresetTabs, &QTabBar::currentChanged, this, &TChooseFieldsDlg::PresetChosen);
    connect(FieldList, &QListWidget::itemChanged, this, &TChooseFieldsDlg::FieldTicked);
    for (QCheckBox *part : {PartDescription, PartResult, PartReturnValue})
        connect(part, &QCheckBox::toggled, this, &TChooseFieldsDlg::PartsChanged);
    // A typed path reloads the defined fields only when editing ends, not on each keystroke.
    connect(FieldbookIni, &QLineEdit::editingFinished, this, &TChooseFieldsDlg::ReadItems);
    // ShowSettings' clear and addItem also emit this signal, which filling_ ignores. For a user's
    // choice the name goes into edit_, and the module's settings take it only for the moment
    // LocateFieldbookFile runs, then get their saved copy back. The path shown is whatever the
    // module's fieldbook holds after locating, and the item list is reloaded from it.
    connect(FieldbookName, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        if (filling_)
            return;
        edit_.FieldbookName = name;
        TQuarrySettings keep = module_.Settings();
        module_.Settings().FieldbookName = name;
        module_.LocateFieldbookFile();
        module_.Settings() = keep;
        FieldbookIni->setText(module_.Fieldbook().File());
        ReadItems();
    });
    // The dialog opens at the current path. An empty result means it was cancelled, so the path
    // and items stay as they were.
    connect(iniBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), FieldbookIni->text(),
                                                          QStringLiteral("INI files (*.ini);;All files (*.*)"));
        if (!file.isEmpty()) {
            FieldbookIni->setText(file);
            ReadItems();
        }
    });
    // Only the path text changes here. Nothing is loaded, and the path is checked in accept.
    connect(listBrowse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), FileNameList->text(),
                                                          QStringLiteral("Database files (*.db*);;All files (*.*)"));
        if (!file.isEmpty())
            FileNameList->setText(file);
    });
    ShowSettings();
}

// Calling this again drops any unsaved edits, because edit_ is copied afresh from the module.
void TChooseFieldsDlg::ShowSettings()
{
    // Each setter below can emit a signal that reaches a handler (itemChanged, currentChanged,
    // toggled, currentTextChanged). The flag makes those handlers return, so filling cannot switch
    // to Custom or overwrite the stored plugin format.
    filling_ = true;
    edit_ = module_.Settings();
    for (int i = 0; i < kQuarryFieldCount; ++i)
        FieldList->item(i)->setCheckState(edit_.Enabled[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    PresetTabs->setCurrentIndex(edit_.Presets);
    UseFieldNames->setChecked(edit_.UseFieldNames);
    Delimiter->setText(edit_.Delimiter);
    TemplateLineBreaks->setChecked(edit_.TemplateLineBreaks);
    PluginList->clear();
    FieldbookName->clear();
    // Each available plugin becomes both a checkable row and a fieldbook choice, in the same
    // order.
    for (const QString &name : edit_.AvailablePlugins) {
        CheckItem(PluginList, name, edit_.PluginTicked(name));
        FieldbookName->addItem(name);
    }
    // The combo is not editable, so a name that is not among the plugins selects nothing new and
    // the first plugin added stays current.
    FieldbookName->setCurrentText(edit_.FieldbookName);
    PartDescription->setChecked(edit_.PluginDescription);
    PartResult->setChecked(edit_.PluginResult);
    PartReturnValue->setChecked(edit_.PluginReturnValue);
    PluginFormat->setText(edit_.PluginFormat);
    NotPresent->setText(edit_.NotPresent);
    FieldbookIni->setText(module_.Fieldbook().File());
    (edit_.ColumnHeadings == 1 ? HeadingDescription : HeadingShort)->setChecked(true);
    (edit_.FieldbookScript == 2 ? ScriptAbsolute : edit_.FieldbookScript == 1 ? ScriptSameFolder : ScriptEmbedded)->setChecked(true);
    FileNameList->setText(edit_.FileNameList);
    StoreDataPath->setChecked(edit_.StoreDataPath);
    AllowDuplicates->setChecked(edit_.AllowDupFiles);
    CodePrefix->setText(edit_.CodePrefix);
    // The fieldbook page is shown only while the configured fieldbook plugin is available.
    Pages->setTabVisible(fieldbookPage_, edit_.PluginAvailable(edit_.FieldbookName));
    filling_ = false;
    // Runs after filling_ is cleared and loads the defined fields from the path just put in
    // FieldbookIni.
    ReadItems();
}

// The file is loaded again on each call. Each row reads "Name=Caption", and TakeSettings takes the
// name back as the text before the first '='. A file that yields no items leaves the list empty.
void TChooseFieldsDlg::ReadItems()
{
    TFieldbookConfig config;
    config.Load(FieldbookIni->text());
    ItemList->clear();
    for (const TFieldbookItem &item : config.Items())
        CheckItem(ItemList, item.Name + u'=' + item.Caption, edit_.ItemTicked(item.Name));
}

// Ignored while filling_ is set, so a programmatic tab change does not apply a preset.
void TChooseFieldsDlg::PresetChosen(int preset)
{
    if (filling_)
        return;
    // Leaving the Custom tab keeps its ticks.
    if (edit_.Presets == qpCustom)
        for (int i = 0; i < kQuarryFieldCount; ++i)
            edit_.Custom[static_cast<size_t>(i)] = FieldList->item(i)->checkState() == Qt::Checked;
    // The new preset decides the field ticks, and its resulting Enabled flags are shown below.
    edit_.ApplyPreset(preset);
    // Without the flag, each row's change would reach FieldTicked, which would switch the tabs
    // back to Custom.
    filling_ = true;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        FieldList->item(i)->setCheckState(edit_.Enabled[static_cast<size_t>(i)] ? Qt::Checked : Qt::Unchecked);
    filling_ = false;
}

// Any tick by the user copies all rows into Enabled, not just the one that changed.
void TChooseFieldsDlg::FieldTicked()
{
    if (filling_)
        return;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        edit_.Enabled[static_cast<size_t>(i)] = FieldList->item(i)->checkState() == Qt::Checked;
    if (PresetTabs->currentIndex() != qpCustom) {
        // Without the flag, PresetChosen would run for the Custom tab and replace the user's ticks
        // with the Custom preset. The ticks reach Custom only when the tab is left or OK is
        // pressed.
        filling_ = true;
        PresetTabs->setCurrentIndex(qpCustom);
        filling_ = false;
        edit_.Presets = qpCustom;
    }
}

// Replaces the format text with the default for the three parts ticked, overwriting any format
// typed by hand; ShowSettings' setChecked calls are ignored so the stored format survives filling.
void TChooseFieldsDlg::PartsChanged()
{
    if (filling_)
        return;
    PluginFormat->setText(DefaultPluginFormat(PartDescription->isChecked(), PartResult->isChecked(),
                                              PartReturnValue->isChecked()));
}

// Only edit_ changes here. The module's settings stay untouched until accept has saved.
void TChooseFieldsDlg::TakeSettings()
{
    TQuarrySettings &s = edit_;
    for (int i = 0; i < kQuarryFieldCount; ++i)
        s.Enabled[static_cast<size_t>(i)] = FieldList->item(i)->checkState() == Qt::Checked;
    s.Presets = PresetTabs->currentIndex();
    // Only on the Custom tab do the current ticks become the stored Custom set.
    if (s.Presets == qpCustom)
        s.Custom = s.Enabled;
    s.UseFieldNames = UseFieldNames->isChecked();
    // An empty delimiter becomes ","; so does one UsableDelimiter refuses, and that case also
    // shows a warning.
    s.Delimiter = Delimiter->text().isEmpty() ? QStringLiteral(",") : Delimiter->text();
    if (!UsableDelimiter(s.Delimiter)) {
        s.Delimiter = QStringLiteral(",");
        QMessageBox::warning(this, windowTitle(), RefusedDelimiterText());
    }
    s.TemplateLineBreaks = TemplateLineBreaks->isChecked();
    // Keys are the lowercased plugin names. Entries are inserted into the existing map rather than
    // a fresh one.
    for (int i = 0; i < PluginList->count(); ++i)
        s.Plugins.insert(PluginList->item(i)->text().toLower(), PluginList->item(i)->checkState() == Qt::Checked);
    s.PluginDescription = PartDescription->isChecked();
    s.PluginResult = PartResult->isChecked();
    s.PluginReturnValue = PartReturnValue->isChecked();
    s.PluginFormat = PluginFormat->text();
    s.NotPresent = NotPresent->text();
    // With no plugin in the combo, the previous fieldbook name is kept.
    s.FieldbookName = FieldbookName->currentText().isEmpty() ? s.FieldbookName : FieldbookName->currentText();
    for (int i = 0; i < ItemList->count(); ++i)
        s.FieldbookItems.insert(ItemList->item(i)->text().section(u'=', 0, 0), ItemList->item(i)->checkState() == Qt::Checked);
    // Uses the same numbering that ShowSettings reads: 1 for description headings, 2 or 1 for
    // absolute or same-folder scripts, 0 for the rest.
    s.ColumnHeadings = HeadingDescription->isChecked() ? 1 : 0;
    s.FieldbookScript = ScriptAbsolute->isChecked() ? 2 : ScriptSameFolder->isChecked() ? 1 : 0;
    s.FileNameList = FileNameList->text();
    s.StoreDataPath = StoreDataPath->isChecked();
    s.AllowDupFiles = AllowDuplicates->isChecked();
    s.CodePrefix = CodePrefix->text();
}

// The file list path is checked before anything is taken from the controls. A refusal puts the
// focus back on that field and leaves the dialog open.
void TChooseFieldsDlg::accept()
{
    // The list's name goes into quarry.ini: one that the file would store
    // with "?" in it would lose the list after a restart.
    if (const QString refused = PathNotStorableMessage(QStringLiteral("File list"), FileNameList->text());
        !refused.isEmpty()) {
        if (OnMessage)
            OnMessage(refused);
        else
            QMessageBox::warning(this, windowTitle(), refused);
        FileNameList->setFocus();
        return;
    }
    // Runs only after the path check has passed.
    TakeSettings();
    // The file first: a choice it did not take must not stay in force, and
    // the window stays open with it for another OK or Cancel.
    if (SaveSettings) {
        // An empty string means the settings were written. Without a SaveSettings callback,
        // nothing is written and the settings are handed over directly.
        if (const QString unsaved = SaveSettings(edit_); !unsaved.isEmpty()) {
            if (OnMessage)
                OnMessage(unsaved);
            else
                QMessageBox::warning(this, windowTitle(), unsaved);
            return;
        }
    }
    // Reached only after a successful save or with no callback. The module takes the whole edited
    // copy, then the fieldbook path typed or located in the dialog.
    module_.Settings() = edit_;
    module_.SetFieldbookFile(FieldbookIni->text());
    QDialog::accept();
}
