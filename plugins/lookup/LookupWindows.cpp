/*
 * The lookup plug-in's windows on Qt: a record browser, a data grid that exports CSV, a reference
 * prompt and a field chooser, plus TDialogPrompts, which makes each window on first use and
 * answers the plug-in's questions. The forms hold no lookup logic; they act through the
 * TRecordView they are given and through std::function members (configure, confirm, showMessage,
 * refresh, chooseExportFile) that TDialogPrompts fills in, and an unset callback is skipped. Each
 * prompt checks qmxkit::gui_thread first and, off that thread, gives the base LookupPrompts
 * answer, so windows are made and shown only on the GUI thread. The prompter deletes the windows
 * it made in its destructor, but only while a QApplication still exists.
 */
#include "LookupWindows.h"

#include "ConnectionDialog.h"
#include "SafeSave.h"
#include "SettingsForm.h"
#include "SettingsFormRules.h"
#include "qmxkit_gui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A named push button with a Latin-1 caption; a null hint leaves it without a tooltip.
QPushButton *Button(QWidget *parent, const char *name, const char *caption, const char *hint = nullptr)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    if (hint)
        b->setToolTip(QString::fromLatin1(hint));
    return b;
}

}  // namespace

// ---- Record view

TRecordViewForm::TRecordViewForm(TRecordView &view, QWidget *parent) : QDialog(parent), view_(view)
{
    setObjectName(QStringLiteral("RecordViewForm"));
    setWindowTitle(QStringLiteral("RecordViewForm"));
    resize(420, 360);
    // Two columns, field name and contents; Draw fills the rows from view_.Rows(), one table row
    // per record row, in the same order.
    VLERecord = new QTableWidget(0, 2, this);
    VLERecord->setObjectName(QStringLiteral("VLERecord"));
    VLERecord->setHorizontalHeaderLabels({QStringLiteral("Field"), QStringLiteral("Contents")});
    VLERecord->verticalHeader()->hide();
    VLERecord->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    VLERecord->horizontalHeader()->setStretchLastSection(true);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    SBTop = Button(this, "SBTop", "First");
    SBPrev = Button(this, "SBPrev", "Previous");
    SBNext = Button(this, "SBNext", "Next");
    SBEnd = Button(this, "SBEnd", "Last");
    SBNew = Button(this, "SBNew", "New", "Create a new (blank) record");
    SBAppend = Button(this, "SBAppend", "Append", "Insert record into file");
    SBDelete = Button(this, "SBDelete", "Delete", "Delete this record");
    CBUseIndex = new QCheckBox(QStringLiteral("Use Index Order"), this);
    CBUseIndex->setObjectName(QStringLiteral("CBUseIndex"));
    // Starts from the view's useIndex, and each toggle writes it back (see the connection below)
    // without redrawing.
    CBUseIndex->setChecked(view_.useIndex);
    BConfigure = Button(this, "BConfigure", "Configure");
    auto *moves = new QHBoxLayout;
    for (QPushButton *b : {SBTop, SBPrev, SBNext, SBEnd})
        moves->addWidget(b);
    auto *edits = new QHBoxLayout;
    for (QPushButton *b : {SBNew, SBAppend, SBDelete})
        edits->addWidget(b);
    edits->addStretch();
    edits->addWidget(BConfigure);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(moves);
    layout->addLayout(edits);
    layout->addWidget(CBUseIndex);
    layout->addWidget(VLERecord, 1);
    layout->addWidget(StatusBar1);

    // Each navigation button is paired with its TRecordView::Move. The init-capture m = move
    // copies the value into the lambda, because a structured binding cannot be captured directly
    // before C++20.
    const std::pair<QPushButton *, TRecordView::Move> moveButtons[] = {
        {SBTop, TRecordView::first}, {SBPrev, TRecordView::prior}, {SBNext, TRecordView::next},
        {SBEnd, TRecordView::last}};
    for (const auto &[button, move] : moveButtons)
        connect(button, &QPushButton::clicked, this, [this, m = move] { Run([this, m] { view_.Navigate(m); }); });
    connect(SBNew, &QPushButton::clicked, this, [this] { Run([this] { view_.NewRecord({}); }); });
    connect(SBAppend, &QPushButton::clicked, this, [this] {
        Run([this] {
            const std::string message = view_.Append();
            if (!message.empty() && showMessage)
                showMessage(message);
        });
    });
    connect(SBDelete, &QPushButton::clicked, this, [this] {
        Run([this] {
            // When no confirm callback is set, the question counts as answered No.
            const std::string message = view_.Delete([this](const std::string &q) { return confirm && confirm(q); });
            if (!message.empty() && showMessage)
                showMessage(message);
        });
    });
    connect(CBUseIndex, &QCheckBox::toggled, this, [this](bool on) { view_.useIndex = on; });
    connect(BConfigure, &QPushButton::clicked, this, [this] {
        if (configure)
            configure();
    });
    // itemChanged also fires while Draw puts in new items; drawing_ screens those out, so only the
    // operator's edits in the contents column reach SetValue, by row index.
    connect(VLERecord, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!drawing_ && item->column() == 1)
            view_.SetValue(static_cast<size_t>(item->row()), FromQ(item->text()));
    });
    // The first fill shows the view's current record before any button is pressed.
    Draw();
}

// Every button action runs through here. After the action, whether it succeeded or threw, the form
// is redrawn, so the status bar and the enabled buttons follow the view. An exception is dropped
// silently when showMessage is unset.
void TRecordViewForm::Run(const std::function<void()> &action)
{
    // Errors of the lookups are shown; the view keeps its last values.
    try {
        action();
    } catch (const std::exception &e) {
        if (showMessage)
            showMessage(e.what());
    }
    Draw();
}

void TRecordViewForm::Draw()
{
    // Set before setRowCount and setItem, because both can emit itemChanged.
    drawing_ = true;
    const auto &rows = view_.Rows();
    // Row items are replaced on every draw; setRowCount drops the rows the view no longer has.
    VLERecord->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const RecordRow &row = rows[static_cast<size_t>(i)];
        auto *name = new QTableWidgetItem(ToQ(row.name));
        // Name cells are enabled only: they cannot be selected or edited.
        name->setFlags(Qt::ItemIsEnabled);
        auto *value = new QTableWidgetItem(ToQ(row.value));
        // Read-only rows lack ItemIsEditable, so those cells cannot be edited and never reach
        // SetValue.
        value->setFlags(row.readOnly ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                     : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
        VLERecord->setItem(i, 0, name);
        VLERecord->setItem(i, 1, value);
    }
    StatusBar1->showMessage(ToQ(view_.Status()));
    // Button states are read from the view on every draw, never kept in the form.
    SBNew->setEnabled(view_.NewEnabled());
    SBAppend->setEnabled(view_.AppendEnabled());
    SBDelete->setEnabled(view_.DeleteEnabled());
    drawing_ = false;
}

void TRecordViewForm::showEvent(QShowEvent *event)
{
    // Decided on each show through the callback; without a callback the Configure button is
    // hidden.
    BConfigure->setVisible(showConfigure && showConfigure());
    QDialog::showEvent(event);
}

// ---- Data window

TGridViewForm::TGridViewForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GridViewForm"));
    setWindowTitle(QStringLiteral("View Data"));
    resize(600, 400);
    SGCSV = new QTableWidget(this);
    SGCSV->setObjectName(QStringLiteral("SGCSV"));
    SGCSV->verticalHeader()->hide();
    // The grid only displays; edits go through the record view.
    SGCSV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGCSV->setWordWrap(false);
    CBUseCSVIndex = new QCheckBox(QStringLiteral("Use CSV Index"), this);
    CBUseCSVIndex->setObjectName(QStringLiteral("CBUseCSVIndex"));
    BBExportCSV = Button(this, "BBExportCSV", "Export CSV...");
    auto *top = new QHBoxLayout;
    top->addWidget(CBUseCSVIndex);
    top->addStretch();
    top->addWidget(BBExportCSV);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(SGCSV, 1);
    // A toggle asks for the data again (ShowData), which reads this box to choose index order.
    connect(CBUseCSVIndex, &QCheckBox::toggled, this, [this] {
        if (refresh)
            refresh();
    });
    connect(BBExportCSV, &QPushButton::clicked, this, [this] {
        // No chooser, or a cancelled save dialog, gives an empty name and nothing is written.
        const QString file = chooseExportFile ? chooseExportFile() : QString();
        if (file.isEmpty())
            return;
        const std::string error = ExportTo(file);
        if (!error.empty() && showMessage)
            showMessage(error);
    });
}

void TGridViewForm::Draw(const GridData &grid)
{
    // A copy is kept so that Export writes exactly what is shown, without reading the source
    // again.
    grid_ = grid;
    // The index box only matters for CSV sources, so it is hidden for tables.
    CBUseCSVIndex->setVisible(grid.csv);
    // clear() removes the old items and header labels; the header's length sets the column count,
    // and a row shorter than the header leaves its last cells empty.
    SGCSV->clear();
    SGCSV->setColumnCount(static_cast<int>(grid.header.size()));
    QStringList header;
    for (const std::string &h : grid.header)
        header << ToQ(h);
    SGCSV->setHorizontalHeaderLabels(header);
    SGCSV->setRowCount(static_cast<int>(grid.rows.size()));
    for (int r = 0; r < static_cast<int>(grid.rows.size()); ++r) {
        const auto &row = grid.rows[static_cast<size_t>(r)];
        for (int c = 0; c < static_cast<int>(row.size()); ++c)
            SGCSV->setItem(r, c, new QTableWidgetItem(ToQ(row[static_cast<size_t>(c)])));
    }
    FitColumns();
}

void TGridViewForm::FitColumns()
{
    // Each column as wide as its title and texts need, up to a width of
    // kWidestColumn characters (a longer text is cut there). The widths do
    // not depend on the grid's size: the grid is filled before it is first
    // laid out, when its width is not yet known.
    const int count = SGCSV->columnCount();
    if (count <= 0)
        return;
    SGCSV->resizeColumnsToContents();
    // For example, with an average character width of 7 pixels and a limit of 40 characters, a
    // column is capped at 280 pixels.
    const int widest = SGCSV->fontMetrics().averageCharWidth() * kWidestColumn;
    for (int c = 0; c < count; ++c)
        if (SGCSV->columnWidth(c) > widest)
            SGCSV->setColumnWidth(c, widest);
}

std::string TGridViewForm::ExportTo(const QString &file) const
{
    // Writes the last drawn grid through SaveBytes; on failure it returns the file name and
    // saved.Reason(), and returns empty on success.
    const std::string text = ExportCSVText(grid_);
    const qvsave::Result saved = SaveBytes(file, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    if (!saved)
        return "Cannot write file \"" + FromQ(file) + "\": " + saved.Reason();
    return {};
}

// ---- Reference dialog

TReferenceForm::TReferenceForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReferenceForm"));
    setWindowTitle(QStringLiteral("Enter Reference"));
    CBReference = new QComboBox(this);
    CBReference->setObjectName(QStringLiteral("CBReference"));
    // Editable with NoInsert: typed text is read through currentText() and never added to the
    // list.
    CBReference->setEditable(true);
    CBReference->setInsertPolicy(QComboBox::NoInsert);
    CBReference->setMinimumWidth(260);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BBOK = buttons->button(QDialogButtonBox::Ok);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    // OK stays disabled while the text is empty; the lambda below keeps it in step as the text
    // changes.
    BBOK->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CBReference);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(CBReference, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { BBOK->setEnabled(!text.isEmpty()); });
}

void TReferenceForm::SetReferences(const std::vector<std::string> &items, const std::string &current)
{
    CBReference->clear();
    for (const std::string &i : items)
        CBReference->addItem(ToQ(i));
    // The edit text is set after the items, so the current reference shows even when it is not in
    // the list.
    CBReference->setEditText(ToQ(current));
    // Set directly, because currentTextChanged does not fire when the text is the same as before.
    BBOK->setEnabled(!current.empty());
}

std::string TReferenceForm::GetReference() const
{
    return FromQ(CBReference->currentText());
}

void TReferenceForm::showEvent(QShowEvent *event)
{
    // Focus is set after the base class has shown the dialog.
    QDialog::showEvent(event);
    CBReference->setFocus();
}

// ---- Choose-field dialog

TChooseFieldForm::TChooseFieldForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChooseFieldForm"));
    setWindowTitle(QStringLiteral("Choose Field"));
    LCaption = new QLabel(this);
    LCaption->setObjectName(QStringLiteral("LCaption"));
    LCaption->setWordWrap(true);
    LBField = new QListWidget(this);
    LBField->setObjectName(QStringLiteral("LBField"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    BBOK = buttons->button(QDialogButtonBox::Ok);
    BBOK->setObjectName(QStringLiteral("BBOK"));
    BBOK->setEnabled(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LCaption);
    layout->addWidget(LBField, 1);
    layout->addWidget(buttons);
    resize(340, 280);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // OK needs a selected field; a double-click accepts at once.
    connect(LBField, &QListWidget::itemSelectionChanged, this,
            [this] { BBOK->setEnabled(!LBField->selectedItems().isEmpty()); });
    connect(LBField, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void TChooseFieldForm::SetUp(const std::string &title, const std::string &prompt,
                             const std::vector<std::string> &fields)
{
    setWindowTitle(ToQ(title));
    LCaption->setText(ToQ(prompt));
    LBField->clear();
    for (const std::string &f : fields)
        LBField->addItem(ToQ(f));
    // Clears both the selection and the current row, so a field chosen on an earlier use is not
    // preselected.
    LBField->clearSelection();
    LBField->setCurrentRow(-1);
    BBOK->setEnabled(false);
}

std::string TChooseFieldForm::GetChosenField() const
{
    const auto selected = LBField->selectedItems();
    // QListWidget's default single selection gives at most one item; no selection gives an empty
    // string.
    return selected.isEmpty() ? std::string() : FromQ(selected.front()->text());
}

void TChooseFieldForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LBField->setFocus();
}

// ---- The prompter

TDialogPrompts::TDialogPrompts(TLookupPlugin &plugin)
    : plugin_(plugin), editor_(std::make_unique<TSettingsEditor>(plugin))
{
}

// Deletes the windows made without a parent; a pointer that was never set is null, and deleting
// null does nothing.
TDialogPrompts::~TDialogPrompts()
{
    // Widgets outlive no QApplication: after the host's has gone they are
    // left alone.
    if (!QCoreApplication::instance())
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{settings_, record_, grid_, reference_, chooseField_})
        delete w;
}

bool TDialogPrompts::Confirm(const std::string &text)
{
    // Off the GUI thread, the base class answers without a window.
    if (!qmxkit::gui_thread())
        return LookupPrompts::Confirm(text);
    // The resets ask OK or Cancel, the delete question warns with Yes and
    // No, the insert question is a plain confirmation. A question that
    // removes something leaves it when the operator only presses Enter.
    if (text.rfind("Are you sure you want to reset", 0) == 0)
        return QMessageBox::warning(nullptr, QStringLiteral("Lookup"), ToQ(text),
                                    QMessageBox::Ok | QMessageBox::Cancel)
               == QMessageBox::Ok;
    // Reset questions also begin with "Are you sure", so the reset test must come first. Here No
    // is the default button, so pressing Enter answers No.
    if (text.rfind("Are you sure", 0) == 0)
        return QMessageBox::warning(nullptr, QStringLiteral("Lookup"), ToQ(text), QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No)
               == QMessageBox::Yes;
    return QMessageBox::question(nullptr, QStringLiteral("Lookup"), ToQ(text), QMessageBox::Yes | QMessageBox::No)
           == QMessageBox::Yes;
}

bool TDialogPrompts::AskReference(std::string &reference)
{
    if (!qmxkit::gui_thread())
        return LookupPrompts::AskReference(reference);
    TReferenceForm *dialog = ReferenceDialog();
    // The choices are the plug-in's stored references, with the caller's reference as the starting
    // text.
    dialog->SetReferences(plugin_.References().Items(), reference);
    // Cancel, or an empty answer, returns false and leaves reference unchanged.
    if (dialog->exec() != QDialog::Accepted || dialog->GetReference().empty())
        return false;
    reference = dialog->GetReference();
    return true;
}

bool TDialogPrompts::ChooseField(const std::string &title, const std::string &prompt,
                                 const std::vector<std::string> &fields, std::string &field)
{
    if (!qmxkit::gui_thread())
        return LookupPrompts::ChooseField(title, prompt, fields, field);
    TChooseFieldForm *dialog = ChooseFieldDialog();
    dialog->SetUp(title, prompt, fields);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    field = dialog->GetChosenField();
    // An accepted dialog with nothing selected still returns false.
    return !field.empty();
}

LookupPrompts::DatabaseAnswer TDialogPrompts::DatabaseError(const std::string &text)
{
    if (!qmxkit::gui_thread())
        return LookupPrompts::DatabaseError(text);
    // Any button result other than Yes or No, such as closing the box, maps to ignore.
    switch (QMessageBox::critical(nullptr, QStringLiteral("Lookup"), ToQ(text),
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Ignore)) {
    case QMessageBox::Yes: return DatabaseAnswer::yes;
    case QMessageBox::No: return DatabaseAnswer::no;
    default: return DatabaseAnswer::ignore;
    }
}

// When the box cannot be shown and the plug-in has no log, the message is dropped.
void TDialogPrompts::Message(const std::string &text)
{
    // Without a window (a console host, a host's worker thread) the message
    // goes where the host's own messages go.
    if (qmxkit::message_box("Lookup", text, qmxkit::BoxIcon::information) || !plugin_.log)
        return;
    // One line: a box's paragraphs joined.
    std::string line;
    // Line breaks become single spaces, so "Error\r\nRetry" becomes "Error Retry": the \r adds a
    // space, and the \n adds none because the line already ends in one. Breaks at the start add
    // nothing.
    for (const char c : text)
        if (c != '\n' && c != '\r')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    plugin_.log("Lookup: " + line);
}

TSettingsForm *TDialogPrompts::SettingsWindow()
{
    // Made once and kept, so each later call returns the same window and its state.
    if (!settings_) {
        settings_ = new TSettingsForm(plugin_, *editor_);
        settings_->showRecordView = [this] { ShowRecordView(); };
        settings_->showData = [this] { ShowData(); };
        settings_->askSaveChanges = [] {
            const auto answer = QMessageBox::question(nullptr, QStringLiteral("Lookup"),
                                                      QStringLiteral("Save changes to lookup settings?"),
                                                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // Maps Yes to 0, No to 1, and Cancel or closing the box to 2.
            return answer == QMessageBox::Yes ? 0 : answer == QMessageBox::No ? 1 : 2;
        };
        settings_->editConnection = [this](const QString &connection) {
            // A modal dialog over the settings window; cancelling returns an empty string.
            TConnectionDialog dialog(settings_);
            dialog.SetConnection(connection);
            return dialog.exec() == QDialog::Accepted ? dialog.Connection() : QString();
        };
        settings_->chooseLocalFile = [this] {
            // The filters list the database extensions that ConnectionStringForFile accepts, plus
            // CSV and text files.
            return QFileDialog::getOpenFileName(
                settings_, QStringLiteral("Open local file"), QString(),
                QStringLiteral("Supported files (*.db *.sqlite *.sqlite3 *.db3 *.mdb *.accdb *.csv *.txt);;"
                               "SQLite databases (*.db *.sqlite *.sqlite3 *.db3);;Access databases (*.mdb *.accdb);;"
                               "CSV files (*.csv *.txt);;All files (*)"));
        };
        settings_->askFieldName = [this](const QString &name) {
            bool ok = false;
            const QString answer = QInputDialog::getText(settings_, QStringLiteral("Field Name"),
                                                         QStringLiteral("Enter new Field name"), QLineEdit::Normal,
                                                         name, &ok);
            // Cancel returns an empty string, whatever was typed.
            return ok ? answer : QString();
        };
        settings_->showMessage = [this](const QString &text) {
            QMessageBox::warning(settings_, QStringLiteral("Lookup"), text);
        };
    }
    return settings_;
}

TRecordViewForm *TDialogPrompts::RecordWindow()
{
    if (!record_) {
        // Made without a parent; it browses the plug-in's own record view by reference.
        record_ = new TRecordViewForm(plugin_.RecordView());
        record_->configure = [this] { ShowSettings(); };
        // The ConfigButton setting is read on every show, so a change in the settings takes effect
        // the next time the window opens.
        record_->showConfigure = [this] { return plugin_.Settings().ConfigButton; };
        record_->confirm = [this](const std::string &q) { return Confirm(q); };
        record_->showMessage = [this](const std::string &m) {
            QMessageBox::critical(record_, QStringLiteral("Lookup"), ToQ(m));
        };
    }
    return record_;
}

TReferenceForm *TDialogPrompts::ReferenceDialog()
{
    // Made on first use and reused for every later prompt.
    if (!reference_)
        reference_ = new TReferenceForm();
    return reference_;
}

TChooseFieldForm *TDialogPrompts::ChooseFieldDialog()
{
    if (!chooseField_)
        chooseField_ = new TChooseFieldForm();
    return chooseField_;
}

void TDialogPrompts::ShowRecordView()
{
    if (!qmxkit::gui_thread())
        return;
    TRecordViewForm *window = RecordWindow();
    // Redrawn before it is shown, so it shows the view's current record and not the state from the
    // last time it was open.
    window->Draw();
    qmxkit::show_window(window);
}

void TDialogPrompts::RecordViewChanged()
{
    // Only a record window that already exists is redrawn; a change never creates one.
    if (record_ && qmxkit::gui_thread())
        record_->Draw();
}

void TDialogPrompts::ShowSettings()
{
    if (!qmxkit::gui_thread())
        return;
    TSettingsForm *window = SettingsWindow();
    // Refills the controls from the settings each time the window is shown.
    window->ToControls();
    qmxkit::show_window(window);
}

void TDialogPrompts::ShowData()
{
    if (!qmxkit::gui_thread())
        return;
    if (!grid_) {
        // The parent is the settings window, which is null if that window has never been opened.
        // Qt::Window keeps the grid a separate top-level window rather than a child widget inside
        // its parent.
        grid_ = new TGridViewForm(settings_);
        grid_->setWindowFlag(Qt::Window);
        // The refresh callback runs this same function again, which redraws the existing grid and
        // shows it.
        grid_->refresh = [this] { ShowData(); };
        grid_->chooseExportFile = [this] {
            return QFileDialog::getSaveFileName(grid_, QStringLiteral("Export CSV"), QString(),
                                                QStringLiteral("CSV files (*.csv);;Text files (*.txt);;All files (*)"));
        };
        grid_->showMessage = [this](const std::string &m) {
            QMessageBox::critical(grid_, QStringLiteral("Lookup"), ToQ(m));
        };
    }
    try {
        TDBCSVLookup &facade = plugin_.Facade();
        // CSV sources give a CSVGridData, in index order when the box is ticked; other sources
        // give a TableGridData.
        grid_->Draw(facade.UseCSV() ? CSVGridData(facade, grid_->CBUseCSVIndex->isChecked()) : TableGridData(facade));
    } catch (const std::exception &e) {
        // On an error the message is shown and the grid is not shown; the grid keeps its earlier
        // contents.
        QMessageBox::critical(settings_, QStringLiteral("Lookup"), ToQ(e.what()));
        return;
    }
    qmxkit::show_window(grid_);
}
