// Tovrin's windows. Each draws what the presenters give it; the main
// window owns the others and the state of the last scan.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "productlist.h"
#include "tovrinreader.h"
#include "tovrinrules.h"
#include "tovrinscan.h"
#include "tovrinsettings.h"

class QAction;
class QPrinter;
class TconHTMLHelp;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;
class TDisplayBar;
class QChart;
class QChartView;
class QStackedBarSeries;
class QLineSeries;

// Messages and questions to the operator; tests replace it.
class TTovrinPrompter {
public:
    virtual ~TTovrinPrompter() = default;
    virtual void Message(const QString &text);
    // 1 yes, 0 no, -1 cancel.
    virtual int YesNoCancel(const QString &text);
    virtual bool YesNo(const QString &text);
    // False when cancelled.
    virtual bool Input(const QString &caption, const QString &prompt, QString &value);
    // The open dialog in the folder: the file chosen, "" when cancelled.
    virtual QString OpenFileName(const QString &folder, const QString &filter);
    // The save dialog in the folder with the name, offering the filters: the
    // file chosen and the index of its filter, "" when cancelled.
    virtual QString SaveFileName(const QString &folder, const QString &name, const QStringList &filters, int &filter);
};
TTovrinPrompter &Prompter();
void SetPrompter(TTovrinPrompter *prompter);

class TSetupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TSetupDlg(TTovrinSettings &settings, QWidget *parent = nullptr);
    // Fills the controls; advanced mode enables the Decode tab and lists
    // all four code types.
    void Prepare(bool advanced);
    // The controls' values into the settings and the file (OK). When the
    // file cannot take them the settings and the controls are read again
    // from it, the operator is told which file and why, and false.
    bool Accept();
    // The file's values back into the controls (Cancel).
    void Reject();
    bool Advanced() const { return advanced_; }
    QStringList CodeTypeItems() const;

    QTabWidget *Tabs;
    QComboBox *CodeType;
    QCheckBox *Automatic;
    QComboBox *ColouredCount;
    QCheckBox *PromptForReference;
    QCheckBox *ShowPrintPreview;
    QLineEdit *CalibLogFile;
    QPushButton *BrowseButton;
    QCheckBox *WarnIfNotCalibrated;
    QCheckBox *NoCreateTestFile;
    QSpinBox *MinMargin, *MaxBar, *MinSpace, *ZeroThresh, *Rising, *Falling, *ShortestCode;
    QComboBox *MaxAutoWide;
    QCheckBox *AllowColouredNarrow, *AllowWiderNarrowSpace, *DecodeNegatives;
    QWidget *DecodePage;

private:
    void Load(const TTovrinSettingsValues &v);
    TTovrinSettingsValues Values() const;
    TTovrinSettings &settings_;
    bool advanced_ = false;
};

class TLookupForm : public QDialog {
    Q_OBJECT
public:
    explicit TLookupForm(TTovrinSettings &settings, QWidget *parent = nullptr);
    // The description of a value; the current value field shows it.
    QString LookupDescription(double value);
    // Why the list named in the settings was not read at start (empty: it
    // was): nobody asked for that read, so no box says it.
    QString StartRefusal;
    // Whether the program may close (asks to save a changed list).
    bool ConfirmDiscardChanges();
    bool HasFileName() const;
    const TProductList &List() const { return list_; }
    // A refusal is said in a box when the operator chose the file, else
    // kept in StartRefusal.
    void LoadProductList(const QString &fileName, bool asked = true);
    bool SaveProductList(const QString &fileName);
    // Buttons and selection for the current value.
    void UpdateButtons();
    void AddOrEdit();
    void Delete();
    void Step(int direction);

    QListWidget *ListBox;
    QLineEdit *Value;
    QToolButton *Up, *Down;
    QPushButton *AddButton, *DeleteButton;
    QLineEdit *FileName;
    QPushButton *BrowseButton, *SaveButton;

private:
    void FillList();
    TTovrinSettings &settings_;
    TProductList list_;
    TValueRepeater repeater_;
    QTimer repeat_;
};

class TTovrinDimensionsForm : public QWidget {
    Q_OBJECT
public:
    explicit TTovrinDimensionsForm(QWidget *parent = nullptr);
    void ClearDimensions();
    void ShowDimensions(const TTovrinScan &scan);
    void ShowNominals(int codeType);
    QTableWidget *NominalGrid;
    QTableWidget *BarGrid;
    QChart *Chart;
    QStackedBarSeries *Series;
    QChartView *View;
};

class TReflectanceForm : public QWidget {
    Q_OBJECT
public:
    explicit TReflectanceForm(QWidget *parent = nullptr);
    void ClearReflectance();
    void PlotReflectance(const TTovrinScan &scan);
    QChart *Chart;
    QLineSeries *Series;
    QChartView *View;
};

class TPrintPreviewForm : public QWidget {
    Q_OBJECT
public:
    explicit TPrintPreviewForm(QWidget *parent = nullptr);
    QTextBrowser *Viewer;
};

class TReaderLogForm : public QDialog {
    Q_OBJECT
public:
    explicit TReaderLogForm(TTovrinReader &reader, QWidget *parent = nullptr);
    void Refresh();
    QTabWidget *Pages;
    QListWidget *ReaderList;
    QListWidget *LogList;
    QPushButton *CopyLogButton, *EnumerateButton, *ActivateButton;
    std::function<void()> OnActivated;
    // The activation of a list line (the reader's result); the reader's own
    // when unset.
    std::function<int(int row)> OnActivate;

private:
    void Activate();
    TTovrinReader &reader_;
};

class TTovrinDecodeForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TTovrinDecodeForm(const QString &settingsFile = TTovrinSettings::DefaultFileName(),
                               QWidget *parent = nullptr);
    ~TTovrinDecodeForm() override;

    // Reset Reader, the code type, and the first file of the command line.
    void StartUp(const QStringList &arguments);
    // Arguments handed over by a second start.
    void OpenCommandLine(const QStringList &arguments);

    // Actions. Reset Reader's boxes (an uncalibrated reader, a reader that
    // does not start) come only when the operator asked for it (F3, the
    // reader window's Activate); at start-up they are notes.
    void ResetReader(bool asked = false);
    // The scan the reader sends now is one the operator asked for: only
    // such a scan asks for its reference.
    int GetScan();
    void Clear();
    // Open and Save through their dialogs, which open in the folder used
    // last, else in the Saved Scans folder; Save offers the stored-scan
    // export too when asked (Shift held, Ctrl+Shift+S).
    void OpenWithDialog();
    void SaveWithDialog(bool offerExport);
    bool OpenFile(const QString &fileName);
    bool SaveFile(const QString &fileName, QString *error = nullptr);
    bool ExportFile(const QString &fileName, QString *error = nullptr);
    // The folder the file dialogs open in.
    QString DialogFolder() const;
    // Print: the print dialog, then the report of the scan on show when
    // Print was chosen (the reader scans on under the dialog) on the
    // printer chosen.
    void PrintWithDialog();
    // The report of the scan on show into the preview window (shown when
    // the settings say so) and onto the printer; false without a code to
    // report.
    bool PrintReport(QPrinter &printer);
    // Help > Contents: the page of the active window, else the contents.
    void ShowHelp();
    void SetupChanged();
    // Asks the reference of the scan on show; the reader's scans wait
    // meanwhile, and the newest of them shows once it is answered.
    void Reference();
    // What a run nobody attends is not asked about: the notes panel of the
    // status bar and, once each, a line of the reader log.
    void Note(const QString &text);

    void ProcessSamples(const uint8_t *samples, int count);
    void UpdateDisplay();
    const TMainDisplay &Display() const { return display_; }
    const TTovrinScan &Scan() const { return scan_; }
    QString PanelText(int panel) const;

    TTovrinSettings Settings;
    TTovrinReader Reader;
    TSetupDlg *SetupDlg;
    TLookupForm *LookupForm;
    TTovrinDimensionsForm *DimensionsForm;
    TReflectanceForm *ReflectanceForm;
    TReaderLogForm *ReaderLogForm;
    TPrintPreviewForm *PrintPreviewForm;
    TconHTMLHelp *Help;

    QLabel *Image;
    TDisplayBar *StandardBar, *InverseBar, *GainBar, *BarBar, *SpaceBar, *ProductBar, *StructureBar;
    QLabel *NominalPanel;
    // Samples and progress; the decode and the reader's log; notes.
    QLabel *StatusPanels[3];
    QAction *ASave, *APrint;
    QTimer PollTimer;

    // A shutdown, a logout or Ctrl+C (cause: the signal's name): the
    // window closes as Exit closes it, with nothing asked. The open boxes
    // close, and what would be shown goes to standard error, as does a
    // product list whose changes were not saved.
    void EndUnasked(const QString &cause);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The scan on show as the operator chose Save or Print: what the
    // dialog's answer applies to, whatever the reader sent meanwhile.
    struct TChosenScan {
        TTovrinScan scan;
        QString productText;
        QString name;
    };
    TChosenScan ChooseScan() const;
    bool SaveChosen(const TChosenScan &chosen, const QString &fileName, QString *error);
    bool PrintChosen(QPrinter &printer, const TChosenScan &chosen);
    void WriteSettingsAtEnd();
    QString endedBy_;
    bool settingsWritten_ = false;
    bool asked_ = false;
    bool readerAsked_ = false;
    bool referenceOpen_ = false;
    std::vector<uint8_t> waiting_;
    QString lastNote_;
    void CreateActions();
    void FillNominalPanel();
    void DrawCode();
    void Show(QWidget *window);
    TTovrinScan scan_;
    TMainDisplay display_;
    QString saveName_;
    QString lastFolder_;
    std::unique_ptr<QPrinter> printer_;
};

// Tovrin's help pages: the program folder's "help/tovrin/".
QString TovrinHelpFolder();
