/*
 * Builds the Details window's labels and lists once, then refills them for one table row at a
 * time. The selection model, the table's change signals and the window being shown all lead to
 * followSelection, which picks the first fully selected row and passes it to showRow. showRow
 * writes the row's own figures and looks the term up in the store, asking for it when it is
 * absent, then hands the result to fill. fill writes every signal field, or the store's reason
 * when nothing is held, and fillTopTen and fillSources fill the two lists. Updates are skipped
 * while the window is hidden, and showEvent catches up.
 */
#include "chart/TermDetailsWindow.h"

#include "chart/WindowRaise.h"

#include "chart/MonthlyBarsView.h"
#include "dataservice/TermSignalsStore.h"
#include "results/ResultsTable.h"
#include "results/SignalColumns.h"
#include "text/DisplayText.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const char* const kTitle = "Details";
const char* const kNoRow = "Select a row of the table to see its details.";
constexpr QSize kStartSize(640, 860);
// The item data role on column 0 of a top-ten row that holds the result's address for openResult.
constexpr int kUrlRole = Qt::UserRole;

QString Unknown(const QString& why) {
    // An empty Why gives "unknown"; "offline" gives "unknown (offline)".
    return why.isEmpty() ? QStringLiteral("unknown") : QStringLiteral("unknown (%1)").arg(why);
}

// A read-only value that keyboard users can tab to and screen readers read under Name.
QLabel* ValueLabel(QWidget* parent, const char* objectName, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    label->setAccessibleName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Strong focus lets Tab reach the label and lets a caption's mnemonic, set up in build, move
    // focus to it.
    label->setFocusPolicy(Qt::StrongFocus);
    return label;
}

void SetValue(QLabel* label, const QString& text) {
    label->setText(text);
    // The description carries the value as well, so assistive tools are given it along with the
    // Name.
    label->setAccessibleDescription(text);
}

template <typename T, typename Show>
void SetPart(QLabel* label, const SignalPart<T>& part, Show show) {
    // A known part goes through Show; an unknown one shows its reason, such as "unknown
    // (offline)".
    SetValue(label, part.known() ? show(*part.value) : Unknown(part.unknownWhy));
}

QString FigureOf(const ResultRow& row, int value) {
    const QByteArray* text = row.value(value);
    // A null value means the row holds no text for this column yet.
    return text ? ToDisplayText(*text) : QStringLiteral("not known yet");
}

QString IntentText(const IntentGuess& intent) {
    return intent.guessed ? intent.intent + QStringLiteral(" (guessed from its words)")
                          : intent.intent;
}

// Each signal's own age, else the term's, as the service gives them.
QString AgeText(const QString& source, std::optional<int> age) {
    // A source that begins with "unknown" leaves the Age column empty, and a present age reads "1
    // day" or "12 days".
    if (source.startsWith(QLatin1String("unknown")))
        return {};
    // What is made from the term's own words is made on the spot.
    if (source == QLatin1String("term words"))
        return QStringLiteral("now");
    if (!age)
        return QStringLiteral("unknown");
    return *age == 1 ? QStringLiteral("1 day") : QStringLiteral("%1 days").arg(*age);
}

template <typename T> QString SourceOf(const SignalPart<T>& part) {
    // The named source wins even when the part is unknown; only an empty source falls back to the
    // reason.
    if (!part.source.isEmpty())
        return part.source;
    return Unknown(part.unknownWhy);
}

} // namespace

TermDetailsWindow::TermDetailsWindow(ResultsTable& table, QItemSelectionModel* selection,
                                     TermSignalsStore& store,
                                     std::function<void(const QString& url)> openPage,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), table_(&table), selection_(selection), store_(store),
      openPage_(std::move(openPage)) {
    setWindowTitle(QLatin1String(kTitle));
    setAccessibleName(QLatin1String(kTitle));
    resize(kStartSize);
    build();
    // Without a selection model, followSelection always lands on no row.
    if (selection_)
        connect(selection_.data(), &QItemSelectionModel::selectionChanged, this,
                &TermDetailsWindow::followSelection);
    // New figures of the row shown (a run filling it, a sort moving it) are shown at once.
    const auto tableChanged = [this] {
        if (isVisible())
            followSelection();
    };
    connect(&table, &QAbstractItemModel::dataChanged, this, tableChanged);
    connect(&table, &QAbstractItemModel::modelReset, this, tableChanged);
    connect(&table, &QAbstractItemModel::layoutChanged, this, tableChanged);
    connect(&table, &QAbstractItemModel::rowsRemoved, this, tableChanged);
    // The store reports the terms whose signals changed; signalsChanged redraws only when the
    // shown term is among them.
    connect(&store_, &TermSignalsStore::changed, this, &TermDetailsWindow::signalsChanged);
    // Fills every field with the no-row state so that the window reads sensibly before it is first
    // shown.
    showRow(-1);
}

void TermDetailsWindow::build() {
    TermLabel = ValueLabel(this, "TermLabel", QStringLiteral("Term"));
    QFont big = TermLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    TermLabel->setFont(big);
    DemandValue = ValueLabel(this, "DemandValue", QStringLiteral("Demand"));
    SupplyValue = ValueLabel(this, "SupplyValue", QStringLiteral("Supply"));
    ProfitabilityValue = ValueLabel(this, "ProfitabilityValue", QStringLiteral("Profitability"));
    MonthsChart = new MonthlyBarsView(this);
    MonthsChart->setObjectName(QStringLiteral("MonthsChart"));
    TrendValue = ValueLabel(this, "TrendValue", QStringLiteral("Trend"));
    SeasonValue = ValueLabel(this, "SeasonValue", QStringLiteral("Season"));
    WeakSpotsValue = ValueLabel(this, "WeakSpotsValue", QStringLiteral("Weak spots"));
    IntentValue = ValueLabel(this, "IntentValue", QStringLiteral("Intent"));
    QuestionValue = ValueLabel(this, "QuestionValue", QStringLiteral("Question"));
    DifficultyValue = ValueLabel(this, "DifficultyValue", QStringLiteral("Difficulty"));
    SignalsStatus = ValueLabel(this, "SignalsStatus", QStringLiteral("Signals"));

    TopTenList = new QTreeWidget(this);
    TopTenList->setObjectName(QStringLiteral("TopTenList"));
    TopTenList->setAccessibleName(QStringLiteral("Top ten"));
    TopTenList->setAccessibleDescription(
        QStringLiteral("Press Enter or double-click a result to open its page"));
    TopTenList->setHeaderLabels({QStringLiteral("#"), QStringLiteral("Domain"),
                                 QStringLiteral("Title"), QStringLiteral("Weak spot")});
    TopTenList->setRootIsDecorated(false);
    TopTenList->setUniformRowHeights(true);
    TopTenList->header()->setStretchLastSection(false);
    // Only the Title column takes spare width; fillTopTen sizes the rank and domain columns to
    // their contents.
    TopTenList->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    // itemActivated carries the item to openResult, which reads the address stored under kUrlRole.
    connect(TopTenList, &QTreeWidget::itemActivated, this, &TermDetailsWindow::openResult);

    PeopleAlsoAskList = new QListWidget(this);
    PeopleAlsoAskList->setObjectName(QStringLiteral("PeopleAlsoAskList"));
    PeopleAlsoAskList->setAccessibleName(QStringLiteral("People also ask"));
    PeopleAlsoAskList->setMaximumHeight(90);

    SourcesList = new QTreeWidget(this);
    SourcesList->setObjectName(QStringLiteral("SourcesList"));
    SourcesList->setAccessibleName(QStringLiteral("Sources"));
    SourcesList->setHeaderLabels(
        {QStringLiteral("Signal"), QStringLiteral("Source"), QStringLiteral("Age")});
    SourcesList->setRootIsDecorated(false);
    SourcesList->setMaximumHeight(180);

    auto* figures = new QFormLayout;
    // Each caption becomes its value's buddy, so the letter after its & moves focus to the value
    // label.
    const auto row = [&](const char* caption, QWidget* field) {
        auto* label = new QLabel(QLatin1String(caption), this);
        label->setBuddy(field);
        figures->addRow(label, field);
    };
    row("&Demand:", DemandValue);
    row("&Supply:", SupplyValue);
    row("&Profitability:", ProfitabilityValue);
    row("&Trend:", TrendValue);
    row("S&eason:", SeasonValue);
    row("&Weak spots:", WeakSpotsValue);
    row("&Intent:", IntentValue);
    row("&Question:", QuestionValue);
    row("Di&fficulty:", DifficultyValue);

    const auto heading = [this](const char* caption, QWidget* buddy) {
        auto* label = new QLabel(QLatin1String(caption), this);
        label->setBuddy(buddy);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        return label;
    };
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TermLabel);
    layout->addWidget(SignalsStatus);
    layout->addLayout(figures);
    layout->addWidget(heading("&Monthly searches", MonthsChart));
    // Stretch factors 1 and 3 split spare height between the monthly chart and the top ten one to
    // three, while the two capped lists keep at most 90 and 180 pixels.
    layout->addWidget(MonthsChart, 1);
    layout->addWidget(heading("Top te&n", TopTenList));
    layout->addWidget(TopTenList, 3);
    layout->addWidget(heading("People &also ask", PeopleAlsoAskList));
    layout->addWidget(PeopleAlsoAskList);
    layout->addWidget(heading("Sour&ces", SourcesList));
    layout->addWidget(SourcesList);
}

void TermDetailsWindow::showAndRaise() {
    ShowAndRaise(this);
}

void TermDetailsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A hidden window ignores selection and table changes, so showing it rereads the selection.
    followSelection();
}

void TermDetailsWindow::followSelection() {
    // Hidden, it only catches up when shown again.
    if (!isVisible())
        return;
    int row = -1;
    if (selection_) {
        // selectedRows returns only rows whose every column is selected; with several, the first
        // listed is shown, and with none the window shows no row.
        const QModelIndexList rows = selection_->selectedRows();
        if (!rows.isEmpty())
            row = rows.first().row();
    }
    showRow(row);
}

void TermDetailsWindow::showRow(int row) {
    // A table that no longer exists (the QPointer is null) or an index outside it resets the
    // window to its no-row state.
    if (!table_ || row < 0 || row >= table_->count()) {
        row_ = -1;
        term_.clear();
        SetValue(TermLabel, QLatin1String(kNoRow));
        for (QLabel* label : {DemandValue, SupplyValue, ProfitabilityValue})
            SetValue(label, QString());
        fill(nullptr, QStringLiteral("no row is selected"));
        // The signal fires on the no-row path as well, with -1.
        emit shown(row_);
        return;
    }
    // row_ and term_ are set before fill so that a later store change can be matched to the shown
    // term.
    row_ = row;
    const ResultRow& data = table_->rowAt(row);
    term_ = ToDisplayText(data.topic);
    SetValue(TermLabel, term_);
    setWindowTitle(QStringLiteral("%1 - %2").arg(QLatin1String(kTitle), term_));
    SetValue(DemandValue, FigureOf(data, ResultRow::Demand));
    SetValue(SupplyValue, FigureOf(data, ResultRow::Supply));
    SetValue(ProfitabilityValue, FigureOf(data, ResultRow::Profitability));
    const TermSignalsData* signalsOfTerm = store_.find(term_);
    // The term is asked for only when it is absent. Meanwhile fill shows the store's reason for
    // the absence, and signalsChanged redraws once the store holds the term.
    if (!signalsOfTerm)
        store_.want({term_});
    fill(signalsOfTerm, store_.missingWhy(term_));
    emit shown(row_);
}

void TermDetailsWindow::signalsChanged(const QStringList& terms) {
    // Rereads the row by its index, so it shows whatever term now sits at row_.
    if (row_ >= 0 && terms.contains(term_) && isVisible())
        showRow(row_);
}

void TermDetailsWindow::fill(const TermSignalsData* data, const QString& missingWhy) {
    // Used when no data is held: every part is unknown with the store's reason, so the labelled
    // fields read "unknown (Why)" and each list shows one reason line.
    const TermSignalsData none = [&] {
        TermSignalsData empty;
        for (QString* why :
             {&empty.months.unknownWhy, &empty.trend.unknownWhy, &empty.season.unknownWhy,
              &empty.topTen.unknownWhy, &empty.intent.unknownWhy, &empty.question.unknownWhy,
              &empty.peopleAlsoAsk.unknownWhy, &empty.difficulty.unknownWhy})
            *why = missingWhy;
        return empty;
    }();
    const TermSignalsData& s = data ? *data : none;
    SetValue(SignalsStatus, data ? QString() : QStringLiteral("Signals: ") + Unknown(missingWhy));
    // The status line is shown only when no signals are held at all.
    SignalsStatus->setVisible(!data);

    // Known but empty months show "no months given"; unknown ones pass the bare reason to the
    // chart.
    if (s.months.known() && !s.months.value->empty())
        MonthsChart->setMonths(*s.months.value);
    else
        MonthsChart->setUnknown(s.months.known() ? QStringLiteral("no months given")
                                                 : s.months.unknownWhy);
    SetPart(TrendValue, s.trend, [](const TrendReading& trend) {
        return trend.text + QStringLiteral(" (the last 3 months against the first 3 of 12)");
    });
    SetPart(SeasonValue, s.season, [](const SeasonPeak& season) {
        // A term that is not seasonal still names its peak, such as "not seasonal (peak March)".
        return season.seasonal ? season.text
                               : QStringLiteral("not seasonal (peak %1)").arg(season.text);
    });
    SetPart(WeakSpotsValue, s.topTen, [](const TopTen& top) {
        return QStringLiteral("%1 of the top ten are forum, Q&A or user pages").arg(top.text);
    });
    SetPart(IntentValue, s.intent, IntentText);
    SetPart(QuestionValue, s.question, [](bool asks) {
        return asks ? QStringLiteral("yes, the term asks a question") : QStringLiteral("no");
    });
    SetPart(DifficultyValue, s.difficulty,
            [](int difficulty) { return QStringLiteral("%1 of 100").arg(difficulty); });
    fillTopTen(s.topTen);
    PeopleAlsoAskList->clear();
    if (s.peopleAlsoAsk.known() && !s.peopleAlsoAsk.value->isEmpty())
        PeopleAlsoAskList->addItems(*s.peopleAlsoAsk.value);
    else
        PeopleAlsoAskList->addItem(s.peopleAlsoAsk.known() ? QStringLiteral("none")
                                                           : Unknown(s.peopleAlsoAsk.unknownWhy));
    fillSources(s);
}

void TermDetailsWindow::fillTopTen(const SignalPart<TopTen>& top) {
    TopTenList->clear();
    // An unknown top ten shows one row with the reason in the Title column. That row is enabled
    // but not selectable and holds no address, so activating it opens nothing.
    if (!top.known()) {
        auto* item =
            new QTreeWidgetItem(TopTenList, {QString(), QString(), Unknown(top.unknownWhy)});
        item->setFlags(Qt::ItemIsEnabled);
        return;
    }
    for (const TopResult& result : top.value->results) {
        auto* item = new QTreeWidgetItem(
            TopTenList, {QString::number(result.position), result.domain, result.title,
                         result.weakSpot ? QStringLiteral("weak spot") : QString()});
        item->setData(0, kUrlRole, result.url);
        item->setToolTip(2, result.url);
        // A weak spot is marked twice: by the word in the last column and by bold in all four
        // columns.
        if (result.weakSpot) {
            QFont bold = item->font(1);
            bold.setBold(true);
            for (int column = 0; column < 4; ++column)
                item->setFont(column, bold);
        }
    }
    TopTenList->resizeColumnToContents(0);
    TopTenList->resizeColumnToContents(1);
}

void TermDetailsWindow::fillSources(const TermSignalsData& data) {
    SourcesList->clear();
    const auto add = [&](const char* signal, const QString& source, std::optional<int> age) {
        // A signal without its own age falls back to the term's age, so months with no age and a
        // term age of 3 read "3 days".
        new QTreeWidgetItem(SourcesList, {QLatin1String(signal), source,
                                          AgeText(source, age ? age : data.ageDays)});
    };
    const auto addPart = [&](const char* signal, const auto& part) {
        add(signal, SourceOf(part), part.ageDays);
    };
    // The figures are as old as the signals their answers brought.
    add("Demand", data.demandSource.isEmpty() ? QStringLiteral("unknown") : data.demandSource,
        data.months.ageDays);
    add("Supply", data.supplySource.isEmpty() ? QStringLiteral("unknown") : data.supplySource,
        data.topTen.ageDays);
    addPart("Monthly searches", data.months);
    // Trend and season are read from the monthly figures, so their row repeats the months source
    // and age.
    addPart("Trend, season", data.months);
    addPart("Top ten", data.topTen);
    addPart("Intent", data.intent);
    addPart("Question", data.question);
    addPart("People also ask", data.peopleAlsoAsk);
    addPart("Difficulty", data.difficulty);
    SourcesList->resizeColumnToContents(0);
    SourcesList->resizeColumnToContents(1);
}

void TermDetailsWindow::openResult(QTreeWidgetItem* item) {
    // A null item yields an empty address, which fails both prefix tests.
    const QString url = item ? item->data(0, kUrlRole).toString() : QString();
    // Only web pages: an address of any other scheme from an answer is never handed on.
    if (openPage_ &&
        (url.startsWith(QLatin1String("https://")) || url.startsWith(QLatin1String("http://"))))
        openPage_(url);
}
