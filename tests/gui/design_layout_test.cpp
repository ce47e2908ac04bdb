// The layout of the program's forms: controls at their design places, grown to what their texts
// need, pushing what lies right of and below them and growing the form, keeping the design's
// gaps; anchored controls following a maximised window's edges.

#include "dialogs/DesignLayout.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// A control whose text needs a given size.
class NeedsWidget : public QWidget {
public:
    // The layout sees needs_ as the size a control's text requires, through sizeHint().
    NeedsWidget(QSize needs, QWidget* parent) : QWidget(parent), needs_(needs) {}
    QSize sizeHint() const override { return needs_; }

private:
    QSize needs_;
};

// A design rectangle, the size the control needs, its layout options, and the geometry it should
// end up with.
struct Control {
    QRect design;
    QSize needs;
    DesignLayout::Options options;
    QRect expected;
};

// expectedSize is the form's size once the controls have grown.
struct Case {
    const char* name;
    QSize designSize;
    std::vector<Control> controls;
    QSize expectedSize;
};

using O = DesignLayout::Option;

// A form laid out as the case has it; the layout's need decides the form's size.
struct Form {
    // With SetFixedSize the window takes the layout's size hint as its fixed size. activate()
    // applies the geometry without the window being shown. widgets keeps the order of c.controls,
    // so index i matches.
    explicit Form(const Case& c) {
        auto* layout = new DesignLayout(&window, c.designSize);
        for (const Control& control : c.controls) {
            auto* widget = new NeedsWidget(control.needs, &window);
            widgets.push_back(widget);
            layout->addControl(widget, control.design, control.options);
        }
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->activate();
    }
    QWidget window;
    std::vector<QWidget*> widgets;
};

} // namespace

class DesignLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void placesGrowAndKeepTheDesignsGaps() {
        // Wider case: 110 needed against 80 adds 30, so x 100 becomes 130 and the form grows from
        // 200 to 230. Taller case: 32 against 20 adds 12, moving y 50 to 62 under the first
        // control but not the control at x 120. Wider-than-column case: 10 to 160 now covers x
        // 120, so it drops by 5. Right-edge buttons both shift 60. The rule fills to 260 minus its
        // 5 right margin.
        const Case cases[] = {
            {"texts that fit keep the design exactly",
             {200, 100},
             {{{10, 10, 80, 20}, {50, 15}, {}, {10, 10, 80, 20}},
              {{100, 10, 80, 20}, {80, 20}, {}, {100, 10, 80, 20}},
              {{10, 50, 170, 30}, {0, 0}, {}, {10, 50, 170, 30}}},
             {200, 100}},
            {"a wider control pushes its row right and the form keeps its right margin",
             {200, 100},
             {{{10, 10, 80, 20}, {110, 20}, {}, {10, 10, 110, 20}},
              {{100, 10, 80, 20}, {80, 20}, {}, {130, 10, 80, 20}},
              {{10, 50, 80, 20}, {80, 20}, {}, {10, 50, 80, 20}}},
             {230, 100}},
            {"a taller control pushes what lies below it and the form keeps its bottom margin",
             {200, 100},
             {{{10, 10, 80, 20}, {80, 32}, {}, {10, 10, 80, 32}},
              {{10, 50, 80, 20}, {80, 20}, {}, {10, 62, 80, 20}},
              {{120, 50, 60, 20}, {60, 20}, {}, {120, 50, 60, 20}}},
             {200, 112}},
            {"a control wider than its column pushes what it now lies above",
             {200, 100},
             {{{10, 10, 80, 20}, {150, 25}, {}, {10, 10, 150, 25}},
              {{120, 50, 60, 20}, {60, 20}, {}, {120, 55, 60, 20}}},
             {270, 105}},
            {"buttons kept at the right edge move together, keeping their gap",
             {200, 100},
             {{{10, 10, 100, 20}, {160, 20}, {}, {10, 10, 160, 20}},
              {{60, 60, 50, 20}, {60, 20}, O::KeepRightMargin, {110, 60, 60, 20}},
              {{120, 60, 50, 20}, {50, 20}, O::KeepRightMargin, {180, 60, 50, 20}}},
             {260, 100}},
            {"a rule reaches the right margin; a field keeps its width",
             {200, 100},
             {{{10, 10, 100, 20}, {160, 20}, {}, {10, 10, 160, 20}},
              {{10, 40, 100, 20}, {300, 20}, O::KeepWidth, {10, 40, 100, 20}},
              {{5, 70, 190, 2}, {0, 0}, O::KeepWidth | O::FillToRightMargin, {5, 70, 250, 2}}},
             {260, 100}},
        };
        for (const Case& c : cases) {
            Form form(c);
            QVERIFY2(form.window.size() == c.expectedSize, c.name);
            // Equal minimum and maximum show that the form's size is fixed.
            QCOMPARE(form.window.minimumSize(), form.window.maximumSize());
            for (std::size_t i = 0; i < c.controls.size(); ++i) {
                const QString message = QStringLiteral("%1: control %2 at %3,%4 %5x%6")
                                            .arg(QLatin1String(c.name))
                                            .arg(i)
                                            .arg(form.widgets[i]->x())
                                            .arg(form.widgets[i]->y())
                                            .arg(form.widgets[i]->width())
                                            .arg(form.widgets[i]->height());
                QVERIFY2(form.widgets[i]->geometry() == c.controls[i].expected,
                         qPrintable(message));
            }
        }
    }

    // A maximised window: the table grows with it and Stop follows its right edge; the rest
    // stays where it was.
    void anchoredControlsFollowALargerWindow() {
        // The window grows by 300 by 200 past the design: Stop's x goes from 160 to 460, and the
        // table reaches 485 by 250.
        QWidget window;
        auto* layout = new DesignLayout(&window, {200, 100});
        auto* fixed = new NeedsWidget({50, 20}, &window);
        auto* stop = new NeedsWidget({30, 20}, &window);
        auto* table = new NeedsWidget({10, 10}, &window);
        layout->addControl(fixed, {10, 10, 50, 20});
        layout->addControl(stop, {160, 10, 30, 20}, O::FollowRightEdge);
        layout->addControl(table, {5, 40, 185, 50},
                           O::KeepWidth | O::StretchWithRightEdge | O::StretchWithBottomEdge);
        QCOMPARE(layout->sizeHint(), QSize(200, 100));
        window.resize(500, 300);
        // The window is never shown, so the layout is given the larger rectangle directly.
        layout->setGeometry(window.rect());
        QCOMPARE(fixed->geometry(), QRect(10, 10, 50, 20));
        QCOMPARE(stop->geometry(), QRect(460, 10, 30, 20));
        QCOMPARE(table->geometry(), QRect(5, 40, 485, 250));
    }

    // A label that wraps keeps its width and grows in height; what lies below moves down.
    void wrappedTextGrowsDown() {
        QWidget window;
        auto* layout = new DesignLayout(&window, {200, 100});
        // Joining the letters with spaces makes each letter a word, so the label can wrap within
        // its kept 60-pixel width.
        auto* notice =
            new QLabel(QString(40, QLatin1Char('x')).split(QString()).join(u' '), &window);
        notice->setWordWrap(true);
        auto* below = new NeedsWidget({50, 20}, &window);
        layout->addControl(notice, {10, 10, 60, 20}, O::KeepWidth);
        layout->addControl(below, {10, 40, 50, 20});
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->activate();
        QCOMPARE(notice->width(), 60);
        QVERIFY(notice->height() >= notice->heightForWidth(60));
        QVERIFY(notice->height() > 20);
        // The control below moves down by the label's growth past its design height of 20.
        QCOMPARE(below->y(), 40 + notice->height() - 20);
    }

    // The title bar holds the caption: a long caption widens the form.
    void aLongCaptionWidensTheForm() {
        QWidget window;
        window.setWindowTitle(QString(60, QLatin1Char('W')));
        auto* layout = new DesignLayout(&window, {100, 50});
        layout->addControl(new NeedsWidget({20, 20}, &window), {10, 10, 20, 20});
        // One caption button is counted, and the same count is passed to titleBarWidth(). The
        // title's width sets only the form's width; its height stays at the design's 50.
        layout->setCaptionButtons(1);
        QCOMPARE(layout->sizeHint().width(), DesignLayout::titleBarWidth(window.windowTitle(), 1));
        QVERIFY(layout->sizeHint().width() >
                QFontMetrics(QApplication::font()).horizontalAdvance(window.windowTitle()));
        QCOMPARE(layout->sizeHint().height(), 50);
    }
};

QTEST_MAIN(DesignLayoutTest)
#include "design_layout_test.moc"
