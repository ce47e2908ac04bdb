#pragma once

#include "research/DeferredClose.h"
#include "research/ResearchState.h"

#include "dialogs/ButtonlessKeysDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class ResearchSession;

// "Analyze a niche...": the user types a niche of their own and researches it at once.
class TAnalyzeForm : public ButtonlessKeysDialog {
    Q_OBJECT
public:
    // Analyze runs through Session, the main window's research runs.
    explicit TAnalyzeForm(ResearchSession& session, QWidget* parent = nullptr);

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
    void layOut();
    void runTopic(ResearchTicket ticket);

    ResearchSession& session_;
    // Runs of this dialog's Analyze button that are on the call stack: Cancel or the close box
    // used meanwhile close the dialog once the outermost of them has returned. Closing earlier
    // would leave the modal loop under a run that is still filling rows.
    DeferredClose dialogClose_;
};
