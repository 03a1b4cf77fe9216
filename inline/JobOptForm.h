// The Setup dialog: edits the rules of an inline job (the section
// "JobOptions" of the settings file) and the plug-ins that run.
#pragma once

#include "JobOptions.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TRunwatch;

class TJobOptForm : public QDialog {
    Q_OBJECT
public:
    // pluginFiles: every plug-in of the program folder; enabledPlugins: the
    // names of the section "Plugins". inlineJobsFolder: the default job
    // root.
    TJobOptForm(const TJobOptions &options, const QStringList &pluginFiles, const QStringList &enabledPlugins,
                bool linesPresent, bool settingsWritable, const QString &inlineJobsFolder, QWidget *parent = nullptr);

    // The record the controls describe; none with the input error when an
    // edit that takes a number holds something else.
    std::optional<TJobOptions> Collect(QString *error) const;
    QStringList TickedPlugins() const;
    const TJobOptions &Result() const { return result_; }

    // Messages (a message box unless set).
    std::function<void(const QString &)> OnMessage;
    // Writes the settings OK collected (the record and the ticked
    // plug-ins): empty when the file took them, else why not. Unset:
    // nothing is written. A file that did not take them keeps the dialog
    // open, and the program goes on with what the file holds.
    std::function<QString(const TJobOptions &, const QStringList &)> Save;
    // Where "Import..." finds its program: the running program's folder
    // unless set.
    QString ProgramFolderPath;

    QTabWidget *Tabs = nullptr;
    QCheckBox *GenSpec = nullptr, *AutoJobName = nullptr, *JobPathDef = nullptr, *Sequential = nullptr,
              *DuplicateCheck = nullptr, *DefDB = nullptr, *DecodeTiming = nullptr, *HardAct = nullptr,
              *SoftAct = nullptr;
    QComboBox *GradeIndex = nullptr, *Direction = nullptr, *Line1Def = nullptr, *Line1Act = nullptr,
              *Line2Def = nullptr, *Line2Act = nullptr, *PrnLang = nullptr;
    QRadioButton *EnvFixed = nullptr, *EnvRetail = nullptr, *EnvHealth = nullptr, *EnvCustom = nullptr;
    QSpinBox *CustomXMin = nullptr, *CustomXMax = nullptr;
    QButtonGroup *ITFCheck = nullptr, *C39Check = nullptr, *CDBCheck = nullptr, *SaveAll = nullptr;
    QLineEdit *JobPath = nullptr, *DBFileName = nullptr, *IgnoreFirst = nullptr, *MaskLeft = nullptr,
              *MaskRight = nullptr, *Delta = nullptr, *RepeatCount = nullptr, *CodesPerLabel = nullptr,
              *ScansPerCode = nullptr, *ActionDelay = nullptr;
    QPushButton *Browse = nullptr, *ChooseDatabase = nullptr, *Import = nullptr, *SelectPrinter = nullptr,
                *OK = nullptr;
    QListWidget *Plugins = nullptr;

    void accept() override;

private:
    void UpdateEnabling();
    void DatabaseRule();
    void Message(const QString &text);

    TJobOptions options_;
    TJobOptions result_;
    QString inlineJobsFolder_;
    bool linesPresent_ = false;
    QList<QWidget *> sequentialControls_;
};

// Opens the dialog over the presenter's settings; its OK writes the file
// and, once the file holds them, sets the record and the plug-in list and
// tells the presenter. True on OK.
bool RunJobOptionsDialog(TRunwatch &presenter, QWidget *parent);
