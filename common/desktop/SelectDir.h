// The folder choice dialog.
#pragma once

#include <QString>

class QWidget;

// Shows a folder dialog titled caption. A folder that does not exist is
// cleared first; an existing one is preselected. With a root the dialog
// starts there when no folder is preselected. Without newFolderButton no
// new folder can be made. True when the user chose a folder, which is then
// in folder.
bool SelectFolder(const QString &caption, const QString &root, QString &folder, bool newFolderButton,
                  QWidget *parent = nullptr);
