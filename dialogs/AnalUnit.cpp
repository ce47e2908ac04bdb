#include "dialogs/AnalUnit.h"

#include "dialogs/DesignLayout.h"
#include "research/ResearchSession.h"
#include "text/DisplayText.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace {

constexpr int kClientWidth = 192;
constexpr int kClientHeight = 121;
constexpr int kTopicLength = 15;
// The label heads the field, and the design has it no wider.
constexpr QRect kLabelPlace(20, 15, 156, 13);
constexpr QRect kFieldPlace(20, 35, 156, 21);
constexpr QRect kAnalyzePlace(115, 85, 60, 25);
constexpr QRect kCancelPlace(20, 85, 60, 25);

} // namespace

TAnalyzeForm::TAnalyzeForm(ResearchSession& session, QWidget* parent)
    : ButtonlessKeysDialog(parent), session_(session),
      dialogClose_([this] { done(kClosedResult); }) {
    setWindowTitle(QStringLiteral("Analyze a niche..."));
    setAccessibleName(QStringLiteral("Analyze a niche..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Please type in a niche market:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(kTopicLength);
    Edit1->setAccessibleName(QStringLiteral("Niche market"));
    Label1->setBuddy(Edit1);

    BitBtn1 = addPlainButton(QStringLiteral("Analyze"), kAnalyzePlace);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = addPlainButton(QStringLiteral("Cancel"), kCancelPlace);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    layOut();

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    Edit1->setFocus();

    connect(BitBtn1, &QPushButton::clicked, this, &TAnalyzeForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAnalyzeForm::BitBtn2Click);
}

// The design's places, grown to the texts in the desktop's interface font; the dialog is as
// large as they need and no larger, and wide enough for its caption. The field reaches as far
// right as Analyze, which stays at the right edge.
void TAnalyzeForm::layOut() {
    auto* layout = new DesignLayout(this, {kClientWidth, kClientHeight});
    layout->setCaptionButtons(1);
    layout->addControl(Label1, kLabelPlace);
    layout->addControl(Edit1, kFieldPlace,
                       DesignLayout::KeepWidth | DesignLayout::FillToRightMargin);
    layout->addControl(BitBtn2, kCancelPlace);
    layout->addControl(BitBtn1, kAnalyzePlace, DesignLayout::KeepRightMargin);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();
}

void TAnalyzeForm::BitBtn1Click() {
    const auto typed = [this] { return std::optional<QByteArray>(FromDisplayText(Edit1->text())); };
    const std::optional<ResearchTicket> ticket = session_.openRoad(typed);
    if (!ticket)
        return;
    DeferredClose::Scope busy(dialogClose_);
    runTopic(*ticket);
}

void TAnalyzeForm::runTopic(ResearchTicket ticket) {
    // This road shows no status text and keeps the seed's row; a failure of the run is the
    // only thing it reports. Qt lets no exception leave an event handler, so it is caught here
    // and shown as a failed command, and the program goes on.
    try {
        session_.runQuietly(ticket);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Corvendi"),
                              QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Corvendi"),
                              QStringLiteral("The research could not be completed."));
    }
}

void TAnalyzeForm::BitBtn2Click() {
    if (dialogClose_.closeNowOrLater())
        done(kClosedResult);
}

void TAnalyzeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAnalyzeForm::FormShow() {
    // Typing replaces the last topic.
    Edit1->setFocus();
    Edit1->selectAll();
}

void TAnalyzeForm::closeEvent(QCloseEvent* event) {
    if (!dialogClose_.closeNowOrLater()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
