#pragma once

#include <QFlags>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

// Lays out a form's controls at the places its design gives them (pixels at 96 dpi, from the
// top left corner of the form or of the box that holds them), and lets each grow to what its
// text needs in the font it is shown in: the design was drawn for a narrow 8-point font, and a
// desktop's interface font is often wider. A control that grows pushes the controls to its
// right (on the same row) and below it (in the same column) by as much, so the design's order
// and the gaps between controls stay; the form grows by what its controls need, each keeping
// its design distance to the form's right and bottom edges. When every text fits, every control
// is exactly where and as large as the design has it.
//
// A window's title bar holds its caption: the form is at least as wide as the caption and the
// caption buttons need.
class DesignLayout : public QLayout {
public:
    enum Option {
        // The design width stays (a text field, whose text scrolls) or the width is the design's
        // and only the height follows the text (a label that wraps its text).
        KeepWidth = 0x1,
        // Reaches as far right as the form less its design distance to the right edge.
        FillToRightMargin = 0x2,
        // Stays at the design distance from the form's right edge when the form has grown wider
        // than its row needs (the buttons at the right of a dialog). The controls with this
        // option move together, so the gaps between them stay too.
        KeepRightMargin = 0x20,
        // When the form is larger than it needs to be (a maximised window): keeps the design
        // distance to the right edge, or to the right and bottom edges by growing with them.
        FollowRightEdge = 0x4,
        StretchWithRightEdge = 0x8,
        StretchWithBottomEdge = 0x10,
    };
    Q_DECLARE_FLAGS(Options, Option)

    // Lays out Parent, whose client area the design makes DesignSize.
    DesignLayout(QWidget* parent, QSize designSize);
    ~DesignLayout() override;

    void addControl(QWidget* control, const QRect& designPlace, Options options = {});
    // The window this lays out shows its caption and this many caption buttons in its title
    // bar (0: the layout does not answer for a title bar).
    void setCaptionButtons(int count);

    // What a title bar needs to show Caption in full beside CaptionButtons buttons.
    static int titleBarWidth(const QString& caption, int captionButtons);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    struct Control {
        QLayoutItem* item;
        QRect design;
        Options options;
    };
    struct Arrangement {
        QList<QRect> places; // one per control, in the parent's coordinates
        QSize size;          // the parent's whole client area
    };

    const Arrangement& arrangement() const;
    Arrangement arrange() const;
    int layOutAcross(QList<QRect>& places, int leastShift) const;
    int layOutDown(QList<QRect>& places, int leastShift) const;
    QSize parentMargins() const;

    QList<Control> controls_;
    QSize designSize_;
    int captionButtons_ = 0;
    mutable bool arranged_ = false;
    mutable Arrangement arrangement_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DesignLayout::Options)
