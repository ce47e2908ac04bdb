#pragma once

#include "dialogs/ButtonlessKeysDialog.h"

#include <QByteArray>

class QFrame;
class QLabel;
class TOvalButton;

// "About Corvendi...": the product picture, the version, the licence's notice and the two links
// outside the program.
class TInfoForm : public ButtonlessKeysDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* LegalNotice = nullptr;      // copyright, no warranty, the licence
    QLabel* Addresses = nullptr;        // website and support, as text and links
    TOvalButton* BitBtn3 = nullptr;     // Close
    TOvalButton* OvalButton2 = nullptr; // Website
    TOvalButton* OvalButton1 = nullptr; // Support

public slots:
    void BitBtn3Click();
    void OvalButton2Click();
    void OvalButton1Click();

private:
    void layOut();
    void openLink(const QString& address);
    static QByteArray supportMail();
};
