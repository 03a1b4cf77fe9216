/*
 * A settings dialog for the lookup plugin, with four pages (database, fields, parsing, results)
 * built by the constructor. Tables of member pointers tie check boxes and line edits to fields of
 * LookupSettings and TParsingOptions. ToControls copies the plugin's settings into the controls
 * and FromControls copies them back. While controls are being filled, loading_ is raised so that
 * their change signals do not write half-loaded values back. Changes that need work done
 * (connection, table, field list, renames, local files) go through TSettingsEditor, and the
 * controls are refilled afterwards. OK saves to the plugin's settings file, Cancel reloads from
 * it, and closing asks first through askSaveChanges; each host callback is skipped when it is
 * empty.
 */
#include "SettingsForm.h"

#include "IniFiles.h"
#include "LookupPlugin.h"
#include "SettingsFormRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Gives the caption of parsing tab tab by indexing an eight-entry table with no check, so tab must
// be 0 to 7. The order must match the Parsing.Symbology indices, because currentTab_ serves both
// as the tab index and as the index into Symbology.
QString TabText(int tab)
{
    static const char *const tabs[] = {"EAN/UPC", "Code 39", "ITF", "Codabar", "Code 128", "Databar", "MSI", "Code 93"};
    return QString::fromLatin1(tabs[tab]);
}

// Sets the Qt object name and returns the same widget, so that creating, naming and storing a
// widget fit in one expression.
template <class T>
T *Named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A named check box with a Latin-1 caption, owned by parent.
QCheckBox *Box(QWidget *parent, const char *name, const char *caption)
{
    return Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
}

// A named, empty line edit owned by parent.
QLineEdit *Edit(QWidget *parent, const char *name)
{
    return Named(new QLineEdit(parent), name);
}

// One row for EditGroup: the label text, the object name, and the member pointer that receives the
// new edit, so that the caller's field is filled in as the group is built.
struct EditRow {
    const char *label, *name;
    QLineEdit **edit;
};

// A titled group of labelled text boxes, one a row.
QGroupBox *EditGroup(QWidget *parent, const char *title, const char *name, std::initializer_list<EditRow> rows)
{
    // Each row's edit is parented to the group and written through row.edit before it is laid out,
    // so the form's pointer is valid once this returns.
    auto *group = Named(new QGroupBox(QString::fromLatin1(title), parent), name);
    auto *layout = new QFormLayout(group);
    for (const EditRow &row : rows) {
        *row.edit = Edit(group, row.name);
        layout->addRow(QString::fromLatin1(row.label), *row.edit);
    }
    return group;
}

// A titled group of radio buttons, numbered in order.
QGroupBox *Choice(QWidget *parent, const char *title, std::initializer_list<const char *> items, QButtonGroup *&group,
                  const char *name, bool horizontal = false)
{
    auto *box = new QGroupBox(QString::fromLatin1(title), parent);
    box->setObjectName(QString::fromLatin1(name));
    // The cast gives both branches of the conditional the common type QBoxLayout; without it the
    // two layout types would not combine.
    QBoxLayout *layout = horizontal ? static_cast<QBoxLayout *>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    // The button group is a QObject child of the box. The ids start at 0 in item order, so for
    // example "Oracle" in the dialect choice is id 3, and that id is the value stored in the
    // setting.
    group = new QButtonGroup(box);
    // The button group carries the same object name as its box.
    group->setObjectName(QString::fromLatin1(name));
    int id = 0;
    for (const char *item : items) {
        auto *button = new QRadioButton(QString::fromLatin1(item), box);
        group->addButton(button, id++);
        layout->addWidget(button);
    }
    return box;
}

// Ticks the button with this id. An id with no button, such as 6 in a four-item group, leaves the
// current choice as it was instead of failing.
void Check(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// Replaces the items and then selects text. If text is listed, it is selected. If the box is
// editable, the text is shown unlisted. Otherwise the index becomes -1: for example, "Price"
// missing from the non-editable lookup-index box gives an empty currentText, which FromControls
// then stores as an empty LookupField.
void SetCombo(QComboBox *combo, const QStringList &items, const QString &text)
{
    combo->clear();
    combo->addItems(items);
    const int at = combo->findText(text);
    if (at >= 0)
        combo->setCurrentIndex(at);
    else if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(-1);
}

// Converts each std::string to a QString in order, keeping duplicates and empty entries.
QStringList Texts(const std::vector<std::string> &items)
{
    QStringList out;
    for (const std::string &i : items)
        out << ToQ(i);
    return out;
}

}  // namespace

// The page builders must run before the binding tables are filled, because the builders assign the
// widget pointers the tables hold. The final ToControls needs both.
TSettingsForm::TSettingsForm(TLookupPlugin &plugin, TSettingsEditor &editor, QWidget *parent)
    : QDialog(parent), plugin_(plugin), editor_(editor)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Lookup Settings"));
    resize(640, 460);
    PageControl = Named(new QTabWidget(this), "PageControl");
    PageControl->addTab(DatabasePage(), QStringLiteral("&Database"));
    PageControl->addTab(FieldsPage(), QStringLiteral("&Fields"));
    PageControl->addTab(ParsingPage(), QStringLiteral("&Parsing"));
    PageControl->addTab(ResultsPage(), QStringLiteral("&Results"));
    // The three bottom buttons are laid out below the pages, with a stretch pushing OK and Cancel
    // to the right.
    auto *defaults = Named(new QPushButton(QStringLiteral("Default Settings"), this), "BDefaultSettings");
    auto *ok = Named(new QPushButton(QStringLiteral("OK"), this), "BOK");
    auto *cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BCancel");
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(defaults);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    // Above the pages, so that it is seen whichever page is shown.
    LPasswordWarning = Named(new QLabel(this), "LPasswordWarning");
    LPasswordWarning->setWordWrap(true);
    LPasswordWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    LPasswordWarning->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LPasswordWarning);
    layout->addWidget(PageControl);
    layout->addLayout(bottom);
    // Each button forwards to a member so that the same handlers can be called without a click.
    connect(defaults, &QPushButton::clicked, this, [this] { DefaultSettingsClick(); });
    connect(ok, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    // The controls that show one setting each, both ways.
    boxes_ = {{CBWarnNoIndex, &LookupSettings::WarnNoIndex}, {CBConfigButton, &LookupSettings::ConfigButton},
        {CBFieldNamesInFirstRecord, &LookupSettings::FieldNamesInFirstRecord},
        {CBIgnoreCase, &LookupSettings::IgnoreCase}, {CBPartialMatch, &LookupSettings::PartialMatch},
        {CBWarnOnDuplicates, &LookupSettings::WarnOnDuplicates}, {CBPromptForRef, &LookupSettings::PromptForRef},
        {CBDatabase, &LookupSettings::RetDatabase}, {CBTable, &LookupSettings::RetTable},
        {CBLookupIndex, &LookupSettings::RetLookupIndex}, {CBKey, &LookupSettings::RetKey},
        {CBReturnKey, &LookupSettings::ReturnKey}, {CBProductField, &LookupSettings::RetProductField},
        {CBDuplicateCount, &LookupSettings::RetDuplicateCount}, {CBInsertNew, &LookupSettings::InsertNew},
        {CBReturnNotFound, &LookupSettings::ReturnNotFound}, {CBNotFoundError, &LookupSettings::NotFoundError},
        {CBBlankError, &LookupSettings::BlankError}};
    // Line edits for string settings, copied as typed in both directions: unlike the parsing
    // prefix and suffix, they are not escaped or unescaped.
    edits_ = {{ECustomDelimChar, &LookupSettings::CustomDelimChar},
        {ECustomQuoteChar, &LookupSettings::CustomQuoteChar}, {LELogFieldFound, &LookupSettings::LogFound},
        {LELogFieldNewRec, &LookupSettings::LogNewRec}, {LELogFieldMismatch, &LookupSettings::LogMismatch},
        {EDelimiter, &LookupSettings::Delimiter}, {EFormatFound, &LookupSettings::FormatFound},
        {EFormatNotFound, &LookupSettings::FormatNotFound}, {ENotFoundMsg, &LookupSettings::NotFoundMsg},
        {EBlankDescMsg, &LookupSettings::BlankDescMsg}, {EDBErrorMsg, &LookupSettings::DBErrorMsg},
        {EDesc, &LookupSettings::Desc}};
    // These parsing options are shared by every symbology tab; the per-tab ones live in
    // Symbology[currentTab_] and are handled in ParsingToControls and ParsingFromControls.
    parsingBoxes_ = {{CBEAN13, &TParsingOptions::EAN13}, {CBEAN8, &TParsingOptions::EAN8},
        {CBUPC, &TParsingOptions::UPC}, {CBExpand, &TParsingOptions::Expand}, {CBOtherEAN, &TParsingOptions::OtherEAN},
        {CBEAN128, &TParsingOptions::EAN128}, {CBRemoveF1, &TParsingOptions::RemoveF1},
        {CBExtractGTIN, &TParsingOptions::ExtractGTIN}, {CBGTINSearch, &TParsingOptions::GTINSearch},
        {CBOtherC128, &TParsingOptions::OtherC128}, {CBDatabar14Limited, &TParsingOptions::Databar14Limited},
        {CBDatabarExpanded, &TParsingOptions::DatabarExpanded},
        {CBDatabarExtractGTIN, &TParsingOptions::DatabarExtractGTIN}};
    PageControl->setCurrentIndex(0);
    // Fills every control from the plugin's settings, including the parsing page for the current
    // tab.
    ToControls();
}

QWidget *TSettingsForm::DatabasePage()
{
    auto *page = new QWidget(this);
    CBConnectionStr = Named(new QComboBox(page), "CBConnectionStr");
    // Editable with NoInsert, so a typed string is never added to the list; it is read through
    // currentText when editing finishes.
    CBConnectionStr->setEditable(true);
    CBConnectionStr->setInsertPolicy(QComboBox::NoInsert);
    CBTableName = Named(new QComboBox(page), "CBTableName");
    CBTableName->setEditable(true);
    CBTableName->setInsertPolicy(QComboBox::NoInsert);
    BEditConnection = Named(new QPushButton(QStringLiteral("Edit Connection..."), page), "BEditConnection");
    BOpen = Named(new QPushButton(QStringLiteral("&Open local file..."), page), "BOpen");
    BViewRecord = Named(new QPushButton(QStringLiteral("&View Record"), page), "BViewRecord");
    BViewData = Named(new QPushButton(QStringLiteral("View &Data"), page), "BViewData");
    CBWarnNoIndex = Box(page, "CBWarnNoIndex", "Warn if not indexed");
    CBConfigButton = Box(page, "CBConfigButton", "Show Configure Button");
    CBDebugMessages = Box(page, "CBDebugMessages", "Show Debug Messages");
    // The CSV options group, whose three controls are bound through boxes_ and edits_.
    auto *csv = Named(new QGroupBox(QStringLiteral("CSV Options:"), page), "GBCSVOptions");
    CBFieldNamesInFirstRecord = Box(csv, "CBFieldNamesInFirstRecord", "Field names from first record");
    ECustomDelimChar = Edit(csv, "ECustomDelimChar");
    ECustomQuoteChar = Edit(csv, "ECustomQuoteChar");
    auto *csvLayout = new QFormLayout(csv);
    csvLayout->addRow(CBFieldNamesInFirstRecord);
    csvLayout->addRow(QStringLiteral("Delimiter:"), ECustomDelimChar);
    csvLayout->addRow(QStringLiteral("Quote:"), ECustomQuoteChar);
    // Ids 0 to 3 follow the item order and are stored in SQLDialect.
    QGroupBox *dialect =
        Choice(page, "SQL Dialect:", {"Automatic", "MySQL", "MSSQL", "Oracle"}, RGSQLDialect, "RGSQLDialect");
    // Ids 0 to 4 are stored in SQLSpaceColDelim.
    QGroupBox *spaces = Choice(page, "SQL Space Column Delimiter",
                               {"None", "Backtick ``", "Square brackets []", "Double quotes \"\"", "Single quotes ''"},
                               RGSQLSpaceColDelim, "RGSQLSpaceColDelim");

    // Rows 0 and 1 hold the two combo boxes spanning two columns, row 2 the buttons, and row 3 the
    // check boxes beside the two choice groups.
    auto *grid = new QGridLayout(page);
    auto *connectionLabel = new QLabel(QStringLiteral("&Connection String:"), page);
    connectionLabel->setBuddy(CBConnectionStr);
    auto *tableLabel = new QLabel(QStringLiteral("&Table Name:"), page);
    tableLabel->setBuddy(CBTableName);
    grid->addWidget(connectionLabel, 0, 0);
    grid->addWidget(CBConnectionStr, 0, 1, 1, 2);
    grid->addWidget(tableLabel, 1, 0);
    grid->addWidget(CBTableName, 1, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BEditConnection, BOpen, BViewRecord, BViewData})
        buttons->addWidget(b);
    grid->addLayout(buttons, 2, 0, 1, 3);
    auto *boxes = new QVBoxLayout;
    boxes->addWidget(CBWarnNoIndex);
    boxes->addWidget(CBConfigButton);
    boxes->addWidget(CBDebugMessages);
    boxes->addWidget(csv);
    boxes->addStretch();
    grid->addLayout(boxes, 3, 0, 1, 1);
    grid->addWidget(dialect, 3, 1, Qt::AlignTop);
    grid->addWidget(spaces, 3, 2, Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    // The editor reports what it could not write through this form's Report, which drops empty
    // text.
    editor_.notWritten = [this](const std::string &text) { Report(text); };
    connect(CBDebugMessages, &QCheckBox::toggled, this, [this](bool on) {
        // The callback is cleared first and set again only when the box is ticked, so unticking
        // stops the debug messages.
        editor_.debugMessage = nullptr;
        if (on)
            editor_.debugMessage = [this](const std::string &text) { Report(text); };
    });
    connect(BOpen, &QPushButton::clicked, this, [this] { OpenClick(); });
    connect(BEditConnection, &QPushButton::clicked, this, [this] { EditConnectionClick(); });
    // A connection string picked from the list or typed (when the box is
    // left), not every keystroke of it.
    const auto connectionChanged = [this] {
        const std::string text = FromQ(CBConnectionStr->currentText());
        // Picking an item can also end the edit, so both signals may fire for one change.
        // Comparing with the stored ConnectionStr makes the second call do nothing, and loading_
        // blocks calls made while the form is being filled.
        if (loading_ || text == editor_.Settings().ConnectionStr)
            return;
        editor_.ConnectionTyped(text);
        // Raised while the table list is refilled so that the table box's signals do not run
        // TableChosen for a table the user did not pick.
        loading_ = true;
        SetCombo(CBTableName, Texts(plugin_.Tables()), ToQ(editor_.Settings().TableName));
        loading_ = false;
    };
    connect(CBConnectionStr, &QComboBox::activated, this, connectionChanged);
    connect(CBConnectionStr->lineEdit(), &QLineEdit::editingFinished, this, connectionChanged);
    connect(CBTableName, &QComboBox::activated, this, [this] { TableChosen(); });
    connect(CBTableName->lineEdit(), &QLineEdit::editingFinished, this, [this] { TableChosen(); });
    connect(CBFieldNamesInFirstRecord, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        // The editor returns an empty string on success. The field lists are refilled either way,
        // because field names taken from the first record change the list.
        const std::string failure = editor_.SetFieldNamesInFirstRecord(on);
        FieldListsToControls();
        Report(failure);
    });
    connect(BViewRecord, &QPushButton::clicked, this, [this] {
        // The record view is given the current record before the host is asked to show it; when
        // there is no showRecordView callback, only the update happens.
        plugin_.RecordView().ShowCurrentRecord();
        if (showRecordView)
            showRecordView();
    });
    connect(BViewData, &QPushButton::clicked, this, [this] {
        if (showData)
            showData();
    });
    return page;
}

// The field page: the lookup, order and log field choices on the left, the tickable result fields
// on the right.
QWidget *TSettingsForm::FieldsPage()
{
    auto *page = new QWidget(this);
    CBLookupIndexField = Named(new QComboBox(page), "CBLookupIndexField");
    CBIgnoreCase = Box(page, "CBIgnoreCase", "Ignore Case");
    CBPartialMatch = Box(page, "CBPartialMatch", "Partial Match");
    CBWarnOnDuplicates = Box(page, "CBWarnOnDuplicates", "Warn on Duplicates");
    LProductFields = Named(new QLabel(QStringLiteral("&Result Fields:"), page), "LProductFields");
    CLBProductFields = Named(new QListWidget(page), "CLBProductFields");
    LProductFields->setBuddy(CLBProductFields);
    CBPromptForRef = Box(page, "CBPromptForRef", "Prompt for Reference");
    CBLogField = Named(new QComboBox(page), "CBLogField");
    GBLogFieldValues = EditGroup(page, "Log Field Values:", "GBLogFieldValues",
                                 {{"Found:", "LELogFieldFound", &LELogFieldFound},
                                  {"New Record:", "LELogFieldNewRec", &LELogFieldNewRec},
                                  {"Mismatch:", "LELogFieldMismatch", &LELogFieldMismatch}});
    CBOrderByField = Named(new QComboBox(page), "CBOrderByField");
    CBOrderDescending = Box(page, "CBOrderDescending", "Descending");

    auto *left = new QFormLayout;
    left->addRow(QStringLiteral("Lookup &Index:"), CBLookupIndexField);
    left->addRow(CBIgnoreCase);
    left->addRow(CBPartialMatch);
    left->addRow(CBWarnOnDuplicates);
    left->addRow(QStringLiteral("Log Field:"), CBLogField);
    left->addRow(GBLogFieldValues);
    left->addRow(QStringLiteral("Order &by:"), CBOrderByField);
    left->addRow(CBOrderDescending);
    auto *right = new QVBoxLayout;
    right->addWidget(LProductFields);
    right->addWidget(CLBProductFields);
    right->addWidget(CBPromptForRef);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // activated fires only for the user's choice, not for SetCombo, so refilling the list does not
    // call the editor.
    connect(CBLookupIndexField, &QComboBox::activated, this,
            [this] { editor_.SetLookupField(FromQ(CBLookupIndexField->currentText())); });
    connect(CBOrderByField, &QComboBox::activated, this,
            [this] { editor_.SetOrderByField(FromQ(CBOrderByField->currentText())); });
    // currentTextChanged also fires while SetCombo refills the list. Visibility is therefore
    // updated every time, but the editor is told only outside loading. The empty first entry means
    // no log field and hides the value group.
    connect(CBLogField, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        GBLogFieldValues->setVisible(!text.isEmpty());
        if (!loading_)
            editor_.SetLogField(FromQ(text));
    });
    connect(CBIgnoreCase, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_)
            editor_.SetIgnoreCase(on);
    });
    connect(CBPartialMatch, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_)
            editor_.SetPartialMatch(on);
    });
    connect(CBOrderDescending, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_)
            editor_.SetOrderDescending(on);
    });
    // itemChanged also fires as FieldListsToControls creates and ticks each item, hence the guard.
    // The row matches the FieldNames index because the list is built in that order.
    connect(CLBProductFields, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (!loading_)
            editor_.TickField(static_cast<size_t>(CLBProductFields->row(item)), item->checkState() == Qt::Checked);
    });
    connect(CLBProductFields, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        // Renaming is offered only for a CSV source and only when the host supplies askFieldName;
        // an empty answer counts as cancelled.
        if (!plugin_.Facade().UseCSV() || !askFieldName)
            return;
        const QString name = askFieldName(item->text());
        if (name.isEmpty())
            return;
        try {
            // A true return means the name changed and the lists are rebuilt. On an exception they
            // are rebuilt too, so they show what the editor holds, and then the error is reported.
            if (editor_.RenameField(static_cast<size_t>(CLBProductFields->row(item)), FromQ(name)))
                FieldListsToControls();
        } catch (const std::exception &e) {
            FieldListsToControls();
            Report(std::string(e.what()));
        }
    });
    // Only the caption changes here; PromptForRef itself is read from the box through boxes_ by
    // FromControls.
    connect(CBPromptForRef, &QCheckBox::toggled, this, [this](bool on) {
        LProductFields->setText(on ? QStringLiteral("Sea&rch Fields:") : QStringLiteral("&Result Fields:"));
    });
    return page;
}

QWidget *TSettingsForm::ParsingPage()
{
    auto *page = new QWidget(this);
    TCSymbology = Named(new QTabBar(page), "TCSymbology");
    // One tab per symbology; TabText limits symCount to the eight captions it holds.
    for (int i = 0; i < symCount; ++i)
        TCSymbology->addTab(TabText(i));
    CBEnabled = Box(page, "CBEnabled", "Enable lookup for EAN/UPC");
    QGroupBox *fixed = Choice(page, "Fixed Length", {"Off", "Leftmost", "Rightmost"}, RGFixedLen, "RGFixedLen");
    QGroupBox *frame = EditGroup(page, "Prefix && Suffix", "GBPrefixSuffix",
                                 {{"Prefix:", "EPrefix", &EPrefix},
                                  {"Pad character:", "EPadChar", &EPadChar},
                                  {"Suffix:", "ESuffix", &ESuffix}});
    auto *trunc = Named(new QGroupBox(QStringLiteral("Truncation && Length fixing"), page), "GBTruncation");
    // Captures trunc by reference to parent each spin box to it. Every length box accepts 0 to 48.
    const auto spin = [&](const char *name, int value) {
        auto *s = Named(new QSpinBox(trunc), name);
        s->setRange(0, 48);
        s->setValue(value);
        return s;
    };
    // These starting values are replaced by the tab's stored values in ParsingToControls.
    ELTrunc = spin("ELTrunc", 0);
    EFixedL = spin("EFixedL", 6);
    ERTrunc = spin("ERTrunc", 0);
    auto *truncLayout = new QFormLayout(trunc);
    truncLayout->addRow(QStringLiteral("Cut from left:"), ELTrunc);
    truncLayout->addRow(QStringLiteral("Fixed length:"), EFixedL);
    truncLayout->addRow(QStringLiteral("Cut from right:"), ERTrunc);

    GBEANOptions = Named(new QGroupBox(QStringLiteral("EAN Options"), page), "GBEANOptions");
    QGroupBox *addons =
        Choice(GBEANOptions, "Addons", {"Ignore", "2-digit only", "5-digit only", "Accept all"}, RGAddons, "RGAddons");
    CBEAN13 = Box(GBEANOptions, "CBEAN13", "EAN 13");
    CBEAN8 = Box(GBEANOptions, "CBEAN8", "EAN 8");
    CBUPC = Box(GBEANOptions, "CBUPC", "UPC (A && E)");
    CBExpand = Box(GBEANOptions, "CBExpand", "Treat UPC as EAN-13");
    CBOtherEAN = Box(GBEANOptions, "CBOtherEAN", "Other");
    auto *eanLayout = new QGridLayout(GBEANOptions);
    // The addon choice spans the five rows filled by the EAN check boxes beside it.
    eanLayout->addWidget(addons, 0, 0, 5, 1);
    int row = 0;
    for (QCheckBox *b : {CBEAN13, CBEAN8, CBUPC, CBExpand, CBOtherEAN})
        eanLayout->addWidget(b, row++, 1);

    GBCode128Options = Named(new QGroupBox(QStringLiteral("Code 128 Options"), page), "GBCode128Options");
    CBEAN128 = Box(GBCode128Options, "CBEAN128", "GS1-128");
    CBRemoveF1 = Box(GBCode128Options, "CBRemoveF1", "Remove F1");
    CBExtractGTIN = Box(GBCode128Options, "CBExtractGTIN", "Extract GTIN");
    CBGTINSearch = Box(GBCode128Options, "CBGTINSearch", "GTIN Search");
    CBOtherC128 = Box(GBCode128Options, "CBOtherC128", "Other Code 128");
    LGTINStart = Named(new QLabel(QStringLiteral("GTIN Start:"), GBCode128Options), "LGTINStart");
    UDGTINStart = Named(new QSpinBox(GBCode128Options), "UDGTINStart");
    // The settings' default start is 0: the box must show it as it is, or
    // a load and a save would change the setting.
    UDGTINStart->setRange(0, 48);
    UDGTINStart->setValue(1);
    auto *c128 = new QGridLayout(GBCode128Options);
    c128->addWidget(CBEAN128, 0, 0);
    c128->addWidget(CBRemoveF1, 1, 0);
    c128->addWidget(CBOtherC128, 2, 0);
    c128->addWidget(CBExtractGTIN, 0, 1);
    c128->addWidget(CBGTINSearch, 1, 1);
    auto *start = new QHBoxLayout;
    start->addWidget(LGTINStart);
    start->addWidget(UDGTINStart);
    c128->addLayout(start, 2, 1);

    GBDatabarOptions = Named(new QGroupBox(QStringLiteral("Databar Options"), page), "GBDatabarOptions");
    CBDatabar14Limited = Box(GBDatabarOptions, "CBDatabar14Limited", "Databar-14/Limited");
    CBDatabarExpanded = Box(GBDatabarOptions, "CBDatabarExpanded", "Databar Expanded");
    CBDatabarExtractGTIN = Box(GBDatabarOptions, "CBDatabarExtractGTIN", "Extract GTIN");
    auto *databar = new QVBoxLayout(GBDatabarOptions);
    for (QCheckBox *b : {CBDatabar14Limited, CBDatabarExpanded, CBDatabarExtractGTIN})
        databar->addWidget(b);

    // The sample shows the key the current tab's settings would produce from the data typed in
    // ESample; PSample is read-only output.
    auto *sample = Named(new QGroupBox(QStringLiteral("Sample"), page), "GBSample");
    ESample = Edit(sample, "ESample");
    ESample->setText(QStringLiteral("5012345678900"));
    PSample = Edit(sample, "PSample");
    PSample->setReadOnly(true);
    CBEscaped = Box(sample, "CBEscaped", "Show non-printing characters");
    CBEscaped->setChecked(true);
    auto *sampleLayout = new QFormLayout(sample);
    sampleLayout->addRow(QStringLiteral("Data:"), ESample);
    sampleLayout->addRow(QStringLiteral("Key:"), PSample);
    sampleLayout->addRow(CBEscaped);
    auto *defaults = Named(new QPushButton(QStringLiteral("Defaults"), page), "BDefaultParsing");

    // The three option groups share one place: only the tab's own shows.
    auto *options = new QVBoxLayout;
    // Only the group for the current tab is made visible, in ParsingToControls.
    options->addWidget(GBEANOptions);
    options->addWidget(GBCode128Options);
    options->addWidget(GBDatabarOptions);
    options->addStretch();
    auto *grid = new QGridLayout(page);
    // The tab bar spans all three columns above the enable box, the three option groups and the
    // sample.
    grid->addWidget(TCSymbology, 0, 0, 1, 3);
    grid->addWidget(CBEnabled, 1, 0, 1, 2);
    grid->addWidget(defaults, 1, 2, Qt::AlignRight);
    grid->addWidget(fixed, 2, 0);
    grid->addWidget(frame, 2, 1);
    grid->addWidget(trunc, 2, 2);
    grid->addLayout(options, 3, 0, 1, 2);
    grid->addWidget(sample, 3, 2);
    grid->setRowStretch(3, 1);

    // ParsingFromControls writes into Symbology[currentTab_], so it must run while currentTab_
    // still names the tab being left. Only then is the index moved and the new tab loaded.
    connect(TCSymbology, &QTabBar::currentChanged, this, [this](int tab) {
        ParsingFromControls();
        currentTab_ = tab;
        ParsingToControls();
    });
    // Writes the current tab's options and the shared options from the controls, then parses the
    // sample again. It does nothing while the form is being filled.
    const auto changed = [this] {
        if (loading_)
            return;
        ParsingFromControls();
        UpdateSample();
    };
    // CBEscaped is not a setting, but it is included so that toggling it redraws the sample.
    for (QCheckBox *b : {CBEnabled, CBEAN13, CBEAN8, CBUPC, CBExpand, CBOtherEAN, CBEAN128, CBRemoveF1, CBOtherC128,
                         CBDatabar14Limited, CBDatabarExpanded, CBDatabarExtractGTIN, CBEscaped})
        connect(b, &QCheckBox::toggled, this, changed);
    // The GTIN boxes first update which controls are enabled, and the setting is written
    // afterwards.
    for (QCheckBox *b : {CBExtractGTIN, CBGTINSearch})
        connect(b, &QCheckBox::toggled, this, [this, changed] {
            UpdateGTINControls();
            changed();
        });
    // idToggled fires for the button turned off and again for the one turned on, so one choice
    // runs changed twice.
    for (QButtonGroup *g : {RGFixedLen, RGAddons})
        connect(g, &QButtonGroup::idToggled, this, changed);
    // textEdited fires only for typing, not for setText in ParsingToControls.
    for (QLineEdit *e : {EPrefix, EPadChar, ESuffix, ESample})
        connect(e, &QLineEdit::textEdited, this, changed);
    // valueChanged also fires for setValue during loading, which is why changed checks loading_.
    for (QSpinBox *s : {ELTrunc, EFixedL, ERTrunc, UDGTINStart})
        connect(s, &QSpinBox::valueChanged, this, changed);
    // Erase runs only when the user confirms, but Load runs either way, so a declined reset still
    // reloads the parsing options from the file and replaces unsaved parsing edits.
    connect(defaults, &QPushButton::clicked, this, [this] {
        TIniFile ini = SettingsIni(plugin_.SettingsFile());
        if (plugin_.Prompts().Confirm("Are you sure you want to reset parsing defaults?"))
            TParsingOptions::Erase(ini);
        plugin_.Settings().Parsing.Load(ini);
        ParsingToControls();
    });
    return page;
}

// The results page: simple format, custom format, the not-found action and the output description.
QWidget *TSettingsForm::ResultsPage()
{
    auto *page = new QWidget(this);
    auto *simple = Named(new QGroupBox(QStringLiteral("Simple Format"), page), "GBSimpleFormat");
    CBDatabase = Box(simple, "CBDatabase", "Database");
    CBTable = Box(simple, "CBTable", "Table");
    CBLookupIndex = Box(simple, "CBLookupIndex", "LookupIndex");
    CBKey = Box(simple, "CBKey", "Key if Found");
    CBReturnKey = Box(simple, "CBReturnKey", "If Not Found");
    CBProductField = Box(simple, "CBProductField", "Result field names");
    CBDuplicateCount = Box(simple, "CBDuplicateCount", "Duplicate Count");
    EDelimiter = Edit(simple, "EDelimiter");
    auto *resetFormat = Named(new QPushButton(QStringLiteral("Reset Format"), simple), "BResetFormat");
    auto *simpleLayout = new QGridLayout(simple);
    simpleLayout->addWidget(CBDatabase, 0, 0);
    simpleLayout->addWidget(CBTable, 1, 0);
    simpleLayout->addWidget(CBLookupIndex, 2, 0);
    simpleLayout->addWidget(CBProductField, 3, 0);
    simpleLayout->addWidget(CBKey, 0, 1);
    simpleLayout->addWidget(CBReturnKey, 1, 1);
    simpleLayout->addWidget(CBDuplicateCount, 2, 1);
    auto *delimiter = new QHBoxLayout;
    delimiter->addWidget(new QLabel(QStringLiteral("Delimiter"), simple));
    delimiter->addWidget(EDelimiter);
    simpleLayout->addLayout(delimiter, 3, 1);
    simpleLayout->addWidget(resetFormat, 4, 0, 1, 2);

    auto *custom = Named(new QGroupBox(QStringLiteral("Custom Format"), page), "GBCustomFormat");
    EFormatFound = Edit(custom, "EFormatFound");
    EFormatNotFound = Edit(custom, "EFormatNotFound");
    auto *customLayout = new QFormLayout(custom);
    customLayout->addRow(QStringLiteral("If found"), EFormatFound);
    customLayout->addRow(QStringLiteral("If not found"), EFormatNotFound);

    auto *action = Named(new QGroupBox(QStringLiteral("Not Found Action"), page), "GBNotFoundAction");
    CBInsertNew = Box(action, "CBInsertNew", "Insert New");
    CBReturnNotFound = Box(action, "CBReturnNotFound", "Return Not Found");
    ENotFoundMsg = Edit(action, "ENotFoundMsg");
    CBNotFoundError = Box(action, "CBNotFoundError", "Error if Not Found ");
    EBlankDescMsg = Edit(action, "EBlankDescMsg");
    CBBlankError = Box(action, "CBBlankError", "Error if Blank");
    EDBErrorMsg = Edit(action, "EDBErrorMsg");
    auto *actionLayout = new QFormLayout(action);
    actionLayout->addRow(CBInsertNew);
    actionLayout->addRow(CBReturnNotFound);
    actionLayout->addRow(QStringLiteral("Not Found Message"), ENotFoundMsg);
    actionLayout->addRow(CBNotFoundError);
    actionLayout->addRow(QStringLiteral("Blank Message"), EBlankDescMsg);
    actionLayout->addRow(CBBlankError);
    actionLayout->addRow(QStringLiteral("Database Error Message"), EDBErrorMsg);

    auto *output = Named(new QGroupBox(QStringLiteral("Output"), page), "GBOutput");
    EDesc = Edit(output, "EDesc");
    auto *outputLayout = new QFormLayout(output);
    outputLayout->addRow(QStringLiteral("Description:"), EDesc);

    auto *left = new QVBoxLayout;
    left->addWidget(simple);
    left->addWidget(custom);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(action);
    right->addWidget(output);
    right->addStretch();
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    // Any change to a simple-format control rebuilds the custom format strings.
    for (QCheckBox *b : {CBDatabase, CBTable, CBLookupIndex, CBKey, CBReturnKey, CBProductField, CBDuplicateCount})
        connect(b, &QCheckBox::toggled, this, [this] { SimpleFormatChanged(); });
    connect(EDelimiter, &QLineEdit::textEdited, this, [this] { SimpleFormatChanged(); });
    connect(resetFormat, &QPushButton::clicked, this, [this] {
        // The form is copied into the settings first so that ResetFormat works from the current
        // ticks and delimiter; ToControls then shows the result.
        FromControls();
        editor_.ResetFormat();
        ToControls();
    });
    return page;
}

// Copies the whole form into the settings and has the editor rebuild FormatFound and
// FormatNotFound from the simple format. Only those two edits are refreshed, under loading_, so
// anything typed into them by hand is replaced.
void TSettingsForm::SimpleFormatChanged()
{
    if (loading_)
        return;
    FromControls();
    editor_.ResetFormat();
    loading_ = true;
    EFormatFound->setText(ToQ(editor_.Settings().FormatFound));
    EFormatNotFound->setText(ToQ(editor_.Settings().FormatNotFound));
    loading_ = false;
}

void TSettingsForm::FieldListsToControls()
{
    const LookupSettings &s = plugin_.Settings();
    // Restores the caller's flag instead of clearing it, because ToControls calls this while
    // loading and the handlers call it while not loading.
    const bool was = loading_;
    loading_ = true;
    const QStringList names = Texts(s.FieldNames);
    // The lookup index has no blank entry, so an empty or unknown LookupField leaves this box at
    // index -1.
    SetCombo(CBLookupIndexField, names, ToQ(s.LookupField));
    // The leading empty entry lets "no field" be chosen for ordering and logging.
    SetCombo(CBOrderByField, QStringList{QString()} + names, ToQ(s.OrderByField));
    SetCombo(CBLogField, QStringList{QString()} + names, ToQ(s.LogField));
    GBLogFieldValues->setVisible(!s.LogField.empty());
    CLBProductFields->clear();
    for (size_t i = 0; i < s.FieldNames.size(); ++i) {
        auto *item = new QListWidgetItem(ToQ(s.FieldNames[i]), CLBProductFields);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Ticked may be shorter than FieldNames; the missing entries show unticked. For example,
        // with three names and Ticked {true}, only the first is ticked.
        item->setCheckState(i < s.Ticked.size() && s.Ticked[i] ? Qt::Checked : Qt::Unchecked);
    }
    CBOrderDescending->setChecked(s.OrderDescending);
    loading_ = was;
}

void TSettingsForm::ToControls()
{
    // Raised for the whole fill so that no handler writes back. It is cleared just before
    // ParsingToControls, which guards itself.
    loading_ = true;
    const LookupSettings &s = plugin_.Settings();
    QStringList connections = Texts(editor_.Connections());
    // A stored connection that the editor does not list is still offered, then the list is sorted
    // so that the stored one sits in order.
    if (!s.ConnectionStr.empty() && !connections.contains(ToQ(s.ConnectionStr)))
        connections << ToQ(s.ConnectionStr);
    connections.sort();
    SetCombo(CBConnectionStr, connections, ToQ(s.ConnectionStr));
    SetCombo(CBTableName, Texts(plugin_.Tables()), ToQ(s.TableName));
    // Data can be viewed with a connection string or with a local CSV source.
    BViewData->setEnabled(!s.ConnectionStr.empty() || s.LocalIsCSV());
    Check(RGSQLDialect, s.SQLDialect);
    Check(RGSQLSpaceColDelim, s.SQLSpaceColDelim);
    for (const auto &[box, field] : boxes_)
        box->setChecked(s.*field);
    for (const auto &[edit, field] : edits_)
        edit->setText(ToQ(s.*field));
    FieldListsToControls();
    LProductFields->setText(s.PromptForRef ? QStringLiteral("Sea&rch Fields:") : QStringLiteral("&Result Fields:"));
    CBInsertNew->setEnabled(plugin_.InsertEnabled());
    const TParsingOptions &p = s.Parsing;
    for (const auto &[box, field] : parsingBoxes_)
        box->setChecked(p.*field);
    Check(RGAddons, p.Addons);
    UDGTINStart->setValue(p.GTINStart);
    // The plugin's password warning is shown above the pages only when it has text.
    const QString warning = plugin_.PasswordWarning();
    LPasswordWarning->setText(warning);
    LPasswordWarning->setVisible(!warning.isEmpty());
    loading_ = false;
    ParsingToControls();
}

void TSettingsForm::FromControls()
{
    LookupSettings &s = plugin_.Settings();
    s.ConnectionStr = FromQ(CBConnectionStr->currentText());
    s.TableName = FromQ(CBTableName->currentText());
    // checkedId is -1 when no button is ticked, which is stored as 0.
    s.SQLDialect = std::max(0, RGSQLDialect->checkedId());
    s.SQLSpaceColDelim = std::max(0, RGSQLSpaceColDelim->checkedId());
    s.LookupField = FromQ(CBLookupIndexField->currentText());
    s.OrderByField = FromQ(CBOrderByField->currentText());
    s.OrderDescending = CBOrderDescending->isChecked();
    s.LogField = FromQ(CBLogField->currentText());
    // Ticked is resized to FieldNames and cleared, then filled from the list up to the shorter of
    // the two lengths, so an out-of-date list cannot overrun it.
    s.Ticked.assign(s.FieldNames.size(), false);
    for (int i = 0; i < CLBProductFields->count() && i < static_cast<int>(s.Ticked.size()); ++i)
        s.Ticked[static_cast<size_t>(i)] = CLBProductFields->item(i)->checkState() == Qt::Checked;
    for (const auto &[box, field] : boxes_)
        s.*field = box->isChecked();
    for (const auto &[edit, field] : edits_)
        s.*field = FromQ(edit->text());
    // Writes the current tab and the shared parsing options; it returns at once if this runs while
    // loading.
    ParsingFromControls();
}

void TSettingsForm::ParsingToControls()
{
    const bool was = loading_;
    loading_ = true;
    // Reads the options of currentTab_, not of the tab bar's index; the tab bar is moved to match
    // afterwards.
    const TFormatOptions &o = plugin_.Settings().Parsing.Symbology[static_cast<size_t>(currentTab_)];
    // Set only when it differs, to avoid a needless currentChanged.
    if (TCSymbology->currentIndex() != currentTab_)
        TCSymbology->setCurrentIndex(currentTab_);
    CBEnabled->setText(QStringLiteral("Enable lookup for %1").arg(TabText(currentTab_)));
    CBEnabled->setChecked(o.Enabled);
    Check(RGFixedLen, o.FixLen);
    // Escaped so that non-printing characters in the prefix, pad and suffix can be seen and typed
    // back; ParsingFromControls unescapes them.
    EPrefix->setText(ToQ(EscapeText(o.Prefix)));
    EPadChar->setText(ToQ(EscapeText(std::string(1, o.PadChar))));
    ESuffix->setText(ToQ(EscapeText(o.Suffix)));
    ELTrunc->setValue(o.LTrunc);
    EFixedL->setValue(o.FixedL);
    ERTrunc->setValue(o.RTrunc);
    // Each option group is shown only on its own symbology's tab.
    GBEANOptions->setVisible(currentTab_ == symEAN);
    GBCode128Options->setVisible(currentTab_ == symC128);
    GBDatabarOptions->setVisible(currentTab_ == symRSS);
    UpdateGTINControls();
    loading_ = was;
    // Runs after loading_ is restored, so the sample reflects the values just loaded.
    UpdateSample();
}

// Ignored while loading, so that controls still holding the previous tab's or defaults' values are
// never written into the settings.
void TSettingsForm::ParsingFromControls()
{
    if (loading_)
        return;
    TFormatOptions &o = plugin_.Settings().Parsing.Symbology[static_cast<size_t>(currentTab_)];
    o.Enabled = CBEnabled->isChecked();
    o.FixLen = std::max(0, RGFixedLen->checkedId());
    // After unescaping, the prefix and suffix are cut to 16 bytes; a 20-character prefix keeps
    // only its first 16.
    o.Prefix = UnescapeText(FromQ(EPrefix->text())).substr(0, 16);
    const std::string pad = UnescapeText(FromQ(EPadChar->text()));
    // An empty pad field is stored as a space, and only the first byte of a longer one is kept.
    o.PadChar = pad.empty() ? ' ' : pad[0];
    o.Suffix = UnescapeText(FromQ(ESuffix->text())).substr(0, 16);
    o.LTrunc = ELTrunc->value();
    o.FixedL = EFixedL->value();
    o.RTrunc = ERTrunc->value();
    TParsingOptions &p = plugin_.Settings().Parsing;
    // The shared options are written on every tab, from controls that stay filled even while
    // hidden.
    for (const auto &[box, field] : parsingBoxes_)
        p.*field = box->isChecked();
    p.Addons = std::max(0, RGAddons->checkedId());
    p.GTINStart = UDGTINStart->value();
}

void TSettingsForm::UpdateGTINControls()
{
    // GTIN search needs Extract GTIN. The start position applies only when extracting without
    // searching: with both ticked, the start box is disabled.
    CBGTINSearch->setEnabled(CBExtractGTIN->isChecked());
    const bool start = CBExtractGTIN->isChecked() && !CBGTINSearch->isChecked();
    LGTINStart->setEnabled(start);
    UDGTINStart->setEnabled(start);
}

void TSettingsForm::UpdateSample()
{
    // Parses the sample with the stored options of the current tab, so it reflects only what
    // ParsingFromControls has written.
    const std::string key = plugin_.Settings().Parsing.ParseData(FromQ(ESample->text()), currentTab_);
    PSample->setText(ToQ(CBEscaped->isChecked() ? EscapeText(key) : key));
}

void TSettingsForm::Report(const std::string &message)
{
    // Converts the text and passes it to the QString overload.
    Report(ToQ(message));
}

void TSettingsForm::Report(const QString &message)
{
    // Empty text is dropped, so callers can pass an editor result straight through whether or not
    // it failed.
    if (!message.isEmpty() && showMessage)
        showMessage(message);
}

void TSettingsForm::TableChosen()
{
    // Ignores list refills and an empty name.
    if (loading_)
        return;
    const std::string table = FromQ(CBTableName->currentText());
    if (table.empty())
        return;
    // The editor returns a message, possibly empty, and every control is refilled, since a new
    // table brings new field names.
    Report(editor_.ChooseTable(table));
    ToControls();
}

void TSettingsForm::OpenClick()
{
    // The host picks the file; a missing callback or an empty path counts as cancelled.
    const QString file = chooseLocalFile ? chooseLocalFile() : QString();
    if (file.isEmpty())
        return;
    // The form is copied into the settings first so that the editor opens the file with the
    // current CSV options.
    FromControls();
    try {
        // The chosen path is converted with PathBytes before the editor opens the file. Any
        // message, or a thrown error, is reported, and the controls are refilled either way.
        Report(editor_.OpenLocalFile(PathBytes(file)));
    } catch (const std::exception &e) {
        Report(std::string(e.what()));
    }
    ToControls();
}

void TSettingsForm::EditConnectionClick()
{
    // The host edits the connection string, starting from the one in the box; an empty result
    // counts as cancelled.
    const QString connection = editConnection ? editConnection(CBConnectionStr->currentText()) : QString();
    if (connection.isEmpty())
        return;
    FromControls();
    try {
        // A thrown error is reported, and the controls are refilled in both cases.
        editor_.EditConnection(FromQ(connection));
    } catch (const std::exception &e) {
        Report(std::string(e.what()));
    }
    ToControls();
}

void TSettingsForm::OKClick()
{
    // All controls are copied into the settings before they are saved.
    FromControls();
    // Not written: the window stays, showing the settings the file holds,
    // which are the ones in force.
    if (const std::string failure = plugin_.SaveSettings(plugin_.SettingsFile()); !failure.empty()) {
        ToControls();
        Report(failure);
        return;
    }
    hide();
}

void TSettingsForm::CancelClick()
{
    // Reloading the file drops every edit made since the last save, including those the handlers
    // wrote into the settings straight away.
    plugin_.LoadSettings(plugin_.SettingsFile());
    ToControls();
    hide();
}

void TSettingsForm::DefaultSettingsClick()
{
    // The plugin resets the settings for the settings file, and the form shows the result; the
    // window stays open.
    plugin_.ResetSettings(plugin_.SettingsFile());
    ToControls();
}

// QDialog::reject would only hide the window without a closeEvent, which would skip the question.
void TSettingsForm::reject()
{
    // Escape closes the window the way its title bar does: with the question.
    close();
}

void TSettingsForm::closeEvent(QCloseEvent *event)
{
    // 0 saves, 2 keeps the window open, and any other answer discards the edits. With no callback
    // the answer is 1, so the window closes and reloads from the file.
    const int answer = askSaveChanges ? askSaveChanges() : 1;
    if (answer == 2) {
        event->ignore();
        return;
    }
    if (answer == 0) {
        FromControls();
        // If the save fails, the stored settings are shown again and the failure reported, and the
        // close still goes ahead.
        if (const std::string failure = plugin_.SaveSettings(plugin_.SettingsFile()); !failure.empty()) {
            ToControls();
            Report(failure);
        }
    } else {
        // Discarding means reloading the file, so the plugin keeps the settings last saved.
        plugin_.LoadSettings(plugin_.SettingsFile());
        ToControls();
    }
    event->accept();
}
