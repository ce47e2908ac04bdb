#include "dialogs/AnalUnit.h"

#include "app/Forms.h"
#include "app/Unit1.h"
#include "research/ResearchRun.h"
#include "research/ResearchState.h"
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

} // namespace

TAnalyzeForm::TAnalyzeForm(QWidget* parent) : ButtonlessKeysDialog(parent) {
    setWindowTitle(QStringLiteral("Analyze a niche..."));
    setAccessibleName(QStringLiteral("Analyze a niche..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kClientWidth, kClientHeight);
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    Label1 = new QLabel(QStringLiteral("Please type in a niche market:"), this);
    Label1->move(20, 15);
    Label1->adjustSize();

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(20, 35, 156, 21);
    Edit1->setMaxLength(kTopicLength);
    Edit1->setAccessibleName(QStringLiteral("Niche market"));
    Label1->setBuddy(Edit1);

    BitBtn1 = addPlainButton(QStringLiteral("Analyze"), {115, 85, 60, 25});
    BitBtn2 = addPlainButton(QStringLiteral("Cancel"), {20, 85, 60, 25});

    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    Edit1->setFocus();

    connect(BitBtn1, &QPushButton::clicked, this, &TAnalyzeForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TAnalyzeForm::BitBtn2Click);
}

void TAnalyzeForm::BitBtn1Click() {
    // The run counts from the click: a newer command handled in the pumps below takes over.
    const ResearchTicket ticket = BeginResearch();
    Form1->StopBtnClick();
    SeedTopic = FromDisplayText(Edit1->text()); // as typed: neither trimmed nor lower-cased
    if (SeedTopic.isEmpty())
        return;
    Form1->pumpMessages();
    if (!IsNewestResearch(ticket))
        return;

    ++runDepth_;
    runTopic(ticket);
    --runDepth_;
    closeWhenIdle();
}

void TAnalyzeForm::runTopic(ResearchTicket ticket) {
    // This road shows no status text and keeps the seed's row; a failure of the run is the
    // only thing it reports. Qt lets no exception leave an event handler, so it is caught here
    // and shown as a failed command, and the program goes on.
    try {
        TForm1::RunScope busy(*Form1);
        ResearchTopic(*Form1, SeedTopic, Form1->supplyLookup(), ticket);
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Corvendi"),
                              QString::fromLocal8Bit(error.what()));
    } catch (...) {
        QMessageBox::critical(this, QStringLiteral("Corvendi"),
                              QStringLiteral("The research could not be completed."));
    }
}

void TAnalyzeForm::BitBtn2Click() {
    if (runDepth_ > 0) {
        closePending_ = true;
        return;
    }
    done(kClosedResult);
}

void TAnalyzeForm::closeWhenIdle() {
    // A close asked for during a run: the run held the call stack, so the dialog stayed until
    // now. Closing earlier would leave the modal loop under a run that is still filling rows.
    if (runDepth_ > 0 || !closePending_)
        return;
    closePending_ = false;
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
    if (runDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
