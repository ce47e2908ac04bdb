#pragma once

#include "dialogs/ButtonlessKeysDialog.h"

class QFrame;
class QLabel;
class TOvalButton;

// "About Corvendi...": the product picture, the version and the two links outside the program.
class TInfoForm : public ButtonlessKeysDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr;
    TOvalButton* BitBtn3 = nullptr;     // Close
    TOvalButton* OvalButton2 = nullptr; // Website
    TOvalButton* OvalButton1 = nullptr; // Support

public slots:
    void BitBtn3Click();
    void OvalButton2Click();
    void OvalButton1Click();
};
