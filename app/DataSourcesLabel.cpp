#include "app/DataSourcesLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QThread>
#include <QToolTip>

#include <memory>

namespace {

const char* const kAccessibleName = "Data sources";

} // namespace

DataSourcesLabel::DataSourcesLabel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("DataSourcesLabel"));
    setAccessibleName(QString::fromLatin1(kAccessibleName));
    setTextFormat(Qt::PlainText);
    // The status bar has no size grip in the fixed-size window: keep the text off its edge.
    setContentsMargins(0, 0, 4, 0);
    hide(); // until the service has answered
}

DataSourcesLabel::~DataSourcesLabel() {
    // The request ends by its own time-outs; its answer is not awaited by anyone any more.
    if (worker_) {
        worker_->disconnect(this);
        worker_->wait();
        delete worker_;
    }
}

void DataSourcesLabel::refresh() {
    if (worker_) {
        again_ = true;
        return;
    }
    startWorker();
}

void DataSourcesLabel::refreshAfterRun() {
    newSettings_ = false;
    refresh();
}

void DataSourcesLabel::refreshForNewSettings() {
    newSettings_ = true;
    refresh();
}

void DataSourcesLabel::startWorker() {
    const ServiceHosts hosts = CurrentServiceHosts();
    // Only the bundled service, on its per-user socket, answers for its sources; a service a
    // build names by host answers no such request over TCP.
    if (LocalSocketForHost(hosts, hosts.suggestion).isEmpty()) {
        present({});
        emit refreshed();
        return;
    }
    auto answer = std::make_shared<DataSourcesText>();
    worker_ = QThread::create([answer, hosts] {
        *answer = DataSourcesTextFor(AskDataService(hosts, "GET", "/corvendi/status"));
    });
    connect(worker_, &QThread::finished, this, [this, answer] {
        worker_->deleteLater();
        worker_ = nullptr;
        if (again_) {
            again_ = false;
            startWorker();
            return;
        }
        present(*answer);
        emit refreshed();
    });
    worker_->start();
}

void DataSourcesLabel::present(const DataSourcesText& text) {
    if (!newSettings_)
        sourcesOfTheTable_ = text.sources;
    // The table still holds the figures of the sources before: the new ones are said to come.
    const bool changed = newSettings_ && text.namesSources() && text.sources != sourcesOfTheTable_;
    const QString shown = changed ? FromTheNextRun(text.sources) + text.spending : text.text;
    setText(shown);
    setAccessibleDescription(shown);
    setVisible(text.visible);
}

// Any width will do: the text elides to what the status bar leaves it.
QSize DataSourcesLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

void DataSourcesLabel::paintEvent(QPaintEvent* event) {
    const QRect area = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= area.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

// The tooltip is the whole text, whatever the label shows of it.
bool DataSourcesLabel::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QLabel::event(event);
    if (text().isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this, rect());
    return true;
}
