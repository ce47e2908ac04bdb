// The Analyze-a-niche dialog: typing a niche, starting a run from it, and how the dialog
// behaves while that run is under way.

#include "app/EscapeKeyState.h"
#include "app/Forms.h"
#include "app/Unit1.h"
#include "dialogs/AnalUnit.h"
#include "research/ResearchState.h"
#include "research/SupplyLookup.h"
#include "results/ResultsTable.h"
#include "support/DesignPlaces.h"
#include "support/FakeServices.h"
#include "support/ModalDialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

// Reports Escape as held on every query, so a run that checks the key once it is installed through
// SetEscapeKeyState sees a stop request; cleanup puts nullptr back.
class HeldEscape final : public EscapeKeyState {
public:
    bool escapeHeld() const override { return true; }
};

// Collects the topic of each row of Form1's results table in row order, so a test can compare the
// whole table in one QCOMPARE; an empty table gives an empty list.
QList<QByteArray> tableTopics() {
    QList<QByteArray> topics;
    for (const ResultRow& row : Form1->Table->rows())
        topics.append(row.topic);
    return topics;
}

// Types Topic into the field as the user would: select all, then type over it.
void typeTopic(const QString& topic) {
    // Selecting first makes the typed text replace whatever the field kept from an earlier opening
    // instead of adding to it.
    AnalyzeForm->Edit1->selectAll();
    QTest::keyClicks(AnalyzeForm->Edit1, topic);
}

} // namespace

// Each slot drives the modal Analyze dialog through modal::execWith, whose callback runs while the
// dialog is open; the forms are created once for the whole case, and init and cleanup reset the
// shared state that one slot could leave for the next.
class AnalyzeDialogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // FakeServices is made before the forms and released only after DestroyForms, so the forms
        // never live without it.
        services_ = std::make_unique<FakeServices>();
        CreateForms();
    }

    void cleanupTestCase() {
        DestroyForms();
        services_.reset();
    }

    // StopRequested is cleared here so that a test expecting it to become true really sees the
    // dialog set it.
    void init() {
        Form1->Table->clear();
        AnalyzeForm->Edit1->clear();
        StopRequested = false;
    }

    // Undoes the hooks a test may install: the escape-key state and the supply-lookup override. It
    // also closes any dialog still open, so a test that fails inside execWith does not leave it
    // open for the next one.
    void cleanup() {
        SetEscapeKeyState(nullptr);
        Form1->researchSession().setSupplyLookup(nullptr);
        modal::closeAllDialogs();
    }

    void formIsLaidOutAsDesigned() {
        QCOMPARE(AnalyzeForm->windowTitle(), QStringLiteral("Analyze a niche..."));
        // The design's size, or larger where the texts need more in the interface font.
        QVERIFY(AnalyzeForm->width() >= 192 && AnalyzeForm->height() >= 121);
        // Equal minimum and maximum sizes keep the dialog from being resized.
        QCOMPARE(AnalyzeForm->minimumSize(), AnalyzeForm->maximumSize());
        const Qt::WindowFlags flags = AnalyzeForm->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(AnalyzeForm->Label1->text(), QStringLiteral("Please type in a niche market:"));
        QCOMPARE(AnalyzeForm->Label1->pos(), QPoint(20, 15));
        QVERIFY_DESIGN_PLACE(AnalyzeForm->Label1, QRect(20, 15, 0, 0));
        QVERIFY_DESIGN_PLACE(AnalyzeForm->Edit1, QRect(20, 35, 156, 21));
        QCOMPARE(AnalyzeForm->Edit1->x(), 20);
        QCOMPARE(AnalyzeForm->BitBtn1->text(), QStringLiteral("Analyze"));
        QVERIFY_DESIGN_PLACE(AnalyzeForm->BitBtn1, QRect(115, 85, 60, 25));
        // Analyze keeps its distance to the right edge, and the field reaches as far.
        QCOMPARE(AnalyzeForm->width() - AnalyzeForm->BitBtn1->geometry().right() - 1, 17);
        // The field's right is 20 + 156 - 1 = 175, one past Analyze's 174 at design size, and the
        // check keeps that relation when the form grows.
        QCOMPARE(AnalyzeForm->Edit1->geometry().right(),
                 AnalyzeForm->BitBtn1->geometry().right() + 1);
        QCOMPARE(AnalyzeForm->BitBtn2->text(), QStringLiteral("Cancel"));
        QVERIFY_DESIGN_PLACE(AnalyzeForm->BitBtn2, QRect(20, 85, 60, 25));
        QCOMPARE(AnalyzeForm->BitBtn2->x(), 20);
        QCOMPARE(AnalyzeForm->BitBtn2->y(), AnalyzeForm->BitBtn1->y());
    }

    // Three Tabs give four focus entries: field, Analyze, Cancel, then back to the field.
    void tabRunsFieldAnalyzeCancel() {
        QList<QWidget*> visited;
        modal::execWith(AnalyzeForm, [&] {
            visited.append(AnalyzeForm->focusWidget());
            for (int i = 0; i < 3; ++i) {
                QTest::keyClick(AnalyzeForm->focusWidget(), Qt::Key_Tab);
                visited.append(AnalyzeForm->focusWidget());
            }
            AnalyzeForm->BitBtn2->click();
        });
        const QList<QWidget*> expected = {AnalyzeForm->Edit1, AnalyzeForm->BitBtn1,
                                          AnalyzeForm->BitBtn2, AnalyzeForm->Edit1};
        QCOMPARE(visited, expected);
    }

    void typingStopsAtFifteenCharacters() {
        modal::execWith(AnalyzeForm, [] {
            // 21 characters are typed; only the first 15 may be kept.
            QTest::keyClicks(AnalyzeForm->Edit1, QStringLiteral("abcdefghijklmnopqrstu"));
            AnalyzeForm->BitBtn2->click();
        });
        QCOMPARE(AnalyzeForm->Edit1->text(), QStringLiteral("abcdefghijklmno"));
    }

    // Analyze with an empty field sets StopRequested and clears SeedTopic. The existing row stays,
    // no server request is made and the dialog stays open; the dialog's result after Cancel is the
    // same value expected in cancelAndCloseBoxWaitForTheRun.
    void emptyFieldPressesStopAndStartsNothing() {
        Form1->Table->setTopic(Form1->Table->appendRow(), "kept");
        // A non-empty seed makes its clearing visible.
        SeedTopic = "learn";
        const std::size_t requestsBefore = services_->server.requestCount();
        bool stayedOpen = false;
        const int result = modal::execWith(AnalyzeForm, [&] {
            AnalyzeForm->BitBtn1->click();
            stayedOpen = AnalyzeForm->isVisible();
            AnalyzeForm->BitBtn2->click();
        });
        QVERIFY(stayedOpen);
        QVERIFY(StopRequested);
        QVERIFY(SeedTopic.isEmpty());
        QCOMPARE(tableTopics(), QList<QByteArray>{"kept"});
        QCOMPARE(services_->server.requestCount(), requestsBefore);
        QCOMPARE(result, 3);
    }

    void enterAndEscapePressNothing() {
        const std::size_t requestsBefore = services_->server.requestCount();
        bool stayedOpen = false;
        modal::execWith(AnalyzeForm, [&] {
            QTest::keyClicks(AnalyzeForm->Edit1, QStringLiteral("pets"));
            // Each key goes both to the field and to the dialog itself, so neither a key handled
            // by the field nor one handled by the form may press a button or close the dialog.
            for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
                QTest::keyClick(AnalyzeForm->Edit1, key);
                QTest::keyClick(AnalyzeForm, key);
            }
            stayedOpen = AnalyzeForm->isVisible();
            AnalyzeForm->BitBtn2->click();
        });
        QVERIFY(stayedOpen);
        QCOMPARE(services_->server.requestCount(), requestsBefore);
    }

    void reopeningSelectsTheLastTopic() {
        modal::execWith(AnalyzeForm, [] {
            typeTopic(QStringLiteral("pets"));
            // The close box is used instead of Cancel, so the topic is kept along this path as
            // well.
            AnalyzeForm->close(); // the close box
        });
        QVERIFY(!AnalyzeForm->isVisible());

        QString selected;
        QWidget* focused = nullptr;
        // On reopening, the last topic is selected and the field has focus, so typing replaces it
        // at once.
        modal::execWith(AnalyzeForm, [&] {
            selected = AnalyzeForm->Edit1->selectedText();
            focused = AnalyzeForm->focusWidget();
            QTest::keyClicks(AnalyzeForm->Edit1, QStringLiteral("dogs"));
            AnalyzeForm->BitBtn2->click();
        });
        QCOMPARE(selected, QStringLiteral("pets"));
        QCOMPARE(focused, AnalyzeForm->Edit1);
        QCOMPARE(AnalyzeForm->Edit1->text(), QStringLiteral("dogs")); // typing replaced it
    }

    void twoWordTopicRunsAsTypedWithoutTheStartButtonsExtras() {
        Form1->showStatus("before");
        bool hourglassSeen = false;
        // Wraps the real LookupSupply and records whether an override cursor was set during any
        // lookup; the run from the dialog is expected to show none.
        Form1->researchSession().setSupplyLookup([&](ResearchHost& host, const QByteArray& topic) {
            hourglassSeen = hourglassSeen || QGuiApplication::overrideCursor() != nullptr;
            return LookupSupply(host, topic);
        });
        bool openAfterRun = false;
        modal::execWith(AnalyzeForm, [&] {
            typeTopic(QStringLiteral("dog Training"));
            AnalyzeForm->BitBtn1->click();
            openAfterRun = AnalyzeForm->isVisible();
            AnalyzeForm->BitBtn2->click();
        });
        QVERIFY(openAfterRun);
        QCOMPARE(SeedTopic, QByteArray("dog Training"));
        // The space goes to the service as %20 with the typed case kept, while the table and
        // status text use the lower-case "dog training".
        QCOMPARE(services_->suggestionTerms().back(), std::string("dog%20Training"));
        QVERIFY(!hourglassSeen);
        // The row of the typed topic stays, and no "Research Done!" follows the last topic.
        QCOMPARE(tableTopics(), FakeServices::topicsFor("dog training"));
        QCOMPARE(Form1->statusText(), QByteArray("dog training books"));
        QCOMPARE(Form1->Table->rowAt(2).values.size(), 3);
        QCOMPARE(AnalyzeForm->Edit1->text(), QStringLiteral("dog Training"));
    }

    void heldEscapeStopsTheRunAndTheDialogStays() {
        // With Escape held on every check and a fixed supply answer of "5", only the first row is
        // completed before the walk ends.
        HeldEscape escape;
        SetEscapeKeyState(&escape);
        Form1->researchSession().setSupplyLookup(
            [](ResearchHost&, const QByteArray&) { return QByteArray("5"); });
        bool openAfterRun = false;
        modal::execWith(AnalyzeForm, [&] {
            typeTopic(QStringLiteral("kites"));
            AnalyzeForm->BitBtn1->click();
            openAfterRun = AnalyzeForm->isVisible();
            AnalyzeForm->BitBtn2->click();
        });
        QVERIFY(openAfterRun);
        // The first row is completed, then the walk ends.
        QCOMPARE(tableTopics(), QList<QByteArray>{"kites"});
        QCOMPARE(Form1->Table->rowAt(0).values.size(), 3);
    }

    void cancelAndCloseBoxWaitForTheRun() {
        QList<bool> visibleDuringRun;
        int lookups = 0;
        // The first lookup clicks Cancel and the second uses the close box; processEvents lets
        // both be handled while the run is still under way. The visibility recorded on each of the
        // three lookups must stay true, so the dialog waits for the run to finish and only then
        // closes.
        Form1->researchSession().setSupplyLookup([&](ResearchHost&, const QByteArray&) {
            ++lookups;
            if (lookups == 1)
                AnalyzeForm->BitBtn2->click();
            if (lookups == 2)
                AnalyzeForm->close();
            QCoreApplication::processEvents();
            visibleDuringRun.append(AnalyzeForm->isVisible());
            return QByteArray("5");
        });
        bool returnedFromClick = false;
        const int result = modal::execWith(AnalyzeForm, [&] {
            typeTopic(QStringLiteral("kites"));
            AnalyzeForm->BitBtn1->click();
            // Reached only if click() returns normally even though the dialog's exec ends because
            // of the Cancel pressed during the run.
            returnedFromClick = true;
        });
        QVERIFY(returnedFromClick);
        QCOMPARE(visibleDuringRun, (QList<bool>{true, true, true}));
        QCOMPARE(tableTopics(), FakeServices::topicsFor("kites")); // the run went to its end
        QVERIFY(!AnalyzeForm->isVisible());
        QCOMPARE(result, 3);
    }

    void failingRunShowsTheErrorAndTheProgramGoesOn() {
        // Every lookup throws, so the run fails on its first supply request.
        Form1->researchSession().setSupplyLookup(
            [](ResearchHost&, const QByteArray&) -> QByteArray {
                throw std::runtime_error("supply service unreachable");
            });
        QStringList shownTexts;
        QList<QMessageBox::Icon> shownIcons;
        // Records the text and icon of every message box shown while the answerer lives; exactly
        // one critical box with the exception's text is expected.
        modal::MessageBoxAnswerer answerer([&](QMessageBox* box) {
            shownTexts.append(box->text());
            shownIcons.append(box->icon());
        });
        bool openAfterFailure = false;
        modal::execWith(AnalyzeForm, [&] {
            typeTopic(QStringLiteral("kites"));
            AnalyzeForm->BitBtn1->click();
            openAfterFailure = AnalyzeForm->isVisible();

            // The next run works normally.
            Form1->researchSession().setSupplyLookup(
                [](ResearchHost&, const QByteArray&) { return QByteArray("5"); });
            typeTopic(QStringLiteral("boats"));
            AnalyzeForm->BitBtn1->click();
            AnalyzeForm->BitBtn2->click();
        });
        QVERIFY(openAfterFailure);
        QCOMPARE(shownTexts, QStringList{QStringLiteral("supply service unreachable")});
        QCOMPARE(shownIcons, QList<QMessageBox::Icon>{QMessageBox::Critical});
        QCOMPARE(tableTopics(), FakeServices::topicsFor("boats"));
        QVERIFY(!Form1->researchSession().runUnderWay());
    }

    void dialogRunEndsTheRunThatWasUnderWay() {
        // A run from the eBook button opens the dialog from inside its walk (the menu item
        // does not press Stop) and starts a run of its own there.
        bool dialogOpened = false;
        // The flag makes only the outer run's first lookup open the dialog, so the inner run's own
        // lookups do not open it again.
        Form1->researchSession().setSupplyLookup([&](ResearchHost&, const QByteArray&) {
            if (!dialogOpened) {
                dialogOpened = true;
                modal::execWith(AnalyzeForm, [] {
                    typeTopic(QStringLiteral("boats"));
                    AnalyzeForm->BitBtn1->click();
                    AnalyzeForm->BitBtn2->click();
                });
            }
            return QByteArray("5");
        });
        // The eBook button starts the outer run, and the dialog's run happens inside that run's
        // first lookup. When the inner run ends, the outer walk resumes but adds nothing to the
        // table, so every row belongs to "boats" and is complete.
        Form1->eBookBtn->click();
        QVERIFY(dialogOpened);
        // Only the newer run's rows: the older walk wrote nothing once it took up its page again.
        QCOMPARE(tableTopics(), FakeServices::topicsFor("boats"));
        for (const ResultRow& row : Form1->Table->rows())
            QCOMPARE(row.values.size(), 3);
        QVERIFY(!Form1->researchSession().runUnderWay());
    }

private:
    // Owned for the whole test case so that services_->server counts requests across the opening
    // and closing of each dialog.
    std::unique_ptr<FakeServices> services_;
};

// The moc include is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(AnalyzeDialogTest)
#include "analyze_dialog_test.moc"
