// The field chooser "Choose Fields": the 40 fields with their presets,
// the export options, the plug-in columns and their value format, the
// operator-data items and the file list settings. It edits a copy of the
// settings; OK hands it back, Cancel leaves the settings as they were.
#pragma once

#include "QuarryModule.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QTabBar;
class QTabWidget;

class TChooseFieldsDlg : public QDialog {
    Q_OBJECT
public:
    TChooseFieldsDlg(TQuarryDataModule &module, QWidget *parent = nullptr);

    // Fills the controls from the module's settings (what showing does).
    void ShowSettings();
    // The controls into the edited copy of the settings.
    void TakeSettings();
    // Saves the copy, then hands it to the module.
    void accept() override;
    // Where OK's refusal is told; unset, a message box tells it.
    std::function<void(const QString &)> OnMessage;
    // Writes the chosen settings to the settings file: empty when written,
    // otherwise the message (the file and why). A failure keeps the window
    // open and the module's settings as the file holds them.
    std::function<QString(const TQuarrySettings &)> SaveSettings;

    QTabWidget *Pages;
    QListWidget *FieldList;
    QTabBar *PresetTabs;
    QCheckBox *UseFieldNames;
    QLineEdit *Delimiter;
    QCheckBox *TemplateLineBreaks;
    QListWidget *PluginList;
    QCheckBox *PartDescription, *PartResult, *PartReturnValue;
    QLineEdit *PluginFormat, *NotPresent;
    QLineEdit *FieldbookIni;
    QComboBox *FieldbookName;
    QListWidget *ItemList;
    QRadioButton *HeadingShort, *HeadingDescription;
    QRadioButton *ScriptEmbedded, *ScriptSameFolder, *ScriptAbsolute;
    QLineEdit *FileNameList;
    QCheckBox *StoreDataPath, *AllowDuplicates;
    QLineEdit *CodePrefix;

private:
    void PresetChosen(int preset);
    void FieldTicked();
    void PartsChanged();
    void ReadItems();
    TQuarryDataModule &module_;
    TQuarrySettings edit_;
    bool filling_ = false;
    int fieldbookPage_ = 2;
};
