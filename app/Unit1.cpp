/*
 * Builds and runs the main window: the project buttons, a hidden Start button, the results table
 * with its header rules, the menu, the file dialogs and the status bar, all placed at the design's
 * rectangles. The window's size is fixed unless it is maximised or full screen. A project button
 * or a double-click on a row asks the session to open a road from a topic. When the session
 * agrees, the window clicks Start, which runs the research and then refreshes the data-sources
 * label and the term signals. The file commands press Stop first, then load, save or export the
 * table and report through the status text. Progress values reach the bar through a frame pacer,
 * so the bar is painted together with the rows.
 */
#include "app/Unit1.h"

#include "BuildConfig.h"
#include "app/DataSourcesLabel.h"
#include "app/EscapeKeyState.h"
#include "app/FileDialogFolder.h"
#include "app/Forms.h"
#include "app/FramePacer.h"
#include "app/GridLineDelegate.h"
#include "app/ProgramIcon.h"
#include "app/StatusBarRoom.h"
#include "app/StatusLine.h"
#include "app/ViewLayoutPacer.h"
#include "chart/OpportunityMapWindow.h"
#include "chart/TermDetailsWindow.h"
#include "dataservice/BundledService.h"
#include "dataservice/DataSourcesSettings.h"
#include "dataservice/ServiceSettingsClient.h"
#include "dataservice/TermSignalsStore.h"
#include "dialogs/AnalUnit.h"
#include "dialogs/DataSourcesDialog.h"
#include "dialogs/DesignLayout.h"
#include "dialogs/FilterUnit.h"
#include "dialogs/InfoUnit.h"
#include "dialogs/ShellLauncher.h"
#include "research/ResearchState.h"
#include "research/TransferThread.h"
#include "results/ResultsFile.h"
#include "results/ResultsTable.h"
#include "results/RowsText.h"
#include "results/SignalColumns.h"
#include "results/TableExport.h"
#include "text/DisplayText.h"
#include "text/NumberReading.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>

// Set by FormCreate to the executable's folder with a trailing slash. It is empty until the first
// window has been constructed.
QString AppDir;

namespace {

// Geometry of the window at 96 dpi: the client area below the menu bar, status bar included.
constexpr int kClientWidth = 541;
constexpr int kClientHeight = 347;
constexpr int kStatusBarHeight = 19;
constexpr int kProgressBarWidth = 150;
// 347 - 19 = 328, the central area's height that the outer DesignLayout is designed for.
constexpr int kCentralHeight = kClientHeight - kStatusBarHeight;
// The design's places in the area above the status bar, and in the group box.
constexpr QRect kGroupPlace(17, 6, 451, 66);
constexpr QRect kStopPlace(482, 27, 46, 35);
constexpr QRect kTablePlace(2, 80, 534, 226);
// Sized to its text: the design has it no wider than the table above it.
constexpr QRect kHintPlace(15, 310, 521, 13);
constexpr QRect kEBookPlace(12, 21, 70, 35);
constexpr QRect kArticlePlace(87, 21, 70, 35);
constexpr QRect kEZinePlace(162, 21, 70, 35);
constexpr QRect kVideoPlace(237, 21, 70, 35);
constexpr QRect kSoftwarePlace(312, 21, 128, 35);
// Above and below the status bar's texts.
constexpr int kStatusBarPadding = 3;

// For each column, the width it starts with and the narrowest width a drag may leave it.
struct ColumnSize {
    int width;
    int minimum;
};
// Indexed by column number, with ColumnCount entries. More initialisers than that do not compile.
constexpr ColumnSize kColumnSizes[ResultsTable::ColumnCount] = {
    {165, 110}, {90, 65}, {90, 65}, {100, 80}};

const char* const kCsvFilter = "CSV files (*.csv)";
const char* const kXlsxFilter = "Excel workbooks (*.xlsx)";

// Compares the filter text exactly. Only the workbook filter gives Xlsx; any other text, an empty
// one included, falls back to Csv.
ExportFormat FormatOfFilter(const QString& filter) {
    return filter == QLatin1String(kXlsxFilter) ? ExportFormat::Xlsx : ExportFormat::Csv;
}

const char* const kGreeting = "Hi. Please select the future project you wish to accomplish...";

// The caption also becomes the accessible name, so an icon-only button gets an empty one that the
// caller must replace, as it does for Stop.
QPushButton* makeButton(QWidget* parent, const QString& caption, const QString& icon,
                        const QRect& place) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(caption);
    return button;
}

// With an empty icon path the action gets no icon, which is how the bar commands and several menu
// commands appear as text only.
QAction* makeAction(QWidget* owner, const QString& caption, const QString& icon = {}) {
    auto* action = new QAction(caption, owner);
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    return action;
}

} // namespace

// session_ gets this window and a callback that closes it. The build steps depend on their order.
// buildTable puts the view in the central widget made by buildControls and lays it out with
// StopBtn. buildTableCommands attaches actions to that view. FormCreate points the dialogs made by
// buildDialogs at the start folder.
TForm1::TForm1(QWidget* parent) : QMainWindow(parent), session_(*this, [this] { close(); }) {
    setWindowTitle(QStringLiteral("Corvendi"));
    setAccessibleName(QStringLiteral("Corvendi"));
    setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);

    buildControls();
    buildTable();
    buildMenu();
    buildDialogs();
    buildTableCommands();
    // The callback reads layoutPacer_, which is assigned on the next line, and does so only when a
    // frame runs. In each frame the view is laid out first, then the stored progress value is
    // applied.
    pacer_ = new FramePacer(this, [this] {
        layoutPacer_->layOutBeforeFrame();
        applyProgressValue();
    });
    layoutPacer_ = new ViewLayoutPacer(ListView1, pacer_);

    // The client area below the menu bar is fixed while the window is in its normal state.
    resize(normalSize());
    // Fixes the size to normalSize unless the window already starts maximised or full screen.
    applyNormalSizeConstraint();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
    auto* central = new QWidget(this);
    central->setAccessibleName(QStringLiteral("Corvendi"));
    setCentralWidget(central);

    GroupBox1 = new QGroupBox(QStringLiteral("Select your next project...."), central);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    eBookBtn = makeButton(GroupBox1, "eBook", ":/icons/ebook.svg", kEBookPlace);
    eBookBtn->setObjectName(QStringLiteral("eBookBtn"));
    ArticleBtn = makeButton(GroupBox1, "Article", ":/icons/article.svg", kArticlePlace);
    ArticleBtn->setObjectName(QStringLiteral("ArticleBtn"));
    eZineBtn = makeButton(GroupBox1, "eZine", ":/icons/ezine.svg", kEZinePlace);
    eZineBtn->setObjectName(QStringLiteral("eZineBtn"));
    VideoBtn = makeButton(GroupBox1, "Video", ":/icons/video.svg", kVideoPlace);
    VideoBtn->setObjectName(QStringLiteral("VideoBtn"));
    SoftwareBtn = makeButton(GroupBox1, "Software/Service", ":/icons/software.svg", kSoftwarePlace);
    SoftwareBtn->setObjectName(QStringLiteral("SoftwareBtn"));

    // Has no caption, only an icon; the tooltip and accessible name below give it a name.
    StopBtn = makeButton(central, QString(), ":/icons/stop.svg", kStopPlace);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StopBtn->setToolTip(QStringLiteral("Stop"));
    StopBtn->setAccessibleName(QStringLiteral("Stop"));

    StartBitBtn = new QPushButton(QStringLiteral("Start"), central);
    StartBitBtn->setObjectName(QStringLiteral("StartBitBtn"));
    StartBitBtn->setGeometry(467, 137, 51, 24);
    StartBitBtn->setAccessibleName(QStringLiteral("Start"));
    StartBitBtn->hide(); // pressed from code only

    Label1 = new QLabel(QStringLiteral("Double-click on topic to narrow your research"), central);
    Label1->setObjectName(QStringLiteral("Label1"));

    // With stretch 1 the status text takes the bar's free width. The progress bar stays hidden
    // until showProgress, and the sources label stays at the right as a permanent widget.
    StatusBar1 = new StatusLine(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(StatusBar1, 1);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setAccessibleName(QStringLiteral("Research progress"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedWidth(kProgressBarWidth);
    ProgressBar1->hide();
    statusBar()->addWidget(ProgressBar1);
    SourcesLabel = new DataSourcesLabel(this);
    statusBar()->addPermanentWidget(SourcesLabel);
    // The design's height, or what the texts need in the interface font.
    statusBar()->setFixedHeight(
        std::max(kStatusBarHeight,
                 std::max(StatusBar1->sizeHint().height(), SourcesLabel->sizeHint().height()) +
                     2 * kStatusBarPadding));
    // Created only after all three widgets are in the bar, because its constructor watches the
    // bar's direct children present at that moment, the progress bar among them. Its parent is the
    // bar.
    new StatusBarRoom(statusBar(), StatusBar1, SourcesLabel);

    connect(StopBtn, &QPushButton::clicked, this, &TForm1::StopBtnClick);
    connect(StartBitBtn, &QPushButton::clicked, this, &TForm1::StartBitBtnClick);
    connect(eBookBtn, &QPushButton::clicked, this, &TForm1::eBookBtnClick);
    connect(ArticleBtn, &QPushButton::clicked, this, &TForm1::ArticleBtnClick);
    connect(eZineBtn, &QPushButton::clicked, this, &TForm1::eZineBtnClick);
    connect(VideoBtn, &QPushButton::clicked, this, &TForm1::VideoBtnClick);
    connect(SoftwareBtn, &QPushButton::clicked, this, &TForm1::SoftwareBtnClick);
}

void TForm1::buildTable() {
    // Table and Signals are children of the window and live as long as it does.
    Table = new ResultsTable(this);
    Signals = new TermSignalsStore(this);
    Table->setObjectName(QStringLiteral("Table"));
    ListView1 = new QTreeView(centralWidget());
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(QStringLiteral("Results"));
    ListView1->setModel(Table);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true); // keeps each added row O(1) in a long run
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSortingEnabled(false); // a header click sorts by the program's own rules
    ListView1->setItemDelegate(new GridLineDelegate(ListView1));

    QHeaderView* header = ListView1->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Starts from column 0's minimum and keeps the smallest. With minimums 110, 65, 65 and 80 the
    // header's minimum becomes 65, and the handler below raises the other columns to their own
    // minimum.
    int smallest = kColumnSizes[0].minimum;
    for (int column = 0; column < ResultsTable::ColumnCount; ++column) {
        header->resizeSection(column, kColumnSizes[column].width);
        smallest = std::min(smallest, kColumnSizes[column].minimum);
    }
    header->setMinimumSectionSize(smallest);
    // Each column has its own minimum width; the header knows only one.
    connect(header, &QHeaderView::sectionResized, this, [header](int column, int, int size) {
        // The bounds check keeps section numbers outside the array from indexing it. Dragging the
        // first column to 90 snaps it back to 110, which emits sectionResized again with a size
        // that now passes.
        if (column >= 0 && column < ResultsTable::ColumnCount &&
            size < kColumnSizes[column].minimum)
            header->resizeSection(column, kColumnSizes[column].minimum);
    });
    // The view's own sorting is off, so a header click reaches only the table's sortByColumn.
    connect(header, &QHeaderView::sectionClicked, this, &TForm1::ListView1ColumnClick);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &TForm1::ListView1DblClick);
    setTabOrder(ListView1, StopBtn);
    // Called from here because the layout needs ListView1, which exists only from this point.
    layOutControls();
}

// The design's places, grown to the texts in the desktop's interface font. Maximised, the
// table grows with the window and Stop follows its right edge; the project buttons stay.
void TForm1::layOutControls() {
    // Places the five buttons inside the group box, whose designed size is 451×66.
    auto* buttons = new DesignLayout(GroupBox1, kGroupPlace.size());
    buttons->addControl(eBookBtn, kEBookPlace);
    buttons->addControl(ArticleBtn, kArticlePlace);
    buttons->addControl(eZineBtn, kEZinePlace);
    buttons->addControl(VideoBtn, kVideoPlace);
    buttons->addControl(SoftwareBtn, kSoftwarePlace);

    auto* layout = new DesignLayout(centralWidget(), {kClientWidth, kCentralHeight});
    layout->setCaptionButtons(3);
    layout->addControl(GroupBox1, kGroupPlace);
    layout->addControl(StopBtn, kStopPlace, DesignLayout::FollowRightEdge);
    layout->addControl(ListView1, kTablePlace,
                       DesignLayout::KeepWidth | DesignLayout::FillToRightMargin |
                           DesignLayout::StretchWithRightEdge |
                           DesignLayout::StretchWithBottomEdge);
    layout->addControl(Label1, kHintPlace);
}

void TForm1::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setAccessibleName(QStringLiteral("Menu"));

    // The menu bar's commands in their order: the File menu, four commands on the bar itself,
    // the Help menu. A menu is made where its first command stands.
    enum class Place { FileMenu, Bar, HelpMenu };
    // member names the window field that receives the action, and handler is the slot connected to
    // its triggered signal.
    struct Command {
        QAction* TForm1::*member;
        const char* objectName;
        const char* caption;
        const char* icon;
        void (TForm1::*handler)();
        Place place;
        bool separatorBefore;
    };
    // The order here is the order on screen. separatorBefore puts a separator above the entry
    // inside its menu and is ignored for bar entries, because those are added before that check.
    static const Command kCommands[] = {
        {&TForm1::Open1, "Open1", "&Open file...", ":/icons/menu-folder-open.svg",
         &TForm1::Open1Click, Place::FileMenu, false},
        {&TForm1::Save1, "Save1", "&Save file...", ":/icons/menu-floppy.svg", &TForm1::Save1Click,
         Place::FileMenu, false},
        // "E&xit" holds x.
        {&TForm1::Export1, "Export1", "Ex&port...", "", &TForm1::Export1Click, Place::FileMenu,
         false},
        {&TForm1::DataSources1, "DataSources1", "Data &sources...", "", &TForm1::DataSources1Click,
         Place::FileMenu, false},
        {&TForm1::Clear1, "Clear1", "Clear", ":/icons/menu-bin.svg", &TForm1::Clear1Click,
         Place::FileMenu, true},
        {&TForm1::Exit1, "Exit1", "E&xit", ":/icons/menu-door.svg", &TForm1::Exit1Click,
         Place::FileMenu, true},
        {&TForm1::Analyze1, "Analyze1", "Analyze", "", &TForm1::Analyze1Click, Place::Bar, false},
        {&TForm1::Filter1, "Filter1", "Filt&er", "", &TForm1::Filter1Click, Place::Bar, false},
        {&TForm1::Chart1, "Chart1", "&Chart", "", &TForm1::Chart1Click, Place::Bar, false},
        {&TForm1::Details1, "Details1", "&Details", "", &TForm1::Details1Click, Place::Bar, false},
        {&TForm1::Website1, "Website1", "Corvendi website", ":/icons/menu-globe.svg",
         &TForm1::Website1Click, Place::HelpMenu, false},
        {&TForm1::About1, "About1", "&About...", ":/icons/menu-bulb.svg", &TForm1::About1Click,
         Place::HelpMenu, true},
    };

    QMenu* file = nullptr;
    QMenu* help = nullptr;
    // Creates the menu on first use and reuses it afterwards. File entries come first, so File
    // stands on the bar before the four bar commands, and Help comes after them.
    auto menuOf = [bar](QMenu*& menu, const QString& title) {
        if (!menu)
            menu = bar->addMenu(title);
        return menu;
    };
    for (const Command& command : kCommands) {
        QAction* action = makeAction(this, command.caption, command.icon);
        action->setObjectName(QString::fromLatin1(command.objectName));
        // Stores the new action in the field the entry names, so Open1, Save1 and the rest are set
        // once this loop ends.
        this->*command.member = action;
        connect(action, &QAction::triggered, this, command.handler);
        if (command.place == Place::Bar) {
            bar->addAction(action);
            continue;
        }
        QMenu* menu = command.place == Place::FileMenu ? menuOf(file, QStringLiteral("&File"))
                                                       : menuOf(help, QStringLiteral("&Help"));
        if (command.separatorBefore)
            menu->addSeparator();
        menu->addAction(action);
    }
}

void TForm1::buildDialogs() {
    const QString filter = QStringLiteral("Corvendi files (*.cvd)");

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::AnyFile); // the chosen file need not exist
    OpenDialog1->setDefaultSuffix(QStringLiteral("cvd"));
    OpenDialog1->setNameFilter(filter);

    ResultsSaveDialog = new QFileDialog(this);
    ResultsSaveDialog->setObjectName(QStringLiteral("ResultsSaveDialog"));
    ResultsSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    ResultsSaveDialog->setFileMode(QFileDialog::AnyFile);
    ResultsSaveDialog->setDefaultSuffix(QStringLiteral("cvd"));
    ResultsSaveDialog->setNameFilter(filter);
    // Saving over an existing file asks no question.
    ResultsSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);

    // A name typed without an extension gets the one of the filter shown at the moment.
    ExportDialog = new QFileDialog(this);
    ExportDialog->setObjectName(QStringLiteral("ExportDialog"));
    ExportDialog->setAcceptMode(QFileDialog::AcceptSave);
    ExportDialog->setFileMode(QFileDialog::AnyFile);
    ExportDialog->setNameFilters(
        {QString::fromLatin1(kCsvFilter), QString::fromLatin1(kXlsxFilter)});
    // The first suffix matches the first filter, CSV.
    ExportDialog->setDefaultSuffix(ExportExtension(ExportFormat::Csv));
    // Follows filter changes made while the dialog is open. Choosing the workbook filter makes a
    // name typed without an extension end in the workbook extension.
    connect(ExportDialog, &QFileDialog::filterSelected, this, [this](const QString& filter) {
        ExportDialog->setDefaultSuffix(ExportExtension(FormatOfFilter(filter)));
    });
}

void TForm1::buildTableCommands() {
    CopyRow1 = new QAction(QStringLiteral("Copy row"), ListView1);
    CopyRow1->setObjectName(QStringLiteral("CopyRow1"));
    CopyRow1->setShortcut(QKeySequence::Copy);
    // With a widget context, the copy shortcut copies a row only while the table has focus.
    CopyRow1->setShortcutContext(Qt::WidgetShortcut);
    CopyAllRows1 = new QAction(QStringLiteral("Copy all rows"), ListView1);
    CopyAllRows1->setObjectName(QStringLiteral("CopyAllRows1"));
    ListView1->addAction(CopyRow1);
    ListView1->addAction(CopyAllRows1);
    DetailsRow1 = new QAction(QStringLiteral("Details..."), ListView1);
    DetailsRow1->setObjectName(QStringLiteral("DetailsRow1"));
    ListView1->addAction(DetailsRow1);
    connect(DetailsRow1, &QAction::triggered, this, &TForm1::Details1Click);
    // A right-click on the table lists its actions in the order they were added: Copy row, Copy
    // all rows, Details.
    ListView1->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyRow1, &QAction::triggered, this, &TForm1::CopyRow1Click);
    connect(CopyAllRows1, &QAction::triggered, this, &TForm1::CopyAllRows1Click);
}

void TForm1::FormCreate() {
    // The global is set here, on each window's creation, and the dialogs and the chart use it for
    // their start folder.
    AppDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    SeedTopic = "learn";
    // The greeting goes through showStatus, so statusText_ holds it for the later comparisons in
    // showIfChanged.
    showStatus(kGreeting);
    const QString startFolder = fileDialogStartFolder(AppDir);
    OpenDialog1->setDirectory(startFolder);
    ResultsSaveDialog->setDirectory(startFolder);
    ExportDialog->setDirectory(startFolder);
    SourcesLabel->refresh();
}

// Keeps the raw bytes in statusText_, which the file-status code and showIfChanged compare
// against; the status line shows the converted display text.
void TForm1::showStatus(const QByteArray& text) {
    statusText_ = text;
    StatusBar1->setText(ToDisplayText(text));
}

void TForm1::pumpMessages() {
    // A handler that runs while a download is in flight (an accessibility action, a timer)
    // may pump too; mouse and keyboard input then still waits until the download has returned.
    QCoreApplication::processEvents(TransferInFlight() ? QEventLoop::ExcludeUserInputEvents
                                                       : QEventLoop::AllEvents);
}

void TForm1::showProgress(int done, int total) {
    // Range and value are set at once only when the bar is hidden or the total has changed. For
    // example, a first call with 3 and 10 shows the bar at 3 of 10. Later calls with a total of 10
    // only store the value for the next frame.
    if (ProgressBar1->isHidden() || ProgressBar1->maximum() != total) {
        ProgressBar1->setRange(0, total);
        ProgressBar1->setValue(done);
        ProgressBar1->show();
    }
    // The bar repaints at once when its value changes; the value goes to it at the next frame
    // so that it is painted with the rows that changed meanwhile.
    progressValue_ = done;
    pacer_->requestFrame();
}

void TForm1::hideProgress() {
    ProgressBar1->hide();
}

// Lays the view out and applies the stored value now, without waiting for a frame.
void TForm1::settleDisplay() {
    layoutPacer_->layOutNow();
    applyProgressValue();
}

void TForm1::applyProgressValue() {
    if (ProgressBar1->isVisible())
        ProgressBar1->setValue(progressValue_);
}

bool TForm1::escapeHeld() {
    return EscapeKey().escapeHeld();
}

// Each true pushes one wait cursor and each false pops one, so the calls must come in pairs or a
// cursor is left behind.
void TForm1::showBusy(bool busy) {
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void TForm1::StopBtnClick() {
    session_.pressStop();
}

// Once the session's run call returns, the sources label and the signals are refreshed. renew true
// asks again for every topic now in the table.
void TForm1::StartBitBtnClick() {
    session_.runWithProgress();
    // What the run met (a spending cap, a failing provider) shows beside the outcome.
    SourcesLabel->refreshAfterRun();
    askSignalsOfTable(true);
}

void TForm1::startProject(const QByteArray& seed) {
    // openRoad receives a callable that gives the seed. Only a true answer clicks the hidden Start
    // button, which leads into StartBitBtnClick like every start.
    if (session_.openRoad([&seed] { return std::optional<QByteArray>(seed); }))
        StartBitBtn->click();
}

void TForm1::eBookBtnClick() {
    startProject("learn");
}
void TForm1::ArticleBtnClick() {
    startProject("how to");
}
void TForm1::eZineBtnClick() {
    startProject("tips");
}
void TForm1::VideoBtnClick() {
    startProject("video");
}
void TForm1::SoftwareBtnClick() {
    startProject("software");
}

void TForm1::ListView1DblClick() {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const ResultsTable::RowHandle row(selected.first());
    // The pump inside Stop may have changed the table: the row must still be there.
    const auto rowTopic = [this, &row]() -> std::optional<QByteArray> {
        // A row that is gone yields nullopt, which openRoad receives in place of a topic.
        if (!row.isValid())
            return std::nullopt;
        return Table->rowAt(row.row()).topic;
    };
    if (session_.openRoad(rowTopic))
        StartBitBtn->click();
}

void TForm1::ListView1ColumnClick(int column) {
    Table->sortByColumn(column);
}

void TForm1::Open1Click() {
    StopBtnClick();
    // A cancelled dialog or an empty selection leaves the table and the status as they were, after
    // Stop has been pressed.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    openResults(OpenDialog1->selectedFiles().first());
}

// Entry used at start-up for the file named on the command line. It presses Stop as the menu
// command does.
void TForm1::OpenResultsFile(const QString& fileName) {
    StopBtnClick();
    openResults(fileName);
}

// The table is cleared before the file is read, so a file that cannot be read, or holds no
// rows, leaves it empty; the status bar says which of the two it was.
void TForm1::openResults(const QString& fileName) {
    const QString reason = LoadResults(*Table, fileName);
    // afterOpen builds the status from the file name, the load's reason, the row count and the
    // current status; it is shown only if it differs.
    showIfChanged(fileStatus_.afterOpen(fileName, reason, Table->count(), statusText_));
    // The file keeps no signals: those the service's cache still holds for its terms show.
    askSignalsOfTable(true);
}

// Collects each row's topic as display text, in table order and duplicates included. renew sends
// the list to renew, otherwise to want.
void TForm1::askSignalsOfTable(bool renew) {
    QStringList terms;
    terms.reserve(Table->count());
    for (const ResultRow& row : Table->rows())
        terms.append(ToDisplayText(row.topic));
    if (renew)
        Signals->renew(terms);
    else
        Signals->want(terms);
}

// Built anew on each call from the current rows, a lookup into Signals and today's date, so each
// copy or export sees the signals as they are then.
SignalColumns TForm1::signalColumns() const {
    return SignalColumns(
        Table->rows(), [this](const QString& topic) { return Signals->find(topic); },
        QDate::currentDate());
}

void TForm1::Save1Click() {
    StopBtnClick();
    if (ResultsSaveDialog->exec() != QDialog::Accepted ||
        ResultsSaveDialog->selectedFiles().isEmpty())
        return;
    // A failed save leaves the old file and the table as they were; the status bar says why,
    // so that nobody takes the results for kept.
    const QString fileName = ResultsSaveDialog->selectedFiles().first();
    const QString reason = SaveResults(*Table, fileName);
    showIfChanged(fileStatus_.afterSave(fileName, reason, statusText_));
}

// Comparing the raw bytes keeps an identical status from being set again.
void TForm1::showIfChanged(const QByteArray& status) {
    if (status != statusText_)
        showStatus(status);
}

void TForm1::Export1Click() {
    StopBtnClick();
    // The suffix is reset from the filter selected now, because the filterSelected handler runs
    // only on changes made while the dialog is shown.
    ExportDialog->setDefaultSuffix(
        ExportExtension(FormatOfFilter(ExportDialog->selectedNameFilter())));
    if (ExportDialog->exec() != QDialog::Accepted || ExportDialog->selectedFiles().isEmpty())
        return;
    const ExportTarget target = ResolveExportTarget(
        ExportDialog->selectedFiles().first(), FormatOfFilter(ExportDialog->selectedNameFilter()));
    const SignalColumns columns = signalColumns();
    const ExportResult result =
        ExportTable(Table->rows(), target, RegionalDecimalSeparator(), &columns);
    // Only a failed export shows a message, naming the target in the platform's path form and the
    // reason from ExportTable.
    if (!result.ok)
        QMessageBox::warning(this, QStringLiteral("Corvendi"),
                             QStringLiteral("The table could not be exported to %1.\n\n%2")
                                 .arg(QDir::toNativeSeparators(target.fileName), result.error));
}

// Like Export, it presses Stop first: the run's figures would otherwise come from sources the
// dialog is changing.
void TForm1::DataSources1Click() {
    StopBtnClick();
    // Created on first use and kept for later opens, together with its settings client, which is a
    // child of the window.
    if (!DataSourcesForm) {
        DataSourcesForm = new DataSourcesDialog(new ServiceSettingsClient(this),
                                                ServiceConfigurationPath(), this);
        // Hands the link to the shell and reports success whatever the shell does.
        DataSourcesForm->openBrowser = [](const QUrl& url) {
            Shell().open(url.toEncoded());
            return true;
        };
    }
    // Accepting refreshes the label for the new settings; cancelling refreshes it as it stands.
    if (DataSourcesForm->exec() == QDialog::Accepted)
        SourcesLabel->refreshForNewSettings();
    else
        SourcesLabel->refresh();
}

void TForm1::CopyRow1Click() {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    // With nothing selected the clipboard keeps what it had. The view allows single selection
    // only, so the first selected row is the one.
    if (selected.isEmpty())
        return;
    const SignalColumns columns = signalColumns();
    QGuiApplication::clipboard()->setText(
        RowAsText(Table->rowAt(selected.first().row()), &columns));
}

void TForm1::CopyAllRows1Click() {
    const SignalColumns columns = signalColumns();
    QGuiApplication::clipboard()->setText(RowsAsText(Table->rows(), &columns));
}

void TForm1::Clear1Click() {
    // Empties the table only; unlike the file commands, it does not press Stop.
    Table->clear();
}

void TForm1::Exit1Click() {
    StopBtnClick();
    close();
}

void TForm1::Analyze1Click() {
    // Compares the session's run count before and after the modal dialog. A run begun inside it,
    // for example 4 before and 5 after, gets the same refreshes as StartBitBtnClick.
    const int runs = session_.runsBegun();
    AnalyzeForm->exec();
    if (session_.runsBegun() != runs) {
        SourcesLabel->refreshAfterRun();
        askSignalsOfTable(true);
    }
}

void TForm1::Filter1Click() {
    FilterForm->exec();
}

// Like Analyze and Filter, Chart leaves a run going: the map fills along with the table.
void TForm1::Chart1Click() {
    // Created once and reused. It shares the table and the view's selection model, so selections
    // in the map and the table are one and the same.
    if (!ChartForm) {
        OpportunityMapActions actions;
        actions.selectRow = [this](int row) { selectTableRow(row); };
        // The same road as a double-click on the row: select it, then narrow from the selection.
        actions.narrowResearch = [this](int row) {
            selectTableRow(row);
            ListView1DblClick();
        };
        ChartForm =
            new OpportunityMapWindow(*Table, ListView1->selectionModel(), std::move(actions), this);
        ChartForm->setObjectName(QStringLiteral("ChartForm"));
        ChartForm->MapView->setSignals(Signals);
        ChartForm->ImageSaveDialog->setDirectory(fileDialogStartFolder(AppDir));
    }
    ChartForm->showAndRaise();
}

// Like Chart, Details leaves a run going: the window follows the selection as rows fill.
void TForm1::Details1Click() {
    // Created once and reused. It reads the shared table, selection model and signals store, and
    // opens links through the shell.
    if (!DetailsForm) {
        DetailsForm = new TermDetailsWindow(
            *Table, ListView1->selectionModel(), *Signals,
            [](const QString& url) { Shell().open(url.toUtf8()); }, this);
        DetailsForm->setObjectName(QStringLiteral("DetailsForm"));
    }
    DetailsForm->showAndRaise();
}

void TForm1::selectTableRow(int row) {
    // Row numbers outside the table are ignored.
    if (row < 0 || row >= Table->count())
        return;
    const QModelIndex index = Table->index(row, ResultsTable::TopicColumn);
    // Makes the row current and selects the whole row, clearing any earlier selection.
    ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    ListView1->scrollTo(index);
}

void TForm1::Website1Click() {
    Shell().open(CORVENDI_HOMEPAGE_URL);
}

void TForm1::About1Click() {
    StopBtnClick();
    InfoForm->exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The session is asked on each close. A false answer refuses this event.
    if (!session_.windowClose().closeNowOrLater()) {
        event->ignore(); // the run still owns the call stack; the window goes once it returns
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Maximising lifts the fixed size, and returning to the normal state fixes it again.
    if (event->type() == QEvent::WindowStateChange)
        applyNormalSizeConstraint();
}

void TForm1::applyNormalSizeConstraint() {
    // Maximised or full screen, every size limit is lifted so the window can fill the screen.
    if (isMaximized() || isFullScreen()) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return;
    }
    // Sets the minimum and maximum to the same size, which the user cannot change.
    setFixedSize(normalSize());
}

// The design's client area, or what the controls need; the menu bar above and the status bar
// below.
QSize TForm1::normalSize() const {
    // For example, a central widget asking 541×328, a menu bar 20 high and a status bar 19 high
    // give 541×367, provided the menu bar needs no more than 541 in width.
    const QSize controls = centralWidget()->sizeHint();
    const int width = std::max(controls.width(), menuBar()->sizeHint().width());
    return {width, menuBar()->sizeHint().height() + controls.height() + statusBar()->height()};
}
