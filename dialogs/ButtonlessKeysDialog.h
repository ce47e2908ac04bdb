#pragma once

#include <QDialog>

class QPushButton;

// A dialog with neither a default nor a cancel button: Enter and Escape press nothing and do
// not close it. The program's dialogs close only through their own buttons and the close box.
class ButtonlessKeysDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

    // The modal result that Cancel, Close and Go end the program's dialogs with; nobody reads it.
    static constexpr int kClosedResult = 3;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // A button of this dialog at Place that is never the default, so Enter presses none.
    QPushButton* addPlainButton(const QString& caption, const QRect& place);
};
