#pragma once

#include <QAbstractButton>

// A push button drawn as an oval on its parent: a face in the button colour, a 1-pixel bevel
// and a bold caption. It takes no keyboard focus and answers the mouse only, and only inside
// the oval.
class TOvalButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TOvalButton(const QString& caption, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};
