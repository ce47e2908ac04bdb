#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// "Analyze a niche...": the user types a niche of their own and researches it at once.
class TAnalyzeForm : public QDialog {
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
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
};
