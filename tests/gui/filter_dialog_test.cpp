// The competition filter dialog: its controls, the number field, and which rows "Go" removes.

#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/FilterUnit.h"
#include "research/ResearchState.h"
#include "results/ResultsTable.h"
#include "support/DesignPlaces.h"
#include "support/ModalDialogs.h"
#include "support/ProgramWindows.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <optional>

namespace {

// One row per entry: the Supply, or nothing for a row that holds no Supply yet. The topic is
// the entry's place, so the remaining topics tell which rows stayed.
void fillTable(const QList<std::optional<QByteArray>>& supplies) {
    // The table is cleared first, so each call starts from nothing. Topics are numbered from zero
    // in list order, so "r3" always names the fourth entry, whichever rows Go removes.
    Form1->Table->clear();
    int n = 0;
    for (const std::optional<QByteArray>& supply : supplies) {
        // Every row starts with the value "10". A Supply adds itself and "1.0" after it, while a
        // nullopt entry leaves the row with that one value only.
        const ResultsTable::RowHandle row = Form1->Table->appendRow();
        Form1->Table->setTopic(row, "r" + QByteArray::number(n++));
        Form1->Table->appendValue(row, "10");
        if (supply) {
            Form1->Table->appendValue(row, *supply);
            Form1->Table->appendValue(row, "1.0");
        }
    }
}

// Topics are read back in table order, so the expected lists in the data rows must keep the order
// in which the rows were filled.
QByteArrayList topics() {
    QByteArrayList list;
    for (const ResultRow& row : Form1->Table->rows())
        list.append(row.topic);
    return list;
}

// The spin box's inner QLineEdit, used for select-all, the length limit and text set directly,
// none of which the spin box itself offers.
QLineEdit* fieldEditor() {
    return FilterForm->SpinEdit1->findChild<QLineEdit*>();
}

// Opens the dialog the way the menu does and runs Body inside its modal loop, once the dialog
// is shown and active. Returns whether Body ran; a safety timer closes whatever stays open.
bool whileOpen(const std::function<void()>& body) {
    // Ran stays false if the dialog never becomes active within qWaitForWindowActive's wait; the
    // caller's QVERIFY then fails instead of acting on a dialog that is not there.
    bool ran = false;
    // Queued before Filter1Click because that call does not return until the dialog closes. The
    // zero timer first fires inside the dialog's own modal loop, and using FilterForm as context
    // drops it if the form is gone.
    QTimer::singleShot(0, FilterForm, [&] {
        if (!QTest::qWaitForWindowActive(FilterForm))
            return;
        ran = true;
        body();
    });
    // If Body leaves the dialog open, the timer ends the modal loop after 20 s so Filter1Click
    // returns. The timer is local, so it cannot fire once this function has returned.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, &modal::closeAllDialogs);
    safety.start(20000);
    Form1->Filter1Click();
    return ran;
}

// Sets the field by typing over its whole text, as the user would.
void typeIntoField(const QString& text) {
    // Select-all followed by Delete empties the field whatever it held. The text is then typed key
    // by key, so the field's key filtering applies to each character; an empty text leaves the
    // field empty.
    QLineEdit* editor = fieldEditor();
    editor->selectAll();
    QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Delete);
    QTest::keyClicks(FilterForm->SpinEdit1, text);
}

// The control that Tab leads to from Widget (a control's inner parts count as the control).
QWidget* nextTabStop(QWidget* widget) {
    // Walks the focus chain until it comes back to Widget, skipping widgets that take no Tab focus
    // and Widget's own inner parts. Returns null if a whole round finds no stop.
    for (QWidget* next = widget->nextInFocusChain(); next != widget;
         next = next->nextInFocusChain()) {
        if (!(next->focusPolicy() & Qt::TabFocus) || widget->isAncestorOf(next))
            continue;
        // The spin box's editor is reported as the spin box, so callers can compare with SpinEdit1
        // directly.
        if (FilterForm->SpinEdit1->isAncestorOf(next))
            return FilterForm->SpinEdit1;
        return next;
    }
    return nullptr;
}

// Sets the editor text without keystrokes, the way pasted text arrives, so letters and signs get
// in. Qt's 9-character maxLength still cuts "1234567890" to "123456789".
void setField(const QString& text) {
    fieldEditor()->setText(text);
}

} // namespace

class FilterDialogTest : public QObject {
    Q_OBJECT

private slots:
    // The forms are created once and shared by every test, so one test's field value or focus can
    // carry into the next; tests that depend on the threshold set it themselves.
    void initTestCase() { QVERIFY(ShowProgramWindows()); }

    void cleanupTestCase() { DestroyForms(); }

    // Runs before every test function and before every data row.
    void init() {
        Form1->Table->clear();
        StopRequested = false;
    }

    // Closes any dialog a failed test left open, so the next test does not start inside a stale
    // modal loop.
    void cleanup() { modal::closeAllDialogs(); }

    // Runs first: the dialog as the program creates it, and its first opening.
    void formIsLaidOutAsDesigned() {
        QCOMPARE(FilterForm->windowTitle(), QStringLiteral("Filter"));
        // The design's size, or larger where the texts need more in the interface font.
        QVERIFY(FilterForm->width() >= 259 && FilterForm->height() >= 125);
        // Equal minimum and maximum sizes make the dialog fixed-size.
        QCOMPARE(FilterForm->minimumSize(), FilterForm->maximumSize());
        const Qt::WindowFlags flags = FilterForm->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        QCOMPARE(FilterForm->Label2->text(),
                 QStringLiteral("Delete all niche markets with more than..."));
        QVERIFY_DESIGN_PLACE(FilterForm->Label2, QRect(20, 17, 194, 13));
        QCOMPARE(FilterForm->Label2->pos(), QPoint(20, 17));
        QCOMPARE(FilterForm->Label1->text(), QStringLiteral("competition"));
        QVERIFY_DESIGN_PLACE(FilterForm->Label1, QRect(165, 44, 54, 13));
        QVERIFY_DESIGN_PLACE(FilterForm->SpinEdit1, QRect(20, 39, 131, 22));
        QCOMPARE(FilterForm->SpinEdit1->x(), 20);
        // "competition" stands right of the field, 14 pixels after it as designed.
        QCOMPARE(FilterForm->Label1->x() - FilterForm->SpinEdit1->geometry().right() - 1, 14);
        // The rule spans the dialog less 6 pixels on the left and 7 on the right.
        const QRect rule = FilterForm->Bevel1->geometry();
        QVERIFY_DESIGN_PLACE(FilterForm->Bevel1, QRect(6, 73, 246, 6));
        QCOMPARE(rule.x(), 6);
        // For the design width of 259: the rule's right edge is 6 + 246 - 1 = 251, and 259 - 251 -
        // 1 = 7.
        QCOMPARE(FilterForm->width() - rule.right() - 1, 7);
        QCOMPARE(FilterForm->BitBtn2->text(), QStringLiteral("Cancel"));
        QVERIFY_DESIGN_PLACE(FilterForm->BitBtn2, QRect(85, 91, 75, 25));
        QCOMPARE(FilterForm->BitBtn1->text(), QStringLiteral("Go"));
        QVERIFY_DESIGN_PLACE(FilterForm->BitBtn1, QRect(175, 91, 75, 25));
        // Cancel, 15 pixels, Go, 9 pixels to the right edge; both below the rule.
        QCOMPARE(FilterForm->BitBtn1->x() - FilterForm->BitBtn2->geometry().right() - 1, 15);
        QCOMPARE(FilterForm->width() - FilterForm->BitBtn1->geometry().right() - 1, 9);
        QVERIFY(FilterForm->BitBtn1->y() > rule.bottom());
        QCOMPARE(FilterForm->BitBtn1->accessibleName(), QStringLiteral("Go"));
        QCOMPARE(FilterForm->BitBtn2->accessibleName(), QStringLiteral("Cancel"));
        // Neither button is a default or auto-default button, so Enter in the field presses
        // nothing; typingLetsThroughOnlyWhatMakesANumber relies on this.
        for (QPushButton* button : {FilterForm->BitBtn1, FilterForm->BitBtn2}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }

        QCOMPARE(FilterForm->SpinEdit1->minimum(), 1);
        QCOMPARE(FilterForm->SpinEdit1->maximum(), 999999999);
        QCOMPARE(FilterForm->SpinEdit1->singleStep(), 1);
        QCOMPARE(FilterForm->SpinEdit1->value(), 100000);
        QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("100000"));
        // Nine characters are exactly enough for the maximum, 999999999.
        QCOMPARE(fieldEditor()->maxLength(), 9);

        // Tab order: Go, Cancel, the field, and round again.
        QCOMPARE(nextTabStop(FilterForm->BitBtn1), FilterForm->BitBtn2);
        QCOMPARE(nextTabStop(FilterForm->BitBtn2), FilterForm->SpinEdit1);
        QCOMPARE(nextTabStop(FilterForm->SpinEdit1), FilterForm->BitBtn1);

        QWidget* focused = nullptr;
        bool visibleBeforeClose = false;
        // On the first opening the field has the focus. Qt may report either the spin box or its
        // inner editor, so both are accepted below.
        QVERIFY(whileOpen([&] {
            focused = QApplication::focusWidget();
            visibleBeforeClose = FilterForm->isVisible();
            FilterForm->BitBtn2->click();
        }));
        QVERIFY(visibleBeforeClose);
        QVERIFY(focused == FilterForm->SpinEdit1 || focused == fieldEditor());
        QVERIFY(!FilterForm->isVisible());
        // Centred on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A distance of up to 2 pixels is allowed for rounding when the dialog is centred.
        QVERIFY((FilterForm->frameGeometry().center() - screen.center()).manhattanLength() <= 2);
    }

    void goRemovesTheCrowdedRows_data() {
        QTest::addColumn<QList<std::optional<QByteArray>>>("supplies");
        QTest::addColumn<QByteArrayList>("remaining");
        using S = std::optional<QByteArray>;
        // With a threshold of 100000, a Supply read as a whole number above it goes and one equal
        // to it stays. "?" also goes: here r1 and r2 are removed, and r0, r3 and r4 stay.
        QTest::newRow("above, equal, below, unknown")
            << QList<S>{"100000", "100001", "?", "0", "99999"} << QByteArrayList{"r0", "r3", "r4"};
        QTest::newRow("three unknown at the top, then the next row too")
            << QList<S>{"?", "?", "?", "200000", "5"} << QByteArrayList{"r4"};
        // 3000000000 still reads as a number and goes, as does 9223372036854775807, the largest
        // 64-bit value. One past it does not read as a number and stays, as does the empty text.
        QTest::newRow("beyond 32 bits goes, beyond 64 bits and empty stay")
            << QList<S>{"3000000000", "9223372036854775807", "9223372036854775808", ""}
            << QByteArrayList{"r2", "r3"};
        QTest::newRow("question mark with a blank stays") << QList<S>{"? "} << QByteArrayList{"r0"};
        QTest::newRow("rows without a Supply stay")
            << QList<S>{std::nullopt, "?", std::nullopt, "100001"} << QByteArrayList{"r0", "r2"};
        // A leading blank or plus sign still reads, so r0 and r2 go, as do r7 and r8. A trailing
        // blank, a minus sign, thousands separators, letters or an exponent keep the row.
        QTest::newRow("whole-number reading")
            << QList<S>{" 100001", "100001 ", "+100001",    "-100001",   "1,000,000",
                        "abc",     "1e6",     "2147483647", "2147483648"}
            << QByteArrayList{"r1", "r3", "r4", "r5", "r6"};
        QTest::newRow("empty table") << QList<S>{} << QByteArrayList{};
    }

    void goRemovesTheCrowdedRows() {
        QFETCH(QList<std::optional<QByteArray>>, supplies);
        QFETCH(QByteArrayList, remaining);
        // The threshold is set here because the shared form keeps the value left by the previous
        // test.
        FilterForm->SpinEdit1->setValue(100000);
        fillTable(supplies);
        QVERIFY(whileOpen([] { FilterForm->BitBtn1->click(); }));
        QVERIFY(!FilterForm->isVisible());
        QCOMPARE(topics(), remaining);
    }

    void emptyFieldCountsAsOne() {
        FilterForm->SpinEdit1->setValue(100000);
        // An empty field reads as 1, so only values above 1 and "?" go: "2", "?" and "50" are
        // removed, leaving r0, r1 and r4.
        fillTable({"0", "1", "2", "?", "-3", "50"});
        QVERIFY(whileOpen([] {
            typeIntoField(QString());
            QCOMPARE(FilterForm->SpinEdit1->text(), QString());
            QCOMPARE(FilterForm->threshold(), 1);
            QTest::mouseClick(FilterForm->BitBtn1, Qt::LeftButton);
        }));
        QVERIFY(!FilterForm->isVisible());
        QCOMPARE(topics(), (QByteArrayList{"r0", "r1", "r4"}));
    }

    // A typed 0 stays on screen while the field has the focus, and becomes 1 only when the focus
    // leaves. Go then removes "2" and "?", and the field keeps the value 1.
    void zeroBecomesOneWhenTheFocusMovesToGo() {
        FilterForm->SpinEdit1->setValue(100000);
        fillTable({"0", "1", "2", "?"});
        QVERIFY(whileOpen([] {
            FilterForm->SpinEdit1->setFocus();
            typeIntoField(QStringLiteral("0"));
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("0"));
            // Tab leads from the field to Go, the first in the tab order; Space presses it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), FilterForm->BitBtn1);
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("1"));
            QTest::keyClick(FilterForm->BitBtn1, Qt::Key_Space);
        }));
        QVERIFY(!FilterForm->isVisible());
        QCOMPARE(topics(), (QByteArrayList{"r0", "r1"}));
        QCOMPARE(FilterForm->SpinEdit1->value(), 1);
    }

    // Leaving the field with -77 gives 1. Down at the minimum stays at 1, Up at the maximum stays
    // at 999999999, and one Down step from the maximum gives 999999998.
    void numbersOutOfRangeGiveWayToTheNearerBound() {
        QVERIFY(whileOpen([] {
            FilterForm->SpinEdit1->setFocus();
            typeIntoField(QStringLiteral("-77"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("1"));

            FilterForm->SpinEdit1->setFocus();
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("1"));
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Down);
            QCOMPARE(FilterForm->SpinEdit1->value(), 1);
            typeIntoField(QStringLiteral("999999999"));
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Up);
            QCOMPARE(FilterForm->SpinEdit1->value(), 999999999);
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Down);
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("999999998"));
            FilterForm->BitBtn2->click();
        }));
    }

    // Any text that is not a whole number of at least 1 reads as 1. A leading sign or leading
    // blanks are accepted, but a trailing blank is not.
    void fieldTextReadsAsAWholeNumberOrOne_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("threshold");
        QTest::newRow("empty") << QString() << 1;
        QTest::newRow("lone minus") << QStringLiteral("-") << 1;
        QTest::newRow("lone plus") << QStringLiteral("+") << 1;
        QTest::newRow("separator") << QStringLiteral(".") << 1;
        QTest::newRow("fraction") << QStringLiteral("5.5") << 1;
        QTest::newRow("letters pasted") << QStringLiteral("abc") << 1;
        QTest::newRow("zero") << QStringLiteral("0") << 1;
        QTest::newRow("negative") << QStringLiteral("-7") << 1;
        QTest::newRow("signed") << QStringLiteral("+42") << 42;
        QTest::newRow("leading blanks") << QStringLiteral("  42") << 42;
        QTest::newRow("trailing blank") << QStringLiteral("42 ") << 1;
        QTest::newRow("largest") << QStringLiteral("999999999") << 999999999;
        QTest::newRow("ten digits pasted, cut to nine")
            << QStringLiteral("1234567890") << 123456789;
    }

    void fieldTextReadsAsAWholeNumberOrOne() {
        QFETCH(QString, text);
        QFETCH(int, threshold);
        // Set with the dialog closed; threshold() and the spin box's value must agree.
        setField(text);
        QCOMPARE(FilterForm->threshold(), threshold);
        QCOMPARE(FilterForm->SpinEdit1->value(), threshold);
    }

    void typingLetsThroughOnlyWhatMakesANumber() {
        FilterForm->SpinEdit1->setValue(100000);
        fillTable({"100001"});
        QVERIFY(whileOpen([] {
            FilterForm->SpinEdit1->setFocus();
            // Letters and blanks are refused key by key, while digits and signs get through: "1a2
            // b+-x3" leaves "12+-3".
            typeIntoField(QStringLiteral("1a2 b+-x3"));
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("12+-3"));
            typeIntoField(QStringLiteral("5"));
            // Enter and Escape press nothing and the dialog stays.
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Return);
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Enter);
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Escape);
            QTest::keyClick(FilterForm, Qt::Key_Escape);
            QTest::keyClick(FilterForm, Qt::Key_Return);
            QVERIFY(FilterForm->isVisible());
            QCOMPARE(FilterForm->SpinEdit1->text(), QStringLiteral("5"));
            // Backspace is a control key and gets through.
            QTest::keyClick(FilterForm->SpinEdit1, Qt::Key_Backspace);
            QCOMPARE(FilterForm->SpinEdit1->text(), QString());
            FilterForm->BitBtn2->click();
        }));
        // Cancel removes nothing, even though "100001" is above the 5 in the field.
        QCOMPARE(topics(), QByteArrayList{"r0"});
    }

    // A typed 500 survives Cancel and the close box, and is offered again. The final Go then
    // removes both "?" and "600", leaving the table empty.
    void thresholdIsKeptAfterCancelAndTheCloseBox() {
        fillTable({"?", "600"});
        QVERIFY(whileOpen([] {
            FilterForm->SpinEdit1->setFocus();
            typeIntoField(QStringLiteral("500"));
            FilterForm->BitBtn2->click();
        }));
        QCOMPARE(topics(), (QByteArrayList{"r0", "r1"}));
        QString offered;
        QVERIFY(whileOpen([&] {
            offered = FilterForm->SpinEdit1->text();
            FilterForm->close(); // the close box
        }));
        QCOMPARE(offered, QStringLiteral("500"));
        QVERIFY(!FilterForm->isVisible());
        QCOMPARE(topics(), (QByteArrayList{"r0", "r1"}));
        QVERIFY(whileOpen([&] { FilterForm->BitBtn1->click(); }));
        QCOMPARE(topics(), QByteArrayList{});
    }

    void bothButtonsCloseWithTheSameResult() {
        // The two start values differ, so the comparison fails if either finished signal never
        // arrives. Single-shot connections keep the first handler from also catching the Cancel
        // closing.
        int goResult = -1;
        int cancelResult = -2;
        QObject::connect(
            FilterForm, &QDialog::finished, FilterForm, [&](int r) { goResult = r; },
            Qt::SingleShotConnection);
        QVERIFY(whileOpen([] { FilterForm->BitBtn1->click(); }));
        QObject::connect(
            FilterForm, &QDialog::finished, FilterForm, [&](int r) { cancelResult = r; },
            Qt::SingleShotConnection);
        QVERIFY(whileOpen([] { FilterForm->BitBtn2->click(); }));
        QCOMPARE(goResult, cancelResult);
    }

    // Cancel has the focus when the first opening closes, and the second opening is expected to
    // start on Cancel rather than on the field.
    void laterOpeningsGiveTheFocusBackToTheLastControl() {
        QVERIFY(whileOpen([] {
            FilterForm->BitBtn2->setFocus();
            FilterForm->BitBtn2->click();
        }));
        QWidget* focused = nullptr;
        QVERIFY(whileOpen([&] {
            focused = QApplication::focusWidget();
            FilterForm->SpinEdit1->setFocus();
            FilterForm->BitBtn2->click();
        }));
        QCOMPARE(focused, FilterForm->BitBtn2);
    }

    void openingTheFilterDoesNotPressStop() {
        StopRequested = false;
        // The flag starts true, so the check fails unless Body actually read a false StopRequested
        // while the dialog was open.
        bool stopDuring = true;
        QVERIFY(whileOpen([&] {
            stopDuring = StopRequested;
            FilterForm->BitBtn2->click();
        }));
        QVERIFY(!stopDuring);
        QVERIFY(!StopRequested);
    }
};

// QTEST_MAIN builds a full application object, which the widget forms need.
QTEST_MAIN(FilterDialogTest)
#include "filter_dialog_test.moc"
