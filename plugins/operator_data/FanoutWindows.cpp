/*
 * Builds Fanout's two Qt windows and moves data between them and the plain views. TFrmConfigure
 * lays out a checkable plug-in list, three radio buttons for the execution rule and a description
 * box. Show fills these from a TFanoutConfigureView and Choice reads them back, using the names
 * Show stored, so Show comes first. TFrmMoreInfo is a read-only four-column table filled from the
 * runner's rows, and its two middle columns are resized with the window. Text is decoded from
 * CP1252 on the way in, and the description is encoded to Windows-1252 bytes on the way out.
 */
#include "FanoutWindows.h"

#include "Win1252.h"
#include "qmxkit_gui.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// The runner's names and the settings file's texts are CP1252 bytes; this turns them into QString
// for display.
QString Q(const std::string &bytes)
{
    return qmxkit::from_cp1252(bytes);
}
}  // namespace

TFrmConfigure::TFrmConfigure(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmConfigure"));
    setWindowTitle(caption);
    setMinimumSize(400, 300);
    CLBPlugins = new QListWidget(this);
    CLBPlugins->setObjectName(QStringLiteral("CLBPlugins"));
    auto *selectAll = new QPushButton(QStringLiteral("Select All"), this);
    auto *selectNone = new QPushButton(QStringLiteral("Select None"), this);
    auto *logic = new QGroupBox(QStringLiteral("Execution Logic"), this);
    logic->setObjectName(QStringLiteral("RGLogic"));
    RGLogic = new QButtonGroup(this);
    auto *logicColumn = new QVBoxLayout(logic);
    // Each button's id is its stored rule number, 0 to 2, so checkedId in Choice gives the number
    // for the file, and the order of FanoutRuleTexts decides which text stands for which rule.
    for (int i = 0; i < 3; ++i) {
        auto *button = new QRadioButton(QString::fromLatin1(FanoutRuleTexts[i]), logic);
        RGLogic->addButton(button, i);
        logicColumn->addWidget(button);
    }
    EdtPluginDesc = new QLineEdit(this);
    EdtPluginDesc->setObjectName(QStringLiteral("EdtPluginDesc"));
    auto *descLabel = new QLabel(QStringLiteral("Plugin Description:"), this);
    descLabel->setBuddy(EdtPluginDesc);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Enter in the dialog presses OK.
    ok->setDefault(true);

    auto *selectButtons = new QHBoxLayout;
    selectButtons->addWidget(selectAll);
    selectButtons->addWidget(selectNone);
    selectButtons->addStretch();
    auto *closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(ok);
    closeButtons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CLBPlugins, 1);
    layout->addLayout(selectButtons);
    layout->addWidget(logic);
    layout->addWidget(descLabel);
    layout->addWidget(EdtPluginDesc);
    layout->addLayout(closeButtons);

    // Select All and Select None only change the ticks in the list; nothing else is touched.
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { SetAll(false); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmConfigure::Show(const TFanoutConfigureView &view)
{
    // The names are kept because Choice pairs them with ticks read back by row index, in the same
    // order.
    names_ = view.names;
    CLBPlugins->clear();
    for (size_t i = 0; i < view.names.size(); ++i) {
        auto *item = new QListWidgetItem(Q(view.names[i]), CLBPlugins);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // A ticks vector shorter than the names leaves the extra rows unticked.
        item->setCheckState(i < view.ticks.size() && view.ticks[i] ? Qt::Checked : Qt::Unchecked);
    }
    // button() returns null for an id outside 0 to 2, for example a stored rule of 7.
    if (QAbstractButton *rule = RGLogic->button(view.rule))
        rule->setChecked(true);
    else if (RGLogic->checkedButton()) {
        // A rule outside the three stays as stored until one is chosen.
        RGLogic->setExclusive(false);
        RGLogic->checkedButton()->setChecked(false);
        RGLogic->setExclusive(true);
    }
    EdtPluginDesc->setText(Q(view.description));
}

TFanoutConfigureView TFrmConfigure::Choice() const
{
    TFanoutConfigureView view;
    view.names = names_;
    for (int i = 0; i < CLBPlugins->count(); ++i)
        view.ticks.push_back(CLBPlugins->item(i)->checkState() == Qt::Checked);
    // With no button checked, checkedId gives -1.
    view.rule = RGLogic->checkedId();
    const QByteArray desc = StringToWin1252(EdtPluginDesc->text());
    view.description = std::string(desc.constData(), static_cast<size_t>(desc.size()));
    return view;
}

void TFrmConfigure::SetAll(bool ticked)
{
    for (int i = 0; i < CLBPlugins->count(); ++i)
        CLBPlugins->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

TFrmMoreInfo::TFrmMoreInfo()
{
    setObjectName(QStringLiteral("TFrmMoreInfo"));
    setWindowTitle(QStringLiteral("Fanout info"));
    // The table starts with no rows; Show sets the row count from the runner's rows.
    SGMoreInfo = new QTableWidget(0, 4, this);
    SGMoreInfo->setObjectName(QStringLiteral("SGMoreInfo"));
    QStringList header;
    for (const char *text : FanoutInfoHeader)
        header << QString::fromLatin1(text);
    SGMoreInfo->setHorizontalHeaderLabels(header);
    SGMoreInfo->verticalHeader()->hide();
    SGMoreInfo->horizontalHeader()->setDefaultSectionSize(100);
    // The grid only shows results; its cells cannot be edited.
    SGMoreInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SGMoreInfo);
    resize(520, 200);
}

void TFrmMoreInfo::Show(const std::vector<TFanoutRow> &rows)
{
    // Setting the row count first drops rows left over from a longer earlier run; setItem then
    // replaces each cell's item, and the table deletes the old one.
    SGMoreInfo->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TFanoutRow &row = rows[static_cast<size_t>(r)];
        // The cell order follows FanoutInfoHeader: plug-in, description, output, verdict.
        const std::string *cells[4] = {&row.name, &row.description, &row.output, &row.verdict};
        for (int c = 0; c < 4; ++c)
            SGMoreInfo->setItem(r, c, new QTableWidgetItem(Q(*cells[c])));
    }
}

void TFrmMoreInfo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid fills the window; its client width is the window's less its frame.
    const int client = event->size().width() - 2 * SGMoreInfo->frameWidth();
    // Example with a frame width of 1 and the default 100-pixel columns: a 520-wide window gives a
    // client width of 518, the rest is 518 − 100 − 100 − 5 = 313, and columns 1 and 2 get 156
    // each.
    const std::array<int, 4> widths =
        MoreInfoColumnWidths(client, SGMoreInfo->columnWidth(0), SGMoreInfo->columnWidth(3));
    for (int c = 0; c < 4; ++c)
        SGMoreInfo->setColumnWidth(c, widths[static_cast<size_t>(c)]);
}
