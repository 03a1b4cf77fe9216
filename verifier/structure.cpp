/*
 * A tool window showing one scan's decode header in a sunken, word-wrapped label, with its error
 * descriptions in a list below it. ShowStructure takes both texts from StructureView for a store
 * and slot index, and ClearStructure empties both widgets.
 */
#include "structure.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "passfailrules.h"

TStructureForm::TStructureForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("StructureForm"));
    setWindowTitle(QStringLiteral("Structure"));
    resize(360, 240);
    auto *layout = new QVBoxLayout(this);
    PCode = new QLabel(this);
    PCode->setWordWrap(true);
    PCode->setFrameShape(QFrame::Panel);
    PCode->setFrameShadow(QFrame::Sunken);
    LBErrorDescriptions = new QListWidget(this);
    layout->addWidget(PCode);
    layout->addWidget(LBErrorDescriptions, 1);
}

// The list is cleared before the new errors are added, so the errors of a scan shown earlier never
// mix with this one's.
void TStructureForm::ShowStructure(const polyscan *store, int index)
{
    const TStructureView view = StructureView(store, index);
    PCode->setText(view.Header);
    LBErrorDescriptions->clear();
    LBErrorDescriptions->addItems(view.Errors);
}

void TStructureForm::ClearStructure()
{
    PCode->clear();
    LBErrorDescriptions->clear();
}
