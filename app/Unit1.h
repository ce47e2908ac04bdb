#pragma once

#include "app/ResultsFileStatus.h"
#include "research/ResearchHost.h"
#include "research/ResearchSession.h"

#include <QByteArray>
#include <QMainWindow>
#include <QString>

class DataSourcesDialog;
class DataSourcesLabel;
class QAction;
class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class OpportunityMapWindow;
class TermDetailsWindow;
class TermSignalsStore;
class SignalColumns;
class QTreeView;
class ResultsTable;
class FramePacer;
class QProgressBar;
class StatusLine;
class ViewLayoutPacer;

// The folder that holds the program file, with its trailing separator. The file dialogs open there
// when the user may write to it (see fileDialogStartFolder).
extern QString AppDir;

// The main window: project buttons, Stop, the results table, the status bar and the menu.
class TForm1 : public QMainWindow, public ResearchHost {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // ResearchHost
    ResultsTable& resultsTable() override { return *Table; }
    void showStatus(const QByteArray& text) override;
    void pumpMessages() override;
    bool escapeHeld() override;
    void showProgress(int done, int total) override;
    void hideProgress() override;
    void settleDisplay() override;
    void showBusy(bool busy) override;

    QByteArray statusText() const { return statusText_; }

    // Opens a results file as File > Open opens the file picked in its dialog (a file named on
    // the command line, or by a later start of the program).
    void OpenResultsFile(const QString& fileName);

    // The research runs on this window's table. A close asked for during a run (File > Exit,
    // the close box) takes effect once the outermost run has returned.
    ResearchSession& researchSession() { return session_; }

    QGroupBox* GroupBox1 = nullptr;
    QPushButton* eBookBtn = nullptr;
    QPushButton* ArticleBtn = nullptr;
    QPushButton* eZineBtn = nullptr;
    QPushButton* VideoBtn = nullptr;
    QPushButton* SoftwareBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* StartBitBtn = nullptr;
    QTreeView* ListView1 = nullptr;
    QLabel* Label1 = nullptr;
    StatusLine* StatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;     // beside the status text while a walk runs
    DataSourcesLabel* SourcesLabel = nullptr; // at the right: where the figures come from
    ResultsTable* Table = nullptr;

    QAction* Open1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* Export1 = nullptr;
    QAction* DataSources1 = nullptr;
    QAction* Clear1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* Analyze1 = nullptr;
    QAction* Filter1 = nullptr;
    QAction* Chart1 = nullptr;
    QAction* Details1 = nullptr;
    QAction* Website1 = nullptr;
    QAction* About1 = nullptr;
    // The results table's context menu; Copy row also answers Ctrl+C in the table.
    QAction* CopyRow1 = nullptr;
    QAction* CopyAllRows1 = nullptr;
    QAction* DetailsRow1 = nullptr;

    QFileDialog* OpenDialog1 = nullptr;
    QFileDialog* ResultsSaveDialog = nullptr;
    QFileDialog* ExportDialog = nullptr;
    // File > Data sources..., made the first time it is chosen.
    DataSourcesDialog* DataSourcesForm = nullptr;
    // The opportunity map, made the first time Chart is chosen.
    OpportunityMapWindow* ChartForm = nullptr;
    // The Details window, made the first time Details is chosen.
    TermDetailsWindow* DetailsForm = nullptr;
    // The signals of the table's terms, as far as the data service has told them.
    TermSignalsStore* Signals = nullptr;

public slots:
    void StopBtnClick();
    void StartBitBtnClick();
    void eBookBtnClick();
    void ArticleBtnClick();
    void eZineBtnClick();
    void VideoBtnClick();
    void SoftwareBtnClick();
    void ListView1DblClick();
    void ListView1ColumnClick(int column);
    void Open1Click();
    void Save1Click();
    void Export1Click();
    void DataSources1Click();
    void Clear1Click();
    void Exit1Click();
    void Analyze1Click();
    void Filter1Click();
    void Chart1Click();
    void Details1Click();
    void Website1Click();
    void About1Click();
    void CopyRow1Click();
    void CopyAllRows1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void buildControls();
    void buildTable();
    void buildMenu();
    void buildDialogs();
    void buildTableCommands();
    // Asks the data service for the signals of the table's terms; Renew asks again for those
    // held (a run brought new figures).
    void askSignalsOfTable(bool renew);
    // The signal columns for the rows as the store holds their signals now.
    SignalColumns signalColumns() const;
    void startProject(const QByteArray& seed);
    void selectTableRow(int row);
    void layOutControls();
    void applyNormalSizeConstraint();
    QSize normalSize() const;

    QByteArray statusText_;
    void applyProgressValue();
    void openResults(const QString& fileName);
    void showIfChanged(const QByteArray& status);

    ResultsFileStatus fileStatus_;

    FramePacer* pacer_ = nullptr;
    ViewLayoutPacer* layoutPacer_ = nullptr;
    int progressValue_ = 0; // shown at the next frame
    ResearchSession session_;
};
