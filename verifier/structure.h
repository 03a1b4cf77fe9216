// TStructureForm: the names of the decode error bits of one scan.
#pragma once

#include <QWidget>

#include <kestrel.h>

class QLabel;
class QListWidget;

class TStructureForm : public QWidget {
public:
    explicit TStructureForm(QWidget *parent = nullptr);
    void ShowStructure(const polyscan *store, int index);
    void ClearStructure();

    QLabel *PCode = nullptr;
    QListWidget *LBErrorDescriptions = nullptr;
};
