/*
 * Builds the plug-in's four-page "Delivery Date" dialog and keeps it in step with the TFenwick
 * plug-in. Each control's signal goes through Edit, which runs the change on the plug-in under its
 * recursive mutex with interactive set. Refresh then redraws every control from a View() snapshot
 * taken under the same lock. While Refresh draws, drawing_ makes Edit drop the signals its own
 * setters emit, and typing_ keeps the line edit being typed in untouched. OK and a frame close
 * save the settings or fall back to the file; Cancel reloads them from the file.
 */
#include "FenwickWindow.h"

#include "LookupSettings.h"
#include "qmxkit_gui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Writes only when the edit is not the one being typed in and its text differs, so a redraw
// neither overwrites a half-typed value nor resets an unchanged field.
void SetText(QLineEdit *edit, const std::string &text, const QWidget *typing)
{
    if (edit != typing && edit->text() != ToQ(text))
        edit->setText(ToQ(text));
}

// Compares the count first, then each row's text in order; an empty list matches an empty vector.
bool SameItems(const QListWidget *list, const std::vector<std::string> &items)
{
    if (list->count() != static_cast<int>(items.size()))
        return false;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() != ToQ(items[static_cast<size_t>(i)]))
            return false;
    return true;
}

// Lists are rebuilt only when their items changed: a redraw runs inside the
// list's own signals, which must not lose the item they are about.
void SetItems(QListWidget *list, const std::vector<std::string> &items)
{
    if (SameItems(list, items))
        return;
    list->clear();
    for (const std::string &item : items)
        list->addItem(ToQ(item));
}

// Spin boxes for the truncations and the fixed length, limited to 0..48 in the window;
// TFormatOptions::Format bounds FixedL again by itself.
QSpinBox *UpDown()
{
    auto *box = new QSpinBox;
    box->setRange(0, 48);
    return box;
}

}  // namespace

// Off the GUI thread no box can be shown, so the prompt counts as confirmed; on it, only the OK
// button gives true, and Cancel or closing the box gives false.
bool TFenwickBoxes::Confirm(const std::string &text)
{
    if (!qmxkit::gui_thread())
        return true;
    return QMessageBox::warning(nullptr, QStringLiteral("Delivery Date"), ToQ(text), QMessageBox::Ok | QMessageBox::Cancel)
           == QMessageBox::Ok;
}

void TFenwickBoxes::Message(const std::string &text)
{
    qmxkit::message_box("Delivery Date", text, qmxkit::BoxIcon::information);
}

// Tabs are added in the order of the Page enum (Results, Parsing, Configure, View Data), so
// ShowPage can use a Page as the tab index. The closing Refresh fills every control from the
// plug-in before the window is first shown.
TDisplayDateForm::TDisplayDateForm(TFenwick &plugin) : plugin_(plugin)
{
    setObjectName(QStringLiteral("TDisplayDateForm"));
    setWindowTitle(QStringLiteral("Delivery Date"));
    Pages = new QTabWidget;

    // "Results"
    auto *results = new QWidget;
    RecordGrid = new QTableWidget(0, 2);
    RecordGrid->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Value")});
    RecordGrid->horizontalHeader()->setStretchLastSection(true);
    RecordGrid->verticalHeader()->hide();
    RecordGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *moves = new QHBoxLayout;
    // Each navigation button carries its Move; the lambda copies it (m = move) because the array
    // and its structured binding end with the constructor, long before a click.
    const std::pair<const char *, TFenwick::Move> buttons[] = {{"|<", TFenwick::Move::first},
                                                               {"<", TFenwick::Move::prior},
                                                               {">", TFenwick::Move::next},
                                                               {">|", TFenwick::Move::last}};
    for (const auto &[caption, move] : buttons) {
        auto *b = new QPushButton(QString::fromLatin1(caption));
        connect(b, &QPushButton::clicked, this, [this, m = move] { Edit([&] { plugin_.Navigate(m); }); });
        moves->addWidget(b);
    }
    CBIndexOrder = new QCheckBox(QStringLiteral("Use Index Order"));
    // toggled also fires when Refresh calls setChecked; Edit then returns at once because drawing_
    // is set, so a redraw never writes back into the settings.
    connect(CBIndexOrder, &QCheckBox::toggled, this, [this](bool on) { Edit([&] { plugin_.UseIndexOrder() = on; }); });
    moves->addWidget(CBIndexOrder);
    moves->addStretch();
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->addWidget(RecordGrid, 1);
    resultsLayout->addLayout(moves);
    Pages->addTab(results, QStringLiteral("Results"));

    // "Parsing"
    auto *parsing = new QWidget;
    CBDateAI = new QComboBox;
    // The combo reports index -1 when Refresh clears it, and that value must not reach
    // DateAIIndex.
    connect(CBDateAI, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Edit([&] { plugin_.Settings().DateAIIndex = i; });
    });
    CBExtractGTIN = new QCheckBox(QStringLiteral("Extract GTIN"));
    connect(CBExtractGTIN, &QCheckBox::toggled, this, [this](bool on) { Edit([&] { plugin_.SetExtractGTIN(on); }); });
    GBFixedLen = new QGroupBox(QStringLiteral("Fixed Length"));
    // Ids 0, 1 and 2 follow the loop order (Off, Leftmost, Rightmost); SetParsing receives
    // checkedId, and Refresh selects a button by v.fixLen.
    RGFixedLen = new QButtonGroup(this);
    auto *fixedRow = new QHBoxLayout(GBFixedLen);
    int id = 0;
    for (const char *caption : {"Off", "Leftmost", "Rightmost"}) {
        auto *button = new QRadioButton(QString::fromLatin1(caption));
        RGFixedLen->addButton(button, id++);
        fixedRow->addWidget(button);
    }
    fixedRow->addStretch();
    GBFrame = new QGroupBox(QStringLiteral("Prefix && Suffix"));
    EPrefix = new QLineEdit;
    EPadChar = new QLineEdit;
    ESuffix = new QLineEdit;
    auto *frame = new QFormLayout(GBFrame);
    frame->addRow(QStringLiteral("Prefix:"), EPrefix);
    frame->addRow(QStringLiteral("Pad char:"), EPadChar);
    frame->addRow(QStringLiteral("Suffix:"), ESuffix);
    GBTrunc = new QGroupBox(QStringLiteral("Truncation && Length fixing"));
    ELTrunc = UpDown();
    EFixedL = UpDown();
    ERTrunc = UpDown();
    auto *trunc = new QFormLayout(GBTrunc);
    trunc->addRow(QStringLiteral("Left"), ELTrunc);
    trunc->addRow(QStringLiteral("Fixed"), EFixedL);
    trunc->addRow(QStringLiteral("Right"), ERTrunc);
    // Radio buttons and spin boxes pass no source, so they are redrawn after the edit; the line
    // edits pass themselves, so the text being typed is left alone.
    connect(RGFixedLen, &QButtonGroup::idClicked, this, [this] { ParsingChanged(nullptr); });
    for (QLineEdit *e : {EPrefix, EPadChar, ESuffix})
        connect(e, &QLineEdit::textEdited, this, [this, e] { ParsingChanged(e); });
    for (QSpinBox *s : {ELTrunc, EFixedL, ERTrunc})
        connect(s, &QSpinBox::valueChanged, this, [this] { ParsingChanged(nullptr); });
    auto *dateAI = new QHBoxLayout;
    dateAI->addWidget(new QLabel(QStringLiteral("Date AI:")));
    dateAI->addWidget(CBDateAI, 1);
    auto *parsingLayout = new QVBoxLayout(parsing);
    parsingLayout->addLayout(dateAI);
    parsingLayout->addWidget(CBExtractGTIN);
    parsingLayout->addWidget(GBFixedLen);
    parsingLayout->addWidget(GBFrame);
    parsingLayout->addWidget(GBTrunc);
    parsingLayout->addStretch();
    Pages->addTab(parsing, QStringLiteral("Parsing"));

    // "Configure"
    auto *configure = new QWidget;
    BLoadFile = new QPushButton(QStringLiteral("Load Text/CSV File"));
    connect(BLoadFile, &QPushButton::clicked, this, [this] { LoadFileClick(); });
    CBLookupField = new QComboBox;
    // activated fires only on the operator's choice, not when Refresh sets the current index.
    connect(CBLookupField, &QComboBox::activated, this, [this](int i) { Edit([&] { plugin_.SetLookupField(i); }); });
    auto *names = new QGroupBox(QStringLiteral("Field Names:"));
    CBFirstRecord = new QCheckBox(QStringLiteral("From first record"));
    connect(CBFirstRecord, &QCheckBox::toggled, this, [this](bool on) { Edit([&] { plugin_.SetFromFirstRecord(on); }); });
    CLBFieldNames = new QListWidget;
    // itemChanged also fires when Refresh adds items or sets check states, and Edit drops those.
    // Row and state are read before the edit because the Refresh inside Edit may clear and rebuild
    // the list.
    connect(CLBFieldNames, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = CLBFieldNames->row(item);
        const bool on = item->checkState() == Qt::Checked;
        Edit([&] { plugin_.SetTicked(row, on); });
    });
    connect(CLBFieldNames, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { RenameField(CLBFieldNames->row(item)); });
    BSaveNames = new QPushButton(QStringLiteral("Save field names"));
    // saved starts true, so an edit dropped during a redraw shows nothing; a warning appears only
    // when the plug-in reports a failure together with a reason.
    connect(BSaveNames, &QPushButton::clicked, this, [this] {
        QString error;
        bool saved = true;
        Edit([&] { saved = plugin_.SaveFieldNames(&error); });
        if (!saved && !error.isEmpty())
            QMessageBox::warning(this, QStringLiteral("Delivery Date"),
                                 QStringLiteral("The field names were not saved: %1.\nThe names are those the files "
                                                "hold.")
                                     .arg(error));
    });
    auto *namesLayout = new QVBoxLayout(names);
    namesLayout->addWidget(CBFirstRecord);
    namesLayout->addWidget(CLBFieldNames, 1);
    namesLayout->addWidget(BSaveNames);
    auto *delimiters = new QGroupBox(QStringLiteral("Custom Delimiters:"));
    CBCustomDelim = new QCheckBox(QStringLiteral("Use Custom Delimiter"));
    ECustomDelim = new QLineEdit;
    ECustomQuote = new QLineEdit;
    // Each field holds one character. Both fields and the checkbox send all three delimiter values
    // through DelimitersChanged.
    for (QLineEdit *e : {ECustomDelim, ECustomQuote}) {
        e->setMaxLength(1);
        connect(e, &QLineEdit::textEdited, this, [this, e] { DelimitersChanged(e); });
    }
    connect(CBCustomDelim, &QCheckBox::toggled, this, [this] { DelimitersChanged(nullptr); });
    auto *delimLayout = new QFormLayout(delimiters);
    delimLayout->addRow(CBCustomDelim);
    delimLayout->addRow(QStringLiteral("Custom Delimiter Char:"), ECustomDelim);
    delimLayout->addRow(QStringLiteral("Custom Quote Char:"), ECustomQuote);
    EDescription = new QLineEdit;
    // The text fields pass themselves as the source, so the redraw after each keystroke leaves
    // them as typed.
    connect(EDescription, &QLineEdit::textEdited, this,
            [this](const QString &t) { Edit([&] { plugin_.Settings().Description = FromQ(t); }, EDescription); });
    CBIncludeFilename = new QCheckBox(QStringLiteral("Include Filename"));
    connect(CBIncludeFilename, &QCheckBox::toggled, this,
            [this](bool on) { Edit([&] { plugin_.Settings().IncludeFilename = on; }); });
    auto *notFound = new QGroupBox(QStringLiteral("When not found:"));
    ENotFoundMsg = new QLineEdit;
    connect(ENotFoundMsg, &QLineEdit::textEdited, this,
            [this](const QString &t) { Edit([&] { plugin_.Settings().NotFoundMsg = FromQ(t); }, ENotFoundMsg); });
    (new QFormLayout(notFound))->addRow(QStringLiteral("Message:"), ENotFoundMsg);
    auto *maxDays = new QGroupBox(QStringLiteral("Maximum Deliver Days"));
    EMaxDelDays = new QLineEdit;
    connect(EMaxDelDays, &QLineEdit::textEdited, this,
            [this](const QString &t) { Edit([&] { plugin_.Settings().MaxDelDays = FromQ(t); }, EMaxDelDays); });
    auto *maxLayout = new QHBoxLayout(maxDays);
    maxLayout->addWidget(EMaxDelDays);
    maxLayout->addWidget(new QLabel(QStringLiteral("Zero for no maximum")));
    BDefaults = new QPushButton(QStringLiteral("Default settings"));
    // After ResetSettings, the Refresh inside Edit redraws every control with the defaults.
    connect(BDefaults, &QPushButton::clicked, this, [this] { Edit([&] { plugin_.ResetSettings(); }); });

    auto *left = new QVBoxLayout;
    auto *loadRow = new QHBoxLayout;
    loadRow->addWidget(BLoadFile);
    loadRow->addStretch();
    left->addLayout(loadRow);
    auto *lookupRow = new QHBoxLayout;
    lookupRow->addWidget(new QLabel(QStringLiteral("Lookup field:")));
    lookupRow->addWidget(CBLookupField, 1);
    left->addLayout(lookupRow);
    left->addWidget(names, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(delimiters);
    auto *description = new QGroupBox(QStringLiteral("Description"));
    auto *descriptionLayout = new QVBoxLayout(description);
    descriptionLayout->addWidget(EDescription);
    descriptionLayout->addWidget(CBIncludeFilename);
    right->addWidget(description);
    right->addWidget(notFound);
    right->addWidget(maxDays);
    right->addStretch();
    right->addWidget(BDefaults, 0, Qt::AlignRight);
    auto *configureLayout = new QHBoxLayout(configure);
    configureLayout->addLayout(left, 1);
    configureLayout->addLayout(right, 1);
    Pages->addTab(configure, QStringLiteral("Configure"));

    // "View Data"
    auto *viewData = new QWidget;
    LBIndex = new QListWidget;
    LBLines = new QListWidget;
    // These lists emit currentRowChanged when SetItems rebuilds them and when Refresh sets their
    // rows; the drawing_ check keeps those rows from being sent back as selections.
    connect(LBIndex, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!drawing_)
            Edit([&] { plugin_.SelectIndex(row); });
    });
    connect(LBLines, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!drawing_)
            Edit([&] { plugin_.ShowLine(row); });
    });
    auto *viewLayout = new QHBoxLayout(viewData);
    viewLayout->addWidget(LBIndex, 1);
    viewLayout->addWidget(LBLines, 3);
    Pages->addTab(viewData, QStringLiteral("View Data"));

    StatusLine = qmxkit::text_panel(this, "StatusLine");
    StatusFile = qmxkit::text_panel(this, "StatusFile");
    BBOK = new QPushButton(QStringLiteral("OK"));
    BBCancel = new QPushButton(QStringLiteral("Cancel"));
    // OK and Cancel end in the accept and reject overrides below, which save or reload the
    // settings.
    connect(BBOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BBCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BBOK);
    bottom->addWidget(BBCancel);
    auto *status = new QHBoxLayout;
    status->addWidget(StatusLine, 1);
    status->addWidget(StatusFile, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);
    layout->addLayout(status);
    resize(640, 520);
    Refresh();
}

// Signals raised by Refresh's own setters arrive while drawing_ is set and are ignored. The lock
// is released before Refresh, which takes it again only to copy the view, and typing_ names the
// source control only for the length of that one redraw.
template <class EditFn>
void TDisplayDateForm::Edit(EditFn &&edit, const QWidget *source)
{
    if (drawing_)
        return;
    {
        const std::lock_guard<std::recursive_mutex> lock(plugin_.mutex);
        plugin_.interactive = true;
        edit();
        plugin_.interactive = false;
    }
    typing_ = source;
    Refresh();
    typing_ = nullptr;
}

// All seven parsing values are read from the controls and sent at once, so a change to one control
// resends the others as they are shown.
void TDisplayDateForm::ParsingChanged(const QWidget *source)
{
    Edit([&] {
        plugin_.SetParsing(RGFixedLen->checkedId(), FromQ(EPrefix->text()), FromQ(EPadChar->text()),
                           FromQ(ESuffix->text()), ELTrunc->value(), EFixedL->value(), ERTrunc->value());
    }, source);
}

void TDisplayDateForm::DelimitersChanged(const QWidget *source)
{
    Edit([&] {
        plugin_.SetCustomDelimiters(CBCustomDelim->isChecked(), FromQ(ECustomDelim->text()),
                                    FromQ(ECustomQuote->text()));
    }, source);
}

// Cancelling the file dialog gives an empty name, and nothing is loaded. LoadDataFile returns a
// refusal text, empty when the file was taken; the warning comes after Edit, so the window already
// shows the resulting state.
void TDisplayDateForm::LoadFileClick()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QString(), QString(),
        QStringLiteral("Text files (*.txt);;CSV Files (*.csv);;All files (*)"));
    if (file.isEmpty())
        return;
    QString refused;
    Edit([&] { refused = plugin_.LoadDataFile(PathBytes(file)); });
    if (!refused.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Delivery Date"), refused);
}

// The dialog opens with the row's current name. Any text accepted with OK, including an empty one,
// goes to the plug-in unchanged.
void TDisplayDateForm::RenameField(int row)
{
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Field Name"), QStringLiteral("Enter new Field name"),
                                               QLineEdit::Normal, CLBFieldNames->item(row)->text(), &ok);
    if (ok)
        Edit([&] { plugin_.RenameField(row, FromQ(name)); });
}

// The view is copied under the lock and drawn without it, so the plug-in is not held while widgets
// update; drawing_ covers the whole draw.
void TDisplayDateForm::Refresh()
{
    TFenwickView v;
    {
        const std::lock_guard<std::recursive_mutex> lock(plugin_.mutex);
        v = plugin_.View();
    }
    drawing_ = true;
    // The table takes ownership of each new item, replacing the previous one; recordValues is
    // indexed with recordNames' indexes.
    RecordGrid->setRowCount(static_cast<int>(v.recordNames.size()));
    for (size_t i = 0; i < v.recordNames.size(); ++i) {
        RecordGrid->setItem(static_cast<int>(i), 0, new QTableWidgetItem(ToQ(v.recordNames[i])));
        RecordGrid->setItem(static_cast<int>(i), 1, new QTableWidgetItem(ToQ(v.recordValues[i])));
    }
    CBIndexOrder->setChecked(v.useIndexOrder);

    // The combo is rebuilt only when its item count differs; clearing it emits index -1, which the
    // signal handler ignores.
    if (CBDateAI->count() != static_cast<int>(v.dateAIItems.size())) {
        CBDateAI->clear();
        for (const std::string &item : v.dateAIItems)
            CBDateAI->addItem(ToQ(item));
    }
    CBDateAI->setCurrentIndex(v.dateAIIndex);
    CBExtractGTIN->setChecked(v.extractGTIN);
    // The GTIN goes to the lookup as it is: the frame controls are hidden
    // while it is extracted (the options still apply).
    GBFixedLen->setVisible(!v.extractGTIN);
    GBFrame->setVisible(!v.extractGTIN);
    GBTrunc->setVisible(!v.extractGTIN);
    // button() gives null for an id outside 0..2, and the previous choice then stays checked.
    if (QAbstractButton *fixed = RGFixedLen->button(v.fixLen))
        fixed->setChecked(true);
    SetText(EPrefix, v.prefix, typing_);
    SetText(EPadChar, v.padChar, typing_);
    SetText(ESuffix, v.suffix, typing_);
    ELTrunc->setValue(v.lTrunc);
    EFixedL->setValue(v.fixedL);
    ERTrunc->setValue(v.rTrunc);

    // The lookup combo is rebuilt together with the name list, so combo indexes and list rows
    // match. Check states are set on every draw, and v.ticked is read for each field name.
    if (!SameItems(CLBFieldNames, v.fieldNames)) {
        CBLookupField->clear();
        CLBFieldNames->clear();
        for (const std::string &name : v.fieldNames) {
            CBLookupField->addItem(ToQ(name));
            auto *item = new QListWidgetItem(ToQ(name), CLBFieldNames);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
    }
    for (size_t i = 0; i < v.fieldNames.size(); ++i)
        CLBFieldNames->item(static_cast<int>(i))->setCheckState(v.ticked[i] ? Qt::Checked : Qt::Unchecked);
    // A lookup field index beyond the list shows no selection.
    CBLookupField->setCurrentIndex(v.lookupField < CBLookupField->count() ? v.lookupField : -1);
    CBFirstRecord->setChecked(v.fromFirstRecord);
    CBCustomDelim->setChecked(v.useCustomDelimiter);
    // The delimiter fields are disabled while the custom delimiter is off, but their text is still
    // drawn.
    ECustomDelim->setEnabled(v.useCustomDelimiter);
    ECustomQuote->setEnabled(v.useCustomDelimiter);
    SetText(ECustomDelim, v.delimChar, typing_);
    SetText(ECustomQuote, v.quoteChar, typing_);
    SetText(EDescription, v.description, typing_);
    CBIncludeFilename->setChecked(v.includeFilename);
    SetText(ENotFoundMsg, v.notFoundMsg, typing_);
    SetText(EMaxDelDays, v.maxDelDays, typing_);

    SetItems(LBIndex, v.indexKeys);
    SetItems(LBLines, v.lines);
    // setCurrentRow emits currentRowChanged only when the row changes, and the handlers skip it
    // while drawing_ is set.
    LBIndex->setCurrentRow(v.indexPos);
    LBLines->setCurrentRow(v.line);
    StatusLine->setText(ToQ(v.status));
    StatusFile->setText(ToQ(v.fileName));
    drawing_ = false;
}

void TDisplayDateForm::ShowPage(Page page)
{
    Pages->setCurrentIndex(page);
}

// The dialog closes even when saving fails; SaveOrGoBack then has already reloaded the file and
// warned.
void TDisplayDateForm::accept()
{
    SaveOrGoBack();
    QDialog::accept();
}

// The lock covers both the save and the reload, and it ends before the redraw and the warning, so
// no modal box waits while holding the plug-in's mutex.
void TDisplayDateForm::SaveOrGoBack()
{
    QString error;
    {
        const std::lock_guard<std::recursive_mutex> lock(plugin_.mutex);
        if (plugin_.SaveSettings(&error))
            return;
        // Edits that only memory holds would be lost at the next start
        // while the window had seemed to keep them: the check goes on with
        // what the file holds, and the operator hears why.
        plugin_.LoadSettings(plugin_.SettingsFile());
    }
    Refresh();
    QMessageBox::warning(this, QStringLiteral("Delivery Date"),
                         QStringLiteral("The settings were not saved: %1.\nThe settings the file holds stay in force.")
                             .arg(error));
}

// Reached through Cancel and through the Escape key, which QDialog routes to reject.
void TDisplayDateForm::reject()
{
    // Cancel drops the window's edits: the settings come back from the file.
    {
        const std::lock_guard<std::recursive_mutex> lock(plugin_.mutex);
        plugin_.LoadSettings(plugin_.SettingsFile());
    }
    Refresh();
    QDialog::reject();
}

// A frame close does not pass through reject here, so the edits are saved or rolled back exactly
// as with OK, and the event is then accepted.
void TDisplayDateForm::closeEvent(QCloseEvent *event)
{
    // Closing the window by its frame keeps the edits, as OK does.
    SaveOrGoBack();
    event->accept();
    QWidget::closeEvent(event);
}
