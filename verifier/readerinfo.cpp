/*
 * The Reader Info dialog around a TReaderControl that it owns: a List page showing one shared
 * model either as a report or as icons, a Log page and an Info page of detail rows, with buttons
 * and a status line. The control's signals drive the refills of the list, log, details, status
 * text and selection. Clicks, double-clicks and the buttons call back into the control. The two
 * views share one selection model, so a choice in either is one selection, and a successful
 * activation accepts the dialog. Each show refreshes the details and returns to the List page.
 */
#include "readerinfo.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "helprouting.h"

namespace {

// Reader pictures by index: 0 and 1 readers of two families, 2 a port
// without a record, 3 a port in use, 4 an unknown device, 5 an inactive
// port, 6 another unusable port, 7 a reader of the third family.
QIcon ReaderPicture(int index, int size)
{
    // Eight colours. The index is masked with 7, so any index, a negative one too, picks one of
    // them.
    static const QColor colours[] = {Qt::darkBlue,    Qt::darkGreen, Qt::darkYellow, Qt::darkRed,
                                     Qt::darkMagenta, Qt::gray,      Qt::red,        Qt::darkCyan};
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colours[index & 7]);
    painter.setPen(Qt::NoPen);
    // A rounded bar across the middle of the square with a white stripe inside it, scaled to the
    // requested size.
    painter.drawRoundedRect(QRectF(size * 0.1, size * 0.25, size * 0.8, size * 0.5), size * 0.1, size * 0.1);
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(size * 0.2, size * 0.45, size * 0.6, size * 0.1));
    return QIcon(pixmap);
}

}  // namespace

TReaderInfoForm::TReaderInfoForm(TReaderHost &host, const TVerifierSettings &settings, QWidget *parent)
    : QDialog(parent), control_(host, settings, this)
{
    setWindowTitle(QStringLiteral("Reader Info"));
    setObjectName(QStringLiteral("ReaderInfoForm"));
    SetHelpKeyword(this, QStringLiteral("readerinfo.html"));

    pages_ = new QTabWidget(this);

    // Four columns, in the order in which FillList appends each row: the caption with its picture,
    // then port, id and serial.
    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels(
        {QStringLiteral("Reader"), QStringLiteral("Port"), QStringLiteral("ID"), QStringLiteral("Serial Number")});
    reportView_ = new QTreeView;
    reportView_->setModel(model_);
    reportView_->setRootIsDecorated(false);
    reportView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    reportView_->setIconSize(QSize(16, 16));
    iconView_ = new QListView;
    iconView_->setModel(model_);
    // The icon view takes the report view's selection model, so selecting in either view selects
    // the same row in both, and the selection handler below hears both.
    iconView_->setSelectionModel(reportView_->selectionModel());
    iconView_->setViewMode(QListView::IconMode);
    iconView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iconView_->setIconSize(QSize(32, 32));
    iconView_->setMovement(QListView::Static);
    // Index 0 is the report view, which is therefore shown first; ToggleStyle switches between the
    // two.
    views_ = new QStackedWidget;
    views_->addWidget(reportView_);
    views_->addWidget(iconView_);
    pages_->addTab(views_, QStringLiteral("List"));

    log_ = new QListWidget;
    pages_->addTab(log_, QStringLiteral("Log"));

    const QStringList captions = ReaderDetailCaptions();
    details_ = new QTableWidget(static_cast<int>(captions.size()), 2);
    details_->horizontalHeader()->hide();
    details_->verticalHeader()->hide();
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The values fill the page's width, within which whose calibration is
    // in force (a sentence or two) wraps.
    details_->horizontalHeader()->setStretchLastSection(true);
    // When the width changes the rows are measured again, so wrapped values get the height they
    // need.
    connect(details_->horizontalHeader(), &QHeaderView::sectionResized, details_,
            [this] { details_->resizeRowsToContents(); });
    // Every row gets an empty value item now, so FillDetails can set texts without creating items.
    for (int row = 0; row < captions.size(); ++row) {
        details_->setItem(row, 0, new QTableWidgetItem(captions[row]));
        details_->setItem(row, 1, new QTableWidgetItem);
    }
    pages_->addTab(details_, QStringLiteral("Info"));

    auto *copyButton = new QPushButton(QStringLiteral("C&opy log"));
    styleButton_ = new QPushButton(QStringLiteral("List View"));
    auto *enumerateButton = new QPushButton(QStringLiteral("&Enumerate"));
    auto *helpButton = new QPushButton(QStringLiteral("Help"));
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"));
    activateButton_ = new QPushButton(QStringLiteral("Activate"));
    // Activate is the default button, kept disabled until the control reports an item that can be
    // activated.
    activateButton_->setDefault(true);
    activateButton_->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {copyButton, styleButton_, enumerateButton, helpButton, cancelButton, activateButton_})
        buttons->addWidget(button);

    status_ = new QLabel;
    status_->setFrameShape(QFrame::StyledPanel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    layout->addWidget(status_);

    connect(copyButton, &QPushButton::clicked, this, &TReaderInfoForm::CopyLog);
    connect(styleButton_, &QPushButton::clicked, this, &TReaderInfoForm::ToggleStyle);
    connect(enumerateButton, &QPushButton::clicked, this, [this] { control_.EnumerateReaders(true); });
    connect(helpButton, &QPushButton::clicked, this, [] { ShowHelpForActiveWindow(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(activateButton_, &QPushButton::clicked, this, &TReaderInfoForm::ActivateClicked);
    connect(reportView_, &QAbstractItemView::doubleClicked, this, &TReaderInfoForm::ActivateClicked);
    connect(iconView_, &QAbstractItemView::doubleClicked, this, &TReaderInfoForm::ActivateClicked);
    connect(reportView_, &QAbstractItemView::clicked, this, &TReaderInfoForm::ItemChosen);
    connect(iconView_, &QAbstractItemView::clicked, this, &TReaderInfoForm::ItemChosen);
    // Only a selected item counts; the focus alone marks none.
    connect(reportView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = reportView_->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            ItemChosen(rows.first());
    });

    connect(&control_, &TReaderControl::ItemsChanged, this, &TReaderInfoForm::FillList);
    connect(&control_, &TReaderControl::LogChanged, this, &TReaderInfoForm::FillLog);
    connect(&control_, &TReaderControl::DetailsChanged, this, &TReaderInfoForm::FillDetails);
    connect(&control_, &TReaderControl::StatusChanged, status_, &QLabel::setText);
    // Mirrors the control's selection into the views: a row index selects the whole row, -1 clears
    // the selection, and the Activate button follows CanActivate either way.
    connect(&control_, &TReaderControl::SelectionChanged, this, [this](int index) {
        if (index >= 0)
            reportView_->selectionModel()->setCurrentIndex(model_->index(index, 0), QItemSelectionModel::ClearAndSelect
                                                                                        | QItemSelectionModel::Rows);
        else
            reportView_->clearSelection();
        activateButton_->setEnabled(control_.CanActivate());
    });
    resize(480, 360);
}

int TReaderInfoForm::PageIndex() const
{
    return pages_->currentIndex();
}

// Empty text for a row with no value item.
QString TReaderInfoForm::DetailText(int row) const
{
    const QTableWidgetItem *item = details_->item(row, 1);
    return item ? item->text() : QString();
}

bool TReaderInfoForm::IconView() const
{
    return views_->currentWidget() == iconView_;
}

// Each time the dialog appears the details are fetched anew, the List page comes to the front and
// the current view takes the focus.
void TReaderInfoForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    control_.ShowReaderDetails();
    pages_->setCurrentIndex(0);
    views_->currentWidget()->setFocus();
}

// Rebuilds the whole model from the control's items, which drops the views' selection, so the
// control's selected row is selected again afterwards. The id is kept in the caption's user role.
void TReaderInfoForm::FillList()
{
    const QList<TReaderListItem> &items = control_.Items();
    model_->setRowCount(0);
    for (const TReaderListItem &item : items) {
        QList<QStandardItem *> row;
        auto *caption = new QStandardItem(ReaderPicture(item.Picture, 32), item.Caption);
        caption->setData(item.Id, Qt::UserRole);
        row << caption << new QStandardItem(item.Port) << new QStandardItem(item.IdText)
            << new QStandardItem(item.Serial);
        model_->appendRow(row);
    }
    if (control_.Selected() >= 0)
        reportView_->selectionModel()->setCurrentIndex(model_->index(control_.Selected(), 0),
                                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    activateButton_->setEnabled(control_.CanActivate());
}

// Adds only the lines the list lacks. When the control's log has become shorter, as after an
// enumeration clears it, the list is emptied first and filled from the start. The last line is
// then made current so that it scrolls into view.
void TReaderInfoForm::FillLog()
{
    const QStringList &lines = control_.Log();
    if (lines.size() < log_->count())
        log_->clear();
    for (int i = log_->count(); i < lines.size(); ++i)
        log_->addItem(lines[i]);
    if (log_->count() > 0)
        log_->setCurrentRow(log_->count() - 1);
}

// With no details every value cell is blanked. The caption column takes half the dialog width less
// 8, at least 40: a 480-pixel dialog gives 232.
void TReaderInfoForm::FillDetails()
{
    const QStringList values = control_.Details();
    for (int row = 0; row < details_->rowCount(); ++row) {
        const QString value = row < values.size() ? values[row] : QString();
        details_->item(row, 1)->setText(value);
        // Whose calibration is in force takes a sentence or two.
        details_->item(row, 1)->setToolTip(value);
    }
    details_->setColumnWidth(0, std::max(40, width() / 2 - 8));
    details_->resizeRowsToContents();
}

// On success the dialog closes with accept; on failure it stays open, and the log and status show
// why.
void TReaderInfoForm::ActivateClicked()
{
    if (!control_.CanActivate())
        return;
    if (control_.ActivateSelected())
        accept();
}

// Select is called only for a new row. Its SelectionChanged sets the current index, which fires
// the selection handler and comes back here with the same row, and this check ends that round
// trip.
void TReaderInfoForm::ItemChosen(const QModelIndex &index)
{
    if (index.isValid() && index.row() != control_.Selected())
        control_.Select(index.row());
    activateButton_->setEnabled(control_.CanActivate());
}

void TReaderInfoForm::ToggleStyle()
{
    // The button names the style it switches to.
    if (IconView()) {
        views_->setCurrentWidget(reportView_);
        styleButton_->setText(QStringLiteral("Icon View"));
    } else {
        views_->setCurrentWidget(iconView_);
        styleButton_->setText(QStringLiteral("List View"));
    }
}

void TReaderInfoForm::CopyLog()
{
    QApplication::clipboard()->setText(control_.LogText());
}
