#pragma once

#include "research/SuggestionWalk.h"

#include "dialogs/ButtonlessKeysDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "Analyze a niche...": the user types a niche of their own and researches it at once.
class TAnalyzeForm : public ButtonlessKeysDialog {
    Q_OBJECT
public:
    explicit TAnalyzeForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr; // Analyze
    QPushButton* BitBtn2 = nullptr; // Cancel

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void runTopic(ResearchTicket ticket);
    void closeWhenIdle();

    // Runs of this dialog's Analyze button that are on the call stack, and whether Cancel or the
    // close box was used meanwhile; the dialog closes once the outermost run has returned.
    int runDepth_ = 0;
    bool closePending_ = false;
};
