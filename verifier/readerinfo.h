// The reader window: the readers found, the reader log and the active
// reader's details, with the buttons that enumerate and activate.
#pragma once

#include <QDialog>

#include "readercontrol.h"

class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class QTableWidget;
class QTabWidget;
class QTreeView;
class QLabel;
class QModelIndex;

class TReaderInfoForm : public QDialog {
    Q_OBJECT
public:
    TReaderInfoForm(TReaderHost &host, const TVerifierSettings &settings, QWidget *parent = nullptr);

    TReaderControl &Control() { return control_; }
    // Index of the shown page: 0 List, 1 Log, 2 Info.
    int PageIndex() const;
    QString DetailText(int row) const;
    bool IconView() const;
    QPushButton *ActivateButton() const { return activateButton_; }
    QPushButton *StyleButton() const { return styleButton_; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FillList();
    void FillLog();
    void FillDetails();
    void ActivateClicked();
    void ItemChosen(const QModelIndex &index);
    void ToggleStyle();
    void CopyLog();

    TReaderControl control_;
    QTabWidget *pages_ = nullptr;
    QStandardItemModel *model_ = nullptr;
    QStackedWidget *views_ = nullptr;
    QTreeView *reportView_ = nullptr;
    QListView *iconView_ = nullptr;
    QListWidget *log_ = nullptr;
    QTableWidget *details_ = nullptr;
    QLabel *status_ = nullptr;
    QPushButton *activateButton_ = nullptr;
    QPushButton *styleButton_ = nullptr;
};
