#pragma once

#include "dialogs/ButtonlessKeysDialog.h"
#include <cstdint>

class QFrame;
class QLabel;
class QPushButton;
class QSpinBox;
class ResultsTable;

// "Filter": removes the crowded niches (Supply above a threshold, or unknown) from the table.
class TFilterForm : public ButtonlessKeysDialog {
    Q_OBJECT
public:
    // Go filters Table, the main window's results table.
    explicit TFilterForm(ResultsTable& table, QWidget* parent = nullptr);

    QLabel* Label2 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QPushButton* BitBtn2 = nullptr; // Cancel
    QPushButton* BitBtn1 = nullptr; // Go

    // The field's value: its text read as a whole number, 1 when it does not read, kept
    // within 1 to 999,999,999.
    std::int32_t threshold() const;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void layOut();

    ResultsTable& table_;
    bool placed_ = false;
};
