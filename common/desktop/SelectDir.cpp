/*
 * Lets the user pick a folder in Qt's own dialog, opened beside the current choice or in root, and
 * returns the choice with native separators.
 */
#include "SelectDir.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

bool SelectFolder(const QString &caption, const QString &root, QString &folder, bool newFolderButton, QWidget *parent)
{
    // A folder that no longer exists is dropped, so the dialog starts in root instead.
    if (!folder.isEmpty() && !QFileInfo(folder).isDir())
        folder.clear();
    if (!parent)
        parent = QApplication::activeWindow();

    QFileDialog dialog(parent, caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ReadOnly, !newFolderButton);
    if (!folder.isEmpty()) {
        const QDir chosen(folder);
        QDir above = chosen;
        // The dialog opens in the parent with the folder selected; at the top of the file system
        // cdUp fails, and the folder itself opens.
        if (above.cdUp()) {
            dialog.setDirectory(above);
            dialog.selectFile(chosen.dirName());
        } else {
            dialog.setDirectory(chosen);
        }
    } else if (!root.isEmpty() && QFileInfo(root).isDir()) {
        dialog.setDirectory(root);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(chosen.first());
    return true;
}
